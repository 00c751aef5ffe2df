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
#include "batch/shown_text.hpp"
#include "batch/standard_job.hpp"
#include "platform/platform.hpp"
#include "structure/residues.hpp"

namespace {

using namespace pepchain;

constexpr int kAllWritten = 0;
constexpr int kModelFailed = 1;
constexpr int kUsageError = 2;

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
    Put(job.output, job.model, report.resultLine, report.distance);
  }

  // The line of a model `name` written to `output`: `shownLine` ("name", a
  // tab and the distance, with the name escaped), or with --null the name as
  // it is, a tab, `distance` and a null byte.
  void Put(const std::string& output, const std::string& name, const std::string& shownLine,
           const std::string& distance) {
    std::FILE* stream = output == "-" ? stderr : stdout;
    if (nullEnded_) {
      std::fwrite(name.data(), 1, name.size(), stream);
      std::fputc('\t', stream);
      std::fputs(distance.c_str(), stream);
      std::fputc('\0', stream);
    } else {
      PutLine(stream, shownLine);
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

// Standard files: each job one file, or with -o all of them one; a file's
// result lines come once it is complete.
int RunStandardFiles(const batch::BatchCommand& command, ResultLines& results) {
  int status = kAllWritten;
  for (std::size_t first = 0; first < command.jobs.size();) {
    const std::size_t end = command.oneFile ? command.jobs.size() : first + 1;
    const std::span<const batch::ModelJob> jobs(command.jobs.data() + first, end - first);
    const batch::StandardFileReport report = batch::RunStandardFile(jobs, command);
    if (report.usageError) return UsageFailure(report.messages.back());
    for (const std::string& message : report.messages)
      PutLine(stderr, "pepchain-batch: " + message);
    if (report.written) {
      for (const batch::StandardFileReport::Result& result : report.results) {
        results.Put(jobs[0].output, result.model,
                    batch::ShownText(result.model) + "\t" + result.distance, result.distance);
      }
    } else {
      status = kModelFailed;
    }
    first = end;
  }
  return status;
}

// The classic files, each job as pepchain runs it.
int RunClassicFiles(const batch::BatchCommand& command, ResultLines& results) {
  // A table has columns the classic program does not know: refused before
  // anything runs.
  for (const batch::ModelJob& job : command.jobs) {
    if (batch::IsTableFile(job.model)) {
      return UsageFailure(batch::ShownText(job.model) +
                          ": a table of torsions, which only the standard files take (without "
                          "--classic)");
    }
  }
  int status = kAllWritten;
  for (const batch::ModelJob& job : command.jobs) {
    const batch::JobReport report = batch::RunModelJob(job);
    for (const std::string& message : report.messages)
      PutLine(stderr, "pepchain-batch: " + message);
    if (report.written) {
      // Each line as its model is done, in order with the messages.
      results.Put(job, report);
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
    case batch::BatchCommand::Action::kTemplates:
      std::fputs(structure::TemplateTable().c_str(), stdout);
      return std::fflush(stdout) == 0 ? kAllWritten : kModelFailed;
    case batch::BatchCommand::Action::kUsageError:
      return UsageFailure(command.usageError);
    case batch::BatchCommand::Action::kRun:
      break;
  }
  if (!command.directory.empty()) {
    // One usage error for a directory that cannot take the outputs, not one
    // failure per model.
    if (const int refused = batch::DirectoryRefusal(command.directory); refused != 0) {
      return UsageFailure("cannot write into '" + batch::ShownText(command.directory) +
                          "': " + platform::HostErrorText(refused));
    }
  }

  ResultLines results(command.nullLines);
  const int status =
      command.classic ? RunClassicFiles(command, results) : RunStandardFiles(command, results);
  if (status == kUsageError) return status;
  return results.AllWritten() ? status : kModelFailed;
}
