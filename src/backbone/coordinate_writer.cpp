// The coordinate file writer: the output name, the channel, and the records,
// as PDB ATOM records (pdb_records.hpp) or, for an output name whose
// extension is CIF, as PDBx/mmCIF, which has no column limits.
#include "backbone/coordinate_writer.hpp"

#include <cmath>
#include <string>

#include "backbone/pdb_records.hpp"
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

constexpr int kCoordinateChannel = 3;

// The field a coordinate is laid into, and a wide one for mmCIF text.
FieldSpec CoordinateField(int intPositions) {
  FieldSpec spec;
  spec.kind = FieldSpec::Kind::kNumeric;
  spec.intPositions = intPositions;
  spec.hasPoint = true;
  spec.decimals = 3;
  return spec;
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

void WriteLine(const std::string& line) {
  SelectOutputChannel(kCoordinateChannel);
  PrintItem(PrintValue::Text(line), Separator::kLineEnd);
}

// A coordinate as mmCIF text: the digits and rounding of "####.###", with as
// many integer digits as the value needs and no leading blanks.
std::string CifCoordinate(Real value) {
  const FieldText field = FormatNumericField(PrintValue::Number(value), CoordinateField(12));
  const std::string_view text = field.View();
  return std::string(text.substr(text.find_first_not_of(' ')));
}

std::string WholeNumberText(Real value) {
  return std::to_string(static_cast<long>(value));  // residue numbers are whole and small
}

void WriteMmCif(int atoms) {
  static constexpr const char* kColumns[] = {"group_PDB",         "id",
                                             "type_symbol",       "label_atom_id",
                                             "label_alt_id",      "label_comp_id",
                                             "label_asym_id",     "label_entity_id",
                                             "label_seq_id",      "pdbx_PDB_ins_code",
                                             "Cartn_x",           "Cartn_y",
                                             "Cartn_z",           "occupancy",
                                             "B_iso_or_equiv",    "pdbx_formal_charge",
                                             "auth_seq_id",       "auth_comp_id",
                                             "auth_asym_id",      "auth_atom_id",
                                             "pdbx_PDB_model_num"};
  const AtomTable& table = Program().atomTable;
  SetStatementLine(2635);
  WriteLine("data_pepchain");
  if (atoms >= 1) {
    WriteLine("#");
    WriteLine("loop_");
    for (const char* column : kColumns) WriteLine(std::string("_atom_site.") + column);
  }
  for (int i = 1; i <= atoms; ++i) {
    const auto index = static_cast<std::size_t>(i);
    std::string atomName = table.name[index];
    atomName.erase(0, atomName.find_first_not_of(' '));
    atomName.erase(atomName.find_last_not_of(' ') + 1);
    const std::string residue = WholeNumberText(ResidueNumberOfAtom(i));
    std::string row = "ATOM " + std::to_string(i) + " " + atomName.substr(0, 1) + " " + atomName +
                      " . GLY A 1 " + residue + " ? " + CifCoordinate(table.x[index]) + " " +
                      CifCoordinate(table.y[index]) + " " + CifCoordinate(table.z[index]) +
                      " 1.00 0.00 ? " + residue + " GLY A " + atomName + " 1";
    WriteLine(row);
  }
  WriteLine("#");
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

  const int atoms = 4 * program.residueCount;
  program.SizeTablesFor(program.residueCount);
  if (WantsMmCif(FindChannel(kCoordinateChannel))) {
    WriteMmCif(atoms);
  } else {
    WritePdbRecords(atoms);
  }

  SetStatementLine(2650);
  CloseFile(kCoordinateChannel);
}

}  // namespace pepchain
