// Every atom of a structure as internal coordinates, and the structure
// built back from them: the backbone's N, CA and C by its torsions and its
// residues' own geometry (chain_pipeline.hpp, each segment at its frame),
// every other atom by a bond, an angle and a torsion from three reference
// atoms placed before it.
//
//   const InternalCoordinates values = MeasureInternalCoordinates(residues, names, coordinates);
//   // ... change values.psi[7] or values.chi[4 * 3 + 1] ...
//   std::vector<Vec3> again(names.size());
//   PlaceInternalCoordinates(residues, values, again);
//
// The references of an atom are those the residue tables place it from:
// a side-chain atom's template row (residues.hpp), a hydrogen's row
// (hydrogens.hpp: the two heavy atoms its row names and the atom it is
// bonded to), and N, CA, C for O and OXT. An atom the tables do not name,
// or one whose references are missing from the structure or lie in another
// segment, is placed from its own residue's N, CA and C.
//
// A torsion about a bond that an edit turns follows the edit: a side-chain
// atom whose row hangs on chi k (the same three references as the chi's
// first three atoms) keeps its torsion as an offset from chi k, and the O
// and OXT theirs as offsets from their residue's psi, so that changing
// chi2 turns every atom beyond the chi2 bond, and changing psi turns the
// residue's O with the rest of the segment. Every other torsion is the
// atom's own.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "structure/geometry.hpp"
#include "structure/peptide.hpp"
#include "structure/residue_geometry.hpp"

namespace pepchain::structure {

// The residues of a structure and where each one's atoms lie in its list
// of atoms (each residue's atoms together, the residues in order).
struct StructureResidues {
  std::vector<const ResidueType*> types;  // one per residue, its state's type
  std::vector<ChainRange> chains;         // runs of residues, in order; empty: one chain
  // One per residue: it starts a segment (a chain's first residue always
  // does), or empty: one segment a chain.
  std::vector<bool> segmentStarts;
  std::vector<int> firstAtoms;         // one per residue and one past the last atom
  std::vector<ResidueNumber> numbers;  // one per residue, for messages; empty: 1, 2, 3, ...

  int Residues() const { return static_cast<int>(types.size()); }
};

// What an atom's torsion is measured from (AtomPlacement::about).
inline constexpr std::int8_t kOwnTorsion = -1;  // the torsion itself
inline constexpr std::int8_t kFromPsi = 4;      // an offset from its residue's psi
// 0 to 3: an offset from chi1 to chi4 of its residue.

// How one atom other than N, CA and C is placed: at `bond` (A) from ref[2],
// at the angle ref[1]-ref[2]-atom and the torsion ref[0]-ref[1]-ref[2]-atom
// (degrees), that torsion `torsion` plus the angle `about` names.
struct AtomPlacement {
  std::array<int, 3> ref = {-1, -1, -1};  // atom indices; all -1 for N, CA and C
  double bond = NAN;
  double angle = NAN;
  double torsion = NAN;
  std::int8_t about = kOwnTorsion;
};

struct InternalCoordinates {
  std::vector<std::array<int, 3>> backbone;  // per residue: the atoms N, CA, C
  // Per residue, in degrees (chi 4 a residue). NaN where a segment defines
  // none: phi at its first residue, omega at its last, a chi the residue
  // does not have or whose atoms are missing. A segment's last psi is
  // measured through OXT, else through O (at psi + 180), else NaN.
  std::vector<double> phi, psi, omega, chi;
  // Per residue: its backbone's bonds and angles, and the O's and OXT's.
  std::vector<ResidueGeometry> geometry;
  // Per residue: the N, CA and C of a segment's first residue.
  std::vector<SegmentFrame> frames;
  std::vector<AtomPlacement> atoms;  // per atom
  std::vector<int> order;            // every atom but N, CA, C, in an order that places refs first
};

// Measures the structure whose atoms are named `names` (as a file names
// them) and lie at `coordinates` (one per atom). Throws StructureError
// (kInput) for a residue without N, CA or C: "residue B:7 (GLY) has no CA".
InternalCoordinates MeasureInternalCoordinates(const StructureResidues& residues,
                                               std::span<const std::string> names,
                                               std::span<const Vec3> coordinates);

// Places every atom from `values` into `coordinates` (one per atom): each
// chain's backbone built as chain_pipeline.hpp builds it, with the
// residues' own geometry (NaN: the preset's) and the segments' frames, then
// the other atoms in `values.order`. Unused torsions may be NaN (a
// segment's first phi, last psi and omega). Throws StructureError
// (kArgument) for a value that is not finite where it is used:
//   "phi: residue B:12 (LEU): not a number"
//   "residue 12 (LEU): chi2 is not a number, and an atom turns with it"
//   "residue 12 (LEU): atom 97: its bond, angle and torsion must be numbers"
//   "geometry: residue 12 (LEU): N-CA -1 is not a bond length (above 0 A)"
//   "frames: residue 30 (GLY): starts a segment and has no frame"
void PlaceInternalCoordinates(const StructureResidues& residues, const InternalCoordinates& values,
                              std::span<Vec3> coordinates,
                              GeometryPreset preset = GeometryPreset::kStandard);

}  // namespace pepchain::structure
