// Running the batch program for end-to-end tests.
#include "support/run_batch.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace pepchain::testing {

BatchRun RunBatch(const std::string& directory, const std::vector<std::string>& arguments,
                  const std::string& input, const RunOptions& options, const std::string& binary) {
  // The captures live beside the directory, so that they are not among its files.
  const std::string capture = directory + ".capture";
  const std::string inputPath = capture + ".in";
  const std::string outPath = capture + ".out";
  const std::string errPath = capture + ".err";
  WriteFileBytes(inputPath, input);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const int in = open(inputPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (ApplyRunOptionsInChild(options, options.dropPrivileges && geteuid() == 0) != nullptr) {
      _exit(125);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  BatchRun run;
  run.out = ReadFileBytes(outPath);
  run.err = ReadFileBytes(errPath);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (const std::string& path : {inputPath, outPath, errPath}) std::filesystem::remove(path);
  return run;
}

std::vector<std::string> FilesUnder(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_directory()) {
      files.push_back(entry.path().lexically_relative(directory).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pepchain::testing
