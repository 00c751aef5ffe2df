// pepchain-batch: pepchain's reader, builder and writers for scripts and
// pipelines. Names are host paths, model lines may end in LF, the output
// appears whole or not at all, and the exit status tells success from
// failure. There are no prompts and no terminal modes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backbone/fast_chain.hpp"
#include "batch/command_line.hpp"
#include "batch/extract_job.hpp"
#include "batch/output_identity.hpp"
#include "batch/standard_job.hpp"
#include "files/output_file.hpp"
#include "files/shown_text.hpp"
#include "hosted/model_job.hpp"
#include "platform/cpu_features.hpp"
#include "platform/platform.hpp"
#include "structure/builder.hpp"
#include "structure/hydrogens.hpp"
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
// that cannot be written (a full disk, a closed pipe, a standard output that
// was closed at the start) fails the run: said once on standard error,
// status 1.
class ResultLines {
 public:
  ResultLines(bool nullEnded, bool standardOutputClosed)
      : nullEnded_(nullEnded), standardOutputClosed_(standardOutputClosed) {}

  // The line of a model `name`: the name escaped, a tab and `distance`, or
  // with --null the name as it is, a tab, `distance` and a null byte. On
  // standard error when the model's OUTPUT is standard output.
  void Put(bool toStandardError, const std::string& name, const std::string& distance) {
    std::FILE* stream = toStandardError ? stderr : stdout;
    if (stream == stdout && standardOutputClosed_) {
      // The null device stands in for it: the line would be lost.
      Failed(stdout, EBADF);
      return;
    }
    if (nullEnded_) {
      std::fwrite(name.data(), 1, name.size(), stream);
      std::fputc('\t', stream);
      std::fputs(distance.c_str(), stream);
      std::fputc('\0', stream);
    } else {
      PutLine(stream, files::ShownText(name) + "\t" + distance);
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
  bool standardOutputClosed_;
  bool failed_ = false;
};

// A usage error: its line and where the help is, on standard error.
// Standard output was closed at the start (`>&-`): the null device stands in
// for it, so what a run would write there (help, a file named -) would be
// lost. Said once, status 1, and nothing is written.
int StandardOutputClosed() {
  PutLine(stderr, "pepchain-batch: standard output: " + platform::HostErrorText(EBADF));
  return kModelFailed;
}

// Whether OUTPUT names the process's standard output itself.
bool NamesStandardOutput(const std::string& output) {
  return output == "-" || output == "/dev/stdout" || output == "/dev/fd/1" ||
         output == "/proc/self/fd/1";
}

int UsageFailure(const std::string& line) {
  std::fputs(batch::UsageErrorText(line).c_str(), stderr);
  return kUsageError;
}

// One output file of a run, classic or standard, as the run reports it.
struct FileOutcome {
  // Each model written: its name ("helix.mod", "set.tsv:m7") and distance.
  std::vector<batch::StandardFileReport::Result> results;
  // The lines on standard error, without "pepchain-batch: " and line end.
  std::vector<std::string> messages;
  bool written = false;
  // The last message is a usage error: the run stops there.
  bool usageError = false;
  // With --sync: the file that files::CommitOutputs finishes.
  std::optional<files::PendingOutput> pending;
};

// The jobs of each output file: one job each, or with -o all of them one.
std::vector<std::span<const batch::ModelJob>> OutputFiles(const batch::BatchCommand& command) {
  std::vector<std::span<const batch::ModelJob>> outputs;
  for (std::size_t first = 0; first < command.jobs.size();) {
    const std::size_t end = command.oneFile ? command.jobs.size() : first + 1;
    outputs.emplace_back(command.jobs.data() + first, end - first);
    first = end;
  }
  return outputs;
}

// A classic job: one model as pepchain runs it.
FileOutcome ClassicOutcome(std::span<const batch::ModelJob> jobs, bool sync) {
  hosted::JobReport report = hosted::RunModelJob(jobs[0], sync);
  FileOutcome outcome;
  if (report.written) outcome.results.push_back({jobs[0].model, report.distance});
  outcome.messages = std::move(report.messages);
  outcome.written = report.written;
  outcome.pending = std::move(report.pending);
  return outcome;
}

// A standard file: the models of its MODELs built and written together.
FileOutcome StandardOutcome(std::span<const batch::ModelJob> jobs,
                            const batch::BatchCommand& command) {
  // Warnings and --check reports go out as each model is checked.
  batch::StandardFileReport report = batch::RunStandardFile(
      jobs, command,
      [](const std::string& message) { PutLine(stderr, "pepchain-batch: " + message); });
  FileOutcome outcome;
  outcome.results = std::move(report.results);
  outcome.messages = std::move(report.messages);
  outcome.written = report.written;
  outcome.usageError = report.usageError;
  outcome.pending = std::move(report.pending);
  return outcome;
}

// --sync: the outputs put on the disk together, with one wait for each
// directory.
constexpr std::size_t kSyncGroup = 64;

// Writes each output file in turn and reports it: its messages, then its
// result lines once it is complete (with --sync, once its group of files is
// on the disk).
int RunOutputFiles(const batch::BatchCommand& command, ResultLines& results) {
  const std::vector<std::span<const batch::ModelJob>> outputs = OutputFiles(command);
  const std::size_t groupSize = command.sync ? kSyncGroup : 1;
  int status = kAllWritten;
  std::vector<FileOutcome> outcomes;
  std::vector<bool> toStandardError;
  for (std::size_t first = 0; first < outputs.size(); first += groupSize) {
    const std::size_t end = std::min(outputs.size(), first + groupSize);
    outcomes.clear();
    toStandardError.clear();
    std::optional<std::string> usageError;
    std::size_t done = first;
    for (; done < end; ++done) {
      // Told before the file is written: a replaced file is another file.
      toStandardError.push_back(files::IsStandardOutput(outputs[done][0].output));
      outcomes.push_back(command.classic ? ClassicOutcome(outputs[done], command.sync)
                                         : StandardOutcome(outputs[done], command));
      // A table with a residue column under --sequence stops the run, after
      // the files before it are finished, as without --sync.
      if (outcomes.back().usageError) {
        usageError = outcomes.back().messages.back();
        outcomes.pop_back();
        toStandardError.pop_back();
        break;
      }
    }
    const std::size_t finished = done;
    if (command.sync) {
      std::vector<files::OutputToCommit> group;
      for (std::size_t i = first; i < finished; ++i) {
        FileOutcome& outcome = outcomes[i - first];
        group.push_back({&outcome.pending, &outcome.messages, &outcome.written,
                         files::NameOf(outputs[i][0].output, false)});
      }
      files::CommitOutputs(group);
    }
    for (std::size_t i = first; i < finished; ++i) {
      const FileOutcome& outcome = outcomes[i - first];
      for (const std::string& message : outcome.messages)
        PutLine(stderr, "pepchain-batch: " + message);
      if (!outcome.written) {
        status = kModelFailed;
        continue;
      }
      for (const batch::StandardFileReport::Result& result : outcome.results)
        results.Put(toStandardError[i - first], result.model, result.distance);
    }
    if (usageError) return UsageFailure(*usageError);
  }
  return status;
}

// --extract: each structure's table in turn, what it leaves out said after
// its name.
int RunExtractions(const batch::BatchCommand& command) {
  int status = kAllWritten;
  for (const batch::ModelJob& job : command.jobs) {
    const batch::ExtractReport report = batch::RunExtraction(job);
    for (const std::string& message : report.messages)
      PutLine(stderr, "pepchain-batch: " + message);
    if (!report.written) status = kModelFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::ClosedDescriptors closed =
      platform::OpenClosedStandardDescriptors("pepchain-batch");
  // A kernel forced for a test or a benchmark that cannot run here ends the
  // process before anything is read or written.
  if (!platform::ForcedKernelsRun("pepchain-batch", [] {
        ChosenKernel(FastKernel::kAuto);
        structure::ChosenBuilderKernel(structure::BuilderKernel::kAuto);
      })) {
    return kUsageError;
  }
  // Before any file is made: a signal that ends the run removes the
  // temporary files first.
  platform::InstallTemporaryFileCleanup();
  platform::PausePoint("started");
  // A closed pipe or a file-size limit is a failed write, reported and
  // cleaned up, not the end of the process.
  platform::IgnoreFailedWriteSignals();
  // No console (the quiet terminal): nothing here reads keys or draws on
  // the screen.
  files::InstallHostFileSystem();

  const batch::BatchCommand command =
      batch::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (closed.output && (command.action == batch::BatchCommand::Action::kHelp ||
                        command.action == batch::BatchCommand::Action::kVersion ||
                        command.action == batch::BatchCommand::Action::kTemplates)) {
    return StandardOutputClosed();
  }
  switch (command.action) {
    case batch::BatchCommand::Action::kHelp:
      std::fputs(batch::UsageText().data(), stdout);
      return std::fflush(stdout) == 0 ? kAllWritten : kModelFailed;
    case batch::BatchCommand::Action::kVersion:
      std::fputs(batch::VersionText().data(), stdout);
      return std::fflush(stdout) == 0 ? kAllWritten : kModelFailed;
    case batch::BatchCommand::Action::kTemplates:
      std::fputs(structure::TemplateTable().c_str(), stdout);
      if (command.hydrogens) {
        std::fputs("\n", stdout);
        std::fputs(structure::HydrogenTemplateTable().c_str(), stdout);
      }
      return std::fflush(stdout) == 0 ? kAllWritten : kModelFailed;
    case batch::BatchCommand::Action::kUsageError:
      return UsageFailure(command.usageError);
    case batch::BatchCommand::Action::kRun:
      break;
  }
  if (!command.directory.empty()) {
    // One usage error for a directory that cannot take the outputs, not one
    // failure per model.
    if (const std::string refused = files::DirectoryRefusal(command.directory); !refused.empty()) {
      return UsageFailure("cannot write into '" + files::ShownText(command.directory) +
                          "': " + refused);
    }
  }
  // Before anything is read or written: an OUTPUT that is a MODEL would
  // destroy it.
  if (const std::string clash =
          batch::OutputOverModel(command.jobs, platform::Files(), command.extract);
      !clash.empty()) {
    return UsageFailure(clash);
  }

  if (closed.output) {
    for (const batch::ModelJob& job : command.jobs) {
      if (NamesStandardOutput(job.output)) return StandardOutputClosed();
    }
  }

  if (command.extract) return RunExtractions(command);
  ResultLines results(command.nullLines, closed.output);
  const int status = RunOutputFiles(command, results);
  if (status == kUsageError) return status;
  return results.AllWritten() ? status : kModelFailed;
}
