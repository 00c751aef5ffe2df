// Chains with their own backbone geometry and segments placed by frames: a
// chain of known coordinates (built with random geometry, cut into segments
// moved apart) measured back and rebuilt to 1e-9 A, an edit that moves only
// the rest of its segment, and the same bits from every kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "structure/builder.hpp"
#include "structure/chain_pipeline.hpp"
#include "structure/geometry.hpp"
#include "structure/residues.hpp"
#include "structure/torsions.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {
namespace {

constexpr double kDegrees = 180 / 3.14159265358979323846;

double Angle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = Minus(a, b), v = Minus(c, b);
  return std::atan2(std::sqrt(Dot(Cross(u, v), Cross(u, v))), Dot(u, v)) * kDegrees;
}

std::vector<const ResidueType*> Sequence(const char* codes) {
  std::vector<const ResidueType*> sequence;
  for (const char* c = codes; *c != 0; ++c) sequence.push_back(FindResidueType({c, 1}));
  return sequence;
}

// Every field given, each near its preset value.
ResidueGeometry RandomGeometry(std::mt19937_64& random) {
  std::uniform_real_distribution<double> bond(-0.04, 0.04), angle(-4, 4), turn(-180, 180);
  ResidueGeometry g;
  g.bondCN = 1.33 + bond(random);
  g.angleCNCA = 121.7 + angle(random);
  g.bondNCA = 1.46 + bond(random);
  g.angleNCAC = 111 + angle(random);
  g.bondCAC = 1.52 + bond(random);
  g.angleCACN = 117 + angle(random);
  g.bondCO = 1.23 + bond(random);
  g.angleCACO = 120.5 + angle(random);
  g.torsionO = turn(random);
  g.bondCOXT = 1.25 + bond(random);
  g.angleCACOXT = 117 + angle(random);
  g.torsionOXT = turn(random);
  return g;
}

// p turned by the unit quaternion q = (w, x, y, z), then shifted by t.
struct Motion {
  double w, x, y, z;
  Vec3 t;
  Vec3 operator()(const Vec3& p) const {
    const Vec3 u{x, y, z};
    const Vec3 c = Cross(u, p);
    const Vec3 cc = Cross(u, c);
    return {p.x + 2 * (w * c.x + cc.x) + t.x, p.y + 2 * (w * c.y + cc.y) + t.y,
            p.z + 2 * (w * c.z + cc.z) + t.z};
  }
};

Motion RandomMotion(std::mt19937_64& random) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> shift(-60, 60);
  double q[4];
  double length = 0;
  for (double& v : q) {
    v = normal(random);
    length += v * v;
  }
  length = std::sqrt(length);
  return {q[0] / length,
          q[1] / length,
          q[2] / length,
          q[3] / length,
          {shift(random), shift(random), shift(random)}};
}

// A chain of known coordinates: built whole with random torsions and
// geometry, then cut before `starts` (residue indices), each part moved by
// a motion of its own.
struct Structure {
  Topology topology;
  std::vector<int> starts;  // every segment's first residue, 0 first
  std::vector<ResidueGeometry> geometry;
  std::vector<Vec3> atoms;
};

// All prolines exo, so that the ring does not follow a phi left empty.
std::vector<Pucker> ExoPuckers(const Topology& topology) {
  std::vector<Pucker> puckers;
  for (const Residue& r : topology.residues)
    puckers.push_back(r.type->exoSideChain.empty() ? Pucker::kDefault : Pucker::kExo);
  return puckers;
}

