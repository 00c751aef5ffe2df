// Runs build/pepchain as a user's script would: in a directory of its own,
// standard input from a file of typed bytes, standard output into a file.
#pragma once

#include <string>

namespace pepchain::testing {

struct ProgramRun {
  std::string transcript;  // everything written to standard output
  int exitStatus = -1;     // -1 when the process did not exit normally
};

struct RunOptions {
  long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes, or -1 for none
  long addressSpaceLimit = -1;  // RLIMIT_AS in bytes, or -1 for none
  bool dropPrivileges = false;  // run as an unprivileged user (when root)
};

// Runs the program in `directory` with `typed` as its standard input.
ProgramRun RunPepchain(const std::string& directory, const std::string& typed,
                       const RunOptions& options = {});

// The transcript with the load-dependent half of every error address (its
// base) replaced by "????": "at address 1A2F:00D7" -> "at address ????:00D7".
std::string MaskAddressBase(const std::string& transcript);

// A fresh temporary directory (removed by RemoveTree).
std::string MakeTempDirectory();
void RemoveTree(const std::string& directory);

std::string ReadFileBytes(const std::string& path, bool* exists = nullptr);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace pepchain::testing
