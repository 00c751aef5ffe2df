// A print target that keeps every byte, 80 columns wide, for tests of what a
// statement writes without a console or a channel behind it.
#pragma once

#include <string>

#include "textio/output_target.hpp"

namespace pepchain::testing {

class CaptureTarget : public textio::OutputTarget {
 public:
  std::string bytes;

  int Column() const override { return column_; }
  int LineWidth() const override { return 80; }
  void WriteLineEnd() override {
    bytes += "\r\n";
    column_ = 0;
  }
  void WriteChar(unsigned char c) override {
    bytes += static_cast<char>(c);
    ++column_;
  }

 private:
  int column_ = 0;
};

}  // namespace pepchain::testing
