// The fit check shared by every target.
#include "textio/output_target.hpp"

namespace pepchain::textio {

void OutputTarget::FitCheck(std::size_t length) {
  const int width = LineWidth();
  if (width == 255) return;
  const int column = Column();
  const bool fits =
      length <= 255 && column <= width && length <= static_cast<std::size_t>(width - column);
  if (!fits && column > 0) WriteLineEnd();
}

}  // namespace pepchain::textio
