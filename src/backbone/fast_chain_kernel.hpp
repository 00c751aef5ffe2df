// The kernels of the fast placement: what fast_chain.cpp hands them, and the
// carrying of one group of atoms through its steps, written once over a
// kernel's vector type. Each instruction set has its own file, compiled for
// that set alone (fast_chain_sse2.cpp, fast_chain_avx2.cpp,
// fast_chain_avx512.cpp); fast_chain_selection.cpp picks one at run time. Why every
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

// The guard (5): each 32-bit half of a sum's bits is masked with its part
// of kTestedBits and its part of kTestBias is added (wrapping); a signed
// maximum of such halves exceeds its part of kTestLimit exactly when one of
// them is suspect. As 64-bit patterns, high half first:
constexpr long long kTestedBits = 0x7FFF'FFFF'1FFF'FFFFll;
constexpr long long kTestBias = 0x47F0'0000'6FFF'FFFFll;
constexpr long long kTestLimit = static_cast<long long>(0x8FBF'FFFF'7FFF'FFFEull);

// The most atoms a kernel holds at once.
constexpr int kMaxGroup = 32;

// The coordinates of a group's lanes at one moment: where a group is loaded
// to and stored from, and where the kernels keep it between steps.
struct LaneCoordinates {
  alignas(64) double x[kMaxGroup], y[kMaxGroup], z[kMaxGroup];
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

// Baseline code in fast_chain.cpp. LoadGroup puts the group's atoms into v
// (padding lanes at the origin, never active) and their first steps into
// first[0..width); StoreGroup stores v back. RedoLanes does step p again on
// the extended path, from `before` into `after`, for the lanes of
// `candidates` that need it (those in `sticky`, and those whose double sums
// the guard rejects) and returns how many it did; lanes that come out
// irregular join `sticky`. ActiveLanes gives the lanes of `first` that step s
// moves.
GroupStart LoadGroup(const GroupWork& g, int stepCount, int width, LaneCoordinates& v, int* first);
void StoreGroup(const GroupWork& g, const LaneCoordinates& v);
int RedoLanes(unsigned candidates, unsigned& sticky, const LaneCoordinates& before,
              LaneCoordinates& after, const StepValues& p);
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
//   Vector, kLanes, kVectors, kInterleaved (vectors taken through a step
//   together); Broadcast (from memory), Load, Store, Add, Sub, Mul; kFused,
//   and where it is set MulAdd, MulSub, NegMulAdd (a*b + c, a*b - c, c - a*b
//   with one rounding, 6);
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

// a * b + c, a * b - c or c - a * b for Reals a, b and an exact product c
// (2): one rounding of the exact sum, fused (Isa::kFused) or not.
enum class SumForm { kPlus, kMinus, kNegated };

template <class Isa, SumForm kForm>
[[gnu::always_inline]] inline typename Isa::Vector WithProduct(typename Isa::Vector a,
                                                               typename Isa::Vector b,
                                                               typename Isa::Vector c) {
  if constexpr (Isa::kFused) {
    if constexpr (kForm == SumForm::kPlus) return Isa::MulAdd(a, b, c);
    if constexpr (kForm == SumForm::kMinus) return Isa::MulSub(a, b, c);
    if constexpr (kForm == SumForm::kNegated) return Isa::NegMulAdd(a, b, c);
  } else {
    const typename Isa::Vector product = Isa::Mul(a, b);
    if constexpr (kForm == SumForm::kPlus) return Isa::Add(product, c);
    if constexpr (kForm == SumForm::kMinus) return Isa::Sub(product, c);
    if constexpr (kForm == SumForm::kNegated) return Isa::Sub(c, product);
  }
}

// The five assignments of a step (2) for M vectors of atoms, each statement
// for all M before the next (so that independent work sits side by side in
// the instruction stream; the longest chain, through dy to y and x, first),
// with the guard's summary of the sums it must test (5), combined into
// `summary` (first: it starts there).
template <class Isa, int M>
[[gnu::always_inline]] inline void MoveVectors(const AtomVectors<Isa>* v, const StepVectors<Isa>& p,
                                               AtomVectors<Isa>* n, typename Isa::Summary& summary,
                                               bool first) {
  using V = typename Isa::Vector;
  V dz[M], dySum[M], dy[M], zSum[M], ySum[M], xSum[M];
  for (int m = 0; m < M; ++m) dz[m] = Isa::RoundToReal(Isa::Add(v[m].z, p.bondLength));
  for (int m = 0; m < M; ++m)
    dySum[m] = WithProduct<Isa, SumForm::kPlus>(dz[m], p.sa, Isa::Mul(v[m].y, p.ca));
  for (int m = 0; m < M; ++m) dy[m] = Isa::RoundGuardedToReal(dySum[m]);
  for (int m = 0; m < M; ++m)
    ySum[m] = WithProduct<Isa, SumForm::kPlus>(dy[m], p.ct, Isa::Mul(v[m].x, p.st));
  for (int m = 0; m < M; ++m)
    xSum[m] = WithProduct<Isa, SumForm::kNegated>(dy[m], p.st, Isa::Mul(v[m].x, p.ct));
  for (int m = 0; m < M; ++m)
    zSum[m] = WithProduct<Isa, SumForm::kMinus>(dz[m], p.ca, Isa::Mul(v[m].y, p.sa));
  for (int m = 0; m < M; ++m) {
    const typename Isa::Summary sums = Isa::Summarize(dySum[m], zSum[m], ySum[m], xSum[m]);
    summary = first && m == 0 ? sums : Isa::Combine(summary, sums);
  }
  for (int m = 0; m < M; ++m) {
    n[m] = {Isa::RoundGuardedToReal(xSum[m]), Isa::RoundGuardedToReal(ySum[m]),
            Isa::RoundGuardedToReal(zSum[m])};
  }
}

// A group's coordinates, in two copies that the steps read and write in
// turn, and what its steps need besides their parameters.
template <class Isa>
struct GroupState {
  LaneCoordinates lanes[2];
  typename Isa::First first[Isa::kVectors];  // each lane's first step
  alignas(64) int firstLane[kMaxGroup];
  bool guard;
  GroupStart start;
  std::uint64_t redone;
};

// All vectors of a group through step s with parameters `parts`, from `from`
// into `to` (7); kMasked while some of the group's atoms are not created yet.
template <class Isa, bool kMasked>
[[gnu::always_inline]] inline void StepGroup(GroupState<Isa>& g, int s, const StepParts& parts,
                                             const LaneCoordinates& from, LaneCoordinates& to) {
  constexpr int K = Isa::kVectors;
  constexpr int L = Isa::kLanes;
  const StepVectors<Isa> p{Isa::Broadcast(&parts.fixed->bondLength),
                           Isa::Broadcast(&parts.fixed->ca), Isa::Broadcast(&parts.fixed->sa),
                           Isa::Broadcast(&parts.torsion->cosine),
                           Isa::Broadcast(&parts.torsion->sine)};
  constexpr int M = Isa::kInterleaved;
  static_assert(K % M == 0);
  typename Isa::Summary summary;
  for (int k = 0; k < K; k += M) {
    AtomVectors<Isa> v[M], n[M];
    for (int m = 0; m < M; ++m) {
      v[m] = {Isa::Load(from.x + L * (k + m)), Isa::Load(from.y + L * (k + m)),
              Isa::Load(from.z + L * (k + m))};
    }
    MoveVectors<Isa, M>(v, p, n, summary, k == 0);
    for (int m = 0; m < M; ++m) {
      if constexpr (kMasked) {
        const auto& f = g.first[k + m];
        n[m] = {Isa::Select(f, s, v[m].x, n[m].x), Isa::Select(f, s, v[m].y, n[m].y),
                Isa::Select(f, s, v[m].z, n[m].z)};
      }
      Isa::Store(to.x + L * (k + m), n[m].x);
      Isa::Store(to.y + L * (k + m), n[m].y);
      Isa::Store(to.z + L * (k + m), n[m].z);
    }
  }
  if ((!Isa::IsClean(summary) || g.start.sticky != 0) && g.guard) [[unlikely]] {
    const unsigned active = g.start.valid & (kMasked ? ActiveLanes(g.firstLane, L * K, s) : ~0u);
    const StepValues values{parts.fixed->bondLength, parts.fixed->ca, parts.fixed->sa,
                            parts.torsion->cosine, parts.torsion->sine};
    g.redone += static_cast<std::uint64_t>(RedoLanes(active, g.start.sticky, from, to, values));
  }
}

// The steps from s on, once every atom of the group is created: listed one
// by one, or a chain's residue by residue. `c` is the copy that holds the
// coordinates before step s; returns the one that holds them at the end.
template <class Isa>
[[gnu::always_inline]] inline int StepsFrom(GroupState<Isa>& g, int s, int c,
                                            const ListedSteps& steps) {
  for (; s < steps.count; ++s, c ^= 1) {
    StepGroup<Isa, false>(g, s, StepAt(steps, s), g.lanes[c], g.lanes[c ^ 1]);
  }
  return c;
}

template <class Isa>
[[gnu::always_inline]] inline int StepsFrom(GroupState<Isa>& g, int s, int c,
                                            const ChainSteps& steps) {
  for (; s < steps.count && s % 3 != 0; ++s, c ^= 1) {
    StepGroup<Isa, false>(g, s, StepAt(steps, s), g.lanes[c], g.lanes[c ^ 1]);
  }
  LaneCoordinates* a = g.lanes + c;
  LaneCoordinates* b = g.lanes + (c ^ 1);
  for (; s < steps.count; s += 3) {
    const TorsionValues* torsions = steps.torsions + 2 * (s / 3);
    StepGroup<Isa, false>(g, s, {steps.kinds, torsions}, *a, *b);
    StepGroup<Isa, false>(g, s + 1, {steps.kinds + 1, torsions + 1}, *b, *a);
    StepGroup<Isa, false>(g, s + 2, {steps.kinds + 2, &steps.omega}, *a, *b);
    LaneCoordinates* const next = b;
    b = a;
    a = next;
  }
  return static_cast<int>(a - g.lanes);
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
  g.start = LoadGroup(work, count, K * L, g.lanes[0], g.firstLane);
  if (g.start.sMin >= count) return;
  for (int k = 0; k < K; ++k) g.first[k] = Isa::LoadFirst(g.firstLane + L * k);
  int s = g.start.sMin;
  int c = 0;
  for (; s < g.start.sMax && s < count; ++s, c ^= 1) {
    StepGroup<Isa, true>(g, s, StepAt(steps, s), g.lanes[c], g.lanes[c ^ 1]);
  }
  c = StepsFrom(g, s, c, steps);
  StoreGroup(work, g.lanes[c]);
  redone += g.redone;
}

// The kernel of an instruction set, for its file to define.
template <class Isa>
constexpr Kernel KernelOf() {
  return {Isa::kLanes * Isa::kVectors, &CarryGroup<Isa, ChainSteps>, &CarryGroup<Isa, ListedSteps>};
}

}  // namespace pepchain::fast_chain
