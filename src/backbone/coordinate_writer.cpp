// The coordinate file writer. (Being built.)
#include "backbone/coordinate_writer.hpp"

namespace pepchain {

void WriteCoordinateFile() {}

}  // namespace pepchain
