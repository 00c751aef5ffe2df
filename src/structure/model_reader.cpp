// The standard model readers (model_reader.hpp).
#include "structure/model_reader.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "structure/file_error.hpp"

namespace pepchain::structure {
namespace {

// CR is not a blank here: Trimmed and the line splitters deal with it themselves.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string Lowered(std::string_view text) {
  // Changes ASCII letters only, whatever the locale; other bytes pass as they are.
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// An item as the user wrote it, for a message: at most 40 characters, and
// control characters as '?'.
std::string Shown(std::string_view item) {
  std::string shown(item.substr(0, 40));
  // The cast matters where char is signed: without it, bytes from 0x80 up would be negative, pass
  // the test for control characters and turn into '?'. The cut at 40 counts bytes.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (item.size() > 40) shown += "...";
  return shown;
}

// The number that `item` is as a whole, or the reason it is none:
// "-57" -> -57, "abc" -> "not a number: abc", "nan" -> "not a number: nan",
// "1e999" -> "out of range: 1e999".
struct Number {
  // Means something only while `fault` is empty, so callers test `fault` first.
  double value = 0;
  std::string fault;  // empty when it is a number
};

Number ParseNumber(std::string_view item) {
  Number number;
  if (item.empty()) {
    number.fault = "empty item";
    return number;
  }
  // The sign may be dropped from `digits`, but `item` stays whole, so that a message shows what
  // the user wrote.
  std::string_view digits = item;
  // A plus sign, as spreadsheets write it ("+60"), before a digit or a point.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+')
    digits.remove_prefix(1);
  const char* end = digits.data() + digits.size();
  // from_chars takes neither leading blanks nor a plus sign, and it stops at the first character
  // that does not belong to the number. So "-5x7" gives -5 with `stop` at the x, and only the
  // comparison with `end` finds the rest.
  const auto [stop, error] =
      std::from_chars(digits.data(), end, number.value, std::chars_format::general);
  // An out-of-range result is let through to the next branch, but only when the whole item was
  // read: "1e999x" is not a number, "1e999" is one that does not fit.
  if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range) ||
      std::isnan(number.value)) {
    number.fault = "not a number: " + Shown(item);
  } else if (error == std::errc::result_out_of_range) {
    // from_chars says the same for a value too large and one too small for a
    // double; one too small is as good as 0 for a torsion.
    const std::size_t e = digits.find_first_of("eE");
    // The sign of the exponent tells the two cases apart: "1e-999" becomes 0, "1e999" is a fault.
    if (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-') {
      number.value = 0;
    } else {
      number.fault = "not a finite number: " + Shown(item);
    }
  } else if (std::isinf(number.value)) {
    // from_chars reads "inf" and "infinity" without an error, so they have to be turned away here.
    number.fault = "not a finite number: " + Shown(item);
  }
  return number;
}

// A torsion of `item`, or a fault: any finite number of degrees (the builder
// takes each modulo one turn).
Number ParseTorsion(std::string_view item) {
  return ParseNumber(item);
}

// --- the table format ------------------------------------------------------

enum class Column { kPhi, kPsi, kOmega, kResidue, kModel, kChi1, kChi2, kChi3, kChi4 };

std::optional<Column> ColumnNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, Column> kNames[] = {
      {"phi", Column::kPhi},         {"psi", Column::kPsi},     {"omega", Column::kOmega},
      {"residue", Column::kResidue}, {"model", Column::kModel}, {"chi1", Column::kChi1},
      {"chi2", Column::kChi2},       {"chi3", Column::kChi3},   {"chi4", Column::kChi4},
  };
  // The names in the table are lower case, so "Phi" and "PHI" both find kPhi. An empty name finds
  // nothing.
  const std::string lowered = Lowered(name);
  for (const auto& [text, column] : kNames)
    if (text == lowered) return column;
  return std::nullopt;
}