Structure KnownStructure(unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> turn(-180, 180);
  Structure s;
  s.topology = MakeTopology(Sequence("MKSPGAFWLPEGGRTYDVCNQHIPA"), true);
  s.starts = {0, 9, 17};
  const std::size_t n = s.topology.residues.size();
  std::vector<double> phi(n), psi(n), omega(n), chi(4 * n, NAN);
  for (std::size_t i = 0; i < n; ++i) {
    phi[i] = turn(random);
    psi[i] = turn(random);
    omega[i] = i % 6 == 2 ? 3.0 : 178.0;
    for (int k = 0; k < s.topology.residues[i].type->chiCount; ++k) chi[4 * i + k] = turn(random);
    s.geometry.push_back(RandomGeometry(random));
  }
  const std::vector<Pucker> puckers = ExoPuckers(s.topology);
  s.atoms.resize(s.topology.atoms.size());
  BuildChains(s.topology, {{phi, psi, omega}, chi, 1, puckers, s.geometry, {}}, {}, s.atoms);
  for (std::size_t k = 0; k < s.starts.size(); ++k) {
    const Motion motion = RandomMotion(random);
    const int end = k + 1 < s.starts.size() ? s.starts[k + 1] : static_cast<int>(n);
    const int from = s.topology.residues[s.starts[k]].firstAtom;
    const int to = end == static_cast<int>(n) ? static_cast<int>(s.atoms.size())
                                              : s.topology.residues[end].firstAtom;
    for (int a = from; a < to; ++a) s.atoms[a] = motion(s.atoms[a]);
  }
  return s;
}

// What a table of the structure holds: its torsions, geometry and frames,
// measured back; NaN where a segment does not use a value.
struct Measured {
  std::vector<double> phi, psi, omega, chi;
  std::vector<ResidueGeometry> geometry;
  std::vector<SegmentFrame> frames;
  std::vector<Pucker> puckers;

  ChainTorsions Chains() const { return {{phi, psi, omega}, chi, 1, puckers, geometry, frames}; }
};

Measured MeasureStructure(const Structure& s) {
  const Topology& t = s.topology;
  const std::size_t n = t.residues.size();
  Measured m;
  m.phi.assign(n, NAN);
  m.psi.assign(n, NAN);
  m.omega.assign(n, 180);
  m.chi.resize(4 * n);
  std::vector<double> phi(n), psi(n), omega(n);
  MeasureTorsions(t, s.atoms, 1, {phi, psi, omega, m.chi});
  m.geometry.resize(n);
  m.frames.resize(n);
  m.puckers = ExoPuckers(t);
  const auto atom = [&](std::size_t r, int a) { return s.atoms[t.residues[r].firstAtom + a]; };
  const auto starts = [&](std::size_t r) {
    return std::find(s.starts.begin(), s.starts.end(), static_cast<int>(r)) != s.starts.end();
  };
  for (std::size_t r = 0; r < n; ++r) {
    const Vec3 N = atom(r, kAtomN), CA = atom(r, kAtomCA), C = atom(r, kAtomC), O = atom(r, kAtomO);
    ResidueGeometry& g = m.geometry[r];
    g.bondNCA = Distance(N, CA);
    g.angleNCAC = Angle(N, CA, C);
    g.bondCAC = Distance(CA, C);
    g.bondCO = Distance(C, O);
    g.angleCACO = Angle(CA, C, O);
    g.torsionO = TorsionDegrees(N, CA, C, O);
    if (starts(r)) {
      m.frames[r] = {N, CA, C, true};
    } else {
      const Vec3 before = atom(r - 1, kAtomC);
      g.bondCN = Distance(before, N);
      g.angleCNCA = Angle(before, N, CA);
      m.phi[r] = TorsionDegrees(before, N, CA, C);
    }
    if (r + 1 < n && !starts(r + 1)) {
      const Vec3 next = atom(r + 1, kAtomN);
      g.angleCACN = Angle(CA, C, next);
      m.psi[r] = TorsionDegrees(N, CA, C, next);
      m.omega[r] = TorsionDegrees(CA, C, next, atom(r + 1, kAtomCA));
    }
    if (r + 1 == n) {
      const Vec3 OXT = s.atoms.back();
      g.bondCOXT = Distance(C, OXT);
      g.angleCACOXT = Angle(CA, C, OXT);
      g.torsionOXT = TorsionDegrees(N, CA, C, OXT);
    }
  }
  return m;
}

