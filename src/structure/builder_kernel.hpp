// The standard builder's kernels: what builder.cpp hands them, and the
// building of one chain (lanes = residues) or of several chains side by side
// (lanes = chains), written once over a kernel's vector types. Each
// instruction set has its own file, compiled for that set alone
// (builder_baseline.cpp: scalar and SSE2; builder_avx2.cpp;
// builder_avx512.cpp); builder_dispatch.cpp picks one at run time.
//
// Why every kernel gives the same bits
// ------------------------------------
// 1. One sequence of operations per value. Every coordinate is the result of
//    a fixed sequence of IEEE double additions, subtractions, multiplications
//    and negations, written once below; a kernel only decides how many values
//    go through that sequence side by side (1, 2, 4 or 8 lanes, residues or
//    chains) and in which order independent values are computed. Each lane
//    of a vector operation rounds exactly as the scalar operation does, so
//    the lane count and the order of independent work change no bit.
// 2. No contraction, no reassociation, no library. The project compiles
//    with -ffp-contract=off and without -ffast-math (the AVX-512 kernel's
//    -mavx512f makes FMA instructions available, and the compiler still
//    fuses nothing), and no expression is written as a fused multiply-add, so
//    every product is rounded before it is added, in every kernel. The sine
//    and cosine are this file's own polynomials (SinCosDegrees), not libm's,
//    whose results could differ between library versions and machines.
// 3. Two forms of one formula. The transforms of a single chain are chained
//    and applied by columns of 4 doubles (x, y, z and a spare lane), those of
//    several chains element by element; ComposeElements and ComposeColumns,
//    PlaceElements and PlaceColumns compute each element with the same
//    products summed in the same order (written out beside them).
// 4. The environment. Rounding to nearest and no flushing of subnormals
//    (neither FTZ nor DAZ) are set by builder.cpp around every build, on
//    every thread, and the caller's settings restored afterwards.
// 5. Exact reductions. An angle beyond +-360 degrees is reduced by fmod,
//    which is exact; within +-360 the quadrant q is the nearest integer to
//    a / 90 (a rounded product, then rounding by the addition of 1.5 * 2^52),
//    and a - 90 q is exact (Sterbenz: a and 90 q are within a factor 2 of
//    each other, or q = 0), whatever q the rounding gave. Only then is the
//    remainder multiplied by pi / 180 (rounded once).
//
// A kernel file is compiled with instructions that other files must not run,
// so none of its code may be shared with them: everything here is in an
// anonymous namespace (each kernel file has its own copy), and the kernels
// call no library function but fmod.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "structure/geometry.hpp"
#include "structure/peptide.hpp"
#include "structure/residues.hpp"
#include "structure/trigonometry.hpp"

