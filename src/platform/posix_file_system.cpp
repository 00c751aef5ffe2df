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
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// The temporary file that a terminating signal removes: its path in a fixed
// buffer, so that the handler calls nothing but unlink.
char pendingTemporary[4096];
volatile std::sig_atomic_t temporaryPending = 0;

extern "C" void RemovePendingTemporary(int signalNumber) {
  if (temporaryPending != 0) ::unlink(pendingTemporary);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void KeepPendingTemporary(const std::string& path) {
  static bool handlersInstalled = false;
  if (!handlersInstalled) {
    handlersInstalled = true;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
      // A signal the process was told to ignore (nohup) stays ignored.
      if (std::signal(signalNumber, RemovePendingTemporary) == SIG_IGN) {
        std::signal(signalNumber, SIG_IGN);
      }
    }
  }
  temporaryPending = 0;
  if (path.size() >= sizeof pendingTemporary) return;
  std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
  temporaryPending = 1;
}

void ForgetPendingTemporary(const std::string& path) {
  if (temporaryPending != 0 && path == pendingTemporary) temporaryPending = 0;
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
    // Closed however the listing ends, also when there is no memory for a name.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (dir == nullptr) {
      error = errno;
      return names;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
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

  HostResult CreateTemporaryFile(const std::string& directory, std::string& path) override {
    // O_EXCL makes the name ours; the suffix only has to make a clash unlikely.
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::uint64_t state =
        static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
      path = directory + "/.pepchain-batch.";
      for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        path += kLetters[(state >> 33) % (sizeof kLetters - 1)];
      }
      const HostResult created = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL);
      if (created.error == 0) KeepPendingTemporary(path);
      if (created.error != EEXIST) {
        if (created.error != 0) path.clear();
        return created;
      }
    }
    path.clear();
    return {0, EEXIST};
  }

  int SyncFile(long handle) override {
    for (;;) {
      if (::fsync(static_cast<int>(handle)) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

  std::string LinkTarget(const std::string& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string target = resolved;
    std::free(resolved);
    return target;
  }

  int WriteAccess(const std::string& path) override {
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
  }

  int Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    ForgetPendingTemporary(from);
    return 0;
  }

  int RemoveFile(const std::string& path) override {
    ForgetPendingTemporary(path);
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem files;
  return files;
}

}  // namespace pepchain::platform