// The values of one line.
void SplitLine(std::string_view line, char delimiter, std::vector<std::string_view>& fields) {
  // Emptying the vector keeps its memory, so a caller that passes the same one for each row does
  // not allocate again. The fields are views into `line` and live only as long as the text behind
  // it.
  fields.clear();
  for (;;) {
    const std::size_t at = line.find(delimiter);
    // One field more than there are delimiters: "a,,b" gives "a", "" and "b", and an empty line
    // gives one empty field. At the last field `at` is npos, and substr takes all that is left.
    fields.push_back(Trimmed(line.substr(0, at)));
    if (at == std::string_view::npos) return;
    line.remove_prefix(at + 1);
  }
}

// The lines of `text` one at a time, without their line ends, and the number
// of each (the first line is 1).
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    // A line end at the very end of the text does not start another line. The test is >= because
    // `position_` is one past the size after a last line without LF.
    if (position_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', position_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(position_, stop - position_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    position_ = stop + 1;
    // Empty lines are counted too, so the row in a message is the line an editor shows.
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  int number_ = 0;
};

// The first line decides for the whole table. In a table with tabs a comma is part of the value,
// so "1,5" fails there as a number.
char TableDelimiter(std::string_view firstLine) {
  return firstLine.find('\t') != std::string_view::npos ? '\t' : ',';
}

