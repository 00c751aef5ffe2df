// The ATOM records: six print statements per atom on file 3, or the same
// bytes laid out whole.
//
// Chains of up to 999 atoms and 999 residues get exactly the records the
// program always wrote. Longer chains widen the serial to the PDB's columns
// 7-11 and the residue number to columns 23-26 (for smaller numbers the bytes
// are the same), and a coordinate that "####.###" cannot hold ends the run
// with "Overflow" before any byte of its record is written, rather than
// writing a record with the overflow mark.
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
//
// Every value that reaches a record fits its field, and a field that holds
// its value is exactly as wide as the field's characters in the format. So a
// statement writes its format's text with each field replaced by the item's
// text, and a record is the five format texts and the plain one in a row,
// 68 bytes with the line end. The whole-record writer keeps that text and
// its field places, read from the formats once, and fills in the numbers:
// the serial and the residue number as integers (the residue number is a
// whole Real below 2^24, whose digits are those of the integer), the
// coordinates from their 16 digits rounded at the third decimal, as the
// field rounds them.
#include "backbone/pdb_records.hpp"

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backbone/program_data.hpp"
#include "textio/channel_print.hpp"
#include "textio/channels.hpp"
#include "textio/errors.hpp"
#include "textio/fixed_field.hpp"
#include "textio/number_text.hpp"
#include "textio/print.hpp"
#include "textio/program_statements.hpp"
#include "textio/statement.hpp"

