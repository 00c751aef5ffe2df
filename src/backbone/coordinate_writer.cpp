// The coordinate file writer: six print statements per atom on file 3.
//
// Chains of up to 999 atoms and 999 residues get exactly the records the
// program always wrote. Longer chains widen the serial to the PDB's columns
// 7-11 and the residue number to columns 23-26 (for smaller numbers the bytes
// are the same), and a coordinate that "####.###" cannot hold ends the run
// with "Overflow" before any byte of its record is written, rather than
// writing a record with the overflow mark. An output name whose extension is
// CIF gets the chain as PDBx/mmCIF instead (mmcif_writer.hpp), which has no
// column limits.
//
// Record layout (66 characters, then CR LF):
//   columns  1-4   "ATOM"
//            5-8   blanks
//            9-11  atom serial, right-aligned ("###")
//           12     blank
//           13-15  atom name (" N ", " CA", " C ", " O ")
//           16-17  blanks
//           18-20  "GLY"
//           21-23  blanks
//           24-26  residue number, right-aligned ("###")
//           27-30  blanks
//           31-38  x ("####.###")
//           39-46  y
//           47-54  z
//           55-66  "  1.00  0.00" (occupancy, temperature factor)
#include "backbone/coordinate_writer.hpp"

#include <cmath>
#include <string>

#include "backbone/mmcif_writer.hpp"
#include "backbone/program_data.hpp"
#include "textio/channel_print.hpp"
#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/fixed_field.hpp"
#include "textio/input_item.hpp"
#include "textio/print.hpp"
#include "textio/prompted_input.hpp"
#include "textio/statement.hpp"

namespace pepchain {
namespace {

using namespace textio;

constexpr int kCoordinateChannel = kCoordinateFileNumber;

// The record formats; the wide ones from serial or residue number 1000 on.
constexpr std::string_view kSerialFormat = "ATOM    ### \\ \\";
constexpr std::string_view kWideSerialFormat = "ATOM  ##### \\ \\";
constexpr std::string_view kResidueFormat = "  GLY   ###    ";
constexpr std::string_view kWideResidueFormat = "  GLY  ####    ";
constexpr std::string_view kCoordinateFormat = "####.###";

void PrintFormatted(std::string_view format, const PrintValue& item) {
  SelectOutputChannel(kCoordinateChannel);
  SetPrintFormat(format);
  PrintItem(item, Separator::kNothing);
  EndStatement();
}

// (i - 1) / 4 rounded down, plus 1, as a Real: 1, 1, 1, 1, 2, ...
Real ResidueNumberOfAtom(int i) {
  return StoreReal(std::floor(static_cast<Extended>(i - 1) / 4) + 1);
}

// The field a coordinate is laid into.
FieldSpec CoordinateField(int intPositions) {
  FieldSpec spec;
  spec.kind = FieldSpec::Kind::kNumeric;
  spec.intPositions = intPositions;
  spec.hasPoint = true;
  spec.decimals = 3;
  return spec;
}

bool FitsCoordinateField(Real value) {
  return FormatNumericField(PrintValue::Number(value), CoordinateField(4)).length == 8;
}

// Whether every coordinate of atoms 1 to `atoms` fits "####.###". The values
// that fit form an interval around 0: the field rounds the digits of a value,
// and both are monotonic in it. So the smallest and the largest coordinate
// decide for all of them, and the records need no check of their own.
bool AllCoordinatesFit(const AtomTable& table, int atoms) {
  Real lowest = 0;
  Real highest = 0;
  for (int i = 1; i <= atoms; ++i) {
    const auto index = static_cast<std::size_t>(i);
    for (const Real value : {table.x[index], table.y[index], table.z[index]}) {
      if (value != value) return false;  // not a number: each record checks its own
      if (value < lowest) lowest = value;
      if (value > highest) highest = value;
    }
  }
  return FitsCoordinateField(lowest) && FitsCoordinateField(highest);
}

void WritePdbRecords(int atoms) {
  const AtomTable& table = Program().atomTable;
  const bool allFit = AllCoordinatesFit(table, atoms);
  for (int i = 1; i <= atoms; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const Real residueNumber = ResidueNumberOfAtom(i);

    SetStatementLine(2638);
    if (!allFit && (!FitsCoordinateField(table.x[index]) || !FitsCoordinateField(table.y[index]) ||
                    !FitsCoordinateField(table.z[index]))) {
      RaiseError(6);
    }

    SetStatementLine(2635);
    SelectOutputChannel(kCoordinateChannel);
    SetPrintFormat(i < 1000 ? kSerialFormat : kWideSerialFormat);
    PrintItem(PrintValue::Number(static_cast<Int16>(i)), Separator::kNothing);
    PrintItem(PrintValue::Text(table.name[index]), Separator::kNothing);
    EndStatement();
    PrintFormatted(residueNumber < 1000 ? kResidueFormat : kWideResidueFormat,
                   PrintValue::Number(residueNumber));

    SetStatementLine(2638);
    PrintFormatted(kCoordinateFormat, PrintValue::Number(table.x[index]));
    PrintFormatted(kCoordinateFormat, PrintValue::Number(table.y[index]));
    PrintFormatted(kCoordinateFormat, PrintValue::Number(table.z[index]));

    SetStatementLine(2645);
    SelectOutputChannel(kCoordinateChannel);
    PrintItem(PrintValue::Text("  1.00  0.00"), Separator::kLineEnd);
  }
}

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

  SetStatementLine(2610);
  PromptedInput(
      InputSpec{"FILENAME FOR SAVING COORDINATES", false, false, {VariableType::kString}});
  InputItem(program.fileName);
  EndStatement();

  SetStatementLine(2615);
  OpenFile("O", kCoordinateChannel, program.fileName);

  WriteCoordinates(WantsMmCif(FindChannel(kCoordinateChannel)) ? CoordinateFormat::kMmCif
                                                               : CoordinateFormat::kPdbRecords);

  SetStatementLine(2650);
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
