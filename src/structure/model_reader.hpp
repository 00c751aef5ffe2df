// The standard readers of models: the table format and the classic model
// format, each number read as the double nearest to its text, strictly (an
// item that is not a number as a whole is an error, not a zero).
//
// The table format: a first line that names the columns, then one row per
// residue; values separated by tabs or, when the first line has no tab, by
// commas; lines end in LF or CR LF; blanks around a value do not count and
// empty lines are skipped. Column names, in any order and letter case:
//
//   phi, psi      degrees, required
//   omega         degrees, CA(i)-C(i)-N(i+1)-CA(i+1); 180 when absent or empty
//   residue       a three- or one-letter code (GLY or G); GLY when absent
//   model         rows with the same value in a row form one model
//   chi1..chi4    degrees; empty for the residue's default
//
//   model	residue	phi	psi	omega
//   a	GLY	-57	-47	180
//   a	GLY	-57	-47	180
//   b	GLY	-139	135	0
//
// A file is a table when its first line names both phi and psi; otherwise it
// is a classic model: the items 2, the residue count, 3, then a label, phi and
// psi per residue, separated by commas, blanks, tabs or line ends (LF, CR LF
// or CR). A wrong marker is a warning, as in the classic program; everything
// else that does not read is an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "structure/peptide.hpp"
#include "structure/residues.hpp"

namespace pepchain::structure {

// The largest residue count a model may have.
inline constexpr int kLargestModelResidues = 100000;

// The models of one file: every model has the same residues.
struct ModelSet {
  std::vector<const ResidueType*> sequence;  // one per residue
  // One per model: the value of the table's model column, or empty.
  std::vector<std::string> names;
  // names.size() * sequence.size() values each, model-major, in degrees.
  std::vector<double> phi, psi, omega;
  // 4 per residue and model (chi1 to chi4, NaN: the default), or empty when
  // the file gives no chi.
  std::vector<double> chi;
  // Messages that do not stop the reading: "first marker: WRONG FILE".
  std::vector<std::string> warnings;
  bool hasModelColumn = false;
  // A table that names its residues (a residue column).
  bool hasResidueColumn = false;

  int Models() const { return static_cast<int>(names.size()); }
  int Residues() const { return static_cast<int>(sequence.size()); }
};

// Whether `text` is a table: its first line names phi and psi.
bool IsModelTable(std::string_view text);

// Reads a table or a classic model. Throws FileError with a text that names
// `fileName` and the place:
//   "m.mod: residue 2 of 3, phi: not a number: abc"
//   "m.tsv: row 4, column 3 (psi): not a number: -5x7"
ModelSet ReadModels(std::string_view text, std::string_view fileName);

}  // namespace pepchain::structure
