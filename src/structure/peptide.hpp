// A peptide as the structure library sees it: residues with names, atoms
// with names and elements, and the torsions a chain is built from. This is
// the modern model beside the classic program's atom table; nothing here
// knows the classic text runtime.
//
// A Topology lists every atom of one chain in the order the writers write
// them: for each residue N, CA, C, O, then its side chain in its template's
// order, and OXT last in the last residue when the chain has one. The same
// Topology serves every model (conformation) of a chain; a model is one
// coordinate per atom, in the same order.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "structure/vec3.hpp"

namespace pepchain::structure {

enum class Element : std::uint8_t { kC, kN, kO, kS, kH };

// "C", "N", "O", "S", "H".
std::string_view ElementSymbol(Element element);

struct ResidueType;  // residues.hpp

// A proline ring's pucker: Cgamma-endo (chi1 > 0, CG out of the ring's
// plane on the side of the residue's own C) or Cgamma-exo (chi1 < 0);
// kDefault lets the builder choose the one that fits the residue's phi
// (side_chains.hpp).
enum class Pucker : std::uint8_t { kDefault, kEndo, kExo };

// Offsets of the backbone atoms within every residue's atoms.
inline constexpr int kAtomN = 0;
inline constexpr int kAtomCA = 1;
inline constexpr int kAtomC = 2;
inline constexpr int kAtomO = 3;

struct Atom {
  std::string_view name;  // as the PDB names it: "N", "CA", "OXT", "CD1"
  Element element;
  int residue;  // index into Topology::residues
};

struct Residue {
  const ResidueType* type;
  int number;     // the residue number written, 1 for the first
  int firstAtom;  // index into Topology::atoms
  int atomCount;  // N, CA, C, O, side chain and, for the last residue, OXT
  // The insertion code after the number ("52A" is 52 and 'A'); ' ' for none.
  char insertionCode = ' ';
};

// A residue number as a table gives it: 52, or 52A with an insertion code.
struct ResidueNumber {
  int number = 0;
  char insertionCode = ' ';
  friend bool operator==(const ResidueNumber&, const ResidueNumber&) = default;
};

// A chain of a topology of several: its residues, one run of them.
struct ChainRange {
  std::string id;  // "A"; one to four letters and digits
  int firstResidue = 0;
  int residueCount = 0;
  bool hasOxt = false;  // its last residue's last heavy atom is OXT
  friend bool operator==(const ChainRange&, const ChainRange&) = default;
};

struct Topology {
  std::vector<Residue> residues;
  std::vector<Atom> atoms;
  // The chains, in order, when the topology has several (JoinChains); empty
  // for one chain A of every residue.
  std::vector<ChainRange> chains;
  // OXT is the last atom of the last residue (of its heavy atoms, in a
  // topology with hydrogens: hydrogens.hpp)
  bool hasOxt = false;
};

// The torsions of one residue, in degrees, in the IUPAC sense:
//   phi(i)   = C(i-1)-N(i)-CA(i)-C(i)    (the first residue's has no effect)
//   psi(i)   = N(i)-CA(i)-C(i)-N(i+1)    (the last residue's places its O and OXT)
//   omega(i) = CA(i)-C(i)-N(i+1)-CA(i+1) (the last residue's is unused; cis = 0)
//   chi[k]   = chi(k+1) of the side chain; NaN means the residue's default
struct ResidueTorsions {
  double phi = 0;
  double psi = 0;
  double omega = 180;
  std::array<double, 4> chi = {NAN, NAN, NAN, NAN};
};

// The chain of `sequence` (one residue type each, numbered from 1), with OXT
// on the last residue when `withOxt`.
//   MakeTopology({gly, gly}, true) -> 9 atoms: N CA C O N CA C O OXT
Topology MakeTopology(std::span<const ResidueType* const> sequence, bool withOxt);

// Gives the residues of `topology` the numbers of `numbers` (one per residue,
// or empty: the numbers stay 1, 2, 3, ...).
void Renumber(Topology& topology, std::span<const ResidueNumber> numbers);

// A residue as messages name it: its number and insertion code, after its
// chain's ID when the topology has chains other than one chain A.
//   "52", "52A", "B:7"
std::string ResidueShown(const Topology& topology, int residue);

// The chains of `topology`: its own, or one chain A of every residue.
std::vector<ChainRange> ChainsOf(const Topology& topology);

// One topology of the chains `parts`, in order, named `ids` (one each): the
// atoms and residues of each after those of the ones before.
Topology JoinChains(std::span<const Topology> parts, std::span<const std::string> ids);

}  // namespace pepchain::structure
