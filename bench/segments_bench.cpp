// A chain rebuilt from a real structure's kind of table: 8191 residues of a
// random sequence, each with its own backbone geometry and O torsion, cut
// into segments of 200 residues placed by frames, against the same chain
// with the preset's geometry in one piece; both with side chains, on one
// thread. "atoms" counts the chain's atoms per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "structure/chain_pipeline.hpp"
#include "structure/residues.hpp"

namespace pepchain::structure {
namespace {

constexpr int kResidues = 8191;
constexpr int kSegment = 200;

struct TableChain {
  Topology topology;
  std::vector<double> phi, psi, omega;
  std::vector<ResidueGeometry> geometry;
  std::vector<SegmentFrame> frames;

  TableChain() {
    std::mt19937 random(27);
    const std::span<const ResidueType> types = StandardResidueTypes();
    std::uniform_int_distribution<std::size_t> pick(0, types.size() - 1);
    std::uniform_real_distribution<double> angle(-180, 180), jitter(-2, 2);
    std::vector<const ResidueType*> sequence;
    for (int i = 0; i < kResidues; ++i) {
      sequence.push_back(&types[pick(random)]);
      phi.push_back(angle(random));
      psi.push_back(angle(random));
      omega.push_back(180 + jitter(random));
      ResidueGeometry g;
      g.bondCN = 1.33 + jitter(random) / 100;
      g.angleCNCA = 121.7 + jitter(random);
      g.bondNCA = 1.46 + jitter(random) / 100;
      g.angleNCAC = 111 + jitter(random);
      g.bondCAC = 1.52 + jitter(random) / 100;
      g.angleCACN = 117 + jitter(random);
      g.bondCO = 1.23 + jitter(random) / 100;
      g.angleCACO = 120.5 + jitter(random);
      g.torsionO = psi.back() + 180 + jitter(random);
      geometry.push_back(g);
      SegmentFrame f;
      f.placed = i % kSegment == 0;
      const double x = 4.0 * i;
      f.n = {x, 0, 0};
      f.ca = {x + 1.46, 0, 0};
      f.c = {x + 2, 1.42, 0};
      frames.push_back(f);
    }
    topology = MakeTopology(sequence, true);
  }
};

const TableChain& Chain() {
  static const TableChain chain;
  return chain;
}

void Run(benchmark::State& state, bool own) {
  const TableChain& chain = Chain();
  std::vector<Vec3> coordinates(chain.topology.atoms.size());
  ChainTorsions torsions{{chain.phi, chain.psi, chain.omega}, {}, 1};
  if (own) {
    torsions.geometry = chain.geometry;
    torsions.frames = chain.frames;
  }
  for (auto _ : state) {
    PlaceChains(chain.topology, torsions, {}, coordinates);
    benchmark::DoNotOptimize(coordinates.data());
  }
  state.counters["atoms"] = benchmark::Counter(static_cast<double>(coordinates.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ChainOfOwnGeometryInSegments(benchmark::State& state) {
  Run(state, true);
}
BENCHMARK(BM_ChainOfOwnGeometryInSegments)->Unit(benchmark::kMillisecond);

void BM_ChainOfThePresetsGeometry(benchmark::State& state) {
  Run(state, false);
}
BENCHMARK(BM_ChainOfThePresetsGeometry)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pepchain::structure