// Cuts the line as Lines::Next does, so that IsModelTable judges the same header that TableReader
// then reads.
std::string_view FirstLine(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Reads a table row by row into one ModelSet. The first model sets the residue sequence, and the
// rows of later models are checked against it as they come. One object reads one text, as Read
// moves the result out.
class TableReader {
 public:
  TableReader(std::string_view text, std::string_view fileName) : lines_(text), file_(fileName) {}

  ModelSet Read() {
    std::string_view line;
    lines_.Next(line);
    delimiter_ = TableDelimiter(line);
    ReadHeader(line);
    while (lines_.Next(line)) {
      // A row of nothing but tabs counts as empty and is skipped; a row of nothing but commas does
      // not, and goes to ReadRow.
      if (Trimmed(line).empty()) continue;
      ReadRow(line);
    }
    if (set_.names.empty()) Fail("the table has no rows");
    // ReadRow checks a model when the next one begins; the last model has no next one, so it is
    // checked here.
    FinishModel();
    return std::move(set_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    FailFile(std::string(file_) + ": " + what);
  }
  // `column` counts from 0, as `header_` does; the message counts from 1.
  [[noreturn]] void FailAt(std::size_t column, const std::string& what) const {
    Fail("row " + std::to_string(lines_.Number()) + ", column " + std::to_string(column + 1) +
         " (" + Shown(header_[column]) + "): " + what);
  }

  // Does not ask whether phi and psi are there, as ReadModels comes here only after IsModelTable
  // has found both. A delimiter at the end of the header makes one more column with an empty name,
  // which is an error.
  void ReadHeader(std::string_view line) {
    std::vector<std::string_view> names;
    SplitLine(line, delimiter_, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      header_.emplace_back(names[i]);
      const std::optional<Column> column = ColumnNamed(names[i]);
      if (!column) {
        Fail("row 1, column " + std::to_string(i + 1) + ": unknown column: " + Shown(names[i]) +
             " (the columns are residue, phi, psi, omega, model and chi1 to chi4)");
      }
      // Without this a second column of the same kind would silently overwrite the value of the
      // first in each row. "Phi" and "phi" clash as well.
      for (const auto& [seen, index] : columns_) {
        if (seen == *column) {
          Fail("row 1, column " + std::to_string(i + 1) + ": a second column " + Shown(names[i]));
        }
      }
      columns_.push_back({*column, i});
      // Holds because the chi columns stand last in Column.
      if (*column >= Column::kChi1) hasChi_ = true;
      if (*column == Column::kModel) set_.hasModelColumn = true;
      if (*column == Column::kResidue) set_.hasResidueColumn = true;
    }
  }

  void ReadRow(std::string_view line) {
    SplitLine(line, delimiter_, fields_);
    // A value that may be empty still needs its delimiter: under the header model, residue, phi,
    // psi, omega, a row that stops after psi has 4 values and fails, while one with a tab after
    // psi has 5 and takes the default omega.
    if (fields_.size() != header_.size()) {
      Fail("row " + std::to_string(lines_.Number()) + ": " + std::to_string(fields_.size()) +
           (fields_.size() == 1 ? " value" : " values") + ", but the first row names " +
           std::to_string(header_.size()) + " columns");
    }
    const ResidueType* type = &Glycine();
    ResidueTorsions torsions;
    std::string_view modelName;
    // Where each chi was given, so that the check after the loop can name its column.
    std::optional<std::size_t> chiColumns[4];
    for (const auto& [column, index] : columns_) {
      const std::string_view item = fields_[index];
      switch (column) {
        case Column::kResidue:
          type = FindResidueType(item);
          if (type == nullptr) FailAt(index, "unknown residue: " + Shown(item));
          break;
        case Column::kModel:
          modelName = item;
          break;
        case Column::kPhi:
          // An empty phi or psi is an error ("empty item"), unlike an empty omega or chi, which
          // keeps its default.
          torsions.phi = TorsionAt(index, item);
          break;
        case Column::kPsi:
          torsions.psi = TorsionAt(index, item);
          break;
        case Column::kOmega:
          if (!item.empty()) torsions.omega = TorsionAt(index, item);
          break;
        default: {
          // Needs chi1 to chi4 to follow each other in Column: kChi3 gives k = 2, the third entry
          // of `chi`.
          const int k = static_cast<int>(column) - static_cast<int>(Column::kChi1);
          if (!item.empty()) {
            torsions.chi[static_cast<std::size_t>(k)] = TorsionAt(index, item);
            chiColumns[k] = index;
          }
          break;
        }
      }
    }
    // Done after the loop because the columns come in any order: a chi may stand before the
    // residue column that says how many chis there are.
    for (int k = 0; k < 4; ++k) {
      if (chiColumns[k] && k >= type->chiCount) {
        FailAt(*chiColumns[k], std::string(type->name) + " has no chi" + std::to_string(k + 1));
      }
    }

    // A new model starts at the first row and wherever the name changes. Without a model column
    // the name is empty in each row, which makes one model with an empty name.
    if (set_.names.empty() || modelName != set_.names.back()) {
      // Has to come before the new name is added, as FinishModel and its message take the last
      // name, the row count and the first row from the model that ends here.
      if (!set_.names.empty()) FinishModel();
      // The name differs from the row before, so finding it in the set means that the model was
      // left and is taken up again: a, b, a fails at the third row.
      if (!modelNames_.insert(std::string(modelName)).second) {
        Fail("row " + std::to_string(lines_.Number()) + ": model " + Shown(modelName) +
             " again, after the rows of other models (a model's rows stand together)");
      }
      set_.names.emplace_back(modelName);
      modelFirstRow_ = lines_.Number();
      residueInModel_ = 0;
    }
    const std::size_t model = set_.names.size() - 1;
    if (model == 0) {
      set_.sequence.push_back(type);
    } else if (residueInModel_ >= set_.sequence.size()) {
      // Checked before the next branch, which would otherwise index past the end of the sequence.
      // A model with too few residues shows only when it ends, in FinishModel.
      FailModel("more residues than model " + Shown(set_.names.front()) + " (" +
                std::to_string(set_.sequence.size()) + ")");
    } else if (set_.sequence[residueInModel_] != type) {
      // Types are compared by address, so this relies on FindResidueType giving the same object
      // for each spelling of a residue.
      FailModel("residue " + std::to_string(residueInModel_ + 1) + " is " +
                std::string(type->name) + ", where model " + Shown(set_.names.front()) + " has " +
                std::string(set_.sequence[residueInModel_]->name) +
                " (the models of a file have the same residues)");
    }
    if (set_.sequence.size() > static_cast<std::size_t>(kLargestModelResidues))
      FailModel("more than " + std::to_string(kLargestModelResidues) + " residues");
    ++residueInModel_;
    set_.phi.push_back(torsions.phi);
    set_.psi.push_back(torsions.psi);
    set_.omega.push_back(torsions.omega);
    // `hasChi_` is settled by the header, so either each row adds four values or none does. This
    // keeps `chi` at 4 values per residue and model, with the defaults filling what a row leaves
    // empty.
    if (hasChi_) set_.chi.insert(set_.chi.end(), torsions.chi.begin(), torsions.chi.end());
  }

  [[noreturn]] void FailModel(const std::string& what) const {
    Fail("model " + Shown(set_.names.back()) + " (from row " + std::to_string(modelFirstRow_) +
         "): " + what);
  }

  // The model just read has as many residues as the first.
  void FinishModel() const {
    // Too many residues have been refused in ReadRow, so this finds models that are too short: 7
    // rows after a first model of 9. The first model defines the length and needs no check.
    if (set_.names.size() > 1 && residueInModel_ != set_.sequence.size()) {
      FailModel(std::to_string(residueInModel_) + " residues, where model " +
                Shown(set_.names.front()) + " has " + std::to_string(set_.sequence.size()) +
                " (the models of a file have the same residues)");
    }
  }

  double TorsionAt(std::size_t column, std::string_view item) const {
    const Number number = ParseTorsion(item);
    if (!number.fault.empty()) FailAt(column, number.fault);
    return number.value;
  }

  Lines lines_;
  std::string_view file_;
  char delimiter_ = '\t';
  // Copies of the column names as written, for messages; a column's place here is its place in a
  // row.
  std::vector<std::string> header_;
  std::vector<std::pair<Column, std::size_t>> columns_;
  std::vector<std::string_view> fields_;
  // The names of all models so far, to find one that comes back after others.
  std::unordered_set<std::string> modelNames_;
  bool hasChi_ = false;
  int modelFirstRow_ = 0;
  std::size_t residueInModel_ = 0;
  ModelSet set_;
};

// --- the classic model format -----------------------------------------------

// The items of a classic model one at a time. Items are separated by blanks,
// tabs and line ends (LF, CR LF or CR), or by a comma with or without blanks
// around it; so a line with a comma has an item on either side of each of
// its commas, and an empty one there ("1,,2", "1,2,") is an item that is no
// number. An empty line has no items.
class ClassicItems {
 public:
  explicit ClassicItems(std::string_view text) {
    // Each CR and each LF ends a line. CR LF therefore gives an empty line in between, which does
    // no harm as an empty line has no items.
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) end = text.size();
      SplitLine(text.substr(start, end - start));
      start = end + 1;
    }
  }

  // The next item, or nothing after the last.
  std::optional<std::string_view> Next() {
    if (next_ == items_.size()) return std::nullopt;
    return items_[next_++];
  }

 private:
  void SplitLine(std::string_view line) {
    // Asked once for the whole line, as `line` gets shorter in the loop and its last piece has no
    // comma left.
    const bool hasComma = line.find(',') != std::string_view::npos;
    for (;;) {
      const std::size_t comma = line.find(',');
      std::string_view piece = line.substr(0, comma);
      const std::size_t before = items_.size();
      for (;;) {
        while (!piece.empty() && IsBlank(piece.front())) piece.remove_prefix(1);
        if (piece.empty()) break;
        std::size_t word = 0;
        while (word < piece.size() && !IsBlank(piece[word])) ++word;
        items_.push_back(piece.substr(0, word));
        piece.remove_prefix(word);
      }
      // Only a line with a comma gets empty items. "1, 2 3," gives "1", "2", "3" and an empty one,
      // while a line of blanks gives none.
      if (hasComma && items_.size() == before) items_.emplace_back();
      if (comma == std::string_view::npos) return;
      line.remove_prefix(comma + 1);
    }
  }

  std::vector<std::string_view> items_;
  std::size_t next_ = 0;
};

