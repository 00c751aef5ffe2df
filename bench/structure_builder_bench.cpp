// The standard chain builder side by side with a plain loop and with the
// classic fast builder, in one run:
//   structure/chain/8191/KERNEL    one 8191-residue chain, random torsions,
//                                  from arrays into a buffer already touched
//   structure/nerf_loop/8191       a plain loop placing one atom after
//                                  another from the three before it (libm
//                                  sine and cosine, square roots, divisions)
//   structure/classic_fast/8191    the classic program's fast placement of
//                                  the same length (single precision, its
//                                  own frame), one thread
//   structure/chains/18/KERNEL/T   many 18-residue polyglycine chains from
//                                  arrays, T threads; chains per second
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "backbone/chain_builder.hpp"
#include "backbone/driver.hpp"
#include "backbone/fast_chain.hpp"
#include "backbone/program_data.hpp"
#include "structure/builder.hpp"
#include "structure/geometry.hpp"
#include "structure/residues.hpp"

namespace pepchain::structure {
namespace {

constexpr int kLongChain = 8191;
constexpr int kShortChain = 18;
constexpr int kManyChains = 10000;

struct KernelEntry {
  BuilderKernel kernel;
  const char* name;
};
constexpr KernelEntry kKernels[] = {{BuilderKernel::kScalar, "scalar"},
                                    {BuilderKernel::kSse2, "SSE2"},
                                    {BuilderKernel::kAvx2, "AVX2"},
                                    {BuilderKernel::kAvx512, "AVX512"}};

std::vector<double> RandomDegrees(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> degrees(-180, 180);
  std::vector<double> values(count);
  for (double& v : values) v = degrees(generator);
  return values;
}

Topology Polyglycine(int residues) {
  const std::vector<const ResidueType*> sequence(residues, &Glycine());
  return MakeTopology(sequence, true);
}

void BuildLongChain(benchmark::State& state, BuilderKernel kernel) {
  const Topology topology = Polyglycine(kLongChain);
  const std::vector<double> phi = RandomDegrees(kLongChain, 1);
  const std::vector<double> psi = RandomDegrees(kLongChain, 2);
  std::vector<Vec3> atoms(topology.atoms.size());
  const BuildOptions options{kernel, 1};
  for (auto _ : state) {
    BuildBackbones(topology, {phi, psi, {}}, GeometryPreset::kStandard, atoms, options);
    benchmark::DoNotOptimize(atoms.data());
    benchmark::ClobberMemory();
  }
}

void BuildManyChains(benchmark::State& state, BuilderKernel kernel, int threads) {
  const Topology topology = Polyglycine(kShortChain);
  const std::size_t values = static_cast<std::size_t>(kManyChains) * kShortChain;
  const std::vector<double> phi = RandomDegrees(values, 3);
  const std::vector<double> psi = RandomDegrees(values, 4);
  std::vector<Vec3> atoms(topology.atoms.size() * kManyChains);
  const BuildOptions options{kernel, threads};
  for (auto _ : state) {
    BuildBackbones(topology, {phi, psi, {}}, GeometryPreset::kStandard, atoms, options);
    benchmark::DoNotOptimize(atoms.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kManyChains);
}

// The plain loop: each atom from the three before it, d = c + R (bond
// length, angle, torsion) in the frame of (b - a, c - b), normalised with a
// square root and a division each time.
struct Point {
  double x, y, z;
};

Point PlaceFromThree(Point a, Point b, Point c, double bond, double angleDegrees,
                     double torsionDegrees) {
  constexpr double kRadians = 3.14159265358979323846 / 180;
  const double theta = angleDegrees * kRadians, tau = torsionDegrees * kRadians;
  const Point bc = {c.x - b.x, c.y - b.y, c.z - b.z};
  const double bcLength = std::sqrt(bc.x * bc.x + bc.y * bc.y + bc.z * bc.z);
  const Point u = {bc.x / bcLength, bc.y / bcLength, bc.z / bcLength};
  const Point ab = {b.x - a.x, b.y - a.y, b.z - a.z};
  Point n = {ab.y * u.z - ab.z * u.y, ab.z * u.x - ab.x * u.z, ab.x * u.y - ab.y * u.x};
  const double nLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n = {n.x / nLength, n.y / nLength, n.z / nLength};
  const Point m = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
  const double dx = -bond * std::cos(theta);
  const double dy = bond * std::sin(theta) * std::cos(tau);
  const double dz = bond * std::sin(theta) * std::sin(tau);
  return {c.x + dx * u.x + dy * m.x + dz * n.x, c.y + dx * u.y + dy * m.y + dz * n.y,
          c.z + dx * u.z + dy * m.z + dz * n.z};
}

void BuildNerfLoop(benchmark::State& state) {
  const BackboneGeometry& g = GeometryOf(GeometryPreset::kStandard, ResidueClass::kGlycine);
  const std::vector<double> phi = RandomDegrees(kLongChain, 1);
  const std::vector<double> psi = RandomDegrees(kLongChain, 2);
  std::vector<Point> atoms(4 * kLongChain);
  for (auto _ : state) {
    Point n = {0, 0, 0}, ca = {g.bondNCA, 0, 0};
    Point c = {ca.x - g.bondCAC * std::cos(g.angleNCAC * 3.14159265358979323846 / 180),
               g.bondCAC * std::sin(g.angleNCAC * 3.14159265358979323846 / 180), 0};
    for (int i = 0; i < kLongChain; ++i) {
      atoms[4 * i] = n;
      atoms[4 * i + 1] = ca;
      atoms[4 * i + 2] = c;
      atoms[4 * i + 3] = PlaceFromThree(n, ca, c, g.bondCO, g.angleCACO, psi[i] + 180);
      const Point next = PlaceFromThree(n, ca, c, g.bondCN, g.angleCACN, psi[i]);
      const Point nextCA = PlaceFromThree(ca, c, next, g.bondNCA, g.angleCNCA, 180);
      const double nextPhi = i + 1 < kLongChain ? phi[i + 1] : 0;
      c = PlaceFromThree(c, next, nextCA, g.bondCAC, g.angleNCAC, nextPhi);
      n = next;
      ca = nextCA;
    }
    benchmark::DoNotOptimize(atoms.data());
    benchmark::ClobberMemory();
  }
}

void BuildClassicFast(benchmark::State& state) {
  Program() = ProgramData{};
  ComputeGeometryConstants();
  ProgramData& p = Program();
  p.residueCount = static_cast<Int16>(kLongChain);
  p.SizeTablesFor(kLongChain);
  const std::vector<double> phi = RandomDegrees(kLongChain, 1);
  const std::vector<double> psi = RandomDegrees(kLongChain, 2);
  for (int j = 1; j <= kLongChain; ++j) {
    ResidueEntry& residue = p.residueTable[static_cast<std::size_t>(j)];
    residue.phiRadians = DegreesToRadians(static_cast<float>(phi[j - 1]), p.constants.pi);
    residue.psiRadians = DegreesToRadians(static_cast<float>(psi[j - 1]), p.constants.pi);
  }
  FastChainOptions options;
  options.threads = 1;
  for (auto _ : state) {
    PlaceChainFast(options);
    benchmark::DoNotOptimize(Program().atomTable.x.data());
  }
}

const bool kRegistered = [] {
  for (const KernelEntry& k : kKernels) {
    if (!BuilderKernelAvailable(k.kernel)) continue;
    benchmark::RegisterBenchmark(
        ("structure/chain/" + std::to_string(kLongChain) + "/" + k.name).c_str(), BuildLongChain,
        k.kernel)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark(("structure/nerf_loop/" + std::to_string(kLongChain)).c_str(),
                               BuildNerfLoop)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("structure/classic_fast/" + std::to_string(kLongChain)).c_str(),
                               BuildClassicFast)
      ->Unit(benchmark::kMicrosecond);
  for (const KernelEntry& k : kKernels) {
    if (!BuilderKernelAvailable(k.kernel)) continue;
    for (const int threads : {1, 4}) {
      benchmark::RegisterBenchmark(("structure/chains/" + std::to_string(kShortChain) + "/" +
                                    k.name + "/" + std::to_string(threads))
                                       .c_str(),
                                   BuildManyChains, k.kernel, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
}  // namespace pepchain::structure
