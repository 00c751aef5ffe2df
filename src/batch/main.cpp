// pepchain-batch: pepchain's reader, builder and writers for scripts and
// pipelines. Names are host paths, model lines may end in LF, the output
// appears whole or not at all, and the exit status tells success from
// failure. There are no prompts and no terminal modes.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "batch/command_line.hpp"
#include "batch/model_job.hpp"
#include "batch/standard_job.hpp"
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

// Standard files: consecutive jobs with the same output make one file.
int RunStandardFiles(const batch::BatchCommand& command) {
  int status = kAllWritten;
  for (std::size_t first = 0; first < command.jobs.size();) {
    std::size_t end = first + 1;
    while (end < command.jobs.size() && command.jobs[end].output == command.jobs[first].output)
      ++end;
    const std::span<const batch::ModelJob> jobs(command.jobs.data() + first, end - first);
    const batch::StandardFileReport report = batch::RunStandardFile(jobs, command);
    for (const std::string& message : report.messages)
      PutLine(stderr, "pepchain-batch: " + message);
    if (report.written) {
      // The file's lines once it is complete, in order with the messages.
      std::FILE* stream = jobs[0].output == "-" ? stderr : stdout;
      for (const std::string& line : report.resultLines) PutLine(stream, line);
      std::fflush(stream);
    } else {
      status = kModelFailed;
    }
    first = end;
  }
  return status;
}

// The classic files, each job as pepchain runs it.
int RunClassicFiles(const batch::BatchCommand& command) {
  // A table has columns the classic program does not know: refused before
  // anything runs.
  for (const batch::ModelJob& job : command.jobs) {
    if (batch::IsTableFile(job.model)) {
      PutLine(stderr, "pepchain-batch: " + job.model +
                          ": a table of torsions, which only the standard files take (without "
                          "--classic)");
      return kUsageError;
    }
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
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenClosedStandardDescriptors("pepchain-batch");
  // A closed pipe or a file-size limit is a failed write, reported and
  // cleaned up, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // No terminal: nothing here reads keys or draws on the screen.
  platform::Install(nullptr, &platform::HostFileSystem());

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

  int status = command.classic ? RunClassicFiles(command) : RunStandardFiles(command);
  if (status == kUsageError) return status;
  if (std::fflush(stdout) != 0) {
    PutLine(stderr, "pepchain-batch: standard output: " + platform::HostErrorText(errno));
    status = kModelFailed;
  }
  return status;
}
