// The residue table: one row per residue type, its names, and its side chain
// as internal coordinates read by one placement function (side_chains.hpp).
// Adding a residue type adds rows, never a branch.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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
struct SideChainAtom {
  std::string_view name;
  Element element;
  std::array<std::int8_t, 3> ref;
  double bondLength;
  double bondAngleDegrees;
  double torsionDegrees;
  std::int8_t chi;
};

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
};

// The type named by a three-letter code ("GLY", "gly") or a one-letter code
// ("G", "g"); nullptr when there is none.
const ResidueType* FindResidueType(std::string_view code);

// Glycine, the classic program's only residue.
const ResidueType& Glycine();

}  // namespace pepchain::structure
