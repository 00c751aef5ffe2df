// The host file system. (Being built.)
#include <cerrno>

#include "platform/platform.hpp"

namespace pepchain::platform {
namespace {

class PosixFileSystem final : public FileSystem {
 public:
  std::string WorkingDirectory() override { return "/"; }
  NodeKind KindOf(const std::string&) override { return NodeKind::kMissing; }
  std::vector<std::string> ListDirectory(const std::string&, int& error) override {
    error = ENOENT;
    return {};
  }
  HostResult OpenForReading(const std::string&) override { return {0, ENOENT}; }
  HostResult OpenForWriting(const std::string&) override { return {0, ENOENT}; }
  bool IsCharacterDevice(long) override { return false; }
  HostResult Read(long, char*, std::size_t) override { return {0, EBADF}; }
  HostResult Write(long, const char*, std::size_t) override { return {0, EBADF}; }
  int Truncate(long) override { return EBADF; }
  int Close(long) override { return EBADF; }
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem files;
  return files;
}

}  // namespace pepchain::platform
