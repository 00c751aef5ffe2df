// The model file reader: one prompted input, then one file input statement
// per item on file 2, each statement on its own numbered line.
#include "backbone/model_reader.hpp"

#include "backbone/program_data.hpp"
#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/file_items.hpp"
#include "textio/input_item.hpp"
#include "textio/print.hpp"
#include "textio/program_statements.hpp"
#include "textio/prompted_input.hpp"
#include "textio/statement.hpp"

namespace pepchain {
namespace {

using namespace textio;

constexpr int kModelChannel = kModelFileNumber;

// The statement line is set before the input, so an item error raised by InputItem is reported in
// that item's own line.
template <typename Variable>
void ReadItem(int line, Variable& variable) {
  SetStatementLine(line);
  SelectInputChannel(kModelChannel);
  InputItem(variable);
  EndStatement();
}

// A wrong marker does not stop the reading: its position is kept and reported, and the caller goes
// on to the next item. The comparison is exact, which suits the small whole numbers expected here.
void CheckMarker(int line, Real expected, ModelReading& reading, int itemPosition) {
  Real marker = 0;
  ReadItem(line, marker);
  if (marker == expected) return;
  reading.wrongMarkers.push_back(itemPosition);
  if (reading.reportWrongMarker != nullptr) reading.reportWrongMarker(itemPosition);
}

void PrintWrongFile(int /*itemPosition*/) {
  PrintItem(PrintValue::Text("WRONG FILE"), Separator::kLineEnd);
}

}  // namespace

void ReadModelFile() {
  ProgramData& program = Program();

  SetStatementLine(lines::kModelFilePrompt);
  PromptedInput(InputSpec{"MODEL FILE", false, false, {VariableType::kString}});
  InputItem(program.fileName);
  EndStatement();

  SetStatementLine(lines::kOpenModelFile);
  OpenFile("I", kModelChannel, program.fileName);

  ModelReading reading;
  reading.reportWrongMarker = PrintWrongFile;
  ReadModelItems(reading);

  SetStatementLine(lines::kCloseModelFile);
  CloseFile(kModelChannel);
}

void ReadModelItems(ModelReading& reading) {
  ProgramData& program = Program();
  // A reading used again starts afresh, except that torsionDegrees is not emptied: new values go
  // after those it already holds.
  reading.residue = 0;
  reading.wrongMarkers.clear();

  CheckMarker(lines::kFirstMarker, 2, reading, 1);
  ReadItem(lines::kResidueCount, program.residueCount);
  // Checked before the tables are sized: 8191 residues give 32764 atoms, within the 16-bit limit
  // of 32767, while 8192 would give 32768.
  if (program.residueCount > kLargestResidueCount) RaiseError(errors::kOverflow);
  program.SizeTablesFor(program.residueCount);
  CheckMarker(lines::kSecondMarker, 3, reading, 3);

  const int count = program.residueCount;
  for (int i = 1; i <= count; ++i) {
    // Set before the record's first item, so that after an item error it still names the residue
    // being read.
    reading.residue = i;
    ResidueEntry& residue = program.residueTable[static_cast<std::size_t>(i)];
    ReadItem(lines::kResidueLabel, residue.label);
    Real torsion = 0;
    ReadItem(lines::kPhi, torsion);
    residue.phiRadians = DegreesToRadians(torsion, program.constants.pi);
    // Phi goes in before psi: in a list that began empty, residue 3 has them at indexes 4 and 5.
    if (reading.torsionDegrees != nullptr) reading.torsionDegrees->push_back(torsion);
    ReadItem(lines::kPsi, torsion);
    residue.psiRadians = DegreesToRadians(torsion, program.constants.pi);
    if (reading.torsionDegrees != nullptr) reading.torsionDegrees->push_back(torsion);
  }
}

}  // namespace pepchain
