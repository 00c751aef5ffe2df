// libFuzzer target for the item reader and the number conversion.
//
// The first input byte chooses what the rest is:
//   0: the data of a channel, read item by item until the end of the data
//      (bit 3 of the byte: a named device), each item converted to both types;
//      the whole item text, the examined part the program keeps and the
//      short item taken in one pass (from the channel's position, in the
//      whole data and cut anywhere) must all give the same;
//   1: an item text, converted to both types, whole, as the examined part and
//      as a short item followed by its comma;
//   2: a decimal number built from the bytes, compared with a correctly
//      rounding library conversion: the system's roundings may differ from it,
//      but never by more than one Real; and a whole number below 10^15, which
//      the conversion takes without scaling, compared with its scaled value.
// With bit 4 set, the rest of the input for 0 and 1 is a list of runs, a
// count byte c and a byte repeated 1 + 4c times, so that long runs of blanks,
// line feeds and null bytes (beyond the 255 examined characters) come up.
// Built outside the project's CMake, from the repository's top directory:
//   clang++ -std=c++20 -O1 -g -ffp-contract=off -fno-fast-math \
//     -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
//     fuzz/convert_number_fuzz.cpp src/textio/*.cpp src/backbone/*.cpp \
//     src/platform/*.cpp -o convert_number_fuzz
//   mkdir -p corpus && cp fuzz/corpus/convert_number/* corpus/
//   ./convert_number_fuzz -max_total_time=170 corpus
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/errors.hpp"
#include "textio/file_items.hpp"

namespace {

using pepchain::Int16;
using pepchain::Real;
using pepchain::textio::ConvertNumber;
using pepchain::textio::ConvertShortItem;
using pepchain::textio::ExaminedText;
using pepchain::textio::ItemByteSource;
using pepchain::textio::kEndOfData;
using pepchain::textio::ReadExaminedText;
using pepchain::textio::ReadItemText;
using pepchain::textio::RunTimeError;
using pepchain::textio::ScaleToDouble;

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"", what);
  for (unsigned char c : text) std::fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

class BytesSource final : public ItemByteSource {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size, bool named)
      : data_(data), size_(size), named_(named) {}
  int PeekByte() override { return position_ < size_ ? data_[position_] : kEndOfData; }
  void TakeByte() override {
    if (position_ >= size_) std::abort();  // taken past the end
    ++position_;
  }
  bool IsNamedDevice() const override { return named_; }
  std::size_t position() const { return position_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool named_;
};

struct Converted {
  bool ok = false;
  int error = 0;
  double value = 0;

  bool operator==(const Converted& other) const {
    return ok == other.ok && error == other.error &&
           std::memcmp(&value, &other.value, sizeof value) == 0;
  }
};

template <typename Variable>
Converted Convert(std::string_view text) {
  try {
    const Variable v = ConvertNumber<Variable>(text);
    return {true, 0, static_cast<double>(v)};
  } catch (const RunTimeError& e) {
    if (e.number != 6 && e.number != 13) Fail("unexpected error number", std::string(text));
    return {false, e.number, 0};
  }
}

// The examined part of a text, as the item reader keeps it.
ExaminedText Examined(std::string_view text) {
  ExaminedText examined;
  for (char c : text) examined.Append(c);
  return examined;
}

// The examined part and, where the text is a short item with its comma, the
// short item's conversion give what the whole text gives.
template <typename Variable>
void CompareShortcuts(const std::string& text, const ExaminedText& examined) {
  const Converted whole = Convert<Variable>(text);
  if (Convert<Variable>(examined.Kept()) != whole) Fail("examined part converts otherwise", text);
  if (examined.length() != text.size()) Fail("examined length differs", text);
  // A comma or a carriage return inside the text would end a short item
  // before the text does, and its conversion (or its error) would then be
  // that of a shorter text.
  if (text.find_first_of(",\r") != std::string::npos) return;
  const std::string item = text + ",";
  Variable variable{};
  try {
    if (ConvertShortItem(item, variable) != item.size()) return;  // not the whole text
    const auto value = static_cast<double>(variable);
    if (!(whole.ok && whole.value == value && std::signbit(whole.value) == std::signbit(value))) {
      Fail("short item converts otherwise", text);
    }
  } catch (const RunTimeError& e) {
    if (whole.ok || whole.error != e.number) Fail("short item raises otherwise", text);
  }
}

// Both conversions of one text, and how they must agree.
void ConvertBoth(const std::string& text, const ExaminedText& examined) {
  CompareShortcuts<Real>(text, examined);
  CompareShortcuts<Int16>(text, examined);
  const Converted real = Convert<Real>(text);
  const Converted int16 = Convert<Int16>(text);
  if (real.ok && !std::isfinite(real.value)) Fail("Real not finite", text);
  // A type-mark error does not depend on the variable's type.
  if ((real.error == 13) != (int16.error == 13)) Fail("type mismatch differs", text);
  if (real.ok && int16.ok) {
    // Both come from the same double: the Int16 is its nearest integer, the
    // Real is within half a Real ulp (at most 2^-9 below 32768) of it.
    if (std::fabs(int16.value - real.value) > 0.5 + 0x1p-9) Fail("Int16 far from Real", text);
  }
  if (int16.ok && !real.ok && real.error == 6) Fail("Int16 fits but Real overflows", text);
}

// The common short item, found and converted in one pass in a block, must
// take the bytes the byte reader takes and convert as its text converts.
template <typename Variable>
void CheckShortItem(std::string_view block, const std::string& text, std::size_t consumed,
                    const std::string& data) {
  Variable variable{};
  try {
    const std::size_t taken = ConvertShortItem(block, variable);
    if (taken == 0) return;
    if (taken != consumed) Fail("short item takes other bytes", data);
    if (Convert<Variable>(text) != Converted{true, 0, static_cast<double>(variable)}) {
      Fail("short item converts otherwise", data);
    }
  } catch (const RunTimeError& e) {
    if (Convert<Variable>(text) != Converted{false, e.number, 0}) {
      Fail("short item raises otherwise", data);
    }
  }
}