double Farthest(const std::vector<Vec3>& a, const std::vector<Vec3>& b, std::size_t from = 0,
                std::size_t to = SIZE_MAX) {
  double worst = 0;
  for (std::size_t i = from; i < std::min(to, a.size()); ++i)
    worst = std::max(worst, Distance(a[i], b[i]));
  return worst;
}

std::vector<double> FieldsOf(const ResidueGeometry& g) {
  return {g.bondCN, g.angleCNCA, g.bondNCA,  g.angleNCAC, g.bondCAC,     g.angleCACN,
          g.bondCO, g.angleCACO, g.torsionO, g.bondCOXT,  g.angleCACOXT, g.torsionOXT};
}

TEST(Segments, RebuildsKnownCoordinatesFromTheirGeometryAndFrames) {
  // Three structures of one sequence, rebuilt as three models of one call.
  std::vector<Structure> structures;
  Measured all;
  for (const unsigned seed : {1u, 2u, 3u}) {
    const Structure& s = structures.emplace_back(KnownStructure(seed));
    const Measured m = MeasureStructure(s);
    // The measurement finds the geometry the chain was built with (so every
    // field was built as given), but where a break cut it.
    for (std::size_t r = 0; r < m.geometry.size(); ++r) {
      const std::vector<double> built = FieldsOf(s.geometry[r]), found = FieldsOf(m.geometry[r]);
      for (std::size_t k = 0; k < built.size(); ++k) {
        if (std::isnan(found[k])) continue;
        const double apart =
            k == 8 || k == 11 ? std::remainder(found[k] - built[k], 360.0) : found[k] - built[k];
        EXPECT_LT(std::fabs(apart), 1e-9) << "residue " << r << ", field " << k;
      }
    }
    const auto append = [](auto& to, const auto& from) {
      to.insert(to.end(), from.begin(), from.end());
    };
    append(all.phi, m.phi);
    append(all.psi, m.psi);
    append(all.omega, m.omega);
    append(all.chi, m.chi);
    append(all.geometry, m.geometry);
    append(all.frames, m.frames);
    append(all.puckers, m.puckers);
  }
  const Topology& topology = structures[0].topology;
  const std::size_t atoms = topology.atoms.size();
  std::vector<Vec3> rebuilt(3 * atoms);
  ChainTorsions chains = all.Chains();
  chains.models = 3;
  BuildChains(topology, chains, {}, rebuilt);
  for (std::size_t m = 0; m < 3; ++m) {
    const std::vector<Vec3> model(rebuilt.begin() + m * atoms, rebuilt.begin() + (m + 1) * atoms);
    EXPECT_LT(Farthest(structures[m].atoms, model), 1e-9) << "model " << m;
  }
}

TEST(Segments, AnEditMovesTheRestOfItsSegmentRigidly) {
  const Structure s = KnownStructure(7);
  Measured m = MeasureStructure(s);
  std::vector<Vec3> before(s.atoms.size()), after(s.atoms.size());
  BuildChains(s.topology, m.Chains(), {}, before);
  const int edited = 13;  // in the segment of residues 9 to 16
  m.psi[edited] += 30;
  BuildChains(s.topology, m.Chains(), {}, after);
  const auto firstAtom = [&](int r) {
    return static_cast<std::size_t>(s.topology.residues[r].firstAtom);
  };
  // Up to the edited residue's own atoms (its O has a torsion of its own,
  // its side chain hangs on N, CA and C), everything stays; so do the other
  // segments, to the bit.
  EXPECT_LT(Farthest(before, after, 0, firstAtom(edited + 1)), 1e-9);
  EXPECT_EQ(std::memcmp(before.data(), after.data(), firstAtom(9) * sizeof(Vec3)), 0);
  EXPECT_EQ(std::memcmp(before.data() + firstAtom(17), after.data() + firstAtom(17),
                        (before.size() - firstAtom(17)) * sizeof(Vec3)),
            0);
  // The rest of the segment: moved, as a rigid body.
  const std::size_t from = firstAtom(edited + 1), to = firstAtom(17);
  EXPECT_GT(Farthest(before, after, from, to), 1.0);
  double worst = 0;
  for (std::size_t i = from; i < to; ++i)
    for (std::size_t j = i + 1; j < to; ++j)
      worst =
          std::max(worst, std::fabs(Distance(before[i], before[j]) - Distance(after[i], after[j])));
  EXPECT_LT(worst, 1e-9);
}

