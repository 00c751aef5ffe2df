// One model of pepchain-batch, and the errors said in terms of the model's
// items and files.
#include "batch/model_job.hpp"

#include <cerrno>
#include <cmath>
#include <new>
#include <string_view>

#include "backbone/chain_builder.hpp"
#include "backbone/driver.hpp"
#include "backbone/model_reader.hpp"
#include "backbone/program_data.hpp"
#include "platform/platform.hpp"
#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/number_text.hpp"
#include "textio/statement.hpp"

namespace pepchain::batch {
namespace {

using textio::ChannelMode;
using textio::RunTimeError;

constexpr long kStandardInput = 0;
constexpr long kStandardOutput = 1;

constexpr int kOverflow = 6;
constexpr int kIllegalFunctionCall = 5;

// The lines of the statements that ReadModelItems, PlaceChain and
// WriteCoordinates raise their errors in.
constexpr int kFirstMarkerLine = 630;
constexpr int kCountLine = 635;
constexpr int kSecondMarkerLine = 638;
constexpr int kLabelLine = 645;
constexpr int kPhiLine = 650;
constexpr int kPsiLine = 652;
constexpr int kCoordinateLine = 2638;

platform::FileSystem& Files() {
  return *platform::Current().files;
}

std::string NameOf(const std::string& operand, bool input) {
  if (operand != "-") return operand;
  return input ? "standard input" : "standard output";
}

// Channels, statement and program data as at the start of a run.
void StartAfresh() {
  for (;;) {
    try {
      textio::CloseAllFiles();
      break;
    } catch (const RunTimeError&) {
      // The channel is released; the others are closed on the next pass.
    }
  }
  textio::AbandonStatement();
  textio::SetStatementLine(0);
  Program() = ProgramData{};
  ComputeGeometryConstants();
}

std::string ResidueText(int residue) {
  return "residue " + std::to_string(residue) + " of " + std::to_string(Program().residueCount);
}

// "residue 3 of 10, phi: Input past end of file", "first marker: Overflow".
std::string ReadErrorText(const RunTimeError& error, const ModelReading& reading) {
  const std::string message(textio::MessageText(error.number));
  switch (error.line) {
    case kFirstMarkerLine:
      return "first marker: " + message;
    case kCountLine:
      if (error.number == kOverflow && Program().residueCount > kLargestResidueCount) {
        return "residue count: " + message + ": at most " + std::to_string(kLargestResidueCount) +
               " residues";
      }
      return "residue count: " + message;
    case kSecondMarkerLine:
      return "second marker: " + message;
    case kLabelLine:
      return ResidueText(reading.residue) + ", label: " + message;
    case kPhiLine:
      return ResidueText(reading.residue) + ", phi: " + message;
    case kPsiLine:
      return ResidueText(reading.residue) + ", psi: " + message;
    default:
      return message;
  }
}

// The torsion that the builder refused (error 5): the first, in the order of
// the placement steps, beyond the largest magnitude.
std::string BuildErrorText(const RunTimeError& error) {
  const std::string message(textio::MessageText(error.number));
  if (error.number != kIllegalFunctionCall) return message;
  const ProgramData& program = Program();
  auto tooLarge = [](Real radians) {
    return std::fabs(static_cast<Extended>(radians)) > kLargestTorsion;
  };
  for (int i = 1; i <= program.residueCount; ++i) {
    const ResidueEntry& residue = program.residueTable[static_cast<std::size_t>(i)];
    if (tooLarge(residue.phiRadians)) return ResidueText(i) + ", phi: " + message;
    if (tooLarge(residue.psiRadians)) return ResidueText(i) + ", psi: " + message;
  }
  return message;
}

std::string WriteErrorText(const RunTimeError& error) {
  if (error.number == kOverflow && error.line == kCoordinateLine) {
    return "Overflow: a coordinate does not fit the PDB columns; write .cif";
  }
  return std::string(textio::MessageText(error.number));
}

// The directory that holds `path`: "out/a.pdb" -> "out", "a.pdb" -> ".", "/a" -> "/".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A failure said by the host: its own text for its code.
struct HostFailure {
  int error;
};

// Writes the atoms on the channel of the coordinate file and writes out its
// last buffer; the channel stays open.
void WriteAndFlush(CoordinateFormat format) {
  WriteCoordinates(format);
  textio::SetStatementLine(2650);
  textio::FileChannel* channel = textio::FindChannel(kCoordinateFileNumber);
  if (channel != nullptr) textio::FlushChannel(*channel);
}

void OpenOutputOnHandle(long handle, bool closesHandle) {
  textio::HandleChannelOptions options;
  options.closesHandle = closesHandle;
  textio::OpenChannelOnHandle(kCoordinateFileNumber, ChannelMode::kOutput, handle, options);
}

// Writes the coordinates to the output of `job`. Throws RunTimeError for the
// writer's errors and HostFailure for the host's.
void WriteOutput(const ModelJob& job) {
  if (job.output == "-") {
    OpenOutputOnHandle(kStandardOutput, false);
    WriteAndFlush(job.format);
    textio::CloseFile(kCoordinateFileNumber);
    return;
  }

  // A symbolic link stays: the file it leads to is the one replaced.
  const std::string target = Files().LinkTarget(job.output);
  const platform::NodeInfo node = Files().KindOf(target);
  if (node.kind == platform::NodeKind::kDirectory) throw HostFailure{EISDIR};
  if (node.kind == platform::NodeKind::kCharacterDevice ||
      node.kind == platform::NodeKind::kOther) {
    // A device or a pipe is written as it is: there is no file to replace.
    const platform::HostResult opened = Files().OpenForWriting(target);
    if (opened.error != 0) throw HostFailure{opened.error};
    OpenOutputOnHandle(opened.value, true);
    WriteAndFlush(job.format);
    textio::CloseFile(kCoordinateFileNumber);
    return;
  }
  // An existing file that this user may not write is kept, as an open for
  // writing would keep it.
  if (node.kind == platform::NodeKind::kFile) {
    if (const int refused = Files().WriteAccess(target); refused != 0) {
      throw HostFailure{refused};
    }
  }

  std::string temporary;
  const platform::HostResult created = Files().CreateTemporaryFile(DirectoryOf(target), temporary);
  if (created.error != 0) throw HostFailure{created.error};
  try {
    OpenOutputOnHandle(created.value, true);
    WriteAndFlush(job.format);
    if (const int failed = Files().SyncFile(created.value); failed != 0) throw HostFailure{failed};
    textio::CloseFile(kCoordinateFileNumber);
    if (const int failed = Files().Rename(temporary, target); failed != 0) {
      throw HostFailure{failed};
    }
  } catch (...) {
    StartAfresh();  // closes the temporary file before it goes
    Files().RemoveFile(temporary);
    throw;
  }
}

}  // namespace

std::string DistanceDigits(Real distance) {
  const textio::NumberText text = textio::FreeFormatReal(distance);
  std::string_view digits = text.View();
  if (!digits.empty() && digits[0] == ' ') digits.remove_prefix(1);
  return std::string(digits);
}

namespace {

void ReportWrongMarkers(const ModelReading& reading, const std::string& modelName,
                        std::vector<std::string>& messages) {
  for (const int position : reading.wrongMarkers) {
    messages.push_back(modelName + ": " + (position == 1 ? "first" : "second") +
                       " marker: WRONG FILE");
  }
}

void RunStages(const ModelJob& job, JobReport& report) {
  if (!ReadModelStage(job.model, report.messages)) return;

  Real distance = 0;
  if (!BuildChainStage(NameOf(job.model, true), report.messages, distance)) return;
  if (!WriteOutputStage(job, report.messages)) return;

  report.written = true;
  report.resultLine = job.model + "\t" + DistanceDigits(distance);
}

}  // namespace

void StartModelAfresh() {
  StartAfresh();
}

bool ReadModelStage(const std::string& model, std::vector<std::string>& messages,
                    std::vector<Real>* torsionDegrees) {
  const std::string modelName = NameOf(model, true);
  ModelReading reading;
  reading.torsionDegrees = torsionDegrees;
  try {
    textio::HandleChannelOptions options;
    options.lineFeedEndsLine = true;
    if (model == "-") {
      options.closesHandle = false;
      textio::OpenChannelOnHandle(kModelFileNumber, ChannelMode::kInput, kStandardInput, options);
    } else if (const int refused = textio::OpenInputOnHostPath(kModelFileNumber, model, options);
               refused != 0) {
      messages.push_back(modelName + ": " + platform::HostErrorText(refused));
      return false;
    }
    ReadModelItems(reading);
    textio::SetStatementLine(660);
    textio::CloseFile(kModelFileNumber);
  } catch (const RunTimeError& error) {
    ReportWrongMarkers(reading, modelName, messages);
    messages.push_back(modelName + ": " + ReadErrorText(error, reading));
    return false;
  }
  ReportWrongMarkers(reading, modelName, messages);
  return true;
}

bool BuildChainStage(const std::string& modelName, std::vector<std::string>& messages,
                     Real& distance) {
  try {
    PlaceChain();
    distance = EndToEndDistance();
  } catch (const RunTimeError& error) {
    messages.push_back(modelName + ": " + BuildErrorText(error));
    return false;
  }
  return true;
}

bool WriteOutputStage(const ModelJob& job, std::vector<std::string>& messages) {
  const std::string outputName = NameOf(job.output, false);
  try {
    WriteOutput(job);
  } catch (const RunTimeError& error) {
    messages.push_back(outputName + ": " + WriteErrorText(error));
    return false;
  } catch (const HostFailure& failure) {
    messages.push_back(outputName + ": " + platform::HostErrorText(failure.error));
    return false;
  }
  return true;
}

JobReport RunModelJob(const ModelJob& job) {
  JobReport report;
  StartAfresh();
  try {
    RunStages(job, report);
  } catch (const std::bad_alloc&) {
    report.messages.push_back(NameOf(job.model, true) + ": " + std::string(textio::MessageText(7)));
    report.written = false;
  }
  StartAfresh();
  return report;
}

}  // namespace pepchain::batch
