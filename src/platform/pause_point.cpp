// The pause points of a run do nothing in the programs. The tests build
// pepchain-batch once more with a definition of their own that stops the
// process at a named point (tests/support/stop_at_pause_point.cpp), so that
// a signal can be sent at that very point without waiting on the clock.
#include "platform/file_system.hpp"

namespace pepchain::platform {

void PausePoint(const char* /*stage*/) {}

}  // namespace pepchain::platform
