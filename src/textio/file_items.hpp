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
// buffer in the program and a string in the tests; the conversion takes the
// item text only.
#pragma once

#include <string>
#include <string_view>

#include "textio/arithmetic.hpp"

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
std::string ReadItemText(ItemByteSource& source);

// Converts an item text to the variable's type (Real or Int16): decimal,
// "&H" hexadecimal or "&O" / "&" octal, with an optional type mark after the
// number; text that is no number gives 0, characters after the number are
// ignored. Raises 6 for a value too large (for an Int16: outside -32768 to
// 32767 after rounding to the nearest integer, ties to even) and 13 for a "%"
// or "&" mark after a number that does not qualify.
//   ConvertNumber<Real>("1e3") == 1000;  ConvertNumber<Int16>("2.5") == 2;
//   ConvertNumber<Int16>("&HFFFF") == -1;  ConvertNumber<Real>("12abc") == 12.
template <typename Variable>
Variable ConvertNumber(std::string_view text);

template <>
Real ConvertNumber<Real>(std::string_view text);
template <>
Int16 ConvertNumber<Int16>(std::string_view text);

}  // namespace pepchain::textio
