// The coordinate file writer: the output name, the channel, and the records,
// as PDB ATOM records (pdb_records.hpp) or, for an output name whose
// extension is CIF, as PDBx/mmCIF (mmcif_writer.hpp), which has no column
// limits.
#include "backbone/coordinate_writer.hpp"

#include <string>

#include "backbone/mmcif_writer.hpp"
#include "backbone/pdb_records.hpp"
#include "backbone/program_data.hpp"
#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/input_item.hpp"
#include "textio/program_statements.hpp"
#include "textio/prompted_input.hpp"
#include "textio/statement.hpp"

namespace pepchain {
namespace {

using namespace textio;

constexpr int kCoordinateChannel = kCoordinateFileNumber;

// Whether the channel's file is to hold mmCIF: the last component of its
// resolved name has the extension CIF ("C:\WORK\STRUCT.CIF").
bool WantsMmCif(const FileChannel* channel) {
  if (channel == nullptr || channel->IsNamedDevice()) return false;
  const std::string& name = channel->fullName;
  const std::size_t last = name.find_last_of("\\/");
  const std::string component = last == std::string::npos ? name : name.substr(last + 1);
  const std::size_t dot = component.find('.');
  return dot != std::string::npos && component.substr(dot + 1) == "CIF";
}

}  // namespace

void WriteCoordinateFile() {
  ProgramData& program = Program();

  SetStatementLine(lines::kOutputFilePrompt);
  PromptedInput(
      InputSpec{"FILENAME FOR SAVING COORDINATES", false, false, {VariableType::kString}});
  InputItem(program.fileName);
  EndStatement();

  SetStatementLine(lines::kOpenOutputFile);
  OpenFile("O", kCoordinateChannel, program.fileName);

  WriteCoordinates(WantsMmCif(FindChannel(kCoordinateChannel)) ? CoordinateFormat::kMmCif
                                                               : CoordinateFormat::kPdbRecords);

  SetStatementLine(lines::kCloseOutputFile);
  CloseFile(kCoordinateChannel);
}

void WriteCoordinates(CoordinateFormat format) {
  ProgramData& program = Program();
  const int atoms = 4 * program.residueCount;
  program.SizeTablesFor(program.residueCount);
  if (format == CoordinateFormat::kMmCif) {
    WriteMmCif(atoms);
  } else {
    WritePdbRecords(atoms);
  }
}

}  // namespace pepchain
