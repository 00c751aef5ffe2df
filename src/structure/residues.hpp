// The residue table: one row per residue type, its names, and its side chain
// as internal coordinates read by one placement function (side_chains.hpp).
// Adding a residue type adds rows, never a branch.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "structure/peptide.hpp"

namespace pepchain::structure {

// Which backbone geometry a residue takes (geometry.hpp).
enum class ResidueClass : std::uint8_t { kGeneral, kGlycine, kProline };

// One side-chain atom, placed from three atoms placed before it in the same
// residue (indices into the residue's atoms: 0 N, 1 CA, 2 C, 3 O, 4 the first
// side-chain atom, ...): bond length to ref[2], angle ref[1]-ref[2]-atom and
// torsion ref[0]-ref[1]-ref[2]-atom. When `chi` is 0 to 3 the torsion is that
// chi angle plus `torsionDegrees`; when it is -1 the torsion is
// `torsionDegrees` itself.
//
// A branch (CB, the second atom of a fork such as VAL CG2) gives instead of a
// torsion a second bond angle, ref[0]-ref[2]-atom, where ref[0] is bonded to
// ref[2] too: both angles at ref[2] are then exact whatever the angle between
// ref[0] and ref[1], and the atom lies on the side of the plane
// ref[0]-ref[1]-ref[2] that the sign of `torsionDegrees` gives (the sign of
// the torsion ref[0]-ref[1]-ref[2]-atom, so the handedness of ref[2]).
struct SideChainAtom {
  std::string_view name;
  Element element;
  std::array<std::int8_t, 3> ref;
  double bondLength;
  double bondAngleDegrees;
  double torsionDegrees;
  std::int8_t chi;
  double secondAngleDegrees = std::numeric_limits<double>::quiet_NaN();  // NaN: a torsion row
};

// A bond that closes a ring (indices into the residue's atoms, as in
// SideChainAtom::ref): PHE CE2-CZ, PRO CD-N. The rows place every other bond.
using RingBond = std::array<std::int8_t, 2>;

struct ResidueType {
  std::string_view name;  // "GLY"
  char code;              // 'G'
  ResidueClass geometryClass;
  std::span<const SideChainAtom> sideChain;
  int chiCount;
  std::array<double, 4> defaultChi;  // degrees, the first chiCount used
  std::string_view formula;          // _chem_comp.formula: "C2 H5 N O2"
  double formulaWeight;              // _chem_comp.formula_weight: 75.067
  std::string_view chemicalName;     // _chem_comp.name: "GLYCINE"; empty: unknown ("?")
  std::span<const RingBond> ringBonds = {};
  // The side chain's second ring form, atom for atom the same names
  // (proline's Cgamma-exo ring; sideChain is its Cgamma-endo one), or empty.
  std::span<const SideChainAtom> exoSideChain = {};
  // The chi (0 = chi1) about which two alike atoms turn (PHE, TYR and ASP
  // chi2, GLU chi3), taken into (-90, 90] as the PDB names them; -1: none.
  int symmetricChi = -1;
  // A protonation state other than the standard one ("HID", "ASH"): its
  // hydrogens (hydrogens.hpp) differ, and files write `name`; empty for the
  // standard state.
  std::string_view state = {};
  // A cap of the chain (caps.hpp: ACE, NME, NH2) rather than an amino acid:
  // its atoms are the cap's own, never N, CA, C, O and a side chain.
  bool cap = false;
};

// The type named by a three-letter code ("GLY", "gly"), a one-letter code
// ("G", "g") or a protonation state's name ("HID", "ash": HID, HIE, HIP, ASH,
// GLH, LYN, CYM; HIE is HIS itself, whose ring and hydrogens are the
// Nepsilon2-H tautomer's); nullptr when there is none.
const ResidueType* FindResidueType(std::string_view code);

// Glycine, the classic program's only residue.
const ResidueType& Glycine();

// The twenty standard amino acids, in the order of their three-letter codes
// (ALA ARG ASN ... VAL).
std::span<const ResidueType> StandardResidueTypes();

// The twenty, then their protonation states other than the standard one
// (HID HIP ASH GLH LYN CYM), each with its standard type's heavy atoms (HID
// and HIP with their own tautomer's ring geometry).
// The standard states at pH 7: ASP, GLU, LYS and ARG charged, HIS as HIE,
// CYS neutral.
std::span<const ResidueType> ResidueTypesWithStates();

// The state's name if it has one, else the residue's: "HID", "HIS".
std::string_view StateName(const ResidueType& type);

// The four atoms (indices into the residue's atoms) of chi angle `chi`
// (0 = chi1) as IUPAC defines it: the atoms of the row that the chi places
// with no offset, after its three reference atoms.
//   ChiAtoms(LYS, 3) -> {CG, CD, CE, NZ} = {5, 6, 7, 8}
// The caller guarantees 0 <= chi < type.chiCount.
std::array<int, 4> ChiAtoms(const ResidueType& type, int chi);

// The side-chain templates of every standard residue as a tab-separated
// table with a header, one row per side-chain atom: residue, atom, element,
// its reference atoms ref1 ref2 ref3, bond (ref3-atom, A), angle
// (ref2-ref3-atom, degrees), torsion (ref1-ref2-ref3-atom: "chi2",
// "chi2+180.000", a fixed value in degrees, or "branch+" / "branch-" for a
// branch placed by its two angles) and angle2 (ref1-ref3-atom of a branch,
// else empty). A second ring form follows its type's rows, the residue
// marked with it: "PRO:exo" (the Cgamma-exo ring; "PRO" is the Cgamma-endo).
//   ALA	CB	C	N	C	CA	1.521	110.10	branch+	110.10
std::string TemplateTable();

}  // namespace pepchain::structure
