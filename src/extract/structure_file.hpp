// A coordinate file as the extraction sees it: the first model's chains, in
// the file's order, each residue with its atoms as the file names them and
// what kind of residue the file says it is. Read with gemmi (Debian's
// gemmi-dev, a well-kept reader of both formats; the one translation unit
// that includes it is structure_file_gemmi.cpp), so that this layer's
// measurements never see gemmi's types.
//
// What is read: the first model; the first alternative location of every
// atom (and the first residue of a number given twice, microheterogeneity);
// the author's chain IDs, residue numbers and insertion codes (auth_asym_id,
// auth_seq_id, pdbx_PDB_ins_code), as PDB files show them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "structure/peptide.hpp"

namespace pepchain::extract {

// What a residue is, as its entity and name say.
enum class ResidueKind {
  kPolymer,     // a residue of a polymer chain (an amino acid, or unknown)
  kNucleotide,  // a residue of DNA or RNA
  kHetero,      // a non-polymer group (a ligand, an ion, a sugar)
  kWater,
};

struct FileAtom {
  std::string name;     // "CA", "HD1", "OXT"
  std::string element;  // "C", "H", as the file (or its atom name) gives it
  structure::Vec3 position;
};

struct FileResidue {
  std::string name;  // "LYS", "MSE", "HOH"
  int number = 0;
  char insertionCode = ' ';  // ' ' for none
  ResidueKind kind = ResidueKind::kPolymer;
  std::vector<FileAtom> atoms;
};

// One run of a chain's residues as the file gives them (a PDB chain's
// polymer, then its groups after TER, are two runs of the same name).
struct FileChain {
  std::string name;  // the author's chain ID: "A"; "" for a blank one
  std::vector<FileResidue> residues;
  // The atoms of other alternative locations left out (and those of a
  // second residue of the same number).
  int alternativeAtoms = 0;
};

struct StructureFile {
  std::vector<FileChain> chains;  // the first model's
  int models = 0;                 // in the file
};

// Whether this build reads structure files (it was built with gemmi's
// headers); when not, ReadStructureFile always throws.
bool StructureReaderBuilt();

// The Debian packages a build needs to read structure files.
inline constexpr std::string_view kReaderPackages = "gemmi-dev and tao-pegtl-dev";

// The first model of a PDB or PDBx/mmCIF text (`bytes`, already inflated),
// told apart by its content. Throws StructureError (kInput) naming
// `fileName` for a text that does not read:
//   "x.cif: not a PDB or PDBx/mmCIF file: ..." (gemmi's reason after it)
//   "x.pdb: the file ends inside an atom record (cut short?)"
StructureFile ReadStructureFile(std::string_view bytes, std::string_view fileName);

}  // namespace pepchain::extract
