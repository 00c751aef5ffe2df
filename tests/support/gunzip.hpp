// The bytes inside a gzip file, through zlib's inflate: a test aid that
// reads what pepchain's gzip outputs hold as any gzip reader would; and a
// text made into one, for the inputs.
#pragma once

#include <optional>
#include <string>

namespace pepchain::testing {

// The uncompressed bytes of `gzip`, a whole gzip file of one or more
// members; nullopt when it is no complete, valid gzip file (a bad header or
// CRC, or bytes missing at the end or left over after it).
std::optional<std::string> Gunzip(const std::string& gzip);

// `text` as one gzip member.
std::string Gzip(const std::string& text);

}  // namespace pepchain::testing
