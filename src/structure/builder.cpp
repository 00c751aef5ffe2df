// The standard chain builder's entries (builder.hpp): the checks of the
// caller's spans, the geometry's constants, the floating-point environment,
// the threads, and the kernel that builder_dispatch.cpp picks.
#include "structure/builder.hpp"

#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "platform/processors.hpp"
#include "structure/builder_dispatch.hpp"
#include "structure/builder_kernel.hpp"
#include "structure/geometry.hpp"
#include "structure/structure_error.hpp"
#include "structure/vector3.hpp"
#include "structure/worker_pool.hpp"

namespace pepchain::structure {
namespace {

using builder_kernel::ClassConstants;

// Rounding to nearest, no flush to zero, no denormals-are-zero, every
// exception masked, for as long as it lives; the caller's settings after.
// (Another extension in the same process may have set FTZ or DAZ.)
class FloatingPointEnvironment {
 public:
  FloatingPointEnvironment() : saved_(_mm_getcsr()) { _mm_setcsr(kBuilderCsr); }
  ~FloatingPointEnvironment() { _mm_setcsr(saved_); }
  FloatingPointEnvironment(const FloatingPointEnvironment&) = delete;
  FloatingPointEnvironment& operator=(const FloatingPointEnvironment&) = delete;

 private:
  static constexpr unsigned kBuilderCsr = 0x1F80;
  unsigned saved_;
};

// The three classes' constants under a preset, computed once.
const ClassConstants* ConstantsFor(GeometryPreset preset) {
  static const auto make = [](GeometryPreset p) {
    std::array<ClassConstants, 3> classes;
    for (int c = 0; c < 3; ++c) {
      const BackboneGeometry& g = GeometryOf(p, static_cast<ResidueClass>(c));
      FloatingPointEnvironment environment;
      classes[c] = builder_kernel::ConstantsOf(g);
    }
    return classes;
  };
  static const std::array<ClassConstants, 3> standard = make(GeometryPreset::kStandard);
  static const std::array<ClassConstants, 3> classic = make(GeometryPreset::kClassic);
  return (preset == GeometryPreset::kClassic ? classic : standard).data();
}

// Omega of 180 for every residue, for arrays that give none.
const double* TransOmegas(std::size_t residues) {
  thread_local std::vector<double> omegas;
  if (omegas.size() < residues) omegas.assign(residues, 180.0);
  return omegas.data();
}

void CheckAtoms(const Topology& topology, std::size_t models, std::size_t coordinates) {
  if (coordinates != models * topology.atoms.size()) {
    Fail(ErrorKind::kArgument, "coordinates: " + std::to_string(coordinates) + " entries for " +
                                   std::to_string(models) + " models of " +
                                   std::to_string(topology.atoms.size()) + " atoms");
  }
}

builder_kernel::ChainWork ChainOf(const Topology& topology, GeometryPreset preset,
                                  std::span<Vec3> coordinates) {
  builder_kernel::ChainWork work{};
  work.residues = static_cast<int>(topology.residues.size());
  work.topology = topology.residues.data();
  work.classes = ConstantsFor(preset);
  work.oxtAtom = topology.hasOxt ? static_cast<int>(topology.atoms.size()) - 1 : -1;
  work.coordinates = coordinates.data();
  return work;
}

// Below this many models a thread costs more than it saves (waking one
// takes some microseconds, starting one the first time up to a few hundred;
// a model of 18 residues under one).
constexpr std::size_t kModelsPerThread = 256;
// Outputs beyond this (the last-level cache of the machines measured) go to
// memory without passing the caches: they could not stay there anyway, and
// the threads share the memory's bandwidth better without reading each line
// before writing it. Smaller ones stay in the cache for whoever reads them.
constexpr std::size_t kStreamedBytes = std::size_t{32} << 20;
// Fewer models than this are built one chain at a time (the widest kernel
// builds 8 chains side by side).
constexpr std::size_t kFewModels = 8;
// The smallest share a thread takes at a time (a multiple of every lane count).
constexpr std::size_t kChunkModels = 64;
// The residues of a larger share, at most: a few milliseconds of work, so
// that a stop asked for is seen soon.
constexpr std::size_t kChunkResidues = std::size_t{1} << 16;

int ThreadsFor(int requested, std::size_t models) {
  const int usable = platform::UsableProcessors();
  int threads = requested <= 0 ? usable : std::min(requested, usable);
  const std::size_t worthwhile = std::max<std::size_t>(1, models / kModelsPerThread);
  if (static_cast<std::size_t>(threads) > worthwhile) threads = static_cast<int>(worthwhile);
  return std::max(1, threads);
}

// `preset` with the values that `own` gives (its NaN fields the preset's).
// A measured C-N-CA serves after a trans bond and a cis one alike; a
// residue's own C-O and CA-C-O serve its O as a carboxyl terminus too.
BackboneGeometry WithOwnGeometry(BackboneGeometry preset, const ResidueGeometry& own) {
  const auto take = [](double& value, double given) {
    if (!std::isnan(given)) value = given;
  };
  take(preset.bondCN, own.bondCN);
  take(preset.angleCNCA, own.angleCNCA);
  take(preset.angleCNCACis, own.angleCNCA);
  take(preset.bondNCA, own.bondNCA);
  take(preset.angleNCAC, own.angleNCAC);
  take(preset.bondCAC, own.bondCAC);
  take(preset.angleCACN, own.angleCACN);
  take(preset.bondCO, own.bondCO);
  take(preset.angleCACO, own.angleCACO);
  take(preset.bondCOTerminal, own.bondCO);
  take(preset.angleCACOTerminal, own.angleCACO);
  take(preset.bondCOXT, own.bondCOXT);
  take(preset.angleCACOXT, own.angleCACOXT);
  return preset;
}

// The atom at `bond` from c, at the angle b-c-atom and the torsion
// a-b-c-atom, in degrees.
Vec3 PlaceByDegrees(const Vec3& a, const Vec3& b, const Vec3& c, double bond, double angle,
                    double torsion) {
  const SineCosine at = DegreesSinCos(angle);
  const SineCosine turn = DegreesSinCos(torsion);
  return PlaceFromInternal(a, b, c, bond, at.cosine, at.sine, turn.cosine, turn.sine);
}

}  // namespace

void BuildSegment(const Topology& topology, const TorsionArrays& torsions,
                  std::span<const ResidueGeometry> geometry, GeometryPreset preset, int first,
                  int count, bool oxt, std::span<Vec3> coordinates, BuilderKernel kernel) {
  const std::size_t n = topology.residues.size();
  if (first < 0 || count < 0 ||
      static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > n ||
      torsions.phi.size() != n || torsions.psi.size() != n ||
      (!torsions.omega.empty() && torsions.omega.size() != n) ||
      (!geometry.empty() && geometry.size() != n) ||
      (oxt && (!topology.hasOxt || static_cast<std::size_t>(first + count) != n))) {
    Fail(ErrorKind::kArgument,
         "segment: residues " + std::to_string(first) + " to " + std::to_string(first + count) +
             " of " + std::to_string(n) +
             ", with phi, psi, omega (or none) and geometry (or none) "
             "one per residue and OXT only on the last of a chain that has it (phi " +
             std::to_string(torsions.phi.size()) + ", psi " + std::to_string(torsions.psi.size()) +
             ", omega " + std::to_string(torsions.omega.size()) + ", geometry " +
             std::to_string(geometry.size()) + ")");
  }
  CheckAtoms(topology, 1, coordinates.size());
  if (count == 0) return;
  const auto from = static_cast<std::size_t>(first);
  const auto size = static_cast<std::size_t>(count);
  builder_kernel::ChainWork work = ChainOf(topology, preset, coordinates);
  work.residues = count;
  work.topology = topology.residues.data() + from;
  work.phi = torsions.phi.data() + from;
  work.psi = torsions.psi.data() + from;
  work.omega = torsions.omega.empty() ? TransOmegas(size) : torsions.omega.data() + from;
  work.oxtAtom = oxt ? work.oxtAtom : -1;
  FloatingPointEnvironment environment;
  thread_local std::vector<ClassConstants> constants;
  if (!geometry.empty()) {
    constants.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
      constants[i] = builder_kernel::ConstantsOf(WithOwnGeometry(
          GeometryOf(preset, topology.residues[from + i].type->geometryClass), geometry[from + i]));
    }
    work.residueConstants = constants.data();
  }
  BuilderKernelFor(kernel).code->buildChain(work);
  if (geometry.empty()) return;
  // The O and OXT with torsions of their own, from the placed N, CA and C.
  for (std::size_t i = from; i < from + size; ++i) {
    const ResidueGeometry& own = geometry[i];
    const bool terminal = oxt && i + 1 == n;
    if (std::isnan(own.torsionO) && (!terminal || std::isnan(own.torsionOXT))) continue;
    const BackboneGeometry g =
        WithOwnGeometry(GeometryOf(preset, topology.residues[i].type->geometryClass), own);
    Vec3* atoms = coordinates.data() + topology.residues[i].firstAtom;
    const Vec3 atN = atoms[kAtomN], atCA = atoms[kAtomCA], atC = atoms[kAtomC];
    if (!std::isnan(own.torsionO)) {
      atoms[kAtomO] = PlaceByDegrees(atN, atCA, atC, terminal ? g.bondCOTerminal : g.bondCO,
                                     terminal ? g.angleCACOTerminal : g.angleCACO, own.torsionO);
    }
    if (terminal) {
      const double torsion = std::isnan(own.torsionOXT) ? own.torsionO + 180 : own.torsionOXT;
      coordinates[static_cast<std::size_t>(work.oxtAtom)] =
          PlaceByDegrees(atN, atCA, atC, g.bondCOXT, g.angleCACOXT, torsion);
    }
  }
}