namespace pepchain {
namespace {

using namespace textio;

using errors::kOverflow;

// The record formats; the wide ones from serial or residue number 1000 on.
constexpr std::string_view kSerialFormat = "ATOM    ### \\ \\";
constexpr std::string_view kWideSerialFormat = "ATOM  ##### \\ \\";
constexpr std::string_view kResidueFormat = "  GLY   ###    ";
constexpr std::string_view kWideResidueFormat = "  GLY  ####    ";
constexpr std::string_view kCoordinateFormat = "####.###";
constexpr std::string_view kRecordEnd = "  1.00  0.00";

// The largest serial an Int16 item holds; the residue numbers of those atoms
// (up to 8192) fit the wide residue field.
constexpr int kLastWholeRecordSerial = 32767;

// ---------------------------------------------------------------------------
// The print statements.

void PrintFormatted(std::string_view format, const PrintValue& item) {
  SelectOutputChannel(kCoordinateFileNumber);
  SetPrintFormat(format);
  PrintItem(item, Separator::kNothing);
  EndStatement();
}

const FieldSpec& CoordinateField() {
  static const FieldSpec field = FieldsOf(kCoordinateFormat).front().field;
  return field;
}

bool FitsCoordinateField(Real value) {
  return FormatNumericField(PrintValue::Number(value), CoordinateField()).length ==
         static_cast<int>(CoordinateField().Width());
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

// Record i through its six statements; `checked` says that every coordinate
// is known to fit.
void PrintRecord(const AtomTable& table, int i, bool checked) {
  const auto index = static_cast<std::size_t>(i);
  // A whole number below 2^24, so the Real holds it exactly.
  const auto residueNumber = static_cast<Real>(ResidueOfAtom(i));

  SetStatementLine(lines::kAtomCoordinates);
  if (!checked && (!FitsCoordinateField(table.x[index]) || !FitsCoordinateField(table.y[index]) ||
                   !FitsCoordinateField(table.z[index]))) {
    RaiseError(kOverflow);
  }

  SetStatementLine(lines::kAtomLabel);
  SelectOutputChannel(kCoordinateFileNumber);
  SetPrintFormat(i < 1000 ? kSerialFormat : kWideSerialFormat);
  PrintItem(PrintValue::Number(static_cast<Int16>(i)), Separator::kNothing);
  PrintItem(PrintValue::Text(table.name[index]), Separator::kNothing);
  EndStatement();
  PrintFormatted(residueNumber < 1000 ? kResidueFormat : kWideResidueFormat,
                 PrintValue::Number(residueNumber));

  SetStatementLine(lines::kAtomCoordinates);
  PrintFormatted(kCoordinateFormat, PrintValue::Number(table.x[index]));
  PrintFormatted(kCoordinateFormat, PrintValue::Number(table.y[index]));
  PrintFormatted(kCoordinateFormat, PrintValue::Number(table.z[index]));

  SetStatementLine(lines::kRecordEnd);
  SelectOutputChannel(kCoordinateFileNumber);
  PrintItem(PrintValue::Text(kRecordEnd), Separator::kLineEnd);
}

// ---------------------------------------------------------------------------
// Whole records.

// The five format texts and the closing text with its CR LF: 68 bytes, for
// either width of the serial and of the residue number.
constexpr std::size_t kRecordSize = kSerialFormat.size() + kResidueFormat.size() +
                                    3 * kCoordinateFormat.size() + kRecordEnd.size() + 2;
static_assert(kWideSerialFormat.size() == kSerialFormat.size() &&
              kWideResidueFormat.size() == kResidueFormat.size());

// A coordinate's field in a record, with what laying a number into it needs,
// read from the field once: where the field's units are those of the Real's
// exact value (ExactUnitsOfPlace: up to 7 decimals and 15 digits in all), they
// are taken from it, and a magnitude from 10^intPositions on has too many
// integer digits, rounded or not.
struct CoordinatePlace {
  FieldPlace place;
  int decimals = 0;
  bool exactUnits = false;
  double limit = 0;  // 10^intPositions, when exactUnits
};

CoordinatePlace CoordinatePlaceOf(const FieldPlace& place) {
  CoordinatePlace coordinate;
  coordinate.place = place;
  coordinate.decimals = place.field.hasPoint ? place.field.decimals : 0;
  coordinate.exactUnits =
      coordinate.decimals <= 7 && place.field.intPositions + coordinate.decimals <= 15;
  if (coordinate.exactUnits) {
    coordinate.limit = static_cast<double>(PowerOfTenInteger(place.field.intPositions));
  }
  return coordinate;
}

// The text of a record with the places of its fields, for one width of the
// serial and one of the residue number.
struct RecordTemplate {
  char text[kRecordSize] = {};
  FieldPlace serial;
  FieldPlace name;
  FieldPlace residue;
  CoordinatePlace coordinate[3];
  // Where each statement's bytes end, and its line: a write-out that a byte
  // of the statement sets off fails in that statement's line.
  std::size_t statementEnd[6] = {};
  int statementLine[6] = {};

  int LineOfByte(std::size_t offset) const {
    int s = 0;
    while (offset >= statementEnd[s]) ++s;
    return statementLine[s];
  }
};

// Appends one statement's text to the template, with its fields moved to
// their place in the record.
void AppendStatement(RecordTemplate& record, std::size_t& length, std::string_view text, int line,
                     int& statement, std::span<FieldPlace> fields) {
  std::memcpy(record.text + length, text.data(), text.size());
  for (FieldPlace& place : fields) {
    place.start += length;
    place.end += length;
    // A number's text starts with the blanks of its free positions.
    std::memset(record.text + place.start, ' ', place.end - place.start);
  }
  length += text.size();
  record.statementEnd[statement] = length;
  record.statementLine[statement] = line;
  ++statement;
}

RecordTemplate BuildTemplate(std::string_view serialFormat, std::string_view residueFormat) {
  RecordTemplate record;
  std::size_t length = 0;
  int statement = 0;
  std::vector<FieldPlace> label = FieldsOf(serialFormat);
  AppendStatement(record, length, serialFormat, lines::kAtomLabel, statement, label);
  record.serial = label[0];
  record.name = label[1];
  std::vector<FieldPlace> residue = FieldsOf(residueFormat);
  AppendStatement(record, length, residueFormat, lines::kAtomLabel, statement, residue);
  record.residue = residue[0];
  const FieldPlace coordinateField = FieldsOf(kCoordinateFormat).front();
  for (CoordinatePlace& coordinate : record.coordinate) {
    FieldPlace field[1] = {coordinateField};
    AppendStatement(record, length, kCoordinateFormat, lines::kAtomCoordinates, statement, field);
    coordinate = CoordinatePlaceOf(field[0]);
  }
  AppendStatement(record, length, std::string(kRecordEnd) + "\r\n", lines::kRecordEnd, statement,
                  {});
  return record;
}

// The template for a narrow or wide serial and a narrow or wide residue
// number, read from the formats at its first use.
const RecordTemplate& TemplateFor(bool wideSerial, bool wideResidue) {
  static RecordTemplate templates[2][2];
  static bool built[2][2] = {};
  RecordTemplate& record = templates[wideSerial][wideResidue];
  if (!built[wideSerial][wideResidue]) {
    record = BuildTemplate(wideSerial ? kWideSerialFormat : kSerialFormat,
                           wideResidue ? kWideResidueFormat : kResidueFormat);
    built[wideSerial][wideResidue] = true;
  }
  return record;
}

// A string field: the name cut or padded with blanks to the field's width.
void LayName(char* out, std::string_view name, std::size_t width) {
  for (std::size_t k = 0; k < width; ++k) out[k] = k < name.size() ? name[k] : ' ';
}

// Lays a coordinate into its field of the record at `record`; false when the
// field cannot hold it.
bool LayCoordinate(char* record, const CoordinatePlace& coordinate, Real value) {
  const FieldSpec& field = coordinate.place.field;
  char* const out = record + coordinate.place.start;
  if (coordinate.exactUnits) {
    if (!(std::fabs(static_cast<double>(value)) < coordinate.limit)) return false;
    return LayFittingNumber(out, field, value < 0, ExactUnitsOfPlace(value, coordinate.decimals));
  }
  const SixteenDigits digits = SixteenDigitsOf(value);
  if (digits.digits != 0 && digits.pointPosition > field.intPositions) return false;
  return LayFittingNumber(out, field, value < 0, UnitsOfPlace(digits, coordinate.decimals));
}

enum class Laid { kRecord, kOverflow, kByStatements };

// Lays out record i whole into `out`. The statements make the records that
// the templates do not cover: a serial beyond the Int16 items, and a
// coordinate that is not a finite number.
Laid LayRecord(const AtomTable& table, int i, char* out, const RecordTemplate& record) {
  if (i > kLastWholeRecordSerial) return Laid::kByStatements;
  const auto index = static_cast<std::size_t>(i);
  // Read before the record's bytes are written, which might alias them.
  const Real coordinates[3] = {table.x[index], table.y[index], table.z[index]};
  const std::string_view name = table.name[index];
  for (const Real value : coordinates) {
    if (!std::isfinite(value)) return Laid::kByStatements;
  }
  std::memcpy(out, record.text, kRecordSize);
  for (int c = 0; c < 3; ++c) {
    if (!LayCoordinate(out, record.coordinate[c], coordinates[c])) return Laid::kOverflow;
  }
  // The serials and the residue numbers that the templates take fit their
  // fields, which show their blanks already: serials to 32767 in 5 positions
  // from 1000 on, residue numbers to 8192 in 4.
  PutIntegerDigitsBefore(out + record.serial.end, static_cast<unsigned>(i));
  LayName(out + record.name.start, name, record.name.field.width);
  PutIntegerDigitsBefore(out + record.residue.end, static_cast<unsigned>(ResidueOfAtom(i)));
  return Laid::kRecord;
}

// Puts a record for which the channel's buffer has no room: the bytes that
// fill the buffer, then the rest, whose first byte sets off the write-out in
// the line of the statement that byte belongs to.
void PutSplitRecord(FileChannel& channel, const char* text, const RecordTemplate& record) {
  const std::size_t room = channel.bufferSize - channel.outputCount;
  PutOutputBytes(channel, text, room);
  SetStatementLine(record.LineOfByte(room));
  PutOutputBytes(channel, text + room, kRecordSize - room);
}

// Whether the records may go to the channel whole: a disk file's buffer,
// which only a full buffer or the close writes out.
bool TakesWholeRecords(const FileChannel* channel) {
  return channel != nullptr && channel->mode == ChannelMode::kOutput &&
         channel->kind == ChannelKind::kDiskFile && channel->bufferSize == kBlockSize;
}

}  // namespace

void WritePdbRecordsByStatements(int atoms) {
  const AtomTable& table = Program().atomTable;
  const bool allFit = AllCoordinatesFit(table, atoms);
  for (int i = 1; i <= atoms; ++i) PrintRecord(table, i, allFit);
}

void WritePdbRecords(int atoms) {
  FileChannel* channel = FindChannel(kCoordinateFileNumber);
  if (!TakesWholeRecords(channel)) {
    WritePdbRecordsByStatements(atoms);
    return;
  }
  const AtomTable& table = Program().atomTable;
  const RecordTemplate* record = &TemplateFor(false, false);
  for (int i = 1; i <= atoms; ++i) {
    if (i == 1000 || ResidueOfAtom(i) == 1000) {
      record = &TemplateFor(i >= 1000, ResidueOfAtom(i) >= 1000);
    }
    // Laid out straight in the channel's buffer where it has room for the
    // whole record (only taken when complete), else here.
    char text[kRecordSize];
    char* const space = OutputLineSpace(*channel, kRecordSize);
    switch (LayRecord(table, i, space != nullptr ? space : text, *record)) {
      case Laid::kRecord:
        if (space != nullptr) {
          TakeOutputLine(*channel, kRecordSize);
        } else {
          PutSplitRecord(*channel, text, *record);
        }
        break;
      case Laid::kOverflow:
        SetStatementLine(lines::kAtomCoordinates);
        RaiseError(kOverflow);
      case Laid::kByStatements:
        PrintRecord(table, i, false);
        break;
    }
  }
  // Where the statements leave it after their last record.
  if (atoms >= 1) SetStatementLine(lines::kRecordEnd);
}

}  // namespace pepchain
