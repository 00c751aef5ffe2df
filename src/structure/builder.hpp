// The standard chain builder: the backbone of a chain (N, CA, C, O and, when
// the topology has it, OXT) in double precision from its torsions, with the
// bond lengths and angles of a geometry preset (geometry.hpp), in the classic
// program's frame (the last residue's C at the origin, its CA in the y-z plane
// with negative y, its O in the y-z plane with positive y). The same inputs
// give the same bits on every machine and kernel.
#pragma once

#include <span>

#include "structure/peptide.hpp"
#include "structure/residue_geometry.hpp"
#include "structure/worker_pool.hpp"

namespace pepchain::structure {

enum class GeometryPreset { kStandard, kClassic };

// The torsions of `models` chains of one topology's n residues, in degrees,
// row-major (model, residue): phi and psi hold models * n values each, omega
// models * n values or none (all 180).
struct TorsionArrays {
  std::span<const double> phi;
  std::span<const double> psi;
  std::span<const double> omega;
};

// Places the backbone atoms of every model: coordinates holds models * atoms
// entries (model-major, atoms in the topology's order); entries of side-chain
// atoms are left as they are. `threads` at most; 0 means every processor the
// process may run on.
void BuildBackbones(const Topology& topology, const TorsionArrays& torsions, GeometryPreset preset,
                    std::span<Vec3> coordinates, int threads = 1);

// One chain: torsions has one entry per residue, coordinates one per atom.
void BuildBackbone(const Topology& topology, std::span<const ResidueTorsions> torsions,
                   GeometryPreset preset, std::span<Vec3> coordinates);

// What the caller guarantees, for both: every angle finite (an angle that is
// not gives coordinates that are not, and nothing worse); the spans' sizes as
// said above (a size that does not fit throws StructureError, kArgument, before
// anything is written). Any finite angle is taken, reduced exactly to one
// turn. The coordinates depend on the inputs alone: not on the kernel, the
// thread count, the machine, nor on the other models built in the same call.

// The builder's kernels, one per instruction set. A kernel the processor
// lacks gives the best one it has below it; kAuto the best of all, or the one
// that the environment variable PEPCHAIN_FORCE_BUILDER_KERNEL names
// ("scalar", "sse2", "avx2", "avx512"; builder_dispatch.hpp), which throws
// platform::KernelRefused for a name it lacks or a kernel the processor
// cannot run.
enum class BuilderKernel { kAuto, kScalar, kSse2, kAvx2, kAvx512 };

// Whether this processor runs the kernel's code (kAuto, kScalar and kSse2
// always), and the kernel a request runs: kAuto -> kAvx512 on a processor
// with AVX-512F.
bool BuilderKernelAvailable(BuilderKernel kernel);
BuilderKernel ChosenBuilderKernel(BuilderKernel requested);

struct BuildOptions {
  BuilderKernel kernel = BuilderKernel::kAuto;
  int threads = 1;  // at most; 0: every processor the process may run on
  // Asked between pieces of the work (some thousands of residues each), on
  // whichever thread takes the next piece, so it must be safe to call from
  // several at once; true ends the build early, the models not yet built
  // left as they are (the Python module ends a build so on Ctrl-C).
  const StopCheck* stop = nullptr;
};

// BuildBackbones and BuildBackbone with a kernel chosen (tests and
// benchmarks force each one so).
void BuildBackbones(const Topology& topology, const TorsionArrays& torsions, GeometryPreset preset,
                    std::span<Vec3> coordinates, const BuildOptions& options);
void BuildBackbone(const Topology& topology, std::span<const ResidueTorsions> torsions,
                   GeometryPreset preset, std::span<Vec3> coordinates, BuilderKernel kernel);

// The phi that a segment's first residue is taken to have where it gives
// none (NaN): it moves no atom of the segment, only what hangs on its N
// towards the residue before (a cap, caps.hpp; the H of an N that starts a
// segment inside a chain, hydrogens.hpp).
inline constexpr double kUnusedPhi = -60;

// One run of bonded residues of a chain (a segment, residue_geometry.hpp):
// residues [first, first + count) of `topology`, each with its own backbone
// geometry where `geometry` gives it (one entry per residue of the
// topology, or empty; a NaN field is the preset's), built as a chain of
// their own in the builder's frame (the run's last residue's C at the
// origin). Its first residue's phi and its last residue's omega are unused,
// and its last residue has OXT only when `oxt` (the topology's OXT, on the
// chain's last residue). An O (or OXT) with a torsion of its own
// (N-CA-C-O, N-CA-C-OXT) is placed from its residue's N, CA and C by its
// bond, angle and torsion; without one, in the peptide plane as
// BuildBackbone places it; an OXT without a torsion beside an O with one,
// opposite it (its torsion + 180). torsions: one model, one entry per
// residue of the topology (omega may be empty: all 180), those of the run
// finite; coordinates: one model's atoms, only the run's backbone atoms
// written. The same bits on every kernel, and the bits of BuildBackbone
// for a whole chain with no geometry given.
void BuildSegment(const Topology& topology, const TorsionArrays& torsions,
                  std::span<const ResidueGeometry> geometry, GeometryPreset preset, int first,
                  int count, bool oxt, std::span<Vec3> coordinates,
                  BuilderKernel kernel = BuilderKernel::kAuto);

}  // namespace pepchain::structure