void BuildBackbones(const Topology& topology, const TorsionArrays& torsions, GeometryPreset preset,
                    std::span<Vec3> coordinates, const BuildOptions& options) {
  const std::size_t n = topology.residues.size();
  if (n == 0) {
    CheckAtoms(topology, coordinates.empty() ? 0 : 1, coordinates.size());
    return;
  }
  const std::size_t models = torsions.phi.size() / n;
  if (torsions.phi.size() != models * n || torsions.psi.size() != torsions.phi.size() ||
      (!torsions.omega.empty() && torsions.omega.size() != torsions.phi.size())) {
    Fail(ErrorKind::kArgument, "torsions: phi, psi and omega must hold " + std::to_string(n) +
                                   " values per model (phi " + std::to_string(torsions.phi.size()) +
                                   ", psi " + std::to_string(torsions.psi.size()) + ", omega " +
                                   std::to_string(torsions.omega.size()) + ")");
  }
  CheckAtoms(topology, models, coordinates.size());
  if (models == 0) return;
  const builder_kernel::Kernel& kernel = *BuilderKernelFor(options.kernel).code;
  builder_kernel::ChainsWork work{};
  work.chain = ChainOf(topology, preset, coordinates);
  work.chain.phi = torsions.phi.data();
  work.chain.psi = torsions.psi.data();
  const bool trans = torsions.omega.empty();
  work.chain.omega = trans ? TransOmegas(n) : torsions.omega.data();
  work.torsionStride = static_cast<std::ptrdiff_t>(n);
  work.omegaStride = trans ? 0 : static_cast<std::ptrdiff_t>(n);
  work.atomStride = static_cast<std::ptrdiff_t>(topology.atoms.size());
  work.streamStores = coordinates.size_bytes() > kStreamedBytes;
  if (models < kFewModels) {
    // Too few to fill the lanes of a set: one chain at a time, residues
    // across the lanes (the same bits).
    FloatingPointEnvironment environment;
    for (std::size_t m = 0; m < models; ++m) {
      if (options.stop != nullptr && (*options.stop)()) return;
      builder_kernel::ChainWork chain = work.chain;
      chain.phi += m * n;
      chain.psi += m * n;
      chain.omega += static_cast<std::ptrdiff_t>(m) * work.omegaStride;
      chain.coordinates += m * topology.atoms.size();
      kernel.buildChain(chain);
    }
    return;
  }
  const int threads = ThreadsFor(options.threads, models);
  // The models go out in chunks, taken in turn by whichever thread is free,
  // so that the calling thread starts at once and a worker that starts late
  // (waking one takes some microseconds) takes less. Each
  // model's bits are its own whichever thread builds it.
  const std::size_t chunk = std::max<std::size_t>(
      kChunkModels, std::min(models / (16 * static_cast<std::size_t>(threads)),
                             kChunkResidues / n / kChunkModels * kChunkModels));
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    FloatingPointEnvironment environment;
    for (;;) {
      if (options.stop != nullptr && (*options.stop)()) break;
      const std::size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
      if (first >= models) break;
      const std::size_t count = std::min(chunk, models - first);
      kernel.buildChains(work, static_cast<int>(first), static_cast<int>(count));
    }
  };
  RunOnWorkers(threads - 1, run);
}

