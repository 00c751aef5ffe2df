// Torsions measured back from coordinates: phi, psi, omega and the chi
// angles of every residue, the reverse of the builder (builder.hpp), in the
// IUPAC sense of ResidueTorsions (peptide.hpp).
#pragma once

#include <span>

#include "structure/peptide.hpp"
#include "structure/residue_geometry.hpp"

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

// The distance a-b, and the angle a-b-c in degrees (from its sine and cosine
// together, so exact near 0 and 180 as well).
double Distance(const Vec3& a, const Vec3& b);
double AngleDegrees(const Vec3& a, const Vec3& b, const Vec3& c);

// The atoms one residue's backbone is measured from: its own N, CA and C,
// and those beside it in its segment, its O and OXT where it has them (null
// where it has not, or where the segment starts or ends).
struct BackboneAtoms {
  const Vec3 &n, &ca, &c;
  const Vec3* previousC = nullptr;
  const Vec3* nextN = nullptr;
  const Vec3* nextCA = nullptr;
  const Vec3* o = nullptr;
  const Vec3* oxt = nullptr;
};

// One residue's backbone as measured: its own bonds and angles (each field
// of ResidueGeometry the atoms give, NaN the others), and the torsions that
// join it to the residues beside it: phi with a previous C, psi and omega
// with a next N and CA (NaN without).
struct MeasuredBackbone {
  double phi = NAN, psi = NAN, omega = NAN;
  ResidueGeometry geometry;
};
MeasuredBackbone MeasureBackbone(const BackboneAtoms& atoms);

}  // namespace pepchain::structure
