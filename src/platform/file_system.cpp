// What every file system offers without host support of its own: the calls
// for whole-file replacement refuse, and host error codes have the C
// library's texts.
#include "platform/file_system.hpp"

#include <cerrno>
#include <cstring>

namespace pepchain::platform {

HostResult FileSystem::CreateTemporaryFile(const std::string& /*directory*/, std::string& path) {
  path.clear();
  return {0, ENOSYS};
}

std::string FileSystem::LinkTarget(const std::string& path) {
  return path;
}

int FileSystem::WriteAccess(const std::string& /*path*/) {
  return ENOSYS;
}

int FileSystem::SyncFile(long /*handle*/) {
  return ENOSYS;
}

int FileSystem::Rename(const std::string& /*from*/, const std::string& /*to*/) {
  return ENOSYS;
}

int FileSystem::RemoveFile(const std::string& /*path*/) {
  return ENOSYS;
}

std::string HostErrorText(int hostError) {
  return std::strerror(hostError);
}

}  // namespace pepchain::platform
