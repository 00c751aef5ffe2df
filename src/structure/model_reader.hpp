// The standard readers of models, one entry for both formats: a table or a
// classic model, told apart by the first line. Each number is read as the
// double nearest to its text, strictly: an item that is not a number as a
// whole is an error, not a zero.
//
// The table format (table_reader.hpp): a first line that names the columns,
// then one row per residue:
//
//   model	residue	phi	psi	omega
//   a	GLY	-57	-47	180
//   a	GLY	-57	-47	180
//   b	GLY	-139	135	0
//
// The classic model format (classic_items.hpp): the items 2, the residue
// count, 3, then a label, phi and psi per residue. A wrong marker is a
// warning, as in the classic program; everything else that does not read is
// an error.
//
// A text is a table when its first line names a column (phi, psi, ss, omega,
// residue, model, chi1 to chi4, pucker, number, chain, in any letter case, as a word), whatever
// else is wrong with it; then its errors are the table's ("the first line names no psi column"). A
// UTF-8 byte-order mark before the first line is skipped; one of UTF-16 or UTF-32 is named in an
// error. Lines end in LF, CR LF or CR.
//
// Messages name the file as given and show items as written, control
// characters included: a front end shows the whole text escaped
// (files/shown_text.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "structure/peptide.hpp"
#include "structure/residue_geometry.hpp"
#include "structure/residues.hpp"

namespace pepchain::structure {

// The largest residue count a model may have.
inline constexpr int kLargestModelResidues = 100000;

// The largest size of a residue number a table gives (-999999 to 999999).
inline constexpr int kLargestResidueNumber = 999999;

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
  // One per residue and model (a proline's ring; kDefault: the one that
  // fits its phi), or empty when the file has no pucker column.
  std::vector<Pucker> puckers;
  // One per residue (a number column: the residue numbers written instead
  // of 1, 2, 3, ...), or empty.
  std::vector<ResidueNumber> numbers;
  // A chain column's chains, in order (each a run of residues), or empty:
  // one chain A.
  std::vector<ChainRange> chains;
  // One per residue and model (the table's backbone geometry columns: a
  // rebuilt structure's own bonds and angles), or empty: the preset's.
  std::vector<ResidueGeometry> geometry;
  // A geometry without the C-OXT column: OXT as the command says. Otherwise
  // a chain's last residue has OXT exactly where its bondCOXT is given.
  bool geometryWithoutOxt = false;
  // One per residue and model (the frame columns: a placed residue starts
  // a segment there), or empty: today's frame.
  std::vector<SegmentFrame> frames;
  // Messages that do not stop the reading: "first marker: WRONG FILE".
  std::vector<std::string> warnings;
  bool hasModelColumn = false;
  // A table that names its residues (a residue column).
  bool hasResidueColumn = false;

  int Models() const { return static_cast<int>(names.size()); }
  int Residues() const { return static_cast<int>(sequence.size()); }
};

// Whether `text` is a table: its first line (after a byte-order mark) names
// a column.
//   "phi\tpsi\n..." -> true;  "PHI,omega\n" -> true;  "2\n3\n3\n..." -> false
bool IsModelTable(std::string_view text);

// `text` without a UTF-8 byte-order mark at its start. Throws StructureError
// naming `fileName` for the mark of UTF-16 or UTF-32:
//   "m.mod: the text is UTF-16 (little-endian), as its byte-order mark says; save it as UTF-8"
std::string_view WithoutByteOrderMark(std::string_view text, std::string_view fileName);

// Reads a table or a classic model. Throws StructureError with a text that names
// `fileName` and the place:
//   "m.mod: residue 2 of 3, phi: not a number: abc"
//   "m.tsv: row 4, column 3 (psi): not a number: -5x7"
//   "1abc.pdb: a structure file (PDB or PDBx/mmCIF), not a model: extract its table first (...)"
ModelSet ReadModels(std::string_view text, std::string_view fileName);

}  // namespace pepchain::structure
