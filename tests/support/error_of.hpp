// The run-time error an action raises, for tests of operations that end the
// program through RaiseError.
#pragma once

#include <functional>

#include "textio/errors.hpp"

namespace pepchain::testing {

// The number of the run-time error that `action` raises, 0 when it raises none.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
    return 0;
  } catch (const textio::RunTimeError& error) {
    return error.number;
  }
}

}  // namespace pepchain::testing