// The short item at `position`, in the block cut after `length` bytes of the
// data (the item may go on after the cut), against the byte reader's item
// there.
void CheckShortItemAt(const std::string& data, std::size_t position, std::size_t length,
                      const std::string& text, std::size_t consumed) {
  const std::string_view block = std::string_view(data).substr(position, length);
  CheckShortItem<Real>(block, text, consumed, data);
  CheckShortItem<Int16>(block, text, consumed, data);
}

void ReadChannel(const std::string& data, bool named) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::size_t size = data.size();
  BytesSource source(bytes, size, named);
  BytesSource kept(bytes, size, named);  // read by the bounded reader
  for (std::size_t reads = 0; reads <= size; ++reads) {
    const std::size_t before = source.position();
    std::string text;
    try {
      text = ReadItemText(source);
    } catch (const RunTimeError& e) {
      if (e.number != 62) Fail("unexpected read error", data);
      // Only spaces were left.
      for (std::size_t i = before; i < size; ++i) {
        if (data[i] != ' ') Fail("end of data reported before the end", data);
      }
      if (source.position() != size) Fail("end of data not consumed", data);
      try {
        ReadExaminedText(kept);
        Fail("bounded reader finds an item after the end", data);
      } catch (const RunTimeError& keptError) {
        if (keptError.number != 62) Fail("bounded reader raises otherwise", data);
      }
      Real unused = 0;
      if (ConvertShortItem(std::string_view(data).substr(before), unused) != 0)
        Fail("short item at the end", data);
      return;
    }
    if (source.position() == before) Fail("a read consumed nothing", data);
    for (char c : text) {
      if (c == '\0' || c == '\r' || c == ',' || c == ' ') Fail("delimiter inside an item", text);
    }
    const ExaminedText examined = ReadExaminedText(kept);
    if (kept.position() != source.position()) Fail("bounded reader takes other bytes", data);
    const std::size_t consumed = source.position() - before;
    if (!named) {
      // The block as the channel holds it, and cut anywhere (the item may go
      // on after the cut).
      CheckShortItemAt(data, before, size - before, text, consumed);
      CheckShortItemAt(data, before, (before * 7 + size) % (size - before + 1), text, consumed);
    }
    ConvertBoth(text, examined);
  }
  Fail("more reads than bytes", data);
}

// Mode bit 4: the input as runs of (count c, byte), each byte 1 + 4c times.
std::string ExpandRuns(const std::uint8_t* data, std::size_t size) {
  std::string expanded;
  for (std::size_t i = 0; i + 1 < size && expanded.size() < (1u << 16); i += 2) {
    expanded.append(1 + 4 * std::size_t{data[i]}, static_cast<char>(data[i + 1]));
  }
  return expanded;
}

// Reals in the order of their values, one step per Real (infinity one step
// past the largest Real, both zeros at 0).
std::int64_t OrderedBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const std::int64_t magnitude = bits & 0x7FFFFFFFu;
  return (bits >> 31) != 0 ? -magnitude : magnitude;
}

// Mode 2: digits, a point position and an exponent from the bytes.
void CompareWithLibrary(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  const bool negative = data[0] & 1;
  const int exponent = static_cast<int>(static_cast<std::int8_t>(data[1])) / 2;
  std::string digits;
  for (std::size_t i = 3; i < size && digits.size() < 40; ++i)
    digits += static_cast<char>('0' + data[i] % 10);
  if (digits.empty()) return;
  const std::size_t point = data[2] % (digits.size() + 1);
  std::string number = digits.substr(0, point) + "." + digits.substr(point);
  number = std::string(negative ? "-" : "") + number + "e" + std::to_string(exponent);

  const Converted ours = Convert<Real>(number);
  const float library = std::strtof(number.c_str(), nullptr);  // correctly rounded, inf beyond
  if (!ours.ok) {
    if (ours.error != 6) Fail("unexpected error", number);
    if (std::fabs(library) < FLT_MAX) Fail("overflow for a number within range", number);
    return;
  }
  const float value = static_cast<float>(ours.value);
  if (std::abs(OrderedBits(value) - OrderedBits(library)) > 1) {
    Fail("more than one Real from the library's result", number);
  }
}

// Mode 2 as well: a whole number below 10^15 from the first bytes, with its
// point at or after its last digit, is its own scaled value M * 10^k (the
// conversion takes such numbers without the scaling).
void CompareWholeNumber(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return;
  std::uint64_t number;
  std::memcpy(&number, data, sizeof number);
  number %= 1000000000000000u;
  if (number == 0) return;
  const int n = static_cast<int>(std::to_string(number).size());
  const int p = n + data[8] % (16 - n);
  std::uint64_t m = number;
  for (int j = n; j < 18; ++j) m *= 10;
  std::uint64_t value = number;
  for (int j = n; j < p; ++j) value *= 10;
  if (ScaleToDouble(m, p - 18) != static_cast<double>(value)) {
    Fail("a whole number is not its scaled value", std::to_string(value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  const std::string rest =
      (mode & 16) != 0 ? ExpandRuns(data, size) : std::string(data, data + size);
  switch (mode % 3) {
    case 0:
      ReadChannel(rest, (mode & 8) != 0);
      break;
    case 1:
      ConvertBoth(rest, Examined(rest));
      break;
    default:
      CompareWithLibrary(data, size);
      CompareWholeNumber(data, size);
      break;
  }
  return 0;
}
