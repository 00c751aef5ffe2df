// How pepchain-batch takes the items of a classic model: strictly by default,
// so that a model with a fault in it is refused instead of read as pepchain
// reads it (a text that is no number as 0, "-5x7" as -5, a tab inside an item
// as nothing), and with --lenient exactly as pepchain reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pepchain::batch {

// What is wrong with an item for a strict reading, or "" when it is a number
// as a whole: [sign] digits with at most one point (at least one digit),
// then optionally an exponent (E or D in either case, [sign], digits), or a
// hexadecimal ("&H1F") or octal ("&O17", "&17") number; then optionally one
// type mark (%, &, ! or #). `examined` is the item's text as the reader keeps
// it, `length` the length of its whole text.
//   ("-57.5", 5) -> "";  ("1d3", 3) -> "";  ("abc", 3) -> "not a number: abc";
//   ("-5x7", 4) -> "not a number: -5x7";  ("", 0) -> "empty item";
//   (300 digits, 300) -> "an item of 300 characters; at most 255"
std::string ItemFault(std::string_view examined, std::uint64_t length);

// Whether an item text may give a torsion beyond what the builder takes
// (2^31 radians, some 1.2e11 degrees): it has an exponent or more than ten
// characters. Others are certainly within it.
bool MayBeTooLargeTorsion(std::string_view text);

}  // namespace pepchain::batch