// Takes the items strictly in order, as each one's meaning follows from its place: marker, count,
// marker, then three per residue. Line breaks mean nothing here.
class ClassicReader {
 public:
  ClassicReader(std::string_view text, std::string_view fileName) : items_(text), file_(fileName) {}

  ModelSet Read() {
    // The marker is compared as a number, so "2.0" passes too. Something that is not a number is
    // an error and not just a warning.
    if (NumberItem("first marker") != 2) set_.warnings.push_back("first marker: WRONG FILE");
    const double count = NumberItem("residue count");
    if (count != std::floor(count)) Fail("residue count: not a whole number: " + shown_);
    if (count < 1) Fail("residue count: " + shown_ + ": a model has at least 1 residue");
    // Has to stand before the cast below, as converting a double that does not fit an int is
    // undefined.
    if (count > kLargestModelResidues) {
      Fail("residue count: " + shown_ + ": at most " + std::to_string(kLargestModelResidues) +
           " residues");
    }
    count_ = static_cast<int>(count);
    if (NumberItem("second marker") != 3) set_.warnings.push_back("second marker: WRONG FILE");

    // One model with an empty name, so that Models() gives 1.
    set_.names.emplace_back();
    // The format has no residue names and no omega: each residue is glycine with a trans peptide
    // bond.
    set_.sequence.assign(static_cast<std::size_t>(count_), &Glycine());
    set_.phi.reserve(static_cast<std::size_t>(count_));
    set_.psi.reserve(static_cast<std::size_t>(count_));
    set_.omega.assign(static_cast<std::size_t>(count_), 180.0);
    for (residue_ = 1; residue_ <= count_; ++residue_) {
      // The label is read only to pass over it, but it must be a number like the other items.
      NumberItem(Residue("label"));
      set_.phi.push_back(TorsionItem(Residue("phi")));
      set_.psi.push_back(TorsionItem(Residue("psi")));
    }
    // An item left over means that the count is too small or the rows are out of step; even an
    // empty item after a last comma counts.
    if (const std::optional<std::string_view> extra = items_.Next()) {
      Fail("after residue " + std::to_string(count_) + " of " + std::to_string(count_) +
           ": more rows than announced: " + (extra->empty() ? "an empty item" : Shown(*extra)));
    }
    return std::move(set_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    FailFile(std::string(file_) + ": " + what);
  }

  std::string Residue(std::string_view item) const {
    return "residue " + std::to_string(residue_) + " of " + std::to_string(count_) + ", " +
           std::string(item);
  }

  std::string_view Item(const std::string& what) {
    const std::optional<std::string_view> item = items_.Next();
    // The words of the classic reading's report, so both modes say it alike.
    if (!item) Fail(what + ": Input past end of file");
    // Kept for the messages about the residue count in Read; the next item replaces it.
    shown_ = Shown(*item);
    return *item;
  }

  double NumberItem(const std::string& what) {
    const Number number = ParseNumber(Item(what));
    if (!number.fault.empty()) Fail(what + ": " + number.fault);
    return number.value;
  }

  double TorsionItem(const std::string& what) {
    const Number number = ParseTorsion(Item(what));
    if (!number.fault.empty()) Fail(what + ": " + number.fault);
    return number.value;
  }

  ClassicItems items_;
  std::string_view file_;
  std::string shown_;
  int count_ = 0;
  int residue_ = 0;
  ModelSet set_;
};

}  // namespace

bool IsModelTable(std::string_view text) {
  const std::string_view line = FirstLine(text);
  std::vector<std::string_view> names;
  // Uses the table's own way of splitting, so names with blanks around them are found here and in
  // ReadHeader alike.
  SplitLine(line, TableDelimiter(line), names);
  bool phi = false, psi = false;
  for (const std::string_view name : names) {
    const std::string lowered = Lowered(name);
    phi = phi || lowered == "phi";
    psi = psi || lowered == "psi";
  }
  return phi && psi;
}

ModelSet ReadModels(std::string_view text, std::string_view fileName) {
  if (IsModelTable(text)) return TableReader(text, fileName).Read();
  return ClassicReader(text, fileName).Read();
}

}  // namespace pepchain::structure
