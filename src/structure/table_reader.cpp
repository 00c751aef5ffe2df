// The table format of models (table_reader.hpp).
#include "structure/table_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "structure/classic_items.hpp"
#include "structure/secondary_structure.hpp"
#include "structure/structure_error.hpp"

namespace pepchain::structure {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// The number that `item` is as a whole, or the reason it is none:
// "-57" -> -57, "abc" -> "not a number: abc", "nan" -> "not a number: nan",
// "1e999" -> "out of range: 1e999".
struct Number {
  double value = 0;
  std::string fault;  // empty when it is a number
};

Number ParseNumber(std::string_view item) {
  Number number;
  if (item.empty()) {
    number.fault = "empty item";
    return number;
  }
  std::string_view digits = item;
  // A plus sign, as spreadsheets write it ("+60"), before a digit or a point.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+')
    digits.remove_prefix(1);
  const char* end = digits.data() + digits.size();
  const auto [stop, error] =
      std::from_chars(digits.data(), end, number.value, std::chars_format::general);
  if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range) ||
      std::isnan(number.value)) {
    number.fault = "not a number: " + ItemShown(item);
  } else if (error == std::errc::result_out_of_range) {
    // from_chars says the same for a value too large and one too small for a
    // double; one too small is as good as 0 for a torsion.
    const std::size_t e = digits.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-') {
      number.value = 0;
    } else {
      number.fault = "not a finite number: " + ItemShown(item);
    }
  } else if (std::isinf(number.value)) {
    number.fault = "not a finite number: " + ItemShown(item);
  }
  return number;
}

// A torsion of `item`, or a fault: any finite number of degrees (the builder
// takes each modulo one turn).
Number ParseTorsion(std::string_view item) {
  return ParseNumber(item);
}

// The geometry and frame columns (residue_geometry.hpp), in their order.
constexpr int kGeometryColumns = static_cast<int>(kGeometryFields.size());
constexpr int kFrameColumns = static_cast<int>(kFrameCoordinates.size());

enum class Column {
  kPhi,
  kPsi,
  kSs,
  kOmega,
  kResidue,
  kModel,
  kPucker,
  kNumber,
  kChain,
  // The backbone geometry columns, in ResidueGeometry's order, then the
  // frame's nine coordinates (N_x ... C_z).
  kGeometry,
  kFrame = kGeometry + kGeometryColumns,
  kChi1 = kFrame + kFrameColumns,
  kChi2,
  kChi3,
  kChi4
};

std::optional<Column> ColumnNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, Column> kNames[] = {
      {"phi", Column::kPhi},     {"psi", Column::kPsi},         {"ss", Column::kSs},
      {"omega", Column::kOmega}, {"residue", Column::kResidue}, {"model", Column::kModel},
      {"chi1", Column::kChi1},   {"chi2", Column::kChi2},       {"chi3", Column::kChi3},
      {"chi4", Column::kChi4},   {"pucker", Column::kPucker},   {"number", Column::kNumber},
      {"chain", Column::kChain},
  };
  const std::string lowered = Lowered(name);
  for (const auto& [text, column] : kNames)
    if (text == lowered) return column;
  for (int k = 0; k < kGeometryColumns; ++k)
    if (Lowered(kGeometryFields[k].name) == lowered)
      return static_cast<Column>(static_cast<int>(Column::kGeometry) + k);
  for (int k = 0; k < kFrameColumns; ++k)
    if (Lowered(kFrameCoordinates[k].name) == lowered)
      return static_cast<Column>(static_cast<int>(Column::kFrame) + k);
  return std::nullopt;
}

bool IsGeometry(Column column) {
  return column >= Column::kGeometry && column < Column::kFrame;
}
bool IsFrame(Column column) {
  return column >= Column::kFrame && column < Column::kChi1;
}
Column GeometryColumn(int k) {
  return static_cast<Column>(static_cast<int>(Column::kGeometry) + k);
}

// The values of one line.
void SplitLine(std::string_view line, char delimiter, std::vector<std::string_view>& fields) {
  fields.clear();
  for (;;) {
    const std::size_t at = line.find(delimiter);
    fields.push_back(Trimmed(line.substr(0, at)));
    if (at == std::string_view::npos) return;
    line.remove_prefix(at + 1);
  }
}

