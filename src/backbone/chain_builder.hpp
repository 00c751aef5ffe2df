// The chain builder: four atoms per residue (N, CA, C, O) from the residue
// table's torsions, fixed bond lengths, bond angles and a trans peptide bond,
// then the end-to-end distance on the console.
//
// The chain grows one placement step at a time (placement_step.hpp). Chains
// are placed by the fast path of fast_chain.hpp, which gives the same bits;
// the plain loop of steps stays as the reference (and is the only path in a
// build with PEPCHAIN_PLAIN_BUILDER).
#pragma once

#include "backbone/fast_chain.hpp"
#include "backbone/placement_step.hpp"
#include "textio/arithmetic.hpp"

namespace pepchain {

// Fills the atom table and atomCount from the residue table, printing
// "CALCULATING NEW COORDINATES:" and then the distance line.
void BuildChain();

// BuildChain with the plain loop of PlaceAtom, the reference arithmetic.
void BuildChainPlain();
// BuildChain with the fast placement and these options.
void BuildChainFast(const FastChainOptions& options);

// The residue loop of BuildChain without its console text: fills the atom
// table and atomCount (the fast path, or the plain loop in a build with
// PEPCHAIN_PLAIN_BUILDER).
void PlaceChain();

// Prints "DISTANCE:" and the distance from the first to the last atom.
void ReportEndToEndDistance();
// That distance, as ReportEndToEndDistance prints it: from atoms 1 and
// atomCount (entries 1 and 0, both at the origin, for an empty chain).
Real EndToEndDistance();

}  // namespace pepchain
