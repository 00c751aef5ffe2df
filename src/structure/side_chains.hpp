// Side chains: every residue's side-chain atoms placed from its backbone N,
// CA and C and its chi angles, by the internal coordinates of its row in the
// residue table (residues.hpp), one atom from three before it.
#pragma once

#include <span>

#include "structure/peptide.hpp"

namespace pepchain::structure {

// Places the side chains of `models` chains whose backbones are built:
// chi holds models * n * 4 values in degrees (NaN: the residue's default) or
// none (every default); coordinates holds models * atoms entries.
void PlaceSideChains(const Topology& topology, std::span<const double> chi, int models,
                     std::span<Vec3> coordinates);

}  // namespace pepchain::structure
