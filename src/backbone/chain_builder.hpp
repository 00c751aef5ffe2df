// The chain builder: four atoms per residue (N, CA, C, O) from the residue
// table's torsions, fixed bond lengths, bond angles and a trans peptide bond,
// then the end-to-end distance on the console.
//
// The chain grows by putting each new atom at the origin and moving every
// earlier atom: shifted along +z by the new bond's length, turned about x by
// the bond-angle supplement, turned about z by the torsion. The finished chain
// lies in the frame of its last C atom.
//
// Long chains are placed by the fast path of fast_chain.hpp, which gives the
// same bits; the plain loop stays as the reference (and is the only path in a
// build with PEPCHAIN_PLAIN_BUILDER).
#pragma once

#include "backbone/fast_chain.hpp"
#include "textio/arithmetic.hpp"

namespace pepchain {

// Fills the atom table and atomCount from the residue table, printing
// "CALCULATING NEW COORDINATES:" and then the distance line.
void BuildChain();

// BuildChain with the plain loop of PlaceAtom, the reference arithmetic.
void BuildChainPlain();
// BuildChain with the fast placement and these options.
void BuildChainFast(const FastChainOptions& options);

// The residue loop of BuildChainPlain on its own: PlaceAtom three times and
// AppendCarbonylOxygen once per residue, with the names.
void PlaceChainPlain();

// Appends one atom at the origin and moves all earlier atoms; the caller
// stores the name. Raises error 5 (line 2115) for a torsion beyond 2^31 radians.
void PlaceAtom(Real bondLength, Real angle, Real torsion);

// Appends the current residue's O at (0, 1.01575, 0.71123).
void AppendCarbonylOxygen();

// The residue loop of BuildChain without its console text: fills the atom
// table and atomCount (the fast path, or the plain loop in a build with
// PEPCHAIN_PLAIN_BUILDER).
void PlaceChain();

// Prints "DISTANCE:" and the distance from the first to the last atom.
void ReportEndToEndDistance();
// That distance, as ReportEndToEndDistance prints it: from atoms 1 and
// atomCount (entries 1 and 0, both at the origin, for an empty chain).
Real EndToEndDistance();

// The bond lengths of the three placement steps and the O position.
inline constexpr Real kBondN = 1.32f;
inline constexpr Real kBondCA = 1.53f;
inline constexpr Real kBondC = 1.47f;
inline constexpr Real kOxygenY = 1.01575f;
inline constexpr Real kOxygenZ = 0.71123f;

// The largest torsion magnitude, in radians, whose cosine and sine are taken.
inline constexpr Extended kLargestTorsion = 2147483648.0L;  // 2^31

// Cosine and sine of a step's angle and torsion, each rounded to a Real, in the
// order ca, sa, ct, st; raises error 5 for a torsion beyond 2^31 radians.
struct StepRotation {
  Real ca, sa, ct, st;
};
StepRotation ComputeStepRotation(Real angle, Real torsion);

// The cosine and the sine of ComputeStepRotation: computed at extended
// precision, rounded to a Real. Pure functions of their argument, computed
// together (one argument reduction for both).
struct StoredCosineSine {
  Real cosine;
  Real sine;
};
StoredCosineSine StoredCosineAndSine(Real radians);

// The plain placement loop over atoms first..last (1-based, inclusive): the
// reference arithmetic, five stored assignments per atom.
void MoveAtomsPlain(Real* x, Real* y, Real* z, int first, int last, Real bondLength,
                    const StepRotation& rotation);

}  // namespace pepchain
