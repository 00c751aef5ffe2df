// Writes that say the host's reason when they fail.
#include "batch/write_errors.hpp"

namespace pepchain::batch {

platform::HostResult WriteErrorRecorder::Write(long handle, const char* data, std::size_t size) {
  std::size_t taken = 0;
  while (taken < size) {
    const platform::HostResult written = host_.Write(handle, data + taken, size - taken);
    if (written.error != 0) {
      lastWriteError_ = written.error;
      // What was taken before the refusal counts as a short write, which the
      // channel reports as such; the reason is kept here either way.
      if (taken > 0) return {static_cast<long>(taken), 0};
      return written;
    }
    if (written.value == 0) break;  // the host takes nothing and says nothing
    taken += static_cast<std::size_t>(written.value);
  }
  return {static_cast<long>(taken), 0};
}

}  // namespace pepchain::batch
