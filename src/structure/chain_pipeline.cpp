// From torsions to coordinates (chain_pipeline.hpp).
#include "structure/chain_pipeline.hpp"

#include <cmath>
#include <optional>

#include "structure/residues.hpp"
#include "structure/side_chains.hpp"
#include "structure/structure_error.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {

namespace {

// The models chi gives values for: 1 when every model shares one chain's.
int ChiModels(const Topology& topology, const ChainTorsions& chains) {
  return chains.models > 1 && chains.chi.size() == 4 * topology.residues.size() ? 1 : chains.models;
}

// The sizes of the spans of `chains`, refused with a StructureError (kArgument).
void CheckSizes(const Topology& topology, const ChainTorsions& chains) {
  const std::size_t values =
      static_cast<std::size_t>(chains.models < 0 ? 0 : chains.models) * topology.residues.size();
  if (chains.models < 0 || chains.torsions.phi.size() != values ||
      (!chains.chi.empty() && chains.chi.size() != 4 * values &&
       chains.chi.size() != 4 * topology.residues.size()) ||
      (!chains.puckers.empty() && chains.puckers.size() != values) ||
      (!chains.geometry.empty() && chains.geometry.size() != values) ||
      (!chains.frames.empty() && chains.frames.size() != values)) {
    // A chi of one chain's n * 4 values serves several models too.
    const std::string chiSizes =
        chains.models > 1 ? ", " + std::to_string(4 * topology.residues.size()) + " or " : " or ";
    Fail(ErrorKind::kArgument,
         "torsions: phi must hold " + std::to_string(values) + " values, chi none" + chiSizes +
             std::to_string(4 * values) + ", puckers, geometry and frames none or " +
             std::to_string(values) + " (phi " + std::to_string(chains.torsions.phi.size()) +
             ", chi " + std::to_string(chains.chi.size()) + ", puckers " +
             std::to_string(chains.puckers.size()) + ", geometry " +
             std::to_string(chains.geometry.size()) + ", frames " +
             std::to_string(chains.frames.size()) + ")");
  }
}

// Whether residue i of a model starts a segment: the first does, and so
// does every one with a frame.
bool StartsSegment(std::span<const SegmentFrame> frames, std::size_t i) {
  return i == 0 || (!frames.empty() && frames[i].placed);
}

// The segment's backbone atoms (its OXT too when `oxt`) moved rigidly so
// that its first residue's N, CA and C lie on `frame`: CA at the frame's CA,
// N on its CA-N line, C in its N-CA-C plane.
void MoveOntoFrame(const Topology& topology, int first, int count, bool oxt,
                   const SegmentFrame& frame, std::span<Vec3> coordinates) {
  const Vec3* start =
      coordinates.data() + topology.residues[static_cast<std::size_t>(first)].firstAtom;
  // The orthonormal axes of N, CA, C: along CA-N, then towards C within
  // the plane, then their cross product.
  const auto axes = [](const Vec3& n, const Vec3& ca, const Vec3& c, Vec3(&e)[3]) {
    e[0] = Unit(Minus(n, ca));
    const Vec3 toC = Minus(c, ca);
    const double along = Dot(toC, e[0]);
    e[1] = Unit({toC.x - along * e[0].x, toC.y - along * e[0].y, toC.z - along * e[0].z});
    e[2] = Cross(e[0], e[1]);
  };
  Vec3 built[3], placed[3];
  axes(start[kAtomN], start[kAtomCA], start[kAtomC], built);
  axes(frame.n, frame.ca, frame.c, placed);
  const Vec3 origin = start[kAtomCA];
  const auto move = [&](Vec3& p) {
    const Vec3 d = Minus(p, origin);
    const double u = Dot(d, built[0]), v = Dot(d, built[1]), w = Dot(d, built[2]);
    p = {frame.ca.x + (u * placed[0].x + v * placed[1].x + w * placed[2].x),
         frame.ca.y + (u * placed[0].y + v * placed[1].y + w * placed[2].y),
         frame.ca.z + (u * placed[0].z + v * placed[1].z + w * placed[2].z)};
  };
  for (int r = first; r < first + count; ++r) {
    Vec3* atoms = coordinates.data() + topology.residues[static_cast<std::size_t>(r)].firstAtom;
    for (int a = kAtomN; a <= kAtomO; ++a) move(atoms[a]);
  }
  if (oxt) move(coordinates.back());  // OXT: the last of the heavy atoms
}

// The backbones of chains with their own geometry or frames: each model's
// segments built as runs of their own and each placed on its frame.
void PlaceSegments(const Topology& topology, const ChainTorsions& chains,
                   const ChainSettings& settings, std::span<Vec3> coordinates) {
  const std::size_t n = topology.residues.size();
  const std::size_t atoms = topology.atoms.size();
  std::vector<double> phi(n), psi(n);
  for (int m = 0; m < chains.models; ++m) {
    if (settings.stop != nullptr && (*settings.stop)()) return;
    const std::size_t at = static_cast<std::size_t>(m) * n;
    const std::span<const ResidueGeometry> geometry =
        chains.geometry.empty() ? chains.geometry : chains.geometry.subspan(at, n);
    const std::span<const SegmentFrame> frames =
        chains.frames.empty() ? chains.frames : chains.frames.subspan(at, n);
    const std::span<Vec3> model = coordinates.subspan(static_cast<std::size_t>(m) * atoms, atoms);
    // The cells a segment does not use may be empty (NaN): a first
    // residue's phi, and a last residue's psi where its O has a torsion.
    for (std::size_t i = 0; i < n; ++i) {
      phi[i] = chains.torsions.phi[at + i];
      psi[i] = chains.torsions.psi[at + i];
      if (std::isnan(phi[i]) && StartsSegment(frames, i)) phi[i] = kUnusedPhi;
      if (std::isnan(psi[i]) && !geometry.empty() && (i + 1 == n || StartsSegment(frames, i + 1)))
        psi[i] = geometry[i].torsionO - 180;
    }
    const TorsionArrays torsions{phi, psi,
                                 chains.torsions.omega.empty()
                                     ? chains.torsions.omega
                                     : chains.torsions.omega.subspan(at, n)};
    for (std::size_t first = 0; first < n;) {
      std::size_t end = first + 1;
      while (end < n && !StartsSegment(frames, end)) ++end;
      const bool oxt = topology.hasOxt && end == n;
      const int from = static_cast<int>(first), count = static_cast<int>(end - first);
      BuildSegment(topology, torsions, geometry, settings.geometry, from, count, oxt, model);
      if (!frames.empty() && frames[first].placed)
        MoveOntoFrame(topology, from, count, oxt, frames[first], model);
      first = end;
    }
  }
}

}  // namespace

