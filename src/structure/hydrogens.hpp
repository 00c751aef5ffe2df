// Hydrogens: every hydrogen of every residue in its protonation state
// (residues.hpp), named as the PDB's remediated (version 3) entries name
// them, placed from the built heavy atoms of a chain.
//
//   const Topology heavy = MakeTopology(sequence, true);
//   // ... build the heavy atoms into `coordinates` (chain_pipeline.hpp) ...
//   const HydrogenChain chain = AddHydrogens(heavy);
//   std::vector<Vec3> all(chain.topology.atoms.size());
//   PlaceHydrogens(chain, coordinates, all);  // writers take chain.topology
//
// The chain's termini are charged: a free amine (H, H2, H3; H2 and H3 on a
// proline) and a carboxylate (OXT, no HXT). A chain with caps (caps.hpp)
// takes its capped topology as the heavy one: the residue after an ACE has
// the H of any residue's N (none for a proline), and the caps their own
// (ACE H1-H3, NME H and H1-H3, NH2 HN1 and HN2).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "structure/peptide.hpp"

namespace pepchain::structure {

// How a hydrogen is placed on its heavy atom X (`on`) from X's neighbours.
enum class HydrogenShape : std::uint8_t {
  // In the plane of X's two neighbours ref[0] and ref[1], on the bisector of
  // their angle, away from both (sp2: amide H, aromatic CH, ring NH).
  kPlanar,
  // Opposite X's three neighbours ref[0..2], at the same angle to each of
  // the three bonds (a CH of a tetrahedral centre: HA, VAL HB).
  kTetrahedralOne,
  // One of the two of a methylene X with neighbours ref[0] (towards the
  // backbone) and ref[1], at a tetrahedral H-X-H angle in the plane that
  // bisects ref[0]-X-ref[1]. The one numbered 2 lies 120 degrees clockwise
  // from ref[1] seen along ref[0] -> X (the torsion P-ref[0]-X-H2 is that of
  // P-ref[0]-X-ref[1] plus 120), the one numbered 3 at minus 120; `torsion`
  // holds -1 for 2 and +1 for 3.
  kTetrahedralTwo,
  // At the angle ref[1]-X-H and the torsion ref[0]-ref[1]-X-H (a rotatable
  // methyl, hydroxyl, thiol or amine at a staggered torsion, or the planar H
  // of an amide, guanidinium or carboxylic acid).
  kTorsion,
};

// Where a row applies.
enum class HydrogenSite : std::uint8_t {
  kSideChain,     // every residue whose state is `residue`
  kAmide,         // the N of every residue but the first, except proline
  kAlpha,         // the CA of every residue but glycine
  kAmine,         // the N of the first residue, except proline
  kProlineAmine,  // the N of a first proline
};

// One hydrogen. Atom names are those of the residue's heavy atoms; "-C" is
// the C of the residue before.
struct HydrogenRow {
  HydrogenSite site;
  std::string_view residue;  // the state's name ("HID", "SER") for side chains; else empty
  std::string_view name;     // "HB2"
  HydrogenShape shape;
  std::string_view on;  // the heavy atom it is bonded to
  std::array<std::string_view, 3> ref;
  double bond;     // X-H, A
  double angle;    // kTorsion: ref[1]-X-H, degrees
  double torsion;  // kTorsion: ref[0]-ref[1]-X-H, degrees; kTetrahedralTwo: the side
};

// The one table of every hydrogen, in the order a residue's hydrogens are
// written (after its heavy atoms).
std::span<const HydrogenRow> HydrogenRows();

// One hydrogen of a chain, resolved to atom indices of the heavy topology
// (`atom`: its index in the topology with hydrogens).
struct HydrogenStep {
  int atom;
  HydrogenShape shape;
  int on;
  std::array<int, 3> ref;
  double bond;
  double cosAngle, sinAngle;      // kTorsion
  double cosTorsion, sinTorsion;  // kTorsion; kTetrahedralTwo: the side in sinTorsion
};

// A chain with its hydrogens: each residue's heavy atoms in the heavy
// topology's order, then its hydrogens.
struct HydrogenChain {
  Topology topology;
  std::vector<int> heavyAtoms;  // the topology's index of each heavy atom, in heavy order
  std::vector<HydrogenStep> steps;
};

HydrogenChain AddHydrogens(const Topology& heavy);

// A chain of segments (residue_geometry.hpp): the N of each residue of
// `segmentStarts` (indices into `heavy`'s residues, the first excluded) is
// not bonded to the C before it, which lies elsewhere, so its one H is
// placed from its own residue, as if the residue before lay at the unused
// phi (builder.hpp): the amide's angle CA-N-H, the torsion C-CA-N-H
// kUnusedPhi + 180. `chain` is AddHydrogens(heavy); a proline has no H.
void DetachSegmentStarts(HydrogenChain& chain, const Topology& heavy,
                         std::span<const int> segmentStarts);

// One model: `heavy` holds an entry per atom of the heavy topology, `all`
// one per atom of chain.topology.
void PlaceHydrogens(const HydrogenChain& chain, std::span<const Vec3> heavy, std::span<Vec3> all);

// The hydrogen rows as a tab-separated table with a header: residue (the
// state, or the backbone site), atom, bonded to, ref1 ref2 ref3, bond,
// angle, torsion, shape.
//   SER	HG	OG	CA	CB		0.960	108.50	180.000	torsion
std::string HydrogenTemplateTable();

}  // namespace pepchain::structure
