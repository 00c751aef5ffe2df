// pepchain-batch: pepchain's reader, builder and writers for scripts and
// pipelines. Names are host paths, model lines may end in LF, the output
// appears whole or not at all, and the exit status tells success from
// failure. There are no prompts and no terminal modes.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/command_line.hpp"
#include "batch/model_job.hpp"
#include "batch/shown_text.hpp"
#include "platform/platform.hpp"

namespace {

using namespace pepchain;

constexpr int kAllWritten = 0;
constexpr int kModelFailed = 1;
constexpr int kUsageError = 2;

// --sync: the outputs put on the disk together, with one wait for the
// directory.
constexpr std::size_t kSyncGroup = 64;

void PutLine(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
}

// The result lines of a run, each written out as its model is done. A line
// that cannot be written (a full disk, a closed pipe) fails the run: said
// once on standard error, status 1.
class ResultLines {
 public:
  explicit ResultLines(bool nullEnded) : nullEnded_(nullEnded) {}

  void Put(const batch::ModelJob& job, const batch::JobReport& report) {
    std::FILE* stream = job.output == "-" ? stderr : stdout;
    if (nullEnded_) {
      std::fwrite(job.model.data(), 1, job.model.size(), stream);
      std::fputc('\t', stream);
      std::fputs(report.distance.c_str(), stream);
      std::fputc('\0', stream);
    } else {
      PutLine(stream, report.resultLine);
    }
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) Failed(stream, errno);
  }

  // Whether every line arrived.
  bool AllWritten() {
    if (!failed_ && std::fflush(stdout) != 0) Failed(stdout, errno);
    return !failed_;
  }

 private:
  void Failed(std::FILE* stream, int error) {
    if (failed_) return;
    failed_ = true;
    std::clearerr(stream);
    if (stream == stdout) {
      PutLine(stderr, "pepchain-batch: standard output: " + platform::HostErrorText(error));
    }
  }

  bool nullEnded_;
  bool failed_ = false;
};

// A usage error: its line, then the usage on standard error.
int UsageFailure(const std::string& line) {
  PutLine(stderr, "pepchain-batch: " + line);
  std::fputs(batch::UsageText().data(), stderr);
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenClosedStandardDescriptors("pepchain-batch");
  // Before any file is made: a signal that ends the run removes the
  // temporary files first.
  platform::InstallTemporaryFileCleanup();
  platform::PausePoint("started");
  // A closed pipe or a file-size limit is a failed write, reported and
  // cleaned up, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // No terminal: nothing here reads keys or draws on the screen.
  batch::InstallHostFileSystem();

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
      return UsageFailure(command.usageError);
    case batch::BatchCommand::Action::kRun:
      break;
  }
  if (!command.directory.empty()) {
    // One usage error for a directory that cannot take the outputs, not one
    // failure per model.
    if (const std::string refused = batch::DirectoryRefusal(command.directory); !refused.empty()) {
      return UsageFailure("cannot write into '" + batch::ShownText(command.directory) +
                          "': " + refused);
    }
  }

  int status = kAllWritten;
  ResultLines results(command.nullLines);
  // Without --sync each model's lines go out as it is done; with it, a group
  // of models is written, put on the disk together, and then reported.
  const std::size_t groupSize = command.sync ? kSyncGroup : 1;
  std::vector<batch::JobReport> reports;
  reports.reserve(groupSize);
  for (std::size_t first = 0; first < command.jobs.size(); first += groupSize) {
    const std::size_t end = std::min(command.jobs.size(), first + groupSize);
    reports.clear();
    for (std::size_t i = first; i < end; ++i) {
      reports.push_back(batch::RunModelJob(command.jobs[i], command.sync));
    }
    if (command.sync) {
      std::vector<batch::JobReport*> group;
      for (batch::JobReport& report : reports) group.push_back(&report);
      batch::CommitOutputs(group);
    }
    for (std::size_t i = first; i < end; ++i) {
      const batch::JobReport& report = reports[i - first];
      for (const std::string& message : report.messages)
        PutLine(stderr, "pepchain-batch: " + message);
      if (report.written) {
        results.Put(command.jobs[i], report);
      } else {
        status = kModelFailed;
      }
    }
  }
  if (!results.AllWritten()) status = kModelFailed;
  return status;
}
