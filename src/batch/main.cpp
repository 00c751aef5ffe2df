// pepchain-batch: pepchain's reader, builder and writers for scripts and
// pipelines. Names are host paths, model lines may end in LF, the output
// appears whole or not at all, and the exit status tells success from
// failure. There are no prompts and no terminal modes.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/command_line.hpp"
#include "batch/model_job.hpp"
#include "platform/platform.hpp"

namespace {

using namespace pepchain;

constexpr int kAllWritten = 0;
constexpr int kModelFailed = 1;
constexpr int kUsageError = 2;

void PutLine(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenClosedStandardDescriptors("pepchain-batch");
  // A closed pipe or a file-size limit is a failed write, reported and
  // cleaned up, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // No console: nothing here reads keys or draws on the screen.
  platform::Install(&platform::QuietTerminal(), &platform::HostFileSystem());

  const batch::BatchCommand command =
      batch::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case batch::BatchCommand::Action::kHelp:
      std::fputs(batch::UsageText().data(), stdout);
      return std::fflush(stdout) == 0 ? kAllWritten : kModelFailed;
    case batch::BatchCommand::Action::kVersion:
      std::fputs(batch::VersionText().data(), stdout);
      return std::fflush(stdout) == 0 ? kAllWritten : kModelFailed;
    case batch::BatchCommand::Action::kUsageError:
      PutLine(stderr, "pepchain-batch: " + command.usageError);
      std::fputs(batch::UsageText().data(), stderr);
      return kUsageError;
    case batch::BatchCommand::Action::kRun:
      break;
  }

  int status = kAllWritten;
  for (const batch::ModelJob& job : command.jobs) {
    const batch::JobReport report = batch::RunModelJob(job);
    for (const std::string& message : report.messages)
      PutLine(stderr, "pepchain-batch: " + message);
    if (report.written) {
      // Each line as its model is done, in order with the messages.
      std::FILE* stream = job.output == "-" ? stderr : stdout;
      PutLine(stream, report.resultLine);
      std::fflush(stream);
    } else {
      status = kModelFailed;
    }
  }
  if (std::fflush(stdout) != 0) {
    PutLine(stderr, "pepchain-batch: standard output: " + platform::HostErrorText(errno));
    status = kModelFailed;
  }
  return status;
}
