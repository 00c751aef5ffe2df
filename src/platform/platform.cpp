// The installed platform.
#include "platform/platform.hpp"

namespace pepchain::platform {

Platform& Current() {
  static Platform platform;
  return platform;
}

void Install(Terminal* terminal, FileSystem* files) {
  Current().terminal = terminal;
  Current().files = files;
}

}  // namespace pepchain::platform
