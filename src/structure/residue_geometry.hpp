// A residue's own backbone geometry and a segment's placement, as a table
// gives them or a real structure measures them (a table that rebuilds a
// structure). Every value is optional: NaN where the geometry preset's
// value (geometry.hpp) or the default holds.
//
// A segment is a run of bonded residues of one chain: a chain starts one,
// and so does every residue with a frame, which places it (a break in a
// chain, where the C(i)-N(i+1) distance says the two are not bonded, starts
// a segment of its own placement). Within a segment the values that join a
// residue to the one before it (C-N, C-N-CA, phi) are unused at its first
// residue, and those towards the next (CA-C-N, omega, psi when the O has a
// torsion of its own) at its last.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "structure/peptide.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {

// In Angstrom and degrees; each named after the atoms it joins, as the
// table's columns are.
struct ResidueGeometry {
  double bondCN = NAN;       // "C-N": C(i-1)-N(i)
  double angleCNCA = NAN;    // "C-N-CA": C(i-1)-N(i)-CA(i)
  double bondNCA = NAN;      // "N-CA"
  double angleNCAC = NAN;    // "N-CA-C"
  double bondCAC = NAN;      // "CA-C"
  double angleCACN = NAN;    // "CA-C-N": CA(i)-C(i)-N(i+1)
  double bondCO = NAN;       // "C-O"
  double angleCACO = NAN;    // "CA-C-O"
  double torsionO = NAN;     // "N-CA-C-O"; NaN: the carbonyl in the peptide plane
  double bondCOXT = NAN;     // "C-OXT"
  double angleCACOXT = NAN;  // "CA-C-OXT"
  double torsionOXT = NAN;   // "N-CA-C-OXT"
};

// Where a segment's first residue lies: its N, CA and C, in Angstrom
// (columns N_x, N_y, N_z, CA_x, ..., C_z). `placed` false: no frame (the
// residue does not start a segment of its own).
struct SegmentFrame {
  Vec3 n, ca, c;
  bool placed = false;
};

// What a geometry value is: a bond length, a bond angle or a torsion.
enum class GeometryKind : std::uint8_t { kBond, kAngle, kTorsion };

// One field of ResidueGeometry: the table's column that holds it (and
// Python's name of it), the field, and its kind. In the table's order.
struct GeometryField {
  std::string_view name;
  double ResidueGeometry::*value;
  GeometryKind kind;
};
inline constexpr std::array<GeometryField, 12> kGeometryFields = {{
    {"C-N", &ResidueGeometry::bondCN, GeometryKind::kBond},
    {"C-N-CA", &ResidueGeometry::angleCNCA, GeometryKind::kAngle},
    {"N-CA", &ResidueGeometry::bondNCA, GeometryKind::kBond},
    {"N-CA-C", &ResidueGeometry::angleNCAC, GeometryKind::kAngle},
    {"CA-C", &ResidueGeometry::bondCAC, GeometryKind::kBond},
    {"CA-C-N", &ResidueGeometry::angleCACN, GeometryKind::kAngle},
    {"C-O", &ResidueGeometry::bondCO, GeometryKind::kBond},
    {"CA-C-O", &ResidueGeometry::angleCACO, GeometryKind::kAngle},
    {"N-CA-C-O", &ResidueGeometry::torsionO, GeometryKind::kTorsion},
    {"C-OXT", &ResidueGeometry::bondCOXT, GeometryKind::kBond},
    {"CA-C-OXT", &ResidueGeometry::angleCACOXT, GeometryKind::kAngle},
    {"N-CA-C-OXT", &ResidueGeometry::torsionOXT, GeometryKind::kTorsion},
}};
// The first of the OXT's fields (C-OXT); those before it are the rest.
inline constexpr std::size_t kFirstOxtField = 9;

// Whether a finite value is one a field of `kind` takes: a bond length
// above 0 A, a bond angle above 0 and below 180 degrees, any torsion.
//   GeometryValueFits(GeometryKind::kAngle, 180) -> false
constexpr bool GeometryValueFits(GeometryKind kind, double value) {
  switch (kind) {
    case GeometryKind::kBond:
      return value > 0;
    case GeometryKind::kAngle:
      return value > 0 && value < 180;
    case GeometryKind::kTorsion:
      break;
  }
  return true;
}

// One of a frame's nine coordinates: the table's column that holds it, and
// the atom and axis it is. In the table's order, N_x to C_z.
struct FrameCoordinate {
  std::string_view name;
  Vec3 SegmentFrame::*atom;
  double Vec3::*axis;
};
inline constexpr std::array<FrameCoordinate, 9> kFrameCoordinates = {{
    {"N_x", &SegmentFrame::n, &Vec3::x},
    {"N_y", &SegmentFrame::n, &Vec3::y},
    {"N_z", &SegmentFrame::n, &Vec3::z},
    {"CA_x", &SegmentFrame::ca, &Vec3::x},
    {"CA_y", &SegmentFrame::ca, &Vec3::y},
    {"CA_z", &SegmentFrame::ca, &Vec3::z},
    {"C_x", &SegmentFrame::c, &Vec3::x},
    {"C_y", &SegmentFrame::c, &Vec3::y},
    {"C_z", &SegmentFrame::c, &Vec3::z},
}};

// Whether a frame's N, CA and C span a plane to place a residue in: the
// sine of N-CA-C at least 1e-6 (neither on one another nor on one line).
inline bool FrameSpansPlane(const SegmentFrame& frame) {
  const Vec3 a = Minus(frame.n, frame.ca);
  const Vec3 b = Minus(frame.c, frame.ca);
  const Vec3 normal = Cross(a, b);
  return std::sqrt(Dot(normal, normal)) > 1e-6 * std::sqrt(Dot(a, a)) * std::sqrt(Dot(b, b));
}

}  // namespace pepchain::structure
