// The table format of models: a first line that names the columns, then one
// row per residue; values separated by tabs or, when the first line has no
// tab, by commas; lines end in LF, CR LF or CR; blanks around a value do not
// count and empty lines are skipped. Column names, in any order and letter
// case:
//
//   phi, psi      degrees, required unless an ss column gives them
//   ss            a secondary-structure preset (secondary_structure.hpp): H, G,
//                 I, E, P or L for the row's phi and psi, which are then empty
//                 (or absent); an empty cell where the row gives them
//   omega         degrees, CA(i)-C(i)-N(i+1)-CA(i+1); 180 when absent or empty
//   residue       a three- or one-letter code (GLY or G); GLY when absent
//   number        the residue's number, written instead of 1, 2, 3, ...: an
//                 integer from -999999 to 999999 with an insertion code letter
//                 after it or none (52, 52A, 52a: a letter's case counts); a
//                 number names one residue of its chain, the rows in any order
//                 (52, 52A, 1001, 1002, 53: numbering may jump, even between
//                 bonded residues), and every model numbers its residues alike
//   chain         the residue's chain: one to four letters and digits; a
//                 chain's rows stand together (a chain met again after
//                 another is an error), and its numbers are its own (another
//                 chain may have them too); every model has the first one's
//                 chains; A when absent
//   model         rows with the same value in a row form one model
//   chi1..chi4    degrees; empty for the residue's default
//   pucker        a proline's ring: endo or exo; empty for the one that fits phi
//   C-N, C-N-CA, N-CA, N-CA-C, CA-C, CA-C-N, C-O, CA-C-O, N-CA-C-O, C-OXT,
//   CA-C-OXT, N-CA-C-OXT
//                 the residue's own backbone geometry (residue_geometry.hpp):
//                 bond lengths in A above 0, bond angles above 0 and below 180
//                 degrees, the O's and OXT's torsions; empty for the preset's
//                 value (the O and OXT in the peptide plane). With a C-OXT
//                 column a chain's last residue has OXT exactly where that cell
//                 is filled; without it, OXT as the command says
//   N_x, N_y, N_z, CA_x, CA_y, CA_z, C_x, C_y, C_z
//                 a frame: all nine cells of a row or none; a row with a frame
//                 starts a segment of its chain, its N, CA and C there
//
// A segment starts at a chain's first row (a model's, without a chain
// column) and at every row with a frame. phi may be empty at a segment's
// first row, and psi at its last where the row gives N-CA-C-O: the rebuild
// uses neither; an empty phi or psi anywhere else is an error.
#pragma once

#include <string_view>

#include "structure/model_reader.hpp"

namespace pepchain::structure {

// Whether a first line names a column as a word, in any letter case:
//   "phi\tpsi" -> true;  "Residue,PSI" -> true;  "2" -> false;  "two" -> false
bool NamesAColumn(std::string_view firstLine);

// Reads a table (the byte-order mark already skipped). Throws StructureError with
// a text that names `fileName` and the place:
//   "m.tsv: row 4, column 3 (psi): not a number: -5x7"
//   "m.tsv: the first line names no psi column (a table names phi and psi, or ss; ...)"
//   "m.tsv: row 3: both the secondary structure H and phi (...)"
ModelSet ReadModelTable(std::string_view text, std::string_view fileName);

}  // namespace pepchain::structure
