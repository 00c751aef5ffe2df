// The model file reader. (Being built: the run has no residues yet.)
#include "backbone/model_reader.hpp"

namespace pepchain {

void ReadModelFile() {}

}  // namespace pepchain
