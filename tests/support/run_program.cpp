// Running the real program for end-to-end tests.
#include "support/run_program.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace pepchain::testing {

namespace {

// In the child: says why the program cannot be started, on the pipe to the
// parent, and leaves.
[[noreturn]] void LaunchFails(int pipe, const char* what) {
  const std::string text = std::string(what) + ": " + std::strerror(errno);
  if (write(pipe, text.data(), text.size()) < 0) _exit(126);
  _exit(126);
}

}  // namespace

const char* ApplyRunOptionsInChild(const RunOptions& options, bool dropping) {
  setsid();  // no controlling terminal: the run cannot reach the tester's screen
  if (options.fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                       static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (dropping && options.userId >= 0) {
    const auto id = static_cast<uid_t>(options.userId);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
      return "cannot become the test's user";
    }
    if (access(".", R_OK | W_OK | X_OK) != 0)
      return "the test's user cannot use the run's directory";
  } else if (dropping) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return "no user nobody";
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
      return "cannot become nobody";
    }
    if (access(".", R_OK | W_OK | X_OK) != 0) return "nobody cannot use the run's directory";
  }
  if (options.closeStdin) close(0);
  if (options.closeStdout) close(1);
  if (options.closeStderr) close(2);
  if (options.addressSpaceLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                       static_cast<rlim_t>(options.addressSpaceLimit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  return nullptr;
}

ProgramRun RunPepchain(const std::string& directory, const std::string& typed,
                       const RunOptions& options) {
  const std::string inputPath = directory + "/.typed";
  const std::string outputPath = directory + "/.transcript";
  WriteFileBytes(inputPath, typed);
  std::string binary = PEPCHAIN_BINARY;
  const bool dropping = options.dropPrivileges && geteuid() == 0;
  if (dropping) {
    binary = directory + "/.pepchain";
    std::filesystem::copy_file(PEPCHAIN_BINARY, binary,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(binary.c_str(), 0755);
  }
  int launch[2];
  if (pipe2(launch, O_CLOEXEC) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(launch[0]);
    const int in = open(inputPath.c_str(), O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || null < 0) LaunchFails(launch[1], "cannot open the run's files");
    if (chdir(directory.c_str()) != 0) LaunchFails(launch[1], "cannot enter the run's directory");
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    for (const int fd : {in, out, null}) {
      if (fd > 2) close(fd);
    }
    if (const char* failure = ApplyRunOptionsInChild(options, dropping)) {
      LaunchFails(launch[1], (failure + (" (" + directory + ")")).c_str());
    }
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    // Under an address-space limit an exec that fails is the program's
    // start-up failing: status 127 with nothing written, as a loader would.
    if (options.addressSpaceLimit >= 0) _exit(127);
    LaunchFails(launch[1], ("cannot run " + binary).c_str());
  }
  close(launch[1]);
  ProgramRun run;
  char buffer[512];
  ssize_t n;
  while ((n = read(launch[0], buffer, sizeof buffer)) > 0) run.launchFailure.append(buffer, n);
  close(launch[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.transcript = ReadFileBytes(outputPath);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  std::filesystem::remove(inputPath);
  std::filesystem::remove(outputPath);
  if (dropping) std::filesystem::remove(binary);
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
