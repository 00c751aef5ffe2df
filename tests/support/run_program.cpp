// Running the real program for end-to-end tests.
#include "support/run_program.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace pepchain::testing {

ProgramRun RunPepchain(const std::string& directory, const std::string& typed,
                       const RunOptions& options) {
  const std::string inputPath = directory + "/.typed";
  const std::string outputPath = directory + "/.transcript";
  WriteFileBytes(inputPath, typed);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(inputPath.c_str(), O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || null < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    setsid();  // no controlling terminal: the run cannot reach the tester's screen
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                         static_cast<rlim_t>(options.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.dropPrivileges && geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
        _exit(125);
    }
    execl(PEPCHAIN_BINARY, PEPCHAIN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ProgramRun run;
  run.transcript = ReadFileBytes(outputPath);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::filesystem::remove(inputPath);
  std::filesystem::remove(outputPath);
  return run;
}

std::string MaskAddressBase(const std::string& transcript) {
  static const std::regex address(" at address [0-9A-F]{4}:");
  return std::regex_replace(transcript, address, " at address ????:");
}

std::string MakeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pepchain-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  chmod(pattern.c_str(), 0777);  // an unprivileged run may need to write here
  return pattern;
}

void RemoveTree(const std::string& directory) {
  std::filesystem::remove_all(directory);
}

std::string ReadFileBytes(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(in);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace pepchain::testing
