// libFuzzer target for the file name rules: the device names and the
// resolving of disk file names, fed arbitrary bytes.
//
// The first input byte chooses the working directory (one of a few fixed
// ones, or none); the rest is the name as the user typed it. Checks besides
// memory safety:
//   - ParseDeviceName finds a device exactly for a fifth character ':' after
//     one of the nine device names in any letter case;
//   - resolving gives no error but 64 and 68, the same result every time, the
//     same result for the name in upper case and for "\" typed as "/";
//   - a resolved name keeps the rules: at most 129 characters, upper case,
//     every component non-empty, not "." or "..", without forbidden
//     characters or separators, at most one dot, at most 8 characters before
//     it and 3 after it, and no wildcard in the last one;
//   - the result equals that of a second, simpler resolver below, written
//     component by component from the naming rules rather than character by
//     character.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/file_names.hpp"

namespace {

using pepchain::textio::DeviceName;
using pepchain::textio::kLongestFullName;
using pepchain::textio::NamedDevice;
using pepchain::textio::ParseDeviceName;
using pepchain::textio::PrinterOptionsAccepted;
using pepchain::textio::ResolvedName;
using pepchain::textio::ResolveFileName;

[[noreturn]] void Fail(const char* what, std::string_view name) {
  std::fprintf(stderr, "%s: \"", what);
  for (unsigned char c : name) std::fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

// Working directories that keep the naming rules themselves, so that every
// component of a resolved name must keep them. The long one is 125
// characters as a full name, which leaves 4 of the 129 for the typed part.
const std::optional<std::string> kWorkingDirectories[] = {
    std::string("/home/ana"),
    std::string("/"),
    std::string("/srv/models.v1/Run_7/abcdefgh.ijk"),
    std::string("/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg/hhhhhhhh/"
                "iiiiiiii/jjjjjjjj/kkkkkkkk/llllllll/mmmmmm.mmm/nnn"),
    std::nullopt,
};
constexpr std::size_t kWorkingDirectoryCount =
    sizeof kWorkingDirectories / sizeof kWorkingDirectories[0];

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Upper(std::string_view s) {
  std::string u;
  for (char c : s) u += Upper(c);
  return u;
}

bool Forbidden(unsigned char c) {
  return c < 32 ||
         std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool Separator(char c) {
  return c == '\\' || c == '/';
}

bool Wildcard(char c) {
  return c == '*' || c == '?';
}

// --- Device names ---------------------------------------------------------

void CheckDevice(std::string_view name) {
  static const struct {
    const char* name;
    NamedDevice device;
    int unit;
  } kDevices[] = {
      {"KYBD", NamedDevice::kKeyboard, 0},   {"SCRN", NamedDevice::kScreen, 0},
      {"CONS", NamedDevice::kConsole, 0},    {"COM1", NamedDevice::kSerialPort, 1},
      {"COM2", NamedDevice::kSerialPort, 2}, {"LPT1", NamedDevice::kPrinter, 1},
      {"LPT2", NamedDevice::kPrinter, 2},    {"LPT3", NamedDevice::kPrinter, 3},
      {"PIPE", NamedDevice::kPipe, 0},
  };
  std::optional<DeviceName> expected;
  if (name.size() >= 5 && name[4] == ':') {
    const std::string first4 = Upper(name.substr(0, 4));
    for (const auto& d : kDevices) {
      if (first4 == d.name) expected = DeviceName{d.device, d.unit, name.substr(5)};
    }
  }
  const std::optional<DeviceName> got = ParseDeviceName(name);
  if (got.has_value() != expected.has_value()) Fail("device found or missed wrongly", name);
  if (got) {
    if (got->device != expected->device || got->unit != expected->unit) Fail("wrong device", name);
    // The options must be the characters after the colon, within the name.
    if (got->options.data() != name.data() + 5 || got->options.size() != name.size() - 5)
      Fail("wrong options", name);
  }
  const bool bin = Upper(name) == "BIN";
  if (PrinterOptionsAccepted(name) != (name.empty() || bin)) Fail("printer options", name);
}

// --- The second resolver --------------------------------------------------

// Splits at every separator; empty parts are kept (they tell "a\\b" and a
// trailing separator).
std::vector<std::string> SplitTyped(std::string_view s) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (Separator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// One typed component in 8-plus-3 shape, or nothing when it is bad. Not for
// "." and "..".
std::optional<std::string> Shape(const std::string& typed) {
  const std::size_t dot = typed.find('.');
  if (dot == std::string::npos) {
    if (typed.size() <= 8) return typed;
    return typed.substr(0, 8) + "." + typed.substr(8, 3);
  }
  // A ninth character before the typed dot already got a dot put in.
  if (dot > 8) return std::nullopt;
  const std::string extension = typed.substr(dot + 1);
  if (extension.find('.') != std::string::npos) return std::nullopt;
  return typed.substr(0, dot) + "." + extension.substr(0, 3);
}

ResolvedName ModelResolve(std::string_view name, const std::optional<std::string>& wd) {
  ResolvedName r;
  auto bad = [](int error) {
    ResolvedName b;
    b.error = error;
    return b;
  };
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    r.drive = Upper(name[0]);
    rest = name.substr(2);
  }
  const bool absolute = !rest.empty() && Separator(rest[0]);
  if (!absolute) {
    if (r.drive != 'C' || !wd) return bad(68);
    std::string part;
    for (char c : *wd + "/") {
      if (c == '/') {
        if (!part.empty()) r.components.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
  }
  for (char c : rest) {
    if (Forbidden(static_cast<unsigned char>(c))) return bad(64);
  }
  std::vector<std::string> typed = SplitTyped(rest);
  if (absolute) typed.erase(typed.begin());  // the empty part before the root
  for (const std::string& t : typed) {
    if (t.empty() || t == ".") continue;
    if (t == "..") {
      if (r.components.empty()) return bad(64);
      r.components.pop_back();
      continue;
    }
    if (t[0] == '.') return bad(64);  // "...", ".x", "..x"
    const std::optional<std::string> shaped = Shape(t);
    if (!shaped) return bad(64);
    r.components.push_back(*shaped);
  }
  const std::string& last = typed.empty() ? std::string() : typed.back();
  r.namesDirectory = last.empty() || last == "." || last == "..";
  r.fullName = std::string(1, r.drive) + ":\\";
  for (std::size_t k = 0; k < r.components.size(); ++k) {
    if (k > 0) r.fullName += '\\';
    r.fullName += Upper(r.components[k]);
  }
  if (r.fullName.size() > 129) return bad(64);
  for (char c : last) {
    if (Wildcard(c)) return bad(64);
  }
  return r;
}

bool Same(const ResolvedName& a, const ResolvedName& b) {
  return a.error == b.error && a.drive == b.drive && a.components == b.components &&
         a.fullName == b.fullName && a.namesDirectory == b.namesDirectory;
}

// --- The rules a resolved name keeps ---------------------------------------

void CheckRules(const ResolvedName& r, std::string_view name) {
  if (r.fullName.size() > kLongestFullName) Fail("full name too long", name);
  if (r.fullName.size() < 3 || r.fullName[0] != r.drive || r.fullName.substr(1, 2) != ":\\")
    Fail("full name does not start with the drive", name);
  if (r.drive >= 'a' && r.drive <= 'z') Fail("drive in lower case", name);
  std::string joined;
  for (std::size_t k = 0; k < r.components.size(); ++k) {
    const std::string& c = r.components[k];
    if (c.empty() || c == "." || c == "..") Fail("empty, \".\" or \"..\" component", name);
    const std::size_t dot = c.find('.');
    if (dot != std::string::npos && c.find('.', dot + 1) != std::string::npos)
      Fail("two dots in a component", name);
    const std::size_t before = dot == std::string::npos ? c.size() : dot;
    const std::size_t after = dot == std::string::npos ? 0 : c.size() - dot - 1;
    if (before == 0 || before > 8 || after > 3) Fail("component not 8 plus 3", name);
    for (char ch : c) {
      if (Forbidden(static_cast<unsigned char>(ch)) || Separator(ch))
        Fail("forbidden character in a component", name);
    }
    if (k > 0) joined += '\\';
    joined += Upper(c);
  }
  if (r.fullName.substr(3) != joined) Fail("full name is not the components", name);
  for (std::size_t i = 1; i < r.fullName.size(); ++i) {
    if (r.fullName[i] >= 'a' && r.fullName[i] <= 'z') Fail("lower case in the full name", name);
  }
  if (!r.namesDirectory && !r.components.empty()) {
    for (char ch : r.components.back()) {
      if (Wildcard(ch)) Fail("wildcard in the last component", name);
    }
  }
  if (r.namesDirectory) {
    // Only an empty last part, "." or ".." names a directory.
    const char end = name.empty() ? '\0' : name.back();
    if (!(name.empty() || Separator(end) || end == '.' || end == ':'))
      Fail("names a directory without ending like one", name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::optional<std::string>& wd = kWorkingDirectories[data[0] % kWorkingDirectoryCount];
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);

  CheckDevice(name);

  const ResolvedName r = ResolveFileName(name, wd);
  if (r.error != 0 && r.error != 64 && r.error != 68) Fail("error neither 64 nor 68", name);
  if (!Same(ResolveFileName(name, wd), r)) Fail("not deterministic", name);
  if (r.error == 0) CheckRules(r, name);

  // Letter case never matters for the full name and the error.
  const ResolvedName upper = ResolveFileName(Upper(name), wd);
  if (upper.error != r.error || upper.fullName != r.fullName ||
      upper.namesDirectory != r.namesDirectory)
    Fail("letter case changes the result", name);
  // "/" and "\" separate alike (a drive prefix is a character of its own).
  std::string slashes = name;
  const std::size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  for (std::size_t i = start; i < slashes.size(); ++i) {
    if (slashes[i] == '\\') slashes[i] = '/';
  }
  if (!Same(ResolveFileName(slashes, wd), r)) Fail("\"/\" and \"\\\" differ", name);

  if (!Same(ModelResolve(name, wd), r)) Fail("differs from the second resolver", name);
  return 0;
}
