// The placement step: the arithmetic that puts one atom at the origin and
// moves every earlier atom, and the plain loop of those steps over a chain,
// the reference that the fast placement (fast_chain.hpp) reproduces bit for
// bit. Both the chain builder and the fast placement take their step from
// here.
//
// A step shifts every earlier atom along +z by the new bond's length, turns
// it about x by the bond-angle supplement and about z by the torsion. The
// finished chain lies in the frame of its last C atom.
#pragma once

#include <cmath>

#include "textio/arithmetic.hpp"

namespace pepchain {

// The bond lengths of the three placement steps and the O position.
inline constexpr Real kBondN = 1.32f;
inline constexpr Real kBondCA = 1.53f;
inline constexpr Real kBondC = 1.47f;
inline constexpr Real kOxygenY = 1.01575f;
inline constexpr Real kOxygenZ = 0.71123f;

// The largest torsion magnitude, in radians, whose cosine and sine are taken.
inline constexpr Extended kLargestTorsion = 2147483648.0L;  // 2^31

// Whether a step refuses the torsion (error 5): |radians| > 2^31.
//   TorsionTooLarge(3.14f) == false;  TorsionTooLarge(3e9f) == true.
inline bool TorsionTooLarge(Real radians) {
  return std::fabs(static_cast<Extended>(radians)) > kLargestTorsion;
}

// Sets the step rotation's line (lines::kStepRotation) and raises error 5
// there for a torsion that TorsionTooLarge refuses.
void CheckTorsion(Real radians);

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

// Appends one atom at the origin and moves all earlier atoms; the caller
// stores the name. Raises error 5 (lines::kStepRotation) for a torsion beyond
// 2^31 radians.
void PlaceAtom(Real bondLength, Real angle, Real torsion);

// Appends the current residue's O at (0, 1.01575, 0.71123).
void AppendCarbonylOxygen();

// The residue loop of the chain builder with the plain steps: PlaceAtom three
// times and AppendCarbonylOxygen once per residue, with the names. Fills the
// atom table and atomCount from the residue table.
void PlaceChainPlain();

}  // namespace pepchain
