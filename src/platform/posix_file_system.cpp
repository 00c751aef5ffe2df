// The host file system on POSIX: plain descriptors, one system call per
// request, errno values handed up unchanged for the channel layer to map.
//
// Character devices opened by name (/dev/null, /dev/tty) are used with the
// settings they have: this host does no text translation of its own on a
// device, so there is nothing to switch to raw transfer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.hpp"

namespace pepchain::platform {
namespace {

NodeKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return NodeKind::kFile;
  if (S_ISDIR(mode)) return NodeKind::kDirectory;
  if (S_ISCHR(mode)) return NodeKind::kCharacterDevice;
  return NodeKind::kOther;
}

HostResult OpenRetrying(const std::string& path, int flags) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return {fd, 0};
    if (errno != EINTR) return {0, errno};
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  std::optional<std::string> WorkingDirectory() override {
    std::string path(256, '\0');
    for (;;) {
      if (::getcwd(path.data(), path.size()) != nullptr) {
        path.resize(path.find('\0'));
        return path;
      }
      if (errno != ERANGE) return std::nullopt;
      path.resize(path.size() * 2);
    }
  }

  NodeInfo KindOf(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return {KindOfMode(info.st_mode), 0};
    if (errno == ENOENT || errno == ENOTDIR) return {NodeKind::kMissing, 0};
    return {NodeKind::kMissing, errno};
  }

  std::vector<std::string> ListDirectory(const std::string& path, int& error) override {
    std::vector<std::string> names;
    error = 0;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      error = errno;
      return names;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  HostResult OpenForReading(const std::string& path) override {
    HostResult result = OpenRetrying(path, O_RDONLY);
    if (result.error != 0) return result;
    // A directory opens for reading on this host, but names no file.
    struct stat info {};
    if (::fstat(static_cast<int>(result.value), &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(static_cast<int>(result.value));
      return {0, EISDIR};
    }
    return result;
  }

  HostResult OpenForWriting(const std::string& path) override {
    return OpenRetrying(path, O_WRONLY | O_CREAT);
  }

  bool IsCharacterDevice(long handle) override {
    struct stat info {};
    return ::fstat(static_cast<int>(handle), &info) == 0 && S_ISCHR(info.st_mode);
  }

  HostResult Read(long handle, char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(static_cast<int>(handle), buffer, size);
      if (n >= 0) return {static_cast<long>(n), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

  HostResult Write(long handle, const char* data, std::size_t size) override {
    // One request: a count below `size` is the caller's "disk full". EINTR
    // means nothing was written, so the request is made again.
    for (;;) {
      const ssize_t n = ::write(static_cast<int>(handle), data, size);
      if (n >= 0) return {static_cast<long>(n), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

  int Truncate(long handle) override {
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return 0;  // a pipe or a device holds no content
    for (;;) {
      if (::ftruncate(static_cast<int>(handle), 0) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

  int Close(long handle) override {
    // The descriptor is released even when close reports a failure; EINTR
    // must not be retried on this host.
    if (::close(static_cast<int>(handle)) == 0 || errno == EINTR) return 0;
    return errno;
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem files;
  return files;
}

}  // namespace pepchain::platform
