// libFuzzer target for pepchain-batch's command line: arbitrary arguments
// (the input split at each null byte) read by ParseCommandLine, which touches
// no file. Checks besides memory safety:
//   - the reading is the same every time;
//   - the command is consistent: a usage error has its message and nothing
//     else has one; a run has jobs, -o gives every job the one output, -d
//     gives each model its output in the directory and never standard
//     input, --classic comes with none of the standard files' options (nor
//     compression), and --lenient only with it;
//   - a run read back from a plain spelling of itself (each option in its
//     long form with "=", then "--" and the operands) is the same run
//     (where its residues have one-letter codes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/command_line.hpp"

namespace {

using pepchain::batch::BatchCommand;
using pepchain::batch::ModelJob;
using pepchain::batch::OutputInDirectory;
using pepchain::batch::ParseCommandLine;
using pepchain::batch::TableInDirectory;
using pepchain::structure::FileFormat;
using pepchain::structure::FindResidueType;
using pepchain::structure::GeometryPreset;

// Enough arguments for every option and a few operands.
constexpr std::size_t kMostArguments = 24;

[[noreturn]] void Fail(const char* what, const std::vector<std::string>& arguments) {
  std::fprintf(stderr, "%s:", what);
  for (const std::string& argument : arguments) {
    std::fprintf(stderr, " \"");
    for (const unsigned char c : argument)
      std::fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
    std::fprintf(stderr, "\"");
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

bool SameJobs(const std::vector<ModelJob>& a, const std::vector<ModelJob>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].model != b[i].model || a[i].output != b[i].output || a[i].format != b[i].format ||
        a[i].gzip != b[i].gzip || a[i].lenient != b[i].lenient) {
      return false;
    }
  }
  return true;
}

bool Same(const BatchCommand& a, const BatchCommand& b) {
  return a.action == b.action && a.usageError == b.usageError && SameJobs(a.jobs, b.jobs) &&
         a.classic == b.classic && a.oneFile == b.oneFile && a.geometry == b.geometry &&
         a.oxt == b.oxt && a.directory == b.directory && a.nullLines == b.nullLines &&
         a.sync == b.sync && a.sequence == b.sequence && a.check == b.check &&
         a.hydrogens == b.hydrogens && a.caps.n == b.caps.n && a.caps.c == b.caps.c &&
         a.extract == b.extract;
}

void CheckConsistent(const BatchCommand& command, const std::vector<std::string>& arguments) {
  if ((command.action == BatchCommand::Action::kUsageError) == command.usageError.empty())
    Fail("a usage error without its message, or a message without the error", arguments);
  if (command.action != BatchCommand::Action::kRun) {
    if (!command.jobs.empty()) Fail("jobs for a command that runs none", arguments);
    return;
  }
  if (command.jobs.empty()) Fail("a run without jobs", arguments);
  const ModelJob& first = command.jobs[0];
  for (const ModelJob& job : command.jobs) {
    if (job.lenient != first.lenient) Fail("--lenient for some jobs only", arguments);
    if (command.oneFile &&
        (job.output != first.output || job.format != first.format || job.gzip != first.gzip))
      Fail("-o with several outputs", arguments);
    if (!command.directory.empty() &&
        (job.model == "-" ||
         job.output !=
             (command.extract
                  ? TableInDirectory(command.directory, job.model) + (job.gzip ? ".gz" : "")
                  : OutputInDirectory(command.directory, job.model, job.format, job.gzip))))
      Fail("-d output not in the directory", arguments);
  }
  if (command.oneFile && !command.directory.empty()) Fail("-o and -d together", arguments);
  if (!command.oneFile && command.directory.empty() && command.jobs.size() != 1)
    Fail("MODEL OUTPUT as several jobs", arguments);
  if (first.lenient && !command.classic) Fail("--lenient without --classic", arguments);
  if (command.classic && (command.oneFile || first.gzip || !command.oxt ||
                          !command.sequence.empty() || command.check || command.hydrogens ||
                          command.caps.Any() || command.geometry != GeometryPreset::kStandard))
    Fail("--classic with a standard file's option", arguments);
}

// The run in a plain spelling: long options with "=", then the operands.
std::optional<std::vector<std::string>> Spelled(const BatchCommand& command) {
  std::vector<std::string> arguments;
  const ModelJob& first = command.jobs[0];
  if (command.extract) {
    // --extract takes --gzip and -d alone.
    arguments.push_back("--extract");
    if (first.gzip) arguments.push_back("--gzip");
    if (!command.directory.empty()) arguments.push_back("--directory=" + command.directory);
    arguments.push_back("--");
    for (const ModelJob& job : command.jobs) arguments.push_back(job.model);
    if (command.directory.empty()) arguments.push_back(first.output);
    return arguments;
  }
  if (command.classic) arguments.push_back("--classic");
  if (first.lenient) arguments.push_back("--lenient");
  if (!command.oxt) arguments.push_back("--no-oxt");
  if (command.check) arguments.push_back("--check");
  if (command.hydrogens) arguments.push_back("--hydrogens");
  if (command.caps.Any())
    arguments.push_back("--caps=" + pepchain::structure::CapsText(command.caps));
  if (command.nullLines) arguments.push_back("--null");
  if (command.sync) arguments.push_back("--sync");
  if (first.gzip) arguments.push_back("--gzip");
  if (command.geometry == GeometryPreset::kClassic) arguments.push_back("--geometry=classic");
  if (!command.sequence.empty()) {
    // One-letter codes; a protonation state (HID) has none of its own, and
    // such a run is not spelled again.
    std::string codes;
    for (const auto* type : command.sequence) {
      if (FindResidueType(std::string_view(&type->code, 1)) != type) return std::nullopt;
      codes += type->code;
    }
    arguments.push_back("--sequence=" + codes);
  }
  arguments.push_back(first.format == FileFormat::kMmCif ? "--cif" : "--pdb");
  if (command.oneFile) arguments.push_back("--output=" + first.output);
  if (!command.directory.empty()) arguments.push_back("--directory=" + command.directory);
  arguments.push_back("--");
  for (const ModelJob& job : command.jobs) arguments.push_back(job.model);
  if (!command.oneFile && command.directory.empty()) arguments.push_back(first.output);
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      arguments.back() += static_cast<char>(data[i]);
    } else if (arguments.size() < kMostArguments) {
      arguments.emplace_back();
    } else {
      break;
    }
  }
  if (size == 0) arguments.clear();

  const BatchCommand command = ParseCommandLine(arguments);
  if (!Same(ParseCommandLine(arguments), command)) Fail("not deterministic", arguments);
  CheckConsistent(command, arguments);
  if (command.action == BatchCommand::Action::kRun) {
    const std::optional<std::vector<std::string>> spelled = Spelled(command);
    if (spelled && !Same(ParseCommandLine(*spelled), command))
      Fail("its plain spelling reads otherwise", arguments);
  }
  return 0;
}
