// The PDBx/mmCIF writer: the chain of the program's atom table as a complete
// PDBx/mmCIF file of one polyglycine chain, which the usual structure tools
// (secondary-structure assignment, viewers, the mmCIF libraries and the PDBx
// dictionary validators) take whole.
//
// The file holds, in this order: data_pepchain and _entry; _entity (one
// polymer entity) and _entity_poly with the one-letter sequence; one
// _entity_poly_seq row per residue; _struct_asym (chain A); one
// _pdbx_poly_seq_scheme row per residue; _chem_comp (GLY) and _atom_type
// (C, N, O); one _atom_site row per atom; a closing "#". Every line ends with
// CR LF, as every line of a file channel does.
#pragma once

#include <string_view>

#include "textio/arithmetic.hpp"

namespace pepchain {

// Writes the whole file for atoms 1 to `atoms` of Program().atomTable (4 per
// residue: N, CA, C, O, as the chain builder leaves them) on
// kCoordinateFileNumber, which the caller has opened for output and closes
// afterwards. Every statement carries line lines::kAtomLabel, so a write-out failure of a full
// 512-byte block is reported there (the last block is written by the caller's close). `atoms` below
// 4 writes the data block and _entry only: a chain without residues has no entity.
//
//   WriteMmCif(4) for a one-residue chain writes "data_pepchain", "#",
//   "_entry.id pepchain", ..., "ATOM 1 N N . GLY A 1 1 ? -1.051 -2.220 -0.085
//   1.00 0.00 ? 1 GLY A N 1", ..., "#".
void WriteMmCif(int atoms);

// A coordinate's text in an _atom_site row: the digits and rounding of the
// records' "####.###" with as many integer digits as the value needs (the
// field "############.###"), without the blanks it starts with, in `text`.
//   -1.0506 -> "-1.051"; 12345.6785 (held as 12345.678711) -> "12345.679".
std::string_view CoordinateText(Real value, char (&text)[32]);

}  // namespace pepchain
