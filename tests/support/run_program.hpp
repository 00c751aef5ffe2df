// Runs build/pepchain as a user's script would: in a directory of its own,
// standard input from a file of typed bytes, standard output into a file.
#pragma once

#include <string>

namespace pepchain::testing {

struct ProgramRun {
  std::string transcript;  // everything written to standard output
  int exitStatus = -1;     // -1 when the process did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  // Why the program could not be started at all ("" when it was): the
  // directory or the binary out of the unprivileged user's reach, ...
  std::string launchFailure;
};

struct RunOptions {
  long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes, or -1 for none
  long addressSpaceLimit = -1;  // RLIMIT_AS in bytes (ulimit -v), or -1 for none
  // Run as an unprivileged user (when root). The program is then run from a
  // copy in the run's directory, since the build tree may lie where only its
  // owner can enter (root's home directory on Debian is 0700).
  bool dropPrivileges = false;
  // Run as this user and group id (when root; no account needs to exist),
  // in place of the user nobody. -1: nobody, where dropPrivileges says so.
  int userId = -1;
  // Standard descriptors (0, 1, 2) that the program finds closed.
  bool closeStdin = false;
  bool closeStdout = false;
  bool closeStderr = false;
};

// In a child between fork and exec, in the run's directory with its standard
// descriptors in place: a session of its own, the limits and closed
// descriptors of `options`, and the user nobody when `dropping`. Returns
// nullptr, or why the child could not become nobody and use the directory.
const char* ApplyRunOptionsInChild(const RunOptions& options, bool dropping);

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
