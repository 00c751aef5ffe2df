// The clash check: heavy-atom pairs of one model closer than a limit that
// are neither bonded nor 1-3 related (bonded to a common atom). A chosen
// conformation may put side chains on top of each other or on the backbone;
// that is the user's choice, and this check reports it.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "structure/peptide.hpp"

namespace pepchain::structure {

inline constexpr double kClashDistance = 2.2;  // Angstrom

struct Clash {
  int atomA;  // indices into Topology::atoms, atomA < atomB
  int atomB;
  double distance;
};

// The bonds of a chain: the backbone's (N-CA, CA-C, C-O, C-N of the next
// residue, C-OXT), each side-chain row's to its third reference, and the
// residue table's ring bonds. Pairs of atom indices, first < second.
std::vector<std::array<int, 2>> TopologyBonds(const Topology& topology);

// The clashes of one model (coordinates: one per atom of the topology), in
// order of atomA, then atomB. A grid of cells as wide as the limit, swept in
// the order of its cells, keeps this
// linear in the chain's length.
std::vector<Clash> FindClashes(const Topology& topology, std::span<const Vec3> coordinates,
                               double limit = kClashDistance);

// One clash as a user reads it, both atoms named:
//   "CD PRO 8 - O ALA 4: 1.68 A"
std::string DescribeClash(const Topology& topology, const Clash& clash);

}  // namespace pepchain::structure
