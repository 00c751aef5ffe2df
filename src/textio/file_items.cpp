// Numeric items from text files: the channel check of a file input statement
// and the item reader; the conversion of an item's text is
// number_conversion.hpp's.
//
// A statement's item is taken in one of two ways, with the same result: the
// common short item (a plain decimal such as "-57.5" and its comma or line
// end) that lies whole in the channel's buffer is found and converted there
// in one pass, to the M and k of the general conversion; any other item is
// read byte by byte, keeping only the part the conversion examines, so that
// an item of any length takes a fixed space. The tests and the fuzz target
// compare the two.
#include "textio/file_items.hpp"

#include <cstdint>

#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/input_item.hpp"
#include "textio/number_conversion.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

using errors::kBadFileNameOrNumber;
using errors::kInputPastEndOfFile;

// ----- Reading the item text -----

// A carriage return has been taken: a line feed right after it belongs to the
// same line end, except on a named device.
template <typename Source>
void TakeLineFeedAfterCarriageReturn(Source& source) {
  if (!source.IsNamedDevice() && source.PeekByte() == '\n') source.TakeByte();
}

template <typename Source>
void SkipSpaces(Source& source) {
  while (source.PeekByte() == ' ') source.TakeByte();
}

// The item reader of ReadItemText, handing the text's characters to
// text.Append one by one. Instantiated for the channel source (no virtual
// calls per byte) and for ItemByteSource.
template <typename Source, typename Text>
void ReadItemInto(Source& source, Text& text) {
  SkipSpaces(source);
  if (source.PeekByte() == kEndOfData) RaiseError(kInputPastEndOfFile);

  bool endedAtSpaceOrEnd = false;
  bool afterLineFeed = false;
  for (;;) {
    const int c = source.PeekByte();
    if (c == kEndOfData) {
      endedAtSpaceOrEnd = true;
      break;
    }
    source.TakeByte();
    if (c == ',') break;
    if (c == ' ') {
      endedAtSpaceOrEnd = true;
      break;
    }
    if (c == '\r') {
      if (afterLineFeed) {  // a line feed and a carriage return inside an item
        afterLineFeed = false;
        continue;
      }
      TakeLineFeedAfterCarriageReturn(source);
      break;
    }
    afterLineFeed = c == '\n';
    if (c != 0) text.Append(static_cast<char>(c));
  }

  if (endedAtSpaceOrEnd) {
    SkipSpaces(source);
    const int next = source.PeekByte();
    if (next == ',') {
      source.TakeByte();
    } else if (next == '\r') {
      source.TakeByte();
      TakeLineFeedAfterCarriageReturn(source);
    }
  }
}

// Every character of the item text.
struct WholeText {
  std::string text;
  void Append(char c) { text.push_back(c); }
};

// A short plain item at `c`, with its delimiter, as the byte reader would
// take it: [sign] 1 to 18 digits with at most one point, then a comma, or a
// carriage return that is not the block's last byte (with a line feed right
// after it). The end of what the item takes, or nullptr
// for any other start; `value` is set when it is found.
[[gnu::always_inline]] inline const char* ScanShortItem(const char* c, const char* const end,
                                                        double& value) {
  const PlainDigits digits = ScanPlainDigits(c, end);
  const int n = digits.Count();
  c = digits.stop;
  if (n == 0 || n > kSignificantDigits || c == end) return nullptr;
  if (*c == ',') {
    ++c;
  } else if (*c == '\r' && c + 1 != end) {
    c += c[1] == '\n' ? 2 : 1;
  } else {
    return nullptr;
  }
  value = digits.Value();
  return c;
}

// ConvertShortItem, expanded where it is called.
template <typename Variable>
[[gnu::always_inline]] inline std::size_t TakeShortItem(std::string_view block,
                                                        Variable& variable) {
  double value;
  const char* const end = ScanShortItem(block.data(), block.data() + block.size(), value);
  if (end == nullptr) return 0;
  variable = VariableFromDouble<Variable>(value);
  return static_cast<std::size_t>(end - block.data());
}