namespace pepchain::structure::builder_kernel {

// The constants of one residue class under a preset, computed once by
// builder.cpp (so the same bits for every kernel). Each placement step is a
// shift along z by the bond, a turn about x by the supplement of the bond
// angle (cosine c, sine s), and a turn about z by the torsion.
struct ClassConstants {
  double bondN, cN, sN;  // into N: C-N, supplement of C-N-CA
  double tNy, tNz;       // bondN * sN, bondN * cN
  // The same after a cis bond (omega(k-1) within 90 degrees of 0), whose
  // C-N-CA may differ (geometry.hpp).
  double cisCN, cisSN, cisTNy, cisTNz;
  double bondCA, cCA, sCA;  // into CA: N-CA, supplement of N-CA-C
  double bondC, cC, sC;     // into C: CA-C, supplement of CA-C-N
  double nY, nZ;            // bondCA * sCA, bondCA * cCA + bondC
  // The residue's atoms of fixed place in its frame (their x is 0); the
  // O of a carboxyl terminus (a last residue with OXT) has its own place.
  double caY, caZ, oY, oZ, terminalOY, terminalOZ, oxtY, oxtZ;
};

// One chain (or, in ChainsWork, the first of several of one topology).
struct ChainWork {
  int residues;
  const double* phi;              // degrees, one per residue
  const double* psi;              // degrees, one per residue
  const double* omega;            // degrees, one per residue (never null)
  const Residue* topology;        // residues entries: firstAtom, type
  const ClassConstants* classes;  // indexed by ResidueClass
  // One per residue (a residue's own geometry over its class's), or null:
  // every residue takes its class's. BuildChain only.
  const ClassConstants* residueConstants;
  int oxtAtom;        // the OXT's index, or -1
  Vec3* coordinates;  // the chain's atoms
};

// Models [first, first + count) of a set of chains of one topology: model m
// reads its torsions at m * torsionStride (omega at m * omegaStride) and
// writes its atoms at m * atomStride.
struct ChainsWork {
  ChainWork chain;  // model 0
  std::ptrdiff_t torsionStride, omegaStride, atomStride;
  // Whether the coordinates are written past the caches (non-temporal
  // stores), for outputs much larger than the caches: the same values.
  bool streamStores;
};

struct Kernel {
  void (*buildChain)(const ChainWork& work);
  void (*buildChains)(const ChainsWork& work, int first, int count);
};

extern const Kernel kScalarKernel;  // builder_baseline.cpp
extern const Kernel kSse2Kernel;
extern const Kernel kAvx2Kernel;
extern const Kernel kAvx512Kernel;

// A class's constants under its geometry (builder_baseline.cpp).
ClassConstants ConstantsOf(const BackboneGeometry& geometry);

// The kernels' sine and cosine of an angle in degrees (trigonometry.hpp,
// defined in builder_baseline.cpp from SinCosDegrees below).
using structure::DegreesSinCos;
using structure::SineCosine;

namespace {

// ---------------------------------------------------------------------------
// Sine and cosine of an angle in degrees.

// The Taylor coefficients of sine (x^17 ... x^3) and cosine (x^16 ... x^4),
// each (-1)^k / n! rounded to the nearest double; on |x| <= pi/4 (and a little
// beyond, where the quadrant's rounding puts it) the terms left out are below
// 3e-18 of the result, a fortieth of its last place.
constexpr double kSineCoefficients[] = {
    0x1.952c77030ad4ap-49, -0x1.ae7f3e733b81fp-41, 0x1.6124613a86d09p-33, -0x1.ae64567f544e4p-26,
    0x1.71de3a556c734p-19, -0x1.a01a01a01a01ap-13, 0x1.1111111111111p-7,  -0x1.5555555555555p-3,
};
constexpr double kCosineCoefficients[] = {
    0x1.ae7f3e733b81fp-45, -0x1.93974a8c07c9dp-37, 0x1.1eed8eff8d898p-29, -0x1.27e4fb7789f5cp-22,
    0x1.a01a01a01a01ap-16, -0x1.6c16c16c16c17p-10, 0x1.5555555555555p-5,
};
constexpr double kRadiansPerDegree = 0x1.1df46a2529d39p-6;  // pi / 180, rounded
constexpr double kOneOver90 = 0x1.6c16c16c16c17p-7;         // 1 / 90, rounded
constexpr double kRoundingShift = 0x1.8p52;                 // adding it rounds to an integer

// An angle as the kernels take it: within +-360 degrees, reduced exactly.
// 725 -> 5; -360 -> -360; 12 -> 12.
[[gnu::always_inline]] inline double WithinOneTurn(double degrees) {
  return degrees >= -360 && degrees <= 360 ? degrees : __builtin_fmod(degrees, 360.0);
}

template <class Isa>
struct SinCos {
  typename Isa::V s, c;
};

// sin and cos of `degrees` (each lane within +-360): 90 -> (1, -0);
// -57 -> (-0.838670567945424, 0.544639035015027).
template <class Isa>
[[gnu::always_inline]] inline SinCos<Isa> SinCosDegrees(typename Isa::V degrees) {
  using V = typename Isa::V;
  using Bits = typename Isa::Bits;
  const V shifted = degrees * kOneOver90 + kRoundingShift;
  const V quadrant = shifted - kRoundingShift;
  const V x = (degrees - quadrant * 90.0) * kRadiansPerDegree;
  const V x2 = x * x;
  V ps = x2 * kSineCoefficients[0] + kSineCoefficients[1];
  for (int i = 2; i < 8; ++i) ps = ps * x2 + kSineCoefficients[i];
  V pc = x2 * kCosineCoefficients[0] + kCosineCoefficients[1];
  for (int i = 2; i < 7; ++i) pc = pc * x2 + kCosineCoefficients[i];
  const V sinX = x + (x * x2) * ps;
  const V cosX = (1.0 - x2 * 0.5) + (x2 * x2) * pc;
  // The quadrant's low two bits are those of `shifted` (an integer near
  // 1.5 * 2^52): sin(x + 90 n) and cos(x + 90 n) are (s, c), (c, -s),
  // (-s, -c), (-c, s) for n = 0, 1, 2, 3.
  const Bits n = Isa::ToBits(shifted) & 3;
  const Bits swap = 0 - (n & 1);
  const Bits sb = Isa::ToBits(sinX);
  const Bits cb = Isa::ToBits(cosX);
  const Bits sinBits = ((cb & swap) | (sb & ~swap)) ^ ((n & 2) << 62);
  const Bits cosBits = ((sb & swap) | (cb & ~swap)) ^ (((n + 1) & 2) << 62);
  return {Isa::FromBits(sinBits), Isa::FromBits(cosBits)};
}

// ---------------------------------------------------------------------------
// Frames and transforms.
//
// Residue k's frame is that of its C atom as the classic construction leaves
// it before the turn by omega(k): C(k) at the origin, the next residue's N on
// the -z axis, CA(k) in the y-z plane with positive y. The step from residue
// k-1's frame to residue k's is the affine map
//   U(k) = X(C) Sz(CA-C) Z(psi k) X(CA) Sz(N-CA) Z(phi k) X(N) Sz(C-N) Z(omega k-1)
// (Sz a shift along z, X a turn about x by a bond angle's supplement, Z a
// turn about z by a torsion, as the classic program's step has them); the
// chain's frame is the last residue's, turned by 180 degrees about z (x and y
// negated), as the classic program's is.

// A transform p -> R p + t as 12 values, row by row: R00 R01 R02 t0 R10 ...
template <class T>
struct Transform {
  T e[12];
};

// The step into residue k and its N in its own frame.
template <class Isa>
struct ResidueStep {
  Transform<typename Isa::V> u;
  typename Isa::V nX, nY, nZ;
};

// A class's constants as vectors: broadcast, or one class per lane.
template <class Isa>
struct ClassVectors {
  typename Isa::V bondN, cN, sN, tNy, tNz, bondCA, cCA, sCA, bondC, cC, sC, nY, nZ;
  typename Isa::V cisCN, cisSN, cisTNy, cisTNz;
};

// a where the mask's lane is all ones, b where it is zero: bits, not
// arithmetic, so every kernel selects the same values.
template <class Isa>
[[gnu::always_inline]] inline typename Isa::V Select(typename Isa::Bits mask, typename Isa::V a,
                                                     typename Isa::V b) {
  return Isa::FromBits((Isa::ToBits(a) & mask) | (Isa::ToBits(b) & ~mask));
}

template <class Isa>
[[gnu::always_inline]] inline void TurnX(typename Isa::V& y, typename Isa::V& z, typename Isa::V c,
                                         typename Isa::V s) {
  const typename Isa::V ny = y * c + z * s;
  z = z * c - y * s;
  y = ny;
}

template <class Isa>
[[gnu::always_inline]] inline void TurnZ(typename Isa::V& x, typename Isa::V& y, typename Isa::V c,
                                         typename Isa::V s) {
  const typename Isa::V nx = x * c - y * s;
  y = y * c + x * s;
  x = nx;
}

// U(k) and N(k) from phi(k), psi(k) and omega(k-1) (lanes: residues or
// chains alike).
// When every lane's omega is 180 its sine and cosine are those of 180,
// computed once (`trans`): the same bits as SinCosDegrees gives each lane.
template <class Isa>
[[gnu::always_inline]] inline void StepInto(const ClassVectors<Isa>& g, typename Isa::V phi,
                                            typename Isa::V psi, typename Isa::V omegaBefore,
                                            const SinCos<Isa>& trans, ResidueStep<Isa>& out) {
  using V = typename Isa::V;
  const bool allTrans = Isa::AllEqual(omegaBefore, 180.0);
  const SinCos<Isa> w = allTrans ? trans : SinCosDegrees<Isa>(omegaBefore);
  const SinCos<Isa> f = SinCosDegrees<Isa>(phi);
  const SinCos<Isa> p = SinCosDegrees<Isa>(psi);
  // The angle at N: a lane's cis values where cos(omega) > 0 (omega within
  // 90 degrees of 0; +-90 itself is trans).
  V cN = g.cN, sN = g.sN, tNy = g.tNy, tNz = g.tNz;
  if (!allTrans) {
    const typename Isa::Bits cis = Isa::PositiveMask(w.c);
    cN = Select<Isa>(cis, g.cisCN, cN);
    sN = Select<Isa>(cis, g.cisSN, sN);
    tNy = Select<Isa>(cis, g.cisTNy, tNy);
    tNz = Select<Isa>(cis, g.cisTNz, tNz);
  }
  // Columns (x, y, z) of R and t. Z(omega), Sz(C-N) and X(N), with their
  // zero entries left out:
  V x[4], y[4], z[4];
  x[0] = w.c;
  y[0] = w.s * cN;
  z[0] = -(w.s * sN);
  x[1] = -w.s;
  y[1] = w.c * cN;
  z[1] = -(w.c * sN);
  // Z(phi) on them; column 2 is (0, sN, cN) and t is (0, tNy, tNz).
  TurnZ<Isa>(x[0], y[0], f.c, f.s);
  TurnZ<Isa>(x[1], y[1], f.c, f.s);
  x[2] = -(sN * f.s);
  y[2] = sN * f.c;
  z[2] = cN;
  x[3] = -(tNy * f.s);
  y[3] = tNy * f.c;
  z[3] = tNz + g.bondCA;  // with Sz(N-CA)
  for (int c = 0; c < 4; ++c) {
    TurnX<Isa>(y[c], z[c], g.cCA, g.sCA);
    TurnZ<Isa>(x[c], y[c], p.c, p.s);
  }
  z[3] = z[3] + g.bondC;
  for (int c = 0; c < 4; ++c) TurnX<Isa>(y[c], z[c], g.cC, g.sC);
  for (int c = 0; c < 4; ++c) {
    out.u.e[c] = x[c];
    out.u.e[4 + c] = y[c];
    out.u.e[8 + c] = z[c];
  }
  // N(k): X(C) Sz(CA-C) Z(psi) of (0, nY, nZ - CA-C) placed at the CA step.
  V ny = g.nY * p.c;
  V nz = g.nZ;
  out.nX = -(g.nY * p.s);
  TurnX<Isa>(ny, nz, g.cC, g.sC);
  out.nY = ny;
  out.nZ = nz;
}

// g o u, element by element (r rows, c columns):
//   R'(r,c) = (g(r,0) u(0,c) + g(r,1) u(1,c)) + g(r,2) u(2,c)
//   t'(r)   = ((g(r,0) u(0,3) + g(r,1) u(1,3)) + g(r,2) u(2,3)) + g(r,3)
template <class T>
[[gnu::always_inline]] inline Transform<T> ComposeElements(const Transform<T>& g,
                                                           const Transform<T>& u) {
  Transform<T> out;
  for (int r = 0; r < 3; ++r) {
    const T* gr = g.e + 4 * r;
    for (int c = 0; c < 3; ++c) {
      out.e[4 * r + c] = (gr[0] * u.e[c] + gr[1] * u.e[4 + c]) + gr[2] * u.e[8 + c];
    }
    out.e[4 * r + 3] = ((gr[0] * u.e[3] + gr[1] * u.e[7]) + gr[2] * u.e[11]) + gr[3];
  }
  return out;
}

// A point p placed by g, in the chain's frame (x and y negated):
//   ((g(r,0) px + g(r,1) py) + g(r,2) pz) + g(r,3); with px = 0,
//   (g(r,1) py + g(r,2) pz) + g(r,3).
template <class T>
struct Point {
  T x, y, z;
};

template <class T>
[[gnu::always_inline]] inline Point<T> PlaceElements(const Transform<T>& g, T px, T py, T pz) {
  Point<T> out;
  T* o[3] = {&out.x, &out.y, &out.z};
  for (int r = 0; r < 3; ++r) {
    const T* gr = g.e + 4 * r;
    *o[r] = ((gr[0] * px + gr[1] * py) + gr[2] * pz) + gr[3];
  }
  return {-out.x, -out.y, out.z};
}

template <class T>
[[gnu::always_inline]] inline Point<T> PlaceElementsInPlane(const Transform<T>& g, T py, T pz) {
  Point<T> out;
  T* o[3] = {&out.x, &out.y, &out.z};
  for (int r = 0; r < 3; ++r) {
    const T* gr = g.e + 4 * r;
    *o[r] = (gr[1] * py + gr[2] * pz) + gr[3];
  }
  return {-out.x, -out.y, out.z};
}

// The same two as columns of 4 (Isa::Q: rows 0, 1, 2 and a spare lane).
template <class Isa>
struct Columns {
  typename Isa::Q c[4];  // R's columns 0, 1, 2 and t
};

template <class Isa>
[[gnu::always_inline]] inline void ComposeColumns(Columns<Isa>& g, const double* u) {
  using Q = typename Isa::Q;
  Columns<Isa> out;
  for (int c = 0; c < 3; ++c) {
    out.c[c] = (g.c[0] * Isa::Broadcast(u[c]) + g.c[1] * Isa::Broadcast(u[4 + c])) +
               g.c[2] * Isa::Broadcast(u[8 + c]);
  }
  const Q t = (g.c[0] * Isa::Broadcast(u[3]) + g.c[1] * Isa::Broadcast(u[7])) +
              g.c[2] * Isa::Broadcast(u[11]);
  out.c[3] = t + g.c[3];
  g = out;
}

template <class Isa>
[[gnu::always_inline]] inline void PlaceColumns(const Columns<Isa>& g, double px, double py,
                                                double pz, Vec3& to) {
  Isa::StoreFlipped(
      ((g.c[0] * Isa::Broadcast(px) + g.c[1] * Isa::Broadcast(py)) + g.c[2] * Isa::Broadcast(pz)) +
          g.c[3],
      to);
}

template <class Isa>
[[gnu::always_inline]] inline void PlaceColumnsInPlane(const Columns<Isa>& g, double py, double pz,
                                                       Vec3& to) {
  Isa::StoreFlipped((g.c[1] * Isa::Broadcast(py) + g.c[2] * Isa::Broadcast(pz)) + g.c[3], to);
}

template <class Isa>
[[gnu::always_inline]] inline Columns<Isa> IdentityColumns() {
  Columns<Isa> g;
  for (int c = 0; c < 4; ++c) g.c[c] = Isa::Unit(c);  // column 3: zero
  return g;
}

template <class T>
[[gnu::always_inline]] inline Transform<T> IdentityElements() {
  Transform<T> g;
  for (int i = 0; i < 12; ++i) g.e[i] = T{} + (i == 0 || i == 5 || i == 10 ? 1.0 : 0.0);
  return g;
}

// ---------------------------------------------------------------------------
// Class constants as vectors.

template <class Isa>
[[gnu::always_inline]] inline ClassVectors<Isa> Broadcast(const ClassConstants& k) {
  using V = typename Isa::V;
  const auto b = [](double v) { return V{} + v; };
  return {b(k.bondN), b(k.cN),    b(k.sN),    b(k.tNy),    b(k.tNz),   b(k.bondCA),
          b(k.cCA),   b(k.sCA),   b(k.bondC), b(k.cC),     b(k.sC),    b(k.nY),
          b(k.nZ),    b(k.cisCN), b(k.cisSN), b(k.cisTNy), b(k.cisTNz)};
}

// One class per lane: lane l takes classes[classOf[l]].
template <class Isa>
inline ClassVectors<Isa> PerLane(const ClassConstants* classes, const int* classOf) {
  constexpr int L = Isa::kLanes;
  constexpr int kFields = 17;
  alignas(64) double v[kFields][L];
  for (int l = 0; l < L; ++l) {
    const ClassConstants& k = classes[classOf[l]];
    const double fields[kFields] = {k.bondN, k.cN,    k.sN,    k.tNy,    k.tNz,   k.bondCA,
                                    k.cCA,   k.sCA,   k.bondC, k.cC,     k.sC,    k.nY,
                                    k.nZ,    k.cisCN, k.cisSN, k.cisTNy, k.cisTNz};
    for (int f = 0; f < kFields; ++f) v[f][l] = fields[f];
  }
  ClassVectors<Isa> g;
  typename Isa::V* out[kFields] = {&g.bondN, &g.cN,    &g.sN,    &g.tNy,    &g.tNz,   &g.bondCA,
                                   &g.cCA,   &g.sCA,   &g.bondC, &g.cC,     &g.sC,    &g.nY,
                                   &g.nZ,    &g.cisCN, &g.cisSN, &g.cisTNy, &g.cisTNz};
  for (int f = 0; f < kFields; ++f) *out[f] = Isa::Load(v[f]);
  return g;
}

[[gnu::always_inline]] inline int ClassOf(const Residue& residue) {
  return static_cast<int>(residue.type->geometryClass);
}

// ---------------------------------------------------------------------------
// One chain: the steps of a block of residues side by side (lanes =
// residues), then the transforms chained from the last residue back to the
// first, each residue's atoms placed on the way.

constexpr int kBlock = 64;  // residues per block; a multiple of every lane count

template <class Isa>
void BuildChain(const ChainWork& w) {
  using V = typename Isa::V;
  constexpr int L = Isa::kLanes;
  static_assert(kBlock % L == 0);
  alignas(64) double steps[12][kBlock];
  alignas(64) double nAtom[3][kBlock];
  alignas(64) double phi[L], psi[L], omegaBefore[L];
  alignas(64) int classOf[kBlock];
  const SinCos<Isa> trans = SinCosDegrees<Isa>(V{} + 180.0);
  Columns<Isa> g = IdentityColumns<Isa>();
  // Each residue's constants, indexed by its class or, with per-residue
  // constants, by itself: the same values through the same operations.
  const bool perResidue = w.residueConstants != nullptr;
  const ClassConstants* const classes = perResidue ? w.residueConstants : w.classes;
  for (int end = w.residues; end > 0; end -= kBlock) {
    const int begin = end > kBlock ? end - kBlock : 0;
    const int count = end - begin;
    const int padded = (count + L - 1) / L * L;
    for (int j = 0; j < padded; ++j) {
      const int k = begin + j;
      classOf[j] = j >= count ? classOf[0] : perResidue ? k : ClassOf(w.topology[k]);
    }
    int broadcastClass = -1;
    ClassVectors<Isa> constants{};
    for (int j = 0; j < padded; j += L) {
      const int k = begin + j;
      // Straight from the arrays where a whole vector lies within them and
      // within one turn, else through the reductions one by one.
      bool direct = k >= 1 && k + L <= w.residues;
      V phiV{}, psiV{}, omegaV{};
      if (direct) {
        phiV = Isa::Load(w.phi + k);
        psiV = Isa::Load(w.psi + k);
        omegaV = Isa::Load(w.omega + k - 1);
        direct = Isa::AllWithin(phiV, 360.0) && Isa::AllWithin(psiV, 360.0) &&
                 Isa::AllWithin(omegaV, 360.0);
      }
      if (!direct) {
        for (int l = 0; l < L; ++l) {
          const int kl = k + l;
          const bool inside = j + l < count;
          phi[l] = inside ? WithinOneTurn(w.phi[kl]) : 0;
          psi[l] = inside ? WithinOneTurn(w.psi[kl]) : 0;
          omegaBefore[l] = inside && kl > 0 ? WithinOneTurn(w.omega[kl - 1]) : 180.0;
        }
        phiV = Isa::Load(phi);
        psiV = Isa::Load(psi);
        omegaV = Isa::Load(omegaBefore);
      }
      bool uniform = true;
      for (int l = 1; l < L; ++l) uniform = uniform && classOf[j + l] == classOf[j];
      if (!uniform) {
        constants = PerLane<Isa>(classes, classOf + j);
        broadcastClass = -1;
      } else if (classOf[j] != broadcastClass) {
        constants = Broadcast<Isa>(classes[classOf[j]]);
        broadcastClass = classOf[j];
      }
      ResidueStep<Isa> step;
      StepInto<Isa>(constants, phiV, psiV, omegaV, trans, step);
      for (int e = 0; e < 12; ++e) Isa::Store(steps[e] + j, step.u.e[e]);
      Isa::Store(nAtom[0] + j, step.nX);
      Isa::Store(nAtom[1] + j, step.nY);
      Isa::Store(nAtom[2] + j, step.nZ);
    }
    for (int j = count - 1; j >= 0; --j) {
      const int k = begin + j;
      const Residue& residue = w.topology[k];
      const ClassConstants& k0 = classes[classOf[j]];
      Vec3* atoms = w.coordinates + residue.firstAtom;
      PlaceColumns<Isa>(g, nAtom[0][j], nAtom[1][j], nAtom[2][j], atoms[kAtomN]);
      PlaceColumnsInPlane<Isa>(g, k0.caY, k0.caZ, atoms[kAtomCA]);
      Isa::StoreFlipped(g.c[3], atoms[kAtomC]);
      if (k == w.residues - 1 && w.oxtAtom >= 0) {
        PlaceColumnsInPlane<Isa>(g, k0.terminalOY, k0.terminalOZ, atoms[kAtomO]);
        PlaceColumnsInPlane<Isa>(g, k0.oxtY, k0.oxtZ, w.coordinates[w.oxtAtom]);
      } else {
        PlaceColumnsInPlane<Isa>(g, k0.oY, k0.oZ, atoms[kAtomO]);
      }
      if (k > 0) {
        double u[12];
        for (int e = 0; e < 12; ++e) u[e] = steps[e][j];
        ComposeColumns<Isa>(g, u);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Several chains of one topology: lanes = chains, the same operations for
// each as BuildChain's.

template <class Isa>
void BuildChainGroup(const ChainsWork& w, int first, int lanes) {
  using V = typename Isa::V;
  constexpr int L = Isa::kLanes;
  const ChainWork& c = w.chain;
  alignas(64) double phi[kBlock][L], psi[kBlock][L], omegaBefore[kBlock][L];
  alignas(64) double out[3][L];
  const SinCos<Isa> trans = SinCosDegrees<Isa>(V{} + 180.0);
  Transform<V> g = IdentityElements<V>();
  Vec3* chains[L];
  for (int l = 0; l < L; ++l)
    chains[l] = c.coordinates + (first + (l < lanes ? l : 0)) * w.atomStride;
  const auto store = [&](const Point<V>& p, int atom) {
    if (!w.streamStores && lanes == L) {
      Isa::StoreLanes(p.x, p.y, p.z, chains, atom);
      return;
    }
    Isa::Store(out[0], p.x);
    Isa::Store(out[1], p.y);
    Isa::Store(out[2], p.z);
    for (int l = 0; l < lanes; ++l) {
      Vec3* to = chains[l] + atom;
      if (w.streamStores) {
        long long* bits = reinterpret_cast<long long*>(to);
        _mm_stream_si64(bits, __builtin_bit_cast(long long, out[0][l]));
        _mm_stream_si64(bits + 1, __builtin_bit_cast(long long, out[1][l]));
        _mm_stream_si64(bits + 2, __builtin_bit_cast(long long, out[2][l]));
      } else {
        *to = {out[0][l], out[1][l], out[2][l]};
      }
    }
  };
  for (int end = c.residues; end > 0; end -= kBlock) {
    const int begin = end > kBlock ? end - kBlock : 0;
    for (int l = 0; l < L; ++l) {
      const int m = first + (l < lanes ? l : 0);
      const double* mp = c.phi + m * w.torsionStride;
      const double* ms = c.psi + m * w.torsionStride;
      const double* mo = c.omega + m * w.omegaStride;
      for (int k = begin; k < end; ++k) {
        phi[k - begin][l] = WithinOneTurn(mp[k]);
        psi[k - begin][l] = WithinOneTurn(ms[k]);
        omegaBefore[k - begin][l] = k > 0 ? WithinOneTurn(mo[k - 1]) : 180.0;
      }
    }
    for (int k = end - 1; k >= begin; --k) {
      const int j = k - begin;
      const Residue& residue = c.topology[k];
      const ClassConstants& k0 = c.classes[ClassOf(residue)];
      ResidueStep<Isa> step;
      StepInto<Isa>(Broadcast<Isa>(k0), Isa::Load(phi[j]), Isa::Load(psi[j]),
                    Isa::Load(omegaBefore[j]), trans, step);
      const auto b = [](double v) { return V{} + v; };
      store(PlaceElements<V>(g, step.nX, step.nY, step.nZ), residue.firstAtom + kAtomN);
      store(PlaceElementsInPlane<V>(g, b(k0.caY), b(k0.caZ)), residue.firstAtom + kAtomCA);
      store({-g.e[3], -g.e[7], g.e[11]}, residue.firstAtom + kAtomC);
      if (k == c.residues - 1 && c.oxtAtom >= 0) {
        store(PlaceElementsInPlane<V>(g, b(k0.terminalOY), b(k0.terminalOZ)),
              residue.firstAtom + kAtomO);
        store(PlaceElementsInPlane<V>(g, b(k0.oxtY), b(k0.oxtZ)), c.oxtAtom);
      } else {
        store(PlaceElementsInPlane<V>(g, b(k0.oY), b(k0.oZ)), residue.firstAtom + kAtomO);
      }
      if (k > 0) g = ComposeElements<V>(g, step.u);
    }
  }
}

template <class Isa>
void BuildChains(const ChainsWork& w, int first, int count) {
  constexpr int L = Isa::kLanes;
  for (int m = first; m < first + count; m += L) {
    const int lanes = first + count - m < L ? first + count - m : L;
    BuildChainGroup<Isa>(w, m, lanes);
  }
  if (w.streamStores) _mm_sfence();
}

template <class Isa>
constexpr Kernel KernelOf() {
  return {&BuildChain<Isa>, &BuildChains<Isa>};
}

}  // namespace
}  // namespace pepchain::structure::builder_kernel
