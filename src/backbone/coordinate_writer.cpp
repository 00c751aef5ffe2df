// The coordinate file writer: six print statements per atom on file 3.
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

}  // namespace

void WriteCoordinateFile() {
  ProgramData& program = Program();

  SetStatementLine(2610);
  PromptedInput(InputSpec{"FILENAME FOR SAVING COORDINATES", false, false, {VariableType::kString}});
  InputItem(program.fileName);
  EndStatement();

  SetStatementLine(2615);
  OpenFile("O", kCoordinateChannel, program.fileName);

  const int atoms = 4 * program.residueCount;
  program.SizeTablesFor(program.residueCount);
  const AtomTable& table = program.atomTable;
  for (int i = 1; i <= atoms; ++i) {
    const auto index = static_cast<std::size_t>(i);
    SetStatementLine(2635);
    SelectOutputChannel(kCoordinateChannel);
    SetPrintFormat("ATOM    ### \\ \\");
    PrintItem(PrintValue::Number(static_cast<Int16>(i)), Separator::kNothing);
    PrintItem(PrintValue::Text(table.name[index]), Separator::kNothing);
    EndStatement();
    PrintFormatted("  GLY   ###    ", PrintValue::Number(ResidueNumberOfAtom(i)));

    SetStatementLine(2638);
    PrintFormatted("####.###", PrintValue::Number(table.x[index]));
    PrintFormatted("####.###", PrintValue::Number(table.y[index]));
    PrintFormatted("####.###", PrintValue::Number(table.z[index]));

    SetStatementLine(2645);
    SelectOutputChannel(kCoordinateChannel);
    PrintItem(PrintValue::Text("  1.00  0.00"), Separator::kLineEnd);
  }

  SetStatementLine(2650);
  CloseFile(kCoordinateChannel);
}

}  // namespace pepchain