// The channel of the statement in progress.
FileChannel& StatementChannel() {
  const InputSource& source = Statement().inputSource;
  FileChannel* channel = source.kind == InputSourceKind::kFileChannel ? source.channel : nullptr;
  if (channel == nullptr) RaiseError(kBadFileNameOrNumber);
  return *channel;
}

// An input channel's data as item bytes.
class ChannelByteSource final : public ItemByteSource {
 public:
  explicit ChannelByteSource(FileChannel& channel) : channel_(channel) {}
  int PeekByte() override { return PeekDataByte(channel_); }
  void TakeByte() override { ConsumeDataByte(channel_); }
  bool IsNamedDevice() const override { return channel_.IsNamedDevice(); }

 private:
  FileChannel& channel_;
};

// Any item but the common short one at the channel's position: read byte by
// byte, keeping the examined part only.
template <typename Variable>
[[gnu::noinline]] Variable ReadOtherItem(FileChannel& channel) {
  ChannelByteSource source(channel);
  ExaminedText text;
  ReadItemInto(source, text);
  if (channel.checkItem != nullptr) channel.checkItem(text.Kept(), text.length());
  return ConvertNumber<Variable>(text.Kept());
}

// The next item of the statement's channel, converted: the common short item
// straight from the channel's buffer in one pass; otherwise read byte by byte.
template <typename Variable>
Variable ReadStatementNumber() {
  FileChannel& channel = StatementChannel();
  if (channel.kind == ChannelKind::kDiskFile && channel.readPosition == channel.inputCount) {
    PeekDataByte(channel);  // refills the buffer, or meets the end of the data
  }
  // A channel whose lone line feeds end lines or whose tabs separate hands
  // out bytes that differ from its buffer's, and one whose items are checked
  // needs each item's text: those are read byte by byte.
  const bool inBlock = channel.kind == ChannelKind::kDiskFile && channel.dataLeft &&
                       !channel.lineFeedEndsLine && !channel.tabSeparates &&
                       channel.checkItem == nullptr && channel.readPosition < channel.inputCount;
  if (inBlock) {
    const std::string_view block(channel.inputBuffer + channel.readPosition,
                                 channel.inputCount - channel.readPosition);
    Variable variable;
    if (const std::size_t taken = TakeShortItem(block, variable)) {
      channel.readPosition += taken;
      return variable;
    }
  }
  return ReadOtherItem<Variable>(channel);
}

}  // namespace

void SelectInputChannel(int fileNumber) {
  if (fileNumber < 1 || fileNumber > 255) RaiseError(kBadFileNameOrNumber);
  FileChannel* channel = FindChannel(fileNumber);
  if (channel == nullptr) RaiseError(kBadFileNameOrNumber);
  // Reading from an output channel finds no data: the system reports it as
  // the end of the file, not as a bad file mode.
  if (channel->mode != ChannelMode::kInput) RaiseError(kInputPastEndOfFile);
  // A statement opens and closes no file, so its channel stays the one found.
  Statement().inputSource = InputSource{InputSourceKind::kFileChannel, fileNumber, channel};
}

std::string ReadItemText(ItemByteSource& source) {
  WholeText whole;
  ReadItemInto(source, whole);
  return std::move(whole.text);
}

ExaminedText ReadExaminedText(ItemByteSource& source) {
  ExaminedText text;
  ReadItemInto(source, text);
  return text;
}

template <typename Variable>
std::size_t ConvertShortItem(std::string_view block, Variable& variable) {
  return TakeShortItem(block, variable);
}

template std::size_t ConvertShortItem<Real>(std::string_view block, Real& variable);
template std::size_t ConvertShortItem<Int16>(std::string_view block, Int16& variable);

void InputItem(Real& variable) {
  variable = ReadStatementNumber<Real>();
}

void InputItem(Int16& variable) {
  variable = ReadStatementNumber<Int16>();
}

}  // namespace pepchain::textio
