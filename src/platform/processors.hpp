// The processors this process may run on.
#pragma once

namespace pepchain::platform {

// How many processors the process may run on now: its CPU affinity, which
// taskset and container CPU sets restrict; at least 1. On a 15-processor
// machine under `taskset -c 0,1` -> 2.
int UsableProcessors();

}  // namespace pepchain::platform
