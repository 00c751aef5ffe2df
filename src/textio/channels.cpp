// Numbered file channels. (Being built.)
#include "textio/channels.hpp"

namespace pepchain::textio {

void CloseAllFiles() {}

}  // namespace pepchain::textio
