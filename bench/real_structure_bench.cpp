// A real structure, 2XHE (two chains, 787 residues; Debian's
// python-biopython-doc), on one thread: its PDB text read into residues
// (gemmi's parse), the extraction of its torsions and geometry from the file
// already read, and the rebuild of every chain from what was extracted, each
// chain placed on its segments' frames. "residues" counts the structure's
// residues per second, so the steps compare side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "extract/extract_structure.hpp"
#include "extract/structure_file.hpp"
#include "files/gzip_input.hpp"
#include "structure/chain_pipeline.hpp"
#include "structure/peptide.hpp"

namespace pepchain::extract {
namespace {

constexpr const char* kEntry = "/usr/share/doc/python-biopython-doc/Tests/PDB/2XHE.pdb.gz";

// The entry's text, inflated; empty where the package is not installed.
std::string EntryText() {
  std::ifstream in(kEntry, std::ios::binary);
  const std::string compressed((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  std::string text;
  if (compressed.empty()) return text;
  files::GzipInflater inflater;
  inflater.Inflate(compressed, [&](std::string_view piece) { text += piece; });
  inflater.Finish();
  return text;
}

const std::string& Text() {
  static const std::string text = EntryText();
  return text;
}

// One chain of the extracted set, as the rebuild takes it.
struct ChainOfSet {
  structure::Topology topology;
  structure::ChainTorsions torsions;
  std::vector<structure::Vec3> coordinates;
};

std::vector<ChainOfSet> ChainsOf(const structure::ModelSet& set) {
  std::vector<ChainOfSet> chains;
  std::vector<structure::ChainRange> ranges = set.chains;
  if (ranges.empty()) ranges.push_back({"A", 0, set.Residues()});
  for (const structure::ChainRange& range : ranges) {
    const auto from = static_cast<std::size_t>(range.firstResidue);
    const auto size = static_cast<std::size_t>(range.residueCount);
    const auto part = [from, size](const auto& values) {
      return values.empty() ? std::span(values) : std::span(values).subspan(from, size);
    };
    ChainOfSet chain;
    chain.topology = structure::MakeTopology(part(set.sequence), true);
    chain.torsions = {{part(set.phi), part(set.psi), part(set.omega)},
                      set.chi.empty() ? std::span<const double>()
                                      : std::span(set.chi).subspan(from * 4, size * 4),
                      1,
                      part(set.puckers),
                      part(set.geometry),
                      part(set.frames)};
    chain.coordinates.resize(chain.topology.atoms.size());
    chains.push_back(std::move(chain));
  }
  return chains;
}

int ResiduesOf(const ExtractedStructure& extracted) {
  return extracted.set.Residues();
}

// The largest distance of a rebuilt CA from the file's, over every residue.
double LargestCaDeviation(const ExtractedStructure& extracted,
                          const std::vector<ChainOfSet>& chains) {
  double largest = 0;
  std::size_t at = 0;
  for (const ChainOfSet& chain : chains) {
    for (const structure::Residue& residue : chain.topology.residues) {
      const structure::Vec3 built = chain.coordinates[residue.firstAtom + structure::kAtomCA];
      for (const FileAtom& atom : extracted.residues[at].atoms) {
        if (atom.name != "CA") continue;
        const double dx = built.x - atom.position.x, dy = built.y - atom.position.y,
                     dz = built.z - atom.position.z;
        largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
      }
      ++at;
    }
  }
  return largest;
}

bool Skipped(benchmark::State& state) {
  if (!Text().empty()) return false;
  state.SkipWithError("python-biopython-doc's 2XHE.pdb.gz is not installed");
  return true;
}

void BM_RealStructureRead(benchmark::State& state) {
  if (Skipped(state)) return;
  for (auto _ : state) {
    StructureFile file = ReadStructureFile(Text(), "2XHE.pdb");
    benchmark::DoNotOptimize(file.chains.data());
  }
  state.SetItemsProcessed(state.iterations() * ResiduesOf(ExtractStructure(Text(), "2XHE.pdb")));
}
BENCHMARK(BM_RealStructureRead);

void BM_RealStructureExtract(benchmark::State& state) {
  if (Skipped(state)) return;
  const StructureFile file = ReadStructureFile(Text(), "2XHE.pdb");
  int residues = 0;
  for (auto _ : state) {
    ExtractedStructure extracted = ExtractStructure(file, "2XHE.pdb");
    residues = ResiduesOf(extracted);
    benchmark::DoNotOptimize(extracted.set.phi.data());
  }
  state.SetItemsProcessed(state.iterations() * residues);
}
BENCHMARK(BM_RealStructureExtract);

void BM_RealStructureRebuild(benchmark::State& state) {
  if (Skipped(state)) return;
  const ExtractedStructure extracted = ExtractStructure(Text(), "2XHE.pdb");
  std::vector<ChainOfSet> chains = ChainsOf(extracted.set);
  for (auto _ : state) {
    for (ChainOfSet& chain : chains)
      structure::PlaceChains(chain.topology, chain.torsions, {}, chain.coordinates);
    benchmark::DoNotOptimize(chains.front().coordinates.data());
  }
  state.SetItemsProcessed(state.iterations() * ResiduesOf(extracted));
  // What was timed is the structure, rebuilt where the file has it.
  if (LargestCaDeviation(extracted, chains) > 0.001)
    state.SkipWithError("the rebuilt chains are not where the file has them");
}
BENCHMARK(BM_RealStructureRebuild);

}  // namespace
}  // namespace pepchain::extract
