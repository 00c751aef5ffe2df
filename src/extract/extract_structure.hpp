// The way back from a real structure to a table: the residues of a PDB or
// PDBx/mmCIF file's amino-acid chains with their torsions, chi angles, ring
// puckers, states and their own backbone geometry, measured from the file's
// atoms, and the frame of each segment's first residue, so that the table
// (structure/table_writer.hpp) rebuilds the structure where it was.
//
//   const ExtractedStructure extracted = ExtractStructure(bytes, "1a8o.pdb");
//   std::string table = structure::TableText(extracted.set);
//
// What is taken, and what is left out (each said in `skipped`, one sentence
// a kind and place, in the file's order):
// - the first model, the first alternative location (the other models, and
//   the atoms of other locations per chain, are counted); chains by the
//   author's IDs, residues by the author's numbers and insertion codes;
// - every residue of the twenty amino acids (or of their states' names:
//   HID, CYX, ...) in an amino-acid chain that has its N, CA and C;
//   one without them, or a residue of a polymer that is none of the twenty
//   (MSE, a D-amino acid), is skipped, and the chain is broken there;
// - a segment (a run of bonded residues, one placement) ends where the
//   distance C(i)-N(i+1) exceeds kLongestPeptideBond, whatever the numbers
//   say;
// - an atom without a usable position (a coordinate that is not a number,
//   or one beyond kFarthestCoordinate) is taken as missing, and said, one
//   sentence a residue;
// - a residue whose N, CA and C lie on one another or on one line (a bond
//   shorter than kShortestBond, an angle within kStraightestAngle of 0 or
//   180 degrees) is skipped, and the chain is broken there; a peptide bond
//   of the same kind starts a new segment, and an O or OXT of that kind is
//   taken as missing;
// - missing side-chain atoms leave their chi at the residue's default, a
//   missing O is placed by the geometry preset (a planar carbonyl), both
//   said; an OXT is taken on a chain's last residue only;
// - waters are counted per chain, hetero groups (ligands, ions, sugars) and
//   nucleotides listed per chain, all skipped; an amino acid of an ATOM
//   record is the polymer's, also after its chain's TER;
// - a chain's ID met again after another chain: its residues join the
//   chain of that ID, a segment of their own; an atom whose name its
//   residue already has is left out and counted (the first is read);
//   occupancies are not read (an atom of occupancy 0 is taken);
// - a chain whose ID a table cannot hold (more than four characters, or
//   others than letters and digits) is skipped; a blank one is named after
//   the first letter no other chain of the file has;
// - a residue whose number a table cannot hold (beyond -999999 to 999999,
//   an insertion code other than a letter) or that a residue taken before it
//   in its chain has (a number names one residue of a table's chain) is
//   skipped; numbers in any other order are kept as they are (a run numbered
//   1001 on between 218 and 219).
// With hydrogens in the file, each residue takes the state they show: HIS
// with HD1 and HE2 HIP, with HD1 alone HID (HE2 alone: HIS, which is HIE);
// ASP with HD2 ASH; GLU with HE2 GLH; LYS with HZ1 or HZ2 but no HZ3 LYN;
// CYS without HG CYM.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extract/structure_file.hpp"
#include "structure/model_reader.hpp"

namespace pepchain::extract {

// The longest C(i)-N(i+1) distance of a peptide bond within a segment, in
// Angstrom (a bond is 1.33; the next residue's N is 2.4 or more away across
// a gap).
inline constexpr double kLongestPeptideBond = 2.0;

// The farthest an atom's coordinate may lie from the origin, in Angstrom
// (a PDB file's columns hold at most 9999.999; beyond this, a number is no
// position of a structure but a fault of the file).
inline constexpr double kFarthestCoordinate = 1e6;

// The shortest bond, in Angstrom, and the least a bond angle may differ
// from 0 or 180 degrees, in degrees, that the extraction measures: closer,
// two atoms lie on one another or three on one line, and no torsion or frame
// is defined by them.
inline constexpr double kShortestBond = 0.1;
inline constexpr double kStraightestAngle = 1.0;

// Every atom of one extracted residue as the file names it, heavy atoms and
// hydrogens, in the file's order.
struct ResidueAtoms {
  std::vector<FileAtom> atoms;
};

struct ExtractedStructure {
  // One model: chains, numbers, residue types (states), phi, psi, omega,
  // chi, puckers (when a residue is a proline), geometry and frames.
  structure::ModelSet set;
  // What was left out and where: "chain A, residue 12 (GLY): no CA;
  // skipped, its chain broken there", "chain A: 120 waters skipped".
  std::vector<std::string> skipped;
  // One per residue of the set, in its order.
  std::vector<ResidueAtoms> residues;
};

// Extracts the first model of a PDB or PDBx/mmCIF text (`bytes`, already
// inflated). Throws StructureError (kInput) naming `fileName` for a text that
// does not read (structure_file.hpp), for one without an amino-acid chain and
// for one with more residues than a table holds (kLargestModelResidues):
//   "w.pdb: no amino-acid chain (the file has only 12 waters)"
ExtractedStructure ExtractStructure(std::string_view bytes, std::string_view fileName);

// The same from a file already read.
ExtractedStructure ExtractStructure(const StructureFile& file, std::string_view fileName);

}  // namespace pepchain::extract
