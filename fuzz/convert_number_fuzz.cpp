// libFuzzer target for the item reader and the number conversion.
//
// The first input byte chooses what the rest is:
//   0: the data of a channel, read item by item until the end of the data
//      (bit 3 of the byte: a named device), each item converted to both types;
//   1: an item text, converted to both types;
//   2: a decimal number built from the bytes, compared with a correctly
//      rounding library conversion: the system's roundings may differ from it,
//      but never by more than one Real.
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
#include <string>
#include <vector>

#include "textio/errors.hpp"
#include "textio/file_items.hpp"

namespace {

using pepchain::Int16;
using pepchain::Real;
using pepchain::textio::ConvertNumber;
using pepchain::textio::ItemByteSource;
using pepchain::textio::kEndOfData;
using pepchain::textio::ReadItemText;
using pepchain::textio::RunTimeError;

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
};

template <typename Variable>
Converted Convert(const std::string& text) {
  try {
    const Variable v = ConvertNumber<Variable>(text);
    return {true, 0, static_cast<double>(v)};
  } catch (const RunTimeError& e) {
    if (e.number != 6 && e.number != 13) Fail("unexpected error number", text);
    return {false, e.number, 0};
  }
}

// Both conversions of one text, and how they must agree.
void ConvertBoth(const std::string& text) {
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

void ReadChannel(const std::uint8_t* data, std::size_t size, bool named) {
  BytesSource source(data, size, named);
  for (std::size_t reads = 0; reads <= size; ++reads) {
    const std::size_t before = source.position();
    std::string text;
    try {
      text = ReadItemText(source);
    } catch (const RunTimeError& e) {
      if (e.number != 62) Fail("unexpected read error", std::string(data, data + size));
      // Only spaces were left.
      for (std::size_t i = before; i < size; ++i) {
        if (data[i] != ' ')
          Fail("end of data reported before the end", std::string(data, data + size));
      }
      if (source.position() != size)
        Fail("end of data not consumed", std::string(data, data + size));
      return;
    }
    if (source.position() == before)
      Fail("a read consumed nothing", std::string(data, data + size));
    for (char c : text) {
      if (c == '\0' || c == '\r' || c == ',' || c == ' ') Fail("delimiter inside an item", text);
    }
    ConvertBoth(text);
  }
  Fail("more reads than bytes", std::string(data, data + size));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  switch (mode % 3) {
    case 0:
      ReadChannel(data, size, (mode & 8) != 0);
      break;
    case 1:
      ConvertBoth(std::string(data, data + size));
      break;
    default:
      CompareWithLibrary(data, size);
      break;
  }
  return 0;
}
