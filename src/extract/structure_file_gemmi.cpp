// The structure files read with gemmi (structure_file.hpp): the one
// translation unit that includes it, as its headers take long to compile.
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/mmread.hpp>
#include <gemmi/modify.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/resinfo.hpp>
#include <string>

#include "extract/structure_file.hpp"
#include "structure/structure_error.hpp"

namespace pepchain::extract {
namespace {

// What a residue is: its entity where the file gives one (an mmCIF file's
// _entity, a PDB file's groups after TER), else its name in gemmi's table
// of residues, else its atoms (a CA: an amino acid; a P: a nucleotide).
ResidueKind KindOf(const gemmi::Residue& residue) {
  if (residue.is_water()) return ResidueKind::kWater;
  if (residue.entity_type == gemmi::EntityType::NonPolymer ||
      residue.entity_type == gemmi::EntityType::Branched) {
    return ResidueKind::kHetero;
  }
  const bool polymer = residue.entity_type == gemmi::EntityType::Polymer;
  const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(residue.name);
  if (info.found()) {
    if (info.is_nucleic_acid()) return ResidueKind::kNucleotide;
    if (info.is_amino_acid() || polymer) return ResidueKind::kPolymer;
    return ResidueKind::kHetero;
  }
  if (residue.get_ca() != nullptr) return ResidueKind::kPolymer;
  if (residue.get_p() != nullptr) return ResidueKind::kNucleotide;
  return polymer ? ResidueKind::kPolymer : ResidueKind::kHetero;
}

// Whether a PDB text's last line is an atom record without its line end: a
// file cut short (gemmi refuses one cut before its coordinates end, and a
// file written whole ends its records with line ends).
bool EndsInsideAtomRecord(std::string_view text) {
  if (text.empty() || text.back() == '\n' || text.back() == '\r') return false;
  const std::size_t end = text.find_last_of("\r\n");
  const std::string_view last = end == std::string_view::npos ? text : text.substr(end + 1);
  return last.starts_with("ATOM") || last.starts_with("HETATM") || last.starts_with("ANISOU");
}

std::size_t AtomsOf(const gemmi::Chain& chain) {
  std::size_t atoms = 0;
  for (const gemmi::Residue& residue : chain.residues) atoms += residue.atoms.size();
  return atoms;
}

gemmi::Structure ReadWithGemmi(std::string_view bytes, const std::string& name) {
  const gemmi::CoorFormat format =
      gemmi::coor_format_from_content(bytes.data(), bytes.data() + bytes.size());
  if (format == gemmi::CoorFormat::Mmcif) {
    return gemmi::make_structure(gemmi::cif::read_memory(bytes.data(), bytes.size(), name.c_str()));
  }
  if (format == gemmi::CoorFormat::Mmjson) {
    structure::FailFile(name + ": a JSON file, not PDB or PDBx/mmCIF");
  }
  if (EndsInsideAtomRecord(bytes)) {
    structure::FailFile(name + ": the file ends inside an atom record (cut short?)");
  }
  return gemmi::read_pdb_from_memory(bytes.data(), bytes.size(), name);
}

}  // namespace

bool StructureReaderBuilt() {
  return true;
}

StructureFile ReadStructureFile(std::string_view bytes, std::string_view fileName) {
  const std::string name(fileName);
  gemmi::Structure read;
  try {
    read = ReadWithGemmi(bytes, name);
  } catch (const structure::StructureError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    structure::FailFile(name + ": not a PDB or PDBx/mmCIF file: " + error.what());
  }
  StructureFile file;
  file.models = static_cast<int>(read.models.size());
  if (read.models.empty()) return file;
  gemmi::Model& model = read.models.front();
  // The residues and entities of PDB files that say neither: the polymer of
  // each chain, then its groups and waters.
  gemmi::setup_entities(read);
  std::vector<std::size_t> atoms;
  for (const gemmi::Chain& chain : model.chains) atoms.push_back(AtomsOf(chain));
  gemmi::remove_alternative_conformations(model);
  for (std::size_t c = 0; c < model.chains.size(); ++c) {
    const gemmi::Chain& chain = model.chains[c];
    FileChain& taken = file.chains.emplace_back();
    taken.name = chain.name;
    taken.alternativeAtoms = static_cast<int>(atoms[c] - AtomsOf(chain));
    taken.residues.reserve(chain.residues.size());
    for (const gemmi::Residue& residue : chain.residues) {
      FileResidue& to = taken.residues.emplace_back();
      to.name = residue.name;
      to.number = residue.seqid.num.has_value() ? residue.seqid.num.value : 0;
      to.insertionCode = residue.seqid.icode == '\0' ? ' ' : residue.seqid.icode;
      to.kind = KindOf(residue);
      to.atoms.reserve(residue.atoms.size());
      for (const gemmi::Atom& atom : residue.atoms) {
        to.atoms.push_back({atom.name, atom.element.uname(), {atom.pos.x, atom.pos.y, atom.pos.z}});
      }
    }
  }
  return file;
}

}  // namespace pepchain::extract
