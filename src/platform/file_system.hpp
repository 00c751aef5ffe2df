// The host file system as the channel layer sees it: whole-file opens by host
// path, block reads and writes, truncation, closing, directory listings for
// case-insensitive name matching, and the host's error codes (errno values),
// which the channel layer maps onto run-time error numbers in one table.
//
// posix_file_system.cpp is the only code that calls open/read/write/close;
// tests put a fake in its place (tests/support/fake_platform.hpp) to inject
// failures such as a short write on the Nth block.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pepchain::platform {

enum class NodeKind { kMissing, kFile, kDirectory, kCharacterDevice, kOther };

// A host call's outcome: `value` (a handle or a byte count) when `error` is 0,
// otherwise the host's error code.
struct HostResult {
  long value = 0;
  int error = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The process's working directory, as the host gives it ("/home/ana").
  virtual std::string WorkingDirectory() = 0;
  // The kind of the node at `path`, following symbolic links.
  virtual NodeKind KindOf(const std::string& path) = 0;
  // The entry names of a directory (without "." and ".."), in byte order;
  // `error` is set when the directory cannot be listed.
  virtual std::vector<std::string> ListDirectory(const std::string& path, int& error) = 0;

  // Opens an existing file for reading only.
  virtual HostResult OpenForReading(const std::string& path) = 0;
  // Opens a file for writing only, creating it empty when missing. Never
  // truncates: the channel cuts the file at its first write-out.
  virtual HostResult OpenForWriting(const std::string& path) = 0;
  // Whether an open handle is a character device rather than a disk file.
  virtual bool IsCharacterDevice(long handle) = 0;

  virtual HostResult Read(long handle, char* buffer, std::size_t size) = 0;
  // One write request; value is the count the host took (may be short).
  virtual HostResult Write(long handle, const char* data, std::size_t size) = 0;
  // Cuts the file to zero length; returns 0 or the host's error code.
  virtual int Truncate(long handle) = 0;
  // Returns 0 or the host's error code.
  virtual int Close(long handle) = 0;
};

}  // namespace pepchain::platform
