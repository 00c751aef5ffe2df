// Torsions measured back from coordinates: phi, psi, omega and the chi
// angles of every residue, the reverse of the builder (builder.hpp), in the
// IUPAC sense of ResidueTorsions (peptide.hpp).
#pragma once

#include <span>

#include "structure/peptide.hpp"

namespace pepchain::structure {

// Where MeasureTorsions puts its angles, in degrees in (-180, 180]: phi, psi
// and omega models * n values each, chi models * n * 4 (row-major: model,
// residue, chi).
struct MeasuredTorsions {
  std::span<double> phi;
  std::span<double> psi;
  std::span<double> omega;
  std::span<double> chi;
};

// Measures the torsions of `models` chains of `topology` (coordinates:
// models * atoms entries, model-major). A torsion that the chain does not
// define is NaN: the first residue's phi, the last residue's omega and every
// chi beyond the residue's chiCount; so is one whose atoms have a NaN
// coordinate (an atom that is missing). The last residue's psi is measured
// through its OXT, or through its O (placed at psi + 180) when the chain has
// no OXT. Each chi is measured through the atoms IUPAC defines it by
// (ChiAtoms of residues.hpp).
//   a chain built with phi -57, psi -47 -> phi {NaN, -57, ...}, psi {-47, ...}
void MeasureTorsions(const Topology& topology, std::span<const Vec3> coordinates, int models,
                     const MeasuredTorsions& out);

// The torsion a-b-c-d in degrees, in (-180, 180]; NaN when a coordinate is.
double TorsionDegrees(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

}  // namespace pepchain::structure