bool HasSideChains(const Topology& topology) {
  for (const Residue& residue : topology.residues)
    if (!residue.type->sideChain.empty()) return true;
  return false;
}

std::vector<std::string> CheckChains(const Topology& topology, const ChainTorsions& chains) {
  CheckSizes(topology, chains);
  if (const std::optional<std::string> refused =
          CheckChiAngles(topology, chains.chi, ChiModels(topology, chains))) {
    Fail(ErrorKind::kArgument, "chi: " + *refused);
  }
  const std::size_t n = topology.residues.size();
  for (std::size_t i = 0; i < chains.puckers.size(); ++i) {
    const Residue& residue = topology.residues[i % n];
    if (chains.puckers[i] != Pucker::kDefault && residue.type->exoSideChain.empty()) {
      const std::string model =
          chains.models > 1 ? "model " + std::to_string(i / n + 1) + ", " : "";
      Fail(ErrorKind::kArgument, "pucker: " + model + "residue " + std::to_string(residue.number) +
                                     " (" + std::string(residue.type->name) +
                                     ") has no ring pucker");
    }
  }
  const std::vector<Pucker> puckers = ChosenPuckers(
      topology, chains.torsions.phi, chains.torsions.omega, chains.puckers, chains.models);
  return ProlineRingWarnings(topology, chains.torsions.phi, chains.torsions.omega, puckers,
                             chains.models);
}

void PlaceChains(const Topology& topology, const ChainTorsions& chains,
                 const ChainSettings& settings, std::span<Vec3> coordinates) {
  if (chains.geometry.empty() && chains.frames.empty()) {
    BuildOptions options;
    options.threads = settings.threads;
    options.stop = settings.stop;
    BuildBackbones(topology, chains.torsions, settings.geometry, coordinates, options);
  } else {
    CheckSizes(topology, chains);
    const std::size_t values = chains.torsions.phi.size();
    if (chains.torsions.psi.size() != values ||
        (!chains.torsions.omega.empty() && chains.torsions.omega.size() != values)) {
      Fail(ErrorKind::kArgument, "torsions: phi, psi and omega must hold as many values (phi " +
                                     std::to_string(values) + ", psi " +
                                     std::to_string(chains.torsions.psi.size()) + ", omega " +
                                     std::to_string(chains.torsions.omega.size()) + ")");
    }
    if (coordinates.size() != static_cast<std::size_t>(chains.models) * topology.atoms.size()) {
      Fail(ErrorKind::kArgument, "coordinates: " + std::to_string(coordinates.size()) +
                                     " entries for " + std::to_string(chains.models) +
                                     " models of " + std::to_string(topology.atoms.size()) +
                                     " atoms");
    }
    PlaceSegments(topology, chains, settings, coordinates);
  }
  if (!HasSideChains(topology)) return;
  const std::vector<Pucker> puckers = ChosenPuckers(
      topology, chains.torsions.phi, chains.torsions.omega, chains.puckers, chains.models);
  if (settings.stop == nullptr && ChiModels(topology, chains) == chains.models) {
    PlaceSideChains(topology, chains.chi, chains.models, coordinates, puckers);
    return;
  }
  // A model at a time: each asks the stop check, and a shared chi serves all.
  const std::size_t atoms = topology.atoms.size();
  const std::size_t n = topology.residues.size();
  const bool shared = ChiModels(topology, chains) != chains.models;
  const std::size_t chiPerModel = 4 * n;
  for (int m = 0; m < chains.models; ++m) {
    if (settings.stop != nullptr && (*settings.stop)()) return;
    const std::size_t model = static_cast<std::size_t>(m);
    PlaceSideChains(topology,
                    chains.chi.empty() || shared
                        ? chains.chi
                        : chains.chi.subspan(model * chiPerModel, chiPerModel),
                    1, coordinates.subspan(model * atoms, atoms),
                    puckers.empty() ? std::span<const Pucker>()
                                    : std::span<const Pucker>(puckers).subspan(model * n, n));
  }
}

std::vector<std::string> BuildChains(const Topology& topology, const ChainTorsions& chains,
                                     const ChainSettings& settings, std::span<Vec3> coordinates) {
  std::vector<std::string> warnings = CheckChains(topology, chains);
  PlaceChains(topology, chains, settings, coordinates);
  return warnings;
}

}  // namespace pepchain::structure