TEST(Segments, EveryKernelGivesTheSameBitsWithOwnGeometry) {
  std::vector<BuilderKernel> kernels;
  for (const BuilderKernel k : {BuilderKernel::kSse2, BuilderKernel::kAvx2, BuilderKernel::kAvx512})
    if (BuilderKernelAvailable(k)) kernels.push_back(k);
  ASSERT_FALSE(kernels.empty());
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> turn(-180, 180);
  const char* kinds = "GPAGSPPGAL";
  for (const int n : {1, 2, 3, 7, 8, 9, 63, 64, 65, 130}) {
    std::string codes;
    for (int i = 0; i < n; ++i) codes += kinds[random() % 10];
    const Topology topology = MakeTopology(Sequence(codes.c_str()), true);
    std::vector<double> phi(n), psi(n), omega(n);
    std::vector<ResidueGeometry> geometry(n), none(n);
    for (int i = 0; i < n; ++i) {
      phi[i] = turn(random);
      psi[i] = i % 13 == 4 ? 1e17 + i : turn(random);
      omega[i] = i % 7 == 3 ? 0.0 : 180.0;
      // Some fields given, some the preset's.
      geometry[i] = RandomGeometry(random);
      double* fields[] = {&geometry[i].bondCN, &geometry[i].angleNCAC, &geometry[i].torsionO,
                          &geometry[i].angleCNCA, &geometry[i].bondCOXT};
      for (double* field : fields)
        if (random() % 3 == 0) *field = NAN;
    }
    const TorsionArrays torsions{phi, psi, omega};
    // The whole chain and a run from its middle.
    const int runs[][2] = {{0, n}, {n / 3, n - n / 3 - n / 4}};
    for (const auto& [first, count] : runs) {
      const bool oxt = first + count == n;
      const auto build = [&](std::span<const ResidueGeometry> g, BuilderKernel kernel) {
        std::vector<Vec3> atoms(topology.atoms.size());
        BuildSegment(topology, torsions, g, GeometryPreset::kStandard, first, count, oxt, atoms,
                     kernel);
        return atoms;
      };
      const std::vector<Vec3> scalar = build(geometry, BuilderKernel::kScalar);
      for (const BuilderKernel k : kernels) {
        const std::vector<Vec3> other = build(geometry, k);
        EXPECT_EQ(std::memcmp(scalar.data(), other.data(), scalar.size() * sizeof(Vec3)), 0)
            << "kernel " << static_cast<int>(k) << ", " << n << " residues from " << first;
      }
      // No geometry given: the bits of the classes' constants.
      const std::vector<Vec3> byClass = build({}, BuilderKernel::kScalar);
      for (const BuilderKernel k : kernels) {
        const std::vector<Vec3> own = build(none, k);
        EXPECT_EQ(std::memcmp(byClass.data(), own.data(), own.size() * sizeof(Vec3)), 0)
            << "kernel " << static_cast<int>(k) << ", " << n << " residues from " << first;
      }
    }
    std::vector<Vec3> whole(topology.atoms.size());
    std::vector<ResidueTorsions> each(n);
    for (int i = 0; i < n; ++i) each[i] = {phi[i], psi[i], omega[i]};
    BuildBackbone(topology, each, GeometryPreset::kStandard, whole, BuilderKernel::kScalar);
    std::vector<Vec3> segment(topology.atoms.size());
    BuildSegment(topology, torsions, none, GeometryPreset::kStandard, 0, n, true, segment,
                 BuilderKernel::kAvx2);
    EXPECT_EQ(std::memcmp(whole.data(), segment.data(), whole.size() * sizeof(Vec3)), 0) << n;
  }
}

}  // namespace
}  // namespace pepchain::structure