// The lines of `text` one at a time, without their line ends (LF, CR LF or
// CR), and the number of each (the first line is 1).
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (position_ >= text_.size()) return false;
    // Two searches of one byte each: much faster than one for either byte.
    std::size_t end = text_.find('\n', position_);
    const std::size_t lineFeed = end == std::string_view::npos ? text_.size() : end;
    if (const std::size_t cr = text_.substr(0, lineFeed).find('\r', position_);
        cr != std::string_view::npos) {
      end = cr;
    }
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(position_, stop - position_);
    position_ = stop + 1;
    if (end != std::string_view::npos && text_[end] == '\r' && position_ < text_.size() &&
        text_[position_] == '\n') {
      ++position_;
    }
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  int number_ = 0;
};

constexpr const char* kColumnList =
    " (the columns are residue, phi, psi, ss, omega, model, chi1 to chi4, pucker, number, "
    "chain, the geometry columns C-N, C-N-CA, N-CA, N-CA-C, CA-C, CA-C-N, C-O, CA-C-O, N-CA-C-O, "
    "C-OXT, CA-C-OXT and N-CA-C-OXT, and the frame columns N_x to C_z)";

char TableDelimiter(std::string_view firstLine) {
  return firstLine.find('\t') != std::string_view::npos ? '\t' : ',';
}

class TableReader {
 public:
  TableReader(std::string_view text, std::string_view fileName) : lines_(text), file_(fileName) {}