void BuildBackbones(const Topology& topology, const TorsionArrays& torsions, GeometryPreset preset,
                    std::span<Vec3> coordinates, int threads) {
  BuildBackbones(topology, torsions, preset, coordinates,
                 BuildOptions{BuilderKernel::kAuto, threads});
}

void BuildBackbone(const Topology& topology, std::span<const ResidueTorsions> torsions,
                   GeometryPreset preset, std::span<Vec3> coordinates, BuilderKernel kernel) {
  const std::size_t n = topology.residues.size();
  if (torsions.size() != n) {
    Fail(ErrorKind::kArgument, "torsions: " + std::to_string(torsions.size()) + " entries for " +
                                   std::to_string(n) + " residues");
  }
  CheckAtoms(topology, 1, coordinates.size());
  if (n == 0) return;
  thread_local std::vector<double> arrays;
  arrays.resize(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    arrays[i] = torsions[i].phi;
    arrays[n + i] = torsions[i].psi;
    arrays[2 * n + i] = torsions[i].omega;
  }
  builder_kernel::ChainWork work = ChainOf(topology, preset, coordinates);
  work.phi = arrays.data();
  work.psi = arrays.data() + n;
  work.omega = arrays.data() + 2 * n;
  FloatingPointEnvironment environment;
  BuilderKernelFor(kernel).code->buildChain(work);
}

void BuildBackbone(const Topology& topology, std::span<const ResidueTorsions> torsions,
                   GeometryPreset preset, std::span<Vec3> coordinates) {
  BuildBackbone(topology, torsions, preset, coordinates, BuilderKernel::kAuto);
}

}  // namespace pepchain::structure
