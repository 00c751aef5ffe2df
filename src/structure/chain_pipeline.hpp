// The one way from torsions to coordinates, for every front end: the
// chains of a topology checked (each chi against its residue), warned of
// (prolines whose phi strains the ring), and built: the backbone with a
// geometry preset (builder.hpp), then the side chains when the topology has
// any (side_chains.hpp).
//
//   std::vector<Vec3> coordinates(models * topology.atoms.size());
//   const std::vector<std::string> warnings =
//       BuildChains(topology, {{phi, psi, omega}, chi, models}, {}, coordinates);
//
// A front end that builds a long run of models a part at a time (so as not
// to hold them all) checks every model first with CheckChains and then
// builds each part with PlaceChains; BuildChains is the two in one call.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "structure/builder.hpp"
#include "structure/peptide.hpp"
#include "structure/residue_geometry.hpp"

namespace pepchain::structure {

// The conformations of `models` chains of one topology of n residues.
struct ChainTorsions {
  TorsionArrays torsions;  // models * n values each (omega may be empty: all 180)
  // models * n * 4 values (NaN: the default), n * 4 that every model
  // shares, or empty.
  std::span<const double> chi;
  int models = 1;
  // models * n values (kDefault: the ring that fits the residue's phi), or
  // empty (every default); only a proline takes kEndo or kExo.
  std::span<const Pucker> puckers = {};
  // models * n each, or empty (residue_geometry.hpp): each residue's own
  // backbone geometry, and the frames that start and place segments.
  std::span<const ResidueGeometry> geometry = {};
  std::span<const SegmentFrame> frames = {};
};

struct ChainSettings {
  GeometryPreset geometry = GeometryPreset::kStandard;
  int threads = 1;  // at most; 0: every processor the process may run on
  // Asked between pieces of the work; true ends the build early, the models
  // not yet built left as they are (BuildOptions::stop).
  const StopCheck* stop = nullptr;
};

// Whether any residue of the topology has side-chain atoms.
bool HasSideChains(const Topology& topology);

// Refuses a chi that a residue does not have, or an infinite one, with a
// StructureError (kArgument) "chi: residue 3 (GLY) has no chi1" ("chi:
// model 2, residue 3 ..." when there are several models), and a pucker for
// a residue without a ring ("pucker: residue 3 (GLY) has no ring pucker");
// returns the warnings of the chains, one sentence each ("residue 4 (PRO):
// phi -90.0 puts its N 0.16 A out of plane (its Cgamma-endo ring fits phi
// -69.8); its ring is strained", with "model M, " before the residue when
// there are several models).
std::vector<std::string> CheckChains(const Topology& topology, const ChainTorsions& chains);

// Builds the chains that CheckChains passed: coordinates holds models * atoms
// entries (model-major, in the topology's order), every one of them written.
// A chain with geometry or frames is built a segment at a time (BuildSegment,
// builder.hpp), each segment moved rigidly onto its frame where it has one
// (its first N, CA and C there: CA on CA, N on the CA-N line, C in the plane),
// so that a changed torsion moves only what follows it within its segment;
// a first segment without a frame stays in the builder's frame. The values a
// segment does not use may be NaN: its first phi (taken as kUnusedPhi) and,
// beside an N-CA-C-O, its last psi (taken as that torsion - 180).
void PlaceChains(const Topology& topology, const ChainTorsions& chains,
                 const ChainSettings& settings, std::span<Vec3> coordinates);

// CheckChains, then PlaceChains; the warnings.
std::vector<std::string> BuildChains(const Topology& topology, const ChainTorsions& chains,
                                     const ChainSettings& settings, std::span<Vec3> coordinates);

}  // namespace pepchain::structure