  ModelSet Read() {
    std::string_view line;
    lines_.Next(line);
    delimiter_ = TableDelimiter(line);
    ReadHeader(line);
    while (lines_.Next(line)) {
      if (Trimmed(line).empty()) continue;
      ReadRow(line);
    }
    if (set_.names.empty()) Fail("the table has no rows");
    FinishModel();
    return std::move(set_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    FailFile(std::string(file_) + ": " + what);
  }
  [[noreturn]] void FailAt(std::size_t column, const std::string& what) const {
    FailAtRow(lines_.Number(), column, what);
  }
  [[noreturn]] void FailAtRow(int row, std::size_t column, const std::string& what) const {
    Fail("row " + std::to_string(row) + ", column " + std::to_string(column + 1) + " (" +
         ItemShown(header_[column]) + "): " + what);
  }

  void ReadHeader(std::string_view line) {
    std::vector<std::string_view> names;
    SplitLine(line, delimiter_, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      header_.emplace_back(names[i]);
      const std::optional<Column> column = ColumnNamed(names[i]);
      if (!column) {
        Fail("row 1, column " + std::to_string(i + 1) + ": unknown column: " + ItemShown(names[i]) +
             kColumnList);
      }
      for (const auto& [seen, index] : columns_) {
        if (seen == *column) {
          Fail("row 1, column " + std::to_string(i + 1) + ": a second column " +
               ItemShown(names[i]));
        }
      }
      columns_.push_back({*column, i});
      if (*column >= Column::kChi1) hasChi_ = true;
      if (*column == Column::kModel) set_.hasModelColumn = true;
      if (*column == Column::kPucker) hasPucker_ = true;
      if (*column == Column::kResidue) set_.hasResidueColumn = true;
      if (*column == Column::kNumber) hasNumber_ = true;
      if (*column == Column::kChain) hasChain_ = true;
      if (*column == Column::kSs) ss_ = i;
      if (IsGeometry(*column)) hasGeometry_ = true;
      if (IsFrame(*column)) ++frameColumns_;
      if (*column == GeometryColumn(static_cast<int>(kFirstOxtField))) hasOxtColumn_ = true;
    }
    if (frameColumns_ != 0 && frameColumns_ != kFrameColumns) {
      for (int k = 0; k < kFrameColumns; ++k) {
        const Column wanted = static_cast<Column>(static_cast<int>(Column::kFrame) + k);
        if (std::none_of(columns_.begin(), columns_.end(),
                         [wanted](const auto& seen) { return seen.first == wanted; })) {
          Fail("the first line names no " + ItemShown(kFrameCoordinates[k].name) +
               " column (a frame has the nine columns N_x, N_y, N_z, CA_x, CA_y, CA_z, C_x, C_y "
               "and C_z, or none)");
        }
      }
    }
    set_.geometryWithoutOxt = hasGeometry_ && !hasOxtColumn_;
    // phi and psi, or an ss column alone that gives both in every row.
    auto named = [this](Column wanted) {
      for (const auto& [column, index] : columns_)
        if (column == wanted) return true;
      return false;
    };
    const bool phi = named(Column::kPhi), psi = named(Column::kPsi);
    if (ss_ && !phi && !psi) {
      presetsOnly_ = true;
      return;
    }
    if (!phi || !psi) {
      Fail(std::string("the first line names no ") + (phi ? "psi" : "phi") +
           " column (a table names phi and psi, or ss; " + (kColumnList + 2));
    }
  }

  // The preset of the row's ss cell, or nothing when the cell is empty (or
  // there is no ss column) and the row gives phi and psi itself.
  std::optional<PresetTorsions> RowPreset() const {
    if (!ss_) return std::nullopt;
    if (fields_[*ss_].empty()) {
      if (presetsOnly_) FailAt(*ss_, "empty, where the table has no phi and psi columns");
      return std::nullopt;
    }
    const std::string_view letter = fields_[*ss_];
    const std::optional<PresetTorsions> preset =
        letter.size() == 1 ? PresetOf(letter[0]) : std::nullopt;
    if (!preset) {
      FailAt(*ss_, "unknown secondary structure: " + ItemShown(letter) + " (" +
                       std::string(kPresetLetters) + ", or empty where the row gives phi and psi)");
    }
    for (const auto& [column, index] : columns_) {
      if ((column == Column::kPhi || column == Column::kPsi) && !fields_[index].empty()) {
        Fail("row " + std::to_string(lines_.Number()) + ": both the secondary structure " +
             ItemShown(letter) + " and " + (column == Column::kPhi ? "phi" : "psi") +
             " (a letter gives phi and psi: leave them empty, or the ss cell)");
      }
    }
    return preset;
  }

  void ReadRow(std::string_view line) {
    SplitLine(line, delimiter_, fields_);
    if (fields_.size() != header_.size()) {
      Fail("row " + std::to_string(lines_.Number()) + ": " + std::to_string(fields_.size()) +
           (fields_.size() == 1 ? " value" : " values") + ", but the first row names " +
           std::to_string(header_.size()) + " columns");
    }
    const ResidueType* type = &Glycine();
    ResidueTorsions torsions;
    std::string_view modelName;
    std::optional<std::size_t> chiColumns[4];
    const std::optional<PresetTorsions> preset = RowPreset();
    if (preset) {
      torsions.phi = preset->phi;
      torsions.psi = preset->psi;
    }
    Pucker pucker = Pucker::kDefault;
    std::size_t puckerColumn = 0;
    ResidueNumber number;
    std::size_t numberColumn = 0;
    std::string_view chain = "A";
    std::size_t chainColumn = 0;
    // An empty phi or psi cell, allowed only at a segment's ends.
    std::optional<std::size_t> emptyPhi, emptyPsi;
    ResidueGeometry geometry;
    SegmentFrame frame;
    std::optional<std::size_t> filledFrame, emptyFrame;
    for (const auto& [column, index] : columns_) {
      const std::string_view item = fields_[index];
      if (IsGeometry(column)) {
        const int k = static_cast<int>(column) - static_cast<int>(Column::kGeometry);
        if (!item.empty())
          geometry.*kGeometryFields[k].value = GeometryAt(index, item, kGeometryFields[k].kind);
        continue;
      }
      if (IsFrame(column)) {
        const int k = static_cast<int>(column) - static_cast<int>(Column::kFrame);
        if (item.empty()) {
          if (!emptyFrame || index < *emptyFrame) emptyFrame = index;
        } else {
          frame.*kFrameCoordinates[k].atom.*kFrameCoordinates[k].axis = TorsionAt(index, item);
          filledFrame = index;
        }
        continue;
      }
      switch (column) {
        case Column::kResidue:
          type = FindResidueType(item);
          if (type == nullptr) FailAt(index, "unknown residue: " + ItemShown(item));
          break;
        case Column::kModel:
          modelName = item;
          break;
        case Column::kPhi:
          if (!preset && item.empty()) {
            emptyPhi = index;
            torsions.phi = NAN;
          } else if (!preset) {
            torsions.phi = TorsionAt(index, item);
          }
          break;
        case Column::kPsi:
          if (!preset && item.empty()) {
            emptyPsi = index;
            torsions.psi = NAN;
          } else if (!preset) {
            torsions.psi = TorsionAt(index, item);
          }
          break;
        case Column::kSs:
          break;
        case Column::kNumber:
          number = NumberAt(index, item);
          numberColumn = index;
          break;
        case Column::kChain:
          chain = item;
          chainColumn = index;
          break;
        case Column::kOmega:
          if (!item.empty()) torsions.omega = TorsionAt(index, item);
          break;
        case Column::kPucker:
          pucker = PuckerAt(index, item);
          puckerColumn = index;
          break;
        default: {
          const int k = static_cast<int>(column) - static_cast<int>(Column::kChi1);
          if (!item.empty()) {
            torsions.chi[static_cast<std::size_t>(k)] = TorsionAt(index, item);
            chiColumns[k] = index;
          }
          break;
        }
      }
    }
    for (int k = 0; k < 4; ++k) {
      if (chiColumns[k] && k >= type->chiCount) {
        FailAt(*chiColumns[k], std::string(type->name) + " has no chi" + std::to_string(k + 1));
      }
    }
    // As for chi: a row without a residue column is GLY's.
    if (pucker != Pucker::kDefault && type->exoSideChain.empty())
      FailAt(puckerColumn, std::string(type->name) + " has no ring pucker (only PRO has one)");
    if (filledFrame && emptyFrame) FailAt(*emptyFrame, "the frame needs all nine cells");
    if (filledFrame) {
      CheckFrame(frame, *filledFrame);
      frame.placed = true;
    }

    if (set_.names.empty() || modelName != set_.names.back()) {
      if (!set_.names.empty()) FinishModel();
      if (!modelNames_.insert(std::string(modelName)).second) {
        Fail("row " + std::to_string(lines_.Number()) + ": model " + ItemShown(modelName) +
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
      FailModel("more residues than model " + ItemShown(set_.names.front()) + " (" +
                std::to_string(set_.sequence.size()) + ")");
    } else if (set_.sequence[residueInModel_] != type) {
      FailModel("residue " + std::to_string(residueInModel_ + 1) + " is " +
                std::string(type->name) + ", where model " + ItemShown(set_.names.front()) +
                " has " + std::string(set_.sequence[residueInModel_]->name) +
                " (the models of a file have the same residues)");
    }
    if (set_.sequence.size() > static_cast<std::size_t>(kLargestModelResidues))
      FailModel("more than " + std::to_string(kLargestModelResidues) + " residues");
    // A new chain's numbers start afresh.
    const bool chainStarts = hasChain_ && CheckChain(chain, chainColumn);
    if (hasNumber_) CheckNumber(number, numberColumn, chainStarts);
    // A segment starts at a model's first row, a chain's and a row with a
    // frame: only there may phi be empty, and only before one may psi (where
    // the row's O has a torsion of its own).
    const bool segmentStarts = residueInModel_ == 0 || chainStarts || frame.placed;
    // In a table of segments the message says why the cell is needed (a
    // row deleted or moved, a frame emptied).
    if (openPsi_ && !segmentStarts) {
      FailAtRow(openPsi_->first, openPsi_->second,
                "empty item, where the next row continues its segment (psi may be empty only "
                "at a segment's last row)");
    }
    openPsi_.reset();
    if (emptyPhi && !segmentStarts) {
      FailAt(*emptyPhi, frameColumns_ == 0 ? "empty item"
                                           : "empty item, where the row continues a segment (phi "
                                             "may be empty only where a segment starts: a "
                                             "chain's first row or a row with a frame)");
    }
    if (emptyPsi) {
      if (std::isnan(geometry.torsionO)) {
        FailAt(*emptyPsi, !hasGeometry_ ? "empty item"
                                        : "empty item, where the row gives no N-CA-C-O (psi "
                                          "places the O: it may be empty only where the "
                                          "O's own torsion is given)");
      }
      openPsi_ = {lines_.Number(), *emptyPsi};
    }
    ++residueInModel_;
    set_.phi.push_back(torsions.phi);
    set_.psi.push_back(torsions.psi);
    set_.omega.push_back(torsions.omega);
    if (hasChi_) set_.chi.insert(set_.chi.end(), torsions.chi.begin(), torsions.chi.end());
    if (hasPucker_) set_.puckers.push_back(pucker);
    if (hasGeometry_) set_.geometry.push_back(geometry);
    if (frameColumns_ != 0) set_.frames.push_back(frame);
  }

  // A geometry cell: a bond length above 0 (Angstrom), a bond angle above 0
  // and below 180 degrees, or a torsion (any finite number of degrees).
  double GeometryAt(std::size_t column, std::string_view item, GeometryKind kind) const {
    const double value = TorsionAt(column, item);
    if (kind == GeometryKind::kBond && !GeometryValueFits(kind, value))
      FailAt(column, "not a bond length: " + ItemShown(item) + " (above 0 A)");
    if (kind == GeometryKind::kAngle && !GeometryValueFits(kind, value))
      FailAt(column, "not a bond angle: " + ItemShown(item) + " (above 0 and below 180 degrees)");
    return value;
  }

  // A frame's N, CA and C: three points of a plane, not of one line.
  void CheckFrame(const SegmentFrame& frame, std::size_t column) const {
    if (!FrameSpansPlane(frame)) FailAt(column, "the frame's N, CA and C lie on one line");
  }

  // A fault of the model being read, named by its first row (a table without
  // a model column is one model, named by the row).
  [[noreturn]] void FailModel(const std::string& what) const {
    if (!set_.hasModelColumn) Fail("row " + std::to_string(lines_.Number()) + ": " + what);
    Fail("model " + ItemShown(set_.names.back()) + " (from row " + std::to_string(modelFirstRow_) +
         "): " + what);
  }

  // The model just read has as many residues as the first.
  void FinishModel() const {
    if (set_.names.size() > 1 && residueInModel_ != set_.sequence.size()) {
      FailModel(std::to_string(residueInModel_) + " residues, where model " +
                ItemShown(set_.names.front()) + " has " + std::to_string(set_.sequence.size()) +
                " (the models of a file have the same residues)");
    }
  }

  // A residue number: an integer of kLargestResidueNumber at most in size,
  // and an insertion code letter after it or none: "52", "-3", "52A".
  ResidueNumber NumberAt(std::size_t column, std::string_view item) const {
    ResidueNumber number;
    std::string_view digits = item;
    if (!digits.empty() && ((digits.back() >= 'A' && digits.back() <= 'Z') ||
                            (digits.back() >= 'a' && digits.back() <= 'z'))) {
      number.insertionCode = digits.back();
      digits.remove_suffix(1);
    }
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    bool valid = !digits.empty() && digits.size() <= 6;
    int value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') valid = false;
      if (valid) value = value * 10 + (c - '0');
    }
    if (!valid) {
      FailAt(column, "not a residue number: " + ItemShown(item) + " (an integer from -" +
                         std::to_string(kLargestResidueNumber) + " to " +
                         std::to_string(kLargestResidueNumber) +
                         ", with an insertion code letter after it or none: 52, 52A)");
    }
    number.number = negative ? -value : value;
    return number;
  }

  // Each residue of a chain has a number of its own, in any order (52, 52A,
  // 1001, 53; readers know a residue by its chain, number and insertion
  // code); the other models number their residues as the first does.
  void CheckNumber(ResidueNumber number, std::size_t column, bool chainStarts) {
    const auto shown = [](ResidueNumber n) {
      return std::to_string(n.number) +
             (n.insertionCode == ' ' ? std::string() : std::string(1, n.insertionCode));
    };
    if (set_.names.size() == 1) {
      if (residueInModel_ == 0 || chainStarts) numberRows_.clear();
      const std::int64_t key = static_cast<std::int64_t>(number.number) * 256 +
                               static_cast<unsigned char>(number.insertionCode);
      const auto [seen, added] = numberRows_.emplace(key, lines_.Number());
      if (!added) {
        FailAt(column, "residue number " + shown(number) + " again, as in row " +
                           std::to_string(seen->second) +
                           " (a number names one residue of a chain)");
      }
      set_.numbers.push_back(number);
      return;
    }
    const ResidueNumber first = set_.numbers[residueInModel_];
    if (first.number != number.number || first.insertionCode != number.insertionCode) {
      FailModel("residue " + std::to_string(residueInModel_ + 1) + " is number " + shown(number) +
                ", where model " + ItemShown(set_.names.front()) + " numbers it " + shown(first) +
                " (the models of a file number their residues alike)");
    }
  }

  // The chain of a row: one to four letters and digits; a model's chains are
  // runs of rows, and the other models have the first one's. Whether the row
  // starts a chain.
  bool CheckChain(std::string_view id, std::size_t column) {
    const bool valid =
        !id.empty() && id.size() <= 4 && std::all_of(id.begin(), id.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
    if (!valid) {
      FailAt(column, "not a chain ID: " + ItemShown(id) + " (one to four letters and digits)");
    }
    std::vector<ChainRange>& chains = set_.chains;
    const int residue = static_cast<int>(residueInModel_);
    if (set_.names.size() == 1) {
      if (!chains.empty() && chains.back().id == id) {
        ++chains.back().residueCount;
        return false;
      }
      for (const ChainRange& chain : chains) {
        if (chain.id == id) {
          FailAt(column, "chain " + ItemShown(id) +
                             " again, after the rows of other chains (a chain's rows stand "
                             "together)");
        }
      }
      chains.push_back({std::string(id), residue, 1, false});
      return true;
    }
    for (const ChainRange& chain : chains) {
      if (residue >= chain.firstResidue && residue < chain.firstResidue + chain.residueCount) {
        if (chain.id != id) {
          FailModel("residue " + std::to_string(residue + 1) + " is in chain " + ItemShown(id) +
                    ", where model " + ItemShown(set_.names.front()) + " has it in chain " +
                    ItemShown(chain.id) + " (the models of a file have the same chains)");
        }
        return residue == chain.firstResidue;
      }
    }
    return false;  // more residues than the first model: refused before
  }

  // endo or exo in any letter case; empty: the default.
  Pucker PuckerAt(std::size_t column, std::string_view item) const {
    const std::string lowered = Lowered(item);
    if (lowered.empty()) return Pucker::kDefault;
    if (lowered == "endo") return Pucker::kEndo;
    if (lowered == "exo") return Pucker::kExo;
    FailAt(column, "not a pucker: " + ItemShown(item) + " (endo, exo or empty)");
  }

  double TorsionAt(std::size_t column, std::string_view item) const {
    const Number number = ParseTorsion(item);
    if (!number.fault.empty()) FailAt(column, number.fault);
    return number.value;
  }

  Lines lines_;
  std::string_view file_;
  char delimiter_ = '\t';
  std::vector<std::string> header_;
  std::vector<std::pair<Column, std::size_t>> columns_;
  std::vector<std::string_view> fields_;
  std::unordered_set<std::string> modelNames_;
  // The first model's numbers of the chain being read, and the row of each.
  std::unordered_map<std::int64_t, int> numberRows_;
  bool hasChi_ = false;
  std::optional<std::size_t> ss_;  // the ss column
  bool presetsOnly_ = false;       // an ss column, and no phi or psi
  bool hasPucker_ = false;
  bool hasNumber_ = false;
  bool hasChain_ = false;
  bool hasGeometry_ = false;
  bool hasOxtColumn_ = false;
  int frameColumns_ = 0;
  // A row whose psi is empty (its N-CA-C-O given), waiting for the next row
  // to start a segment: its row and column.
  std::optional<std::pair<int, std::size_t>> openPsi_;
  int modelFirstRow_ = 0;
  std::size_t residueInModel_ = 0;
  ModelSet set_;
};

}  // namespace

bool NamesAColumn(std::string_view firstLine) {
  auto isWordByte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  std::size_t i = 0;
  while (i < firstLine.size()) {
    if (!isWordByte(firstLine[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < firstLine.size() && isWordByte(firstLine[i])) ++i;
    if (ColumnNamed(firstLine.substr(start, i - start))) return true;
  }
  return false;
}

ModelSet ReadModelTable(std::string_view text, std::string_view fileName) {
  return TableReader(text, fileName).Read();
}

}  // namespace pepchain::structure
