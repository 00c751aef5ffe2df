// The device names and the resolving rules of disk file names.
#include "textio/file_names.hpp"

#include <array>

#include "textio/errors.hpp"

namespace pepchain::textio {
namespace {

struct DeviceEntry {
  std::string_view name;
  NamedDevice device;
  int unit;
};

constexpr std::array<DeviceEntry, 9> kDevices{{
    {"KYBD", NamedDevice::kKeyboard, 0},
    {"SCRN", NamedDevice::kScreen, 0},
    {"CONS", NamedDevice::kConsole, 0},
    {"COM1", NamedDevice::kSerialPort, 1},
    {"COM2", NamedDevice::kSerialPort, 2},
    {"LPT1", NamedDevice::kPrinter, 1},
    {"LPT2", NamedDevice::kPrinter, 2},
    {"LPT3", NamedDevice::kPrinter, 3},
    {"PIPE", NamedDevice::kPipe, 0},
}};

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Characters no name may hold: the control characters, the quotation mark and
// + , : ; < = > [ ] |.
bool IsForbidden(unsigned char c) {
  if (c < 32) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

// One typed component, shaped as its characters arrive: at most 8 characters
// before the dot (a ninth gets a dot put in front of it), at most 3 after it
// (the rest is dropped). A component that starts with a dot is "." or "..".
class ComponentShaper {
 public:
  // False when the character makes the component bad (a second dot, three
  // dots, a "." or ".." followed by anything else).
  bool Add(char c) {
    ++typedCount_;
    if (typedCount_ == 1 && c == '.') {
      dotsOnly_ = true;
      dots_ = 1;
      return true;
    }
    if (dotsOnly_) {
      if (c != '.') return false;
      return ++dots_ <= 2;
    }
    if (c == '.') {
      if (hasDot_) return false;
      hasDot_ = true;
      text_ += c;
      return true;
    }
    if (!hasDot_ && beforeDot_ == 8) {
      hasDot_ = true;
      text_ += '.';
    }
    if (!hasDot_) {
      ++beforeDot_;
      text_ += c;
    } else if (afterDot_ < 3) {
      ++afterDot_;
      text_ += c;
    }
    return true;
  }

  bool IsEmpty() const { return typedCount_ == 0; }
  bool IsDot() const { return dotsOnly_ && dots_ == 1; }
  bool IsDotDot() const { return dotsOnly_ && dots_ == 2; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int typedCount_ = 0;
  bool dotsOnly_ = false;
  int dots_ = 0;
  bool hasDot_ = false;
  int beforeDot_ = 0;
  int afterDot_ = 0;
};

// Puts a finished component into the name: "." and an empty component (two
// separators in a row) add nothing, ".." takes the last component away.
// False for ".." at the root.
bool Append(const ComponentShaper& component, std::vector<std::string>& components) {
  if (component.IsEmpty() || component.IsDot()) return true;
  if (component.IsDotDot()) {
    if (components.empty()) return false;
    components.pop_back();
    return true;
  }
  components.push_back(component.Text());
  return true;
}

std::vector<std::string> HostComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

ResolvedName Bad(int error) {
  ResolvedName resolved;
  resolved.error = error;
  return resolved;
}

}  // namespace

char FoldToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string FoldToUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = FoldToUpper(c);
  return upper;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldToUpper(a[i]) != FoldToUpper(b[i])) return false;
  }
  return true;
}

std::optional<DeviceName> ParseDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  for (const DeviceEntry& entry : kDevices) {
    if (SameIgnoringCase(name.substr(0, 4), entry.name)) {
      return DeviceName{entry.device, entry.unit, name.substr(5)};
    }
  }
  return std::nullopt;
}

bool PrinterOptionsAccepted(std::string_view options) {
  return options.empty() || SameIgnoringCase(options, "BIN");
}

ResolvedName ResolveFileName(std::string_view name,
                             const std::optional<std::string>& workingDirectory) {
  ResolvedName resolved;
  std::size_t i = 0;

  // The drive prefix, then the current directory for a relative name.
  if (name.size() >= 2 && name[1] == ':') {
    resolved.drive = FoldToUpper(name[0]);
    i = 2;
  }
  if (i == name.size() || !IsSeparator(name[i])) {
    if (resolved.drive != kCurrentDrive || !workingDirectory)
      return Bad(errors::kDeviceUnavailable);
    resolved.components = HostComponents(*workingDirectory);
  }

  // The typed characters, one at a time.
  ComponentShaper component;
  bool wildcard = false;
  for (; i < name.size(); ++i) {
    const char c = name[i];
    if (IsForbidden(static_cast<unsigned char>(c))) return Bad(errors::kBadFileName);
    if (IsSeparator(c)) {
      if (!Append(component, resolved.components)) return Bad(errors::kBadFileName);
      component = ComponentShaper();
      wildcard = false;
      continue;
    }
    if (c == '*' || c == '?') wildcard = true;
    if (!component.Add(c)) return Bad(errors::kBadFileName);
  }
  resolved.namesDirectory = component.IsEmpty() || component.IsDot() || component.IsDotDot();
  if (!Append(component, resolved.components)) return Bad(errors::kBadFileName);

  resolved.fullName = {resolved.drive, ':', '\\'};
  for (std::size_t k = 0; k < resolved.components.size(); ++k) {
    if (k > 0) resolved.fullName += '\\';
    resolved.fullName += FoldToUpper(resolved.components[k]);
  }
  if (resolved.fullName.size() > kLongestFullName) return Bad(errors::kBadFileName);
  if (wildcard) return Bad(errors::kBadFileName);
  return resolved;
}

}  // namespace pepchain::textio
