// The kernels of the fast placement: what fast_chain.cpp hands them, and the
// carrying of one group of atoms through its steps, written once over a
// kernel's vector type. Each instruction set has its own file, compiled for
// that set alone (fast_chain_sse2.cpp, fast_chain_avx2.cpp,
// fast_chain_avx512.cpp); fast_chain.cpp picks one at run time. Why every
// kernel gives exactly the plain loop's bits is argued at the top of
// fast_chain.cpp; the numbers below refer to its sections.
//
// A kernel file is compiled with instructions that other files must not
// run, so none of its code may end up shared with them: the functions here
// are static or templates over the file's own (internal) vector types, and
// they call no library function; the lanes the guard rejects, and the loading
// and storing of a group, are done by baseline code in fast_chain.cpp.
#pragma once

#include <cstdint>

#include "textio/arithmetic.hpp"

namespace pepchain::fast_chain {

// A step's parameters as doubles, each a Real (so exact): the bond length,
// cosine and sine of the angle, cosine and sine of the torsion.
struct StepValues {
  double bondLength, ca, sa, ct, st;
};

// The parts of a step: its bond length and angle, and its torsion.
struct FixedStep {
  double bondLength, ca, sa;
};
struct TorsionValues {
  double cosine, sine;
};

// Steps given one by one: fixed[s] and torsions[s].
struct ListedSteps {
  const FixedStep* fixed;
  const TorsionValues* torsions;
  int count;
};

// A chain's steps. Residue r (from 0) has the steps 3r (N, turned by phi),
// 3r + 1 (CA, by psi) and 3r + 2 (C, by omega); the bond lengths, the angles
// and omega are the same in every residue, so only phi and psi are kept per
// residue: torsions[2r] and torsions[2r + 1].
struct ChainSteps {
  FixedStep kinds[3];  // N, CA, C
  TorsionValues omega;
  const TorsionValues* torsions;
  int count;  // 3 per residue
};

// Where step s's parts are (the kernels broadcast them from memory).
struct StepParts {
  const FixedStep* fixed;
  const TorsionValues* torsion;
};

static inline StepParts StepAt(const ListedSteps& steps, int s) {
  return {steps.fixed + s, steps.torsions + s};
}

static inline StepParts StepAt(const ChainSteps& steps, int s) {
  const int residue = s / 3;
  const int kind = s - 3 * residue;
  return {steps.kinds + kind, kind == 2 ? &steps.omega : steps.torsions + 2 * residue + kind};
}

static inline int StepCount(const ListedSteps& steps) {
  return steps.count;
}
static inline int StepCount(const ChainSteps& steps) {
  return steps.count;
}

// Veltkamp's splitter for a 53-bit double and a 24-bit Real: 2^29 + 1 (4a).
constexpr double kSplitter = 536870913.0;
// Half a Real unit in a double's bits, and the bits of a Real (4b).
constexpr std::uint64_t kHalfRealUnit = 0x1000'0000ull;
constexpr std::uint64_t kRealBits = ~std::uint64_t{0x1FFF'FFFF};

// The guard (5) on 32-bit halves of the sums' bits: the high halves gathered
// into vectors of their own, the low halves likewise. Shifted left by 1, a
// high half with 2^-126 <= |d| < 2^126 lies in [0x70200000, 0x8FA00000);
// adding kHighBias moves that onto the lowest signed values, up to
// kHighLimit. A low half shifted left by 3 is the smallest signed value
// exactly for a midpoint.
constexpr int kHighBias = 0x0FE0'0000;
constexpr int kHighLimit = static_cast<int>(0x9F7F'FFFFu);
constexpr int kMidpointLow = static_cast<int>(0x8000'0000u);
// Shuffles that take the high halves (odd 32-bit elements) and the low halves
// (even ones) of two vectors.
constexpr int kHighHalves = 0xDD;
constexpr int kLowHalves = 0x88;

// The most atoms a kernel holds at once.
constexpr int kMaxGroup = 32;

// The state of the atoms of a group through one step, for the lanes that the
// fast path leaves: before the step (old*) and after it (new*). Also where a
// group is loaded from and stored to.
struct LaneValues {
  alignas(64) double oldX[kMaxGroup], oldY[kMaxGroup], oldZ[kMaxGroup];
  alignas(64) double newX[kMaxGroup], newY[kMaxGroup], newZ[kMaxGroup];
};

// One group of atoms: coordinates (in and out), first steps and size.
struct GroupWork {
  Real* x;
  Real* y;
  Real* z;
  const int* firstStep;
  int count;
};

// The lanes of a group as loaded: the step range of its atoms, the lanes that
// hold atoms, and those that start irregular (5).
struct GroupStart {
  int sMin, sMax;  // first steps of the group's atoms: smallest, largest
  unsigned valid;
  unsigned sticky;
};

// Baseline code in fast_chain.cpp. LoadGroup puts the group's atoms into
// v.old* (padding lanes at the origin, never active) and their first steps
// into first[0..width); StoreGroup stores v.old* back. RedoLanes does step p
// again on the extended path for the lanes of `candidates` that need it (those
// in `sticky`, and those whose double sums the guard rejects) and returns how
// many it did; lanes that come out irregular join `sticky`. ActiveLanes gives
// the lanes of `first` that step s moves.
GroupStart LoadGroup(const GroupWork& g, int stepCount, int width, LaneValues& v, int* first);
void StoreGroup(const GroupWork& g, const LaneValues& v);
int RedoLanes(unsigned candidates, unsigned& sticky, LaneValues& v, const StepValues& p);
unsigned ActiveLanes(const int* first, int width, int s);

// A kernel: how many atoms it carries at once, and its two entries.
struct Kernel {
  int groupWidth;
  void (*carryChain)(const GroupWork& g, const ChainSteps& steps, bool guard,
                     std::uint64_t& redone);
  void (*carryListed)(const GroupWork& g, const ListedSteps& steps, bool guard,
                      std::uint64_t& redone);
};

extern const Kernel kSse2Kernel;
extern const Kernel kAvx2Kernel;
extern const Kernel kAvx512Kernel;

// ---------------------------------------------------------------------------
// One group through its steps, over an instruction set's vectors. Isa gives:
//   Vector, kLanes, kVectors; Broadcast (from memory), Load, Store, Add, Sub, Mul;
//   RoundToReal (4a: the product through an empty asm), RoundGuardedToReal (4b);
//   Summary, Summarize (the guard's tests of four sums), Combine, IsClean;
//   First, LoadFirst (the first steps of a vector's lanes), Select (the new
//   value in the lanes that step s moves, the old one elsewhere).

template <class Isa>
struct AtomVectors {
  typename Isa::Vector x, y, z;
};

template <class Isa>
struct StepVectors {
  typename Isa::Vector bondLength, ca, sa, ct, st;
};

// The five assignments of a step (2) for one vector of atoms, with the
// guard's summary of the four sums it must test (5).
template <class Isa>
[[gnu::always_inline]] inline AtomVectors<Isa> MoveVector(const AtomVectors<Isa>& v,
                                                          const StepVectors<Isa>& p,
                                                          typename Isa::Summary& summary) {
  const auto dz = Isa::RoundToReal(Isa::Add(v.z, p.bondLength));
  const auto dySum = Isa::Add(Isa::Mul(v.y, p.ca), Isa::Mul(dz, p.sa));
  const auto dy = Isa::RoundGuardedToReal(dySum);
  const auto zSum = Isa::Sub(Isa::Mul(dz, p.ca), Isa::Mul(v.y, p.sa));
  const auto ySum = Isa::Add(Isa::Mul(dy, p.ct), Isa::Mul(v.x, p.st));
  const auto xSum = Isa::Sub(Isa::Mul(v.x, p.ct), Isa::Mul(dy, p.st));
  summary = Isa::Summarize(dySum, zSum, ySum, xSum);
  return {Isa::RoundGuardedToReal(xSum), Isa::RoundGuardedToReal(ySum),
          Isa::RoundGuardedToReal(zSum)};
}

// A group's vectors and what its steps need besides their parameters.
template <class Isa>
struct GroupState {
  AtomVectors<Isa> v[Isa::kVectors];
  typename Isa::First first[Isa::kVectors];  // each lane's first step
  int firstLane[Isa::kVectors * Isa::kLanes];
  bool guard;
  GroupStart start;
  LaneValues spill;
  std::uint64_t redone;
};

// All vectors of a group through step s with parameters `parts`, interleaved
// (7); kMasked while some of the group's atoms are not created yet.
template <class Isa, bool kMasked>
[[gnu::always_inline]] inline void StepGroup(GroupState<Isa>& g, int s, const StepParts& parts) {
  constexpr int K = Isa::kVectors;
  constexpr int L = Isa::kLanes;
  const StepVectors<Isa> p{Isa::Broadcast(&parts.fixed->bondLength),
                           Isa::Broadcast(&parts.fixed->ca), Isa::Broadcast(&parts.fixed->sa),
                           Isa::Broadcast(&parts.torsion->cosine),
                           Isa::Broadcast(&parts.torsion->sine)};
  AtomVectors<Isa> n[K];
  typename Isa::Summary summary;
  for (int k = 0; k < K; ++k) {
    typename Isa::Summary sums;
    n[k] = MoveVector<Isa>(g.v[k], p, sums);
    summary = k == 0 ? sums : Isa::Combine(summary, sums);
    if constexpr (kMasked) {
      n[k] = {Isa::Select(g.first[k], s, g.v[k].x, n[k].x),
              Isa::Select(g.first[k], s, g.v[k].y, n[k].y),
              Isa::Select(g.first[k], s, g.v[k].z, n[k].z)};
    }
  }
  if ((!Isa::IsClean(summary) || g.start.sticky != 0) && g.guard) [[unlikely]] {
    LaneValues& spill = g.spill;
    for (int k = 0; k < K; ++k) {
      Isa::Store(spill.oldX + L * k, g.v[k].x);
      Isa::Store(spill.oldY + L * k, g.v[k].y);
      Isa::Store(spill.oldZ + L * k, g.v[k].z);
      Isa::Store(spill.newX + L * k, n[k].x);
      Isa::Store(spill.newY + L * k, n[k].y);
      Isa::Store(spill.newZ + L * k, n[k].z);
    }
    const unsigned active = g.start.valid & (kMasked ? ActiveLanes(g.firstLane, L * K, s) : ~0u);
    const StepValues values{parts.fixed->bondLength, parts.fixed->ca, parts.fixed->sa,
                            parts.torsion->cosine, parts.torsion->sine};
    g.redone += static_cast<std::uint64_t>(RedoLanes(active, g.start.sticky, spill, values));
    for (int k = 0; k < K; ++k) {
      n[k] = {Isa::Load(spill.newX + L * k), Isa::Load(spill.newY + L * k),
              Isa::Load(spill.newZ + L * k)};
    }
  }
  for (int k = 0; k < K; ++k) g.v[k] = n[k];
}

// The steps from s on, once every atom of the group is created: listed one
// by one, or a chain's residue by residue.
template <class Isa>
[[gnu::always_inline]] inline void StepsFrom(GroupState<Isa>& g, int s, const ListedSteps& steps) {
  for (; s < steps.count; ++s) StepGroup<Isa, false>(g, s, StepAt(steps, s));
}

template <class Isa>
[[gnu::always_inline]] inline void StepsFrom(GroupState<Isa>& g, int s, const ChainSteps& steps) {
  for (; s < steps.count && s % 3 != 0; ++s) StepGroup<Isa, false>(g, s, StepAt(steps, s));
  for (; s < steps.count; s += 3) {
    const TorsionValues* torsions = steps.torsions + 2 * (s / 3);
    StepGroup<Isa, false>(g, s, {steps.kinds, torsions});
    StepGroup<Isa, false>(g, s + 1, {steps.kinds + 1, torsions + 1});
    StepGroup<Isa, false>(g, s + 2, {steps.kinds + 2, &steps.omega});
  }
}

// Carries the atoms of g through their steps (from each atom's first step to
// the last step) and stores them back.
template <class Isa, class Steps>
void CarryGroup(const GroupWork& work, const Steps& steps, bool guard, std::uint64_t& redone) {
  constexpr int K = Isa::kVectors;
  constexpr int L = Isa::kLanes;
  static_assert(K * L <= kMaxGroup);
  const int count = StepCount(steps);
  GroupState<Isa> g;
  g.guard = guard;
  g.redone = 0;
  g.start = LoadGroup(work, count, K * L, g.spill, g.firstLane);
  if (g.start.sMin >= count) return;
  for (int k = 0; k < K; ++k) {
    g.first[k] = Isa::LoadFirst(g.firstLane + L * k);
    g.v[k] = {Isa::Load(g.spill.oldX + L * k), Isa::Load(g.spill.oldY + L * k),
              Isa::Load(g.spill.oldZ + L * k)};
  }
  int s = g.start.sMin;
  for (; s < g.start.sMax && s < count; ++s) StepGroup<Isa, true>(g, s, StepAt(steps, s));
  StepsFrom(g, s, steps);
  for (int k = 0; k < K; ++k) {
    Isa::Store(g.spill.oldX + L * k, g.v[k].x);
    Isa::Store(g.spill.oldY + L * k, g.v[k].y);
    Isa::Store(g.spill.oldZ + L * k, g.v[k].z);
  }
  StoreGroup(work, g.spill);
  redone += g.redone;
}

// The kernel of an instruction set, for its file to define.
template <class Isa>
constexpr Kernel KernelOf() {
  return {Isa::kLanes * Isa::kVectors, &CarryGroup<Isa, ChainSteps>, &CarryGroup<Isa, ListedSteps>};
}

}  // namespace pepchain::fast_chain
