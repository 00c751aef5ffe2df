// The pause points of the tests' build of pepchain-batch: the process stops
// itself (SIGSTOP) at the point named by PEPCHAIN_PAUSE_AT, the Nth time it
// is reached (PEPCHAIN_PAUSE_NTH, 1 when unset), so that a test can send a
// signal at exactly that point and then let the run go on (SIGCONT). Linked
// in place of the programs' pause points, which do nothing.
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "platform/file_system.hpp"

namespace pepchain::platform {

void PausePoint(const char* stage) {
  static const char* const wanted = std::getenv("PEPCHAIN_PAUSE_AT");
  static int remaining = [] {
    const char* nth = std::getenv("PEPCHAIN_PAUSE_NTH");
    return nth != nullptr ? std::atoi(nth) : 1;
  }();
  if (wanted == nullptr || std::strcmp(wanted, stage) != 0) return;
  if (--remaining == 0) ::raise(SIGSTOP);
}

}  // namespace pepchain::platform
