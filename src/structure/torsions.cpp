// Torsions measured back from coordinates (torsions.hpp).
#include "structure/torsions.hpp"

#include <cmath>
#include <numbers>

#include "structure/residues.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {
namespace {

// An angle in degrees brought into (-180, 180].
double Wrapped(double degrees) {
  double wrapped = std::remainder(degrees, 360.0);
  if (wrapped <= -180.0) wrapped += 360.0;
  return wrapped;
}

}  // namespace

double TorsionDegrees(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 b1 = Minus(b, a);
  const Vec3 b2 = Minus(c, b);
  const Vec3 b3 = Minus(d, c);
  const Vec3 n1 = Cross(b1, b2);
  const Vec3 n2 = Cross(b2, b3);
  const double y = std::sqrt(Dot(b2, b2)) * Dot(b1, n2);
  const double x = Dot(n1, n2);
  return Wrapped(std::atan2(y, x) * (180.0 / std::numbers::pi));
}

void MeasureTorsions(const Topology& topology, std::span<const Vec3> coordinates, int models,
                     const MeasuredTorsions& out) {
  const std::size_t residues = topology.residues.size();
  const std::size_t atoms = topology.atoms.size();
  for (std::size_t m = 0; m < static_cast<std::size_t>(models); ++m) {
    const Vec3* chain = coordinates.data() + m * atoms;
    for (std::size_t r = 0; r < residues; ++r) {
      const Residue& residue = topology.residues[r];
      const Vec3* own = chain + residue.firstAtom;
      const Vec3& n = own[kAtomN];
      const Vec3& ca = own[kAtomCA];
      const Vec3& c = own[kAtomC];
      const std::size_t at = m * residues + r;
      const bool last = r + 1 == residues;
      const Vec3* next = last ? nullptr : chain + topology.residues[r + 1].firstAtom;

      out.phi[at] =
          r == 0 ? NAN
                 : TorsionDegrees(chain[topology.residues[r - 1].firstAtom + kAtomC], n, ca, c);
      if (!last) {
        out.psi[at] = TorsionDegrees(n, ca, c, next[kAtomN]);
        out.omega[at] = TorsionDegrees(ca, c, next[kAtomN], next[kAtomCA]);
      } else {
        out.psi[at] = topology.hasOxt ? TorsionDegrees(n, ca, c, own[residue.atomCount - 1])
                                      : Wrapped(TorsionDegrees(n, ca, c, own[kAtomO]) - 180.0);
        out.omega[at] = NAN;
      }

      const ResidueType& type = *residue.type;
      for (int k = 0; k < 4; ++k) {
        double& chi = out.chi[at * 4 + static_cast<std::size_t>(k)];
        if (k >= type.chiCount) {
          chi = NAN;
          continue;
        }
        const std::array<int, 4> atoms = ChiAtoms(type, k);
        chi = TorsionDegrees(own[atoms[0]], own[atoms[1]], own[atoms[2]], own[atoms[3]]);
      }
    }
  }
}

}  // namespace pepchain::structure
