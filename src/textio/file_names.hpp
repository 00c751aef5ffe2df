// File names as the user types them: the device names, and the rules that
// turn any other name into the resolved upper-case name of a disk file.
//
// Pure: nothing here touches the host. The channel layer (channels.cpp)
// matches the resolved components against the host's directories.
//
// How the names meet this host, which has no drive letters and whose names
// are case-sensitive:
//   - The only drive is C:, the current drive. Its root is the host's root
//     directory and its current directory is the process's working directory.
//     "C:" (either case) as a prefix names it. Any other drive letter names no
//     drive: a relative name on it is error 68 while resolving; an absolute one
//     ("D:\x") is resolved like any other (so "D:\a+b" is 64), and its open
//     then gives 68.
//   - The rules apply to what the user typed. The working directory is taken
//     as the host gives it, upper-cased only in `fullName`. ".." works on the
//     resolved name, so it may climb out of the working directory; at the root
//     it is 64. The 129-character limit counts the whole resolved name, drive
//     and separators included ("C:\HOME\M.DAT" is 13).
//   - Letter case never matters: each component is matched against the host
//     directory case-insensitively (an exact-case match first, then the first
//     match in byte order). A new file is created with the letter case as
//     typed, after the 8-plus-3 shaping.
//   - A name that resolves to a directory is refused (75).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pepchain::textio {

inline constexpr char kCurrentDrive = 'C';
inline constexpr std::size_t kLongestFullName = 129;

enum class NamedDevice { kKeyboard, kScreen, kConsole, kSerialPort, kPrinter, kPipe };

struct DeviceName {
  NamedDevice device;
  int unit = 0;              // 1 or 2 for "COM", 1 to 3 for "LPT"
  std::string_view options;  // the characters after the colon
};

// A name of five or more characters whose fifth is a colon and whose first
// four are a device name in any letter case: "scrn:anything" -> the screen.
// "SCRN" (no colon) and "LPT4:" are no devices.
std::optional<DeviceName> ParseDeviceName(std::string_view name);

// A printer takes no option but "BIN" (any letter case) after the colon.
bool PrinterOptionsAccepted(std::string_view options);

struct ResolvedName {
  int error = 0;  // 0, or the run-time error: 64 "Bad file name", 68 "Device unavailable"
  char drive = kCurrentDrive;
  // From the root down: the working directory's parts as the host gives them,
  // then the typed parts in their typed letter case after shaping.
  std::vector<std::string> components;
  // "C:\HOME\ANA\MODEL.DAT": drive, components upper-cased, "\" between.
  std::string fullName;
  // The name ends in a separator, "." or ".." (or has nothing after the drive),
  // so it can only name a directory.
  bool namesDirectory = false;
};

// Resolves a disk file name. `workingDirectory` is the host's ("/home/ana"),
// nothing when it cannot be had (then a relative name is 68).
//   "data/model.dat" in "/home/ana" -> "C:\HOME\ANA\DATA\MODEL.DAT"
//   "abcdefghij"                    -> "...\ABCDEFGH.IJ", typed "abcdefgh.ij"
//   "*.dat", "a.b.c", "a+b"         -> error 64
ResolvedName ResolveFileName(std::string_view name,
                             const std::optional<std::string>& workingDirectory);

// Letters a to z become A to Z; every other byte stays.
char FoldToUpper(char c);
std::string FoldToUpper(std::string_view text);
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace pepchain::textio
