// The standard PDBx/mmCIF writer: one polymer chain (entity 1, chain A) with
// its sequence, its residue types and its atoms, one or several models, LF
// line ends. The file is valid against the PDBx dictionary (mmcif_pdbx.dic).
//
// Categories, in order: _entry, _software (the program and its version),
// _entity, _entity_poly (with the one-letter sequence, 80 letters a line),
// _entity_poly_seq, _struct_asym, _pdbx_poly_seq_scheme, _chem_comp (one row
// for each residue type the chain uses, with formula and weight from the
// residue table), _atom_type (the elements present), _atom_site (one row per
// atom and model; _atom_site.id runs on through the models, as it is the
// category's key, and pdbx_PDB_model_num numbers them from 1).
//
// Written by hand rather than through gemmi's document writer: the layout is
// fixed text around three numbers per atom, and an 8191-residue chain must be
// written in a few milliseconds (the rows are laid straight into the buffer).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "structure/peptide.hpp"
#include "structure/program_info.hpp"

namespace pepchain::structure {

class MmCifWriter {
 public:
  MmCifWriter(const Topology& topology, ProgramInfo program);

  // Every category up to the _atom_site loop's header.
  void Begin(std::string& out) const;
  // What a writer calls when `out` has grown past kSpillBytes in the middle
  // of a model: it takes the bytes (writes them out) and may clear `out`.
  using Spill = std::function<void(std::string& out)>;
  static constexpr std::size_t kSpillBytes = 1 << 18;

  // One model's _atom_site rows: one coordinate per atom of the topology.
  // With `spill`, `out` is handed to it whenever it passes kSpillBytes, so a
  // long chain's text never has to be held whole.
  void AppendModel(std::string& out, std::span<const Vec3> coordinates, const Spill& spill = {});
  // The closing "#".
  void End(std::string& out) const;

 private:
  const Topology& topology_;
  ProgramInfo program_;
  std::int64_t nextAtomId_ = 1;
  int modelsWritten_ = 0;
};

// A whole file: `coordinates` holds models * atoms entries, model-major.
std::string MmCifText(const Topology& topology, std::span<const Vec3> coordinates, int models,
                      ProgramInfo program);

}  // namespace pepchain::structure
