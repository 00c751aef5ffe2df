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

#include <cmath>

#include "structure/peptide.hpp"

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

}  // namespace pepchain::structure
