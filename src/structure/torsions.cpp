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

double Distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = Minus(a, b);
  return std::sqrt(Dot(d, d));
}

double AngleDegrees(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = Minus(a, b);
  const Vec3 v = Minus(c, b);
  const Vec3 w = Cross(u, v);
  return std::atan2(std::sqrt(Dot(w, w)), Dot(u, v)) * (180.0 / std::numbers::pi);
}

MeasuredBackbone MeasureBackbone(const BackboneAtoms& atoms) {
  const auto& [n, ca, c, previousC, nextN, nextCA, o, oxt] = atoms;
  MeasuredBackbone measured;
  ResidueGeometry& g = measured.geometry;
  if (previousC != nullptr) {
    measured.phi = TorsionDegrees(*previousC, n, ca, c);
    g.bondCN = Distance(*previousC, n);
    g.angleCNCA = AngleDegrees(*previousC, n, ca);
  }
  g.bondNCA = Distance(n, ca);
  g.angleNCAC = AngleDegrees(n, ca, c);
  g.bondCAC = Distance(ca, c);
  if (nextN != nullptr && nextCA != nullptr) {
    measured.psi = TorsionDegrees(n, ca, c, *nextN);
    measured.omega = TorsionDegrees(ca, c, *nextN, *nextCA);
    g.angleCACN = AngleDegrees(ca, c, *nextN);
  }
  if (o != nullptr) {
    g.bondCO = Distance(c, *o);
    g.angleCACO = AngleDegrees(ca, c, *o);
    g.torsionO = TorsionDegrees(n, ca, c, *o);
  }
  if (oxt != nullptr) {
    g.bondCOXT = Distance(c, *oxt);
    g.angleCACOXT = AngleDegrees(ca, c, *oxt);
    g.torsionOXT = TorsionDegrees(n, ca, c, *oxt);
  }
  return measured;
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
