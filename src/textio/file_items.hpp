// Numeric items read from text files: the item text between its delimiters
// and its conversion to an Int16 or a Real.
//
// A file input statement is SelectInputChannel(n), one InputItem per variable
// (input_item.hpp), then EndStatement. Each InputItem reads one item with
// ReadItemText at the channel's reading position and converts it with
// ConvertNumber. The reading position belongs to the channel, so a statement
// that reads one item leaves the rest of the line to the next statement.
//
// The item reader works over ItemByteSource, so that it reads a channel's
// buffer in the program and a string in the tests; the conversion
// (number_conversion.hpp) takes the item text only. The conversion examines at most 255 characters
// of a number, so the program keeps no more of an item than that (ExaminedText): an item of any
// length is read in a fixed space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/arithmetic.hpp"
#include "textio/number_conversion.hpp"

namespace pepchain::textio {

// Starts a file input statement on that channel: raises 52 for a number
// outside 1 to 255 or without a channel, 62 for a channel open for output.
// Checked for every statement.
void SelectInputChannel(int fileNumber);

// What PeekByte returns at the end of the data.
inline constexpr int kEndOfData = -1;

// The bytes of an input channel, one at a time. The end of the data is the
// source's business (a disk file's data ends at its first Ctrl-Z); once met it
// stays met.
class ItemByteSource {
 public:
  // The next byte (0 to 255) without taking it, or kEndOfData.
  virtual int PeekByte() = 0;
  // Takes the byte PeekByte showed.
  virtual void TakeByte() = 0;
  // A named device ("COM1:", "KYBD:", ...) ends a line with the carriage
  // return alone: looking for a line feed after it would wait for the device.
  virtual bool IsNamedDevice() const = 0;

 protected:
  ~ItemByteSource() = default;
};

// Reads one numeric item's text at the source's position and consumes its
// delimiters: skips spaces, collects up to a comma, a space, a carriage return
// (with the line feed after it, except on a named device) or the end of the
// data, then after a space or the end of the data skips spaces and takes one
// comma or line end. A line feed inside an item stays in the text (a carriage
// return right after it is dropped), null bytes are dropped.
// Raises 62 when only spaces, or nothing, are left.
//   "  12 , 3\r\n" -> "12", leaving " 3\r\n";  "\r\n" -> "";  "2\n3\n" -> "2\n3\n".
// Keeps every byte of the item: for tests and tools that want the whole text.
// The program reads with ReadExaminedText.
std::string ReadItemText(ItemByteSource& source);

// The part of an item text that ConvertNumber can examine, in a fixed space:
// the leading blanks (space, tab, line feed) are skipped, then at most the two
// characters of a prefix ("&H") and the examined characters after it are
// kept; the rest is only counted. ConvertNumber(text) and
// ConvertNumber(examined.Kept()) give the same.
//   "\n\n12" -> kept "12", length 4;  300 digits -> kept the first 257.
class ExaminedText {
 public:
  static constexpr std::size_t kCapacity = 2 + kExaminedCharacters;

  void Append(char c) {
    ++length_;
    if (keptCount_ == 0 && (c == ' ' || c == '\t' || c == '\n')) return;
    if (keptCount_ < kCapacity) kept_[keptCount_++] = c;
  }
  std::string_view Kept() const { return {kept_, keptCount_}; }
  // The length of the whole item text.
  std::uint64_t length() const { return length_; }

 private:
  char kept_[kCapacity];
  std::size_t keptCount_ = 0;
  std::uint64_t length_ = 0;
};

// ReadItemText, keeping only the examined part of the text.
ExaminedText ReadExaminedText(ItemByteSource& source);

// The common short item at the start of a block, found and converted in one
// pass: [sign] 1 to 18 digits with at most one point, ended by a comma or by a
// carriage return (and a line feed after it) that is not the block's last
// byte. Stores the value and returns the bytes the item and its delimiter
// take: the bytes ReadItemText takes over the same data, and the value
// ConvertNumber gives its text. Returns 0 for any other block, leaving the
// variable as it was.
//   ConvertShortItem("-57,-47", real) == 4, real == -57.
template <typename Variable>
std::size_t ConvertShortItem(std::string_view block, Variable& variable);

}  // namespace pepchain::textio
