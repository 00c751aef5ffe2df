// A chain to build, set up as the model reader leaves it: a fresh run's
// program data, its geometry constants, and the residues' torsions turned
// from degrees into radians.
#pragma once

#include <utility>
#include <vector>

#include "backbone/driver.hpp"
#include "backbone/program_data.hpp"
#include "platform/platform.hpp"
#include "support/fake_terminal.hpp"

namespace pepchain::testing {

using Torsions = std::vector<std::pair<Real, Real>>;  // phi, psi in degrees

// A new run printing on `terminal`, with the geometry constants computed.
inline void StartChainRun(FakeTerminal& terminal) {
  platform::Install(&terminal, nullptr);
  ResetRun();
}

// The residue table holds these torsions, converted as the model reader does.
inline void SetResidues(const Torsions& torsions) {
  ProgramData& p = Program();
  p.residueCount = static_cast<Int16>(torsions.size());
  p.SizeTablesFor(p.residueCount);
  for (std::size_t i = 0; i < torsions.size(); ++i) {
    ResidueEntry& residue = p.residueTable[i + 1];
    residue.phiRadians = DegreesToRadians(torsions[i].first, p.constants.pi);
    residue.psiRadians = DegreesToRadians(torsions[i].second, p.constants.pi);
  }
}

}  // namespace pepchain::testing
