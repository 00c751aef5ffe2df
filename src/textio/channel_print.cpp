// The file-channel print target and the selection of a channel.
#include "textio/channel_print.hpp"

#include "textio/channels.hpp"
#include "textio/console.hpp"
#include "textio/errors.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

// A file channel seen as a print target for one statement. Column and width
// are the channel's own, so they outlive the statement.
class ChannelTarget final : public OutputTarget {
 public:
  void Bind(FileChannel& channel) { channel_ = &channel; }

  int Column() const override { return channel_->column; }
  int LineWidth() const override { return channel_->lineWidth; }
  void WriteLineEnd() override { PutOutputBytes(*channel_, "\r\n", 2); }
  void WriteChar(unsigned char c) override { PutOutputByte(*channel_, c); }
  void WriteBuffer(const char* data, std::size_t n) override { PutOutputBytes(*channel_, data, n); }
  // A character device passes on the character its buffer holds; a disk
  // file keeps its buffer until it is full or closed.
  void EndOfStatement() override {
    if (channel_->kind == ChannelKind::kCharacterDevice) FlushChannel(*channel_);
  }

 private:
  FileChannel* channel_ = nullptr;
};

// Constant-initialized: reaching it costs no first-use check.
ChannelTarget theChannelTarget;

ChannelTarget& TheChannelTarget() {
  return theChannelTarget;
}

}  // namespace

void SelectOutputChannel(int fileNumber) {
  FileChannel* channel = FindChannel(fileNumber);
  if (channel == nullptr) RaiseError(errors::kBadFileNameOrNumber);
  if (channel->mode != ChannelMode::kOutput) RaiseError(errors::kBadFileMode);
  if (channel->kind == ChannelKind::kScreen) {
    Statement().target = &Console();
    return;
  }
  TheChannelTarget().Bind(*channel);
  Statement().target = &TheChannelTarget();
}

}  // namespace pepchain::textio
