// Printing to file channels. (Being built.)
#include "textio/channel_print.hpp"

#include "textio/errors.hpp"

namespace pepchain::textio {

void SelectOutputChannel(int) {
  RaiseError(52);
}

}  // namespace pepchain::textio
