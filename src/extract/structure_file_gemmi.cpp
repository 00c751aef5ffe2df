// The structure files read with gemmi (structure_file.hpp): the one
// translation unit that includes it, as its headers take long to compile.
#include <algorithm>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/mmread.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/resinfo.hpp>
#include <optional>
#include <set>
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
  const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(residue.name);
  // An amino acid of an ATOM record is the polymer's, also where a chain
  // goes on after its TER (a PDB file's groups after TER are non-polymers).
  const bool atomRecord = residue.het_flag == 'A' && info.found() && info.is_amino_acid();
  if (!atomRecord && (residue.entity_type == gemmi::EntityType::NonPolymer ||
                      residue.entity_type == gemmi::EntityType::Branched)) {
    return ResidueKind::kHetero;
  }
  const bool polymer = residue.entity_type == gemmi::EntityType::Polymer;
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
  const auto starts = [last](std::string_view record) {
    return last.substr(0, record.size()) == record;
  };
  return starts("ATOM") || starts("HETATM") || starts("ANISOU");
}

// Whether a PDB line is an SSBOND or LINK record, as gemmi tells them (the
// first four letters, in any case).
bool ConnectionRecord(std::string_view line) {
  if (line.size() < 4) return false;
  std::string four(line.substr(0, 4));
  for (char& c : four) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return four == "SSBO" || four == "LINK";
}

// The longest line gemmi reads of a PDB file; it drops the rest of a longer
// one, up to its end or to a byte that is no ASCII character.
constexpr std::size_t kLongestPdbLine = 120;

// The PDB text as gemmi is to read it, or nothing when it reads the text
// as it is: lines cut to kLongestPdbLine (so that its lines are the
// text's), and SSBOND and LINK records renamed out of its sight. gemmi reads
// the distance of such a record past the end of a line 74 to 77 characters
// long, and the extraction takes no bonds from them.
std::optional<std::string> PdbTextForGemmi(std::string_view text) {
  const auto lines = [text](auto&& take) {
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      take(text.substr(start, end - start), end < text.size());
      start = end + 1;
    }
  };
  bool changed = false;
  lines([&changed](std::string_view line, bool) {
    changed = changed || line.size() > kLongestPdbLine || ConnectionRecord(line);
  });
  if (!changed) return std::nullopt;
  std::string made;
  made.reserve(text.size());
  lines([&made](std::string_view line, bool ended) {
    const std::size_t start = made.size();
    made += line.substr(0, kLongestPdbLine);
    if (ConnectionRecord(line)) made[start] = '#';
    if (ended) made += '\n';
  });
  return made;
}

// The first alternative location of a chain: of each atom name the first
// atom in its residue, and of a number (with insertion code) the first
// residue where a later one has alternative locations (a residue of another
// name in its place). A residue met again without an alternative location is
// one of its own, left for the extraction to say. In one pass each (gemmi's
// own removal, erasing one at a time, takes the square of a residue's atoms);
// counts the atoms left out.
void KeepFirstOfEach(gemmi::Chain& chain, FileChain& taken) {
  std::set<gemmi::SeqId> numbers;
  const auto later = std::remove_if(
      chain.residues.begin(), chain.residues.end(),
      [&numbers, &taken](const gemmi::Residue& residue) {
        const bool again = !numbers.insert(residue.seqid).second;
        if (!again || std::none_of(residue.atoms.begin(), residue.atoms.end(),
                                   [](const gemmi::Atom& atom) { return atom.altloc != '\0'; })) {
          return false;
        }
        taken.alternativeAtoms += static_cast<int>(residue.atoms.size());
        return true;
      });
  chain.residues.erase(later, chain.residues.end());
  for (gemmi::Residue& residue : chain.residues) {
    std::set<std::string> names;
    const auto again = std::remove_if(
        residue.atoms.begin(), residue.atoms.end(), [&names, &taken](const gemmi::Atom& atom) {
          if (names.insert(atom.name).second) return false;
          ++(atom.altloc == '\0' ? taken.duplicateAtoms : taken.alternativeAtoms);
          return true;
        });
    residue.atoms.erase(again, residue.atoms.end());
  }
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
  // gemmi ends a PDB line at a null byte and drops the line after it.
  if (const std::size_t null = bytes.find('\0'); null != std::string_view::npos) {
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                     bytes.begin(), bytes.begin() + static_cast<long>(null), '\n'));
    structure::FailFile(name + ": not a PDB or PDBx/mmCIF file: a null byte in line " +
                        std::to_string(line));
  }
  if (const std::optional<std::string> renamed = PdbTextForGemmi(bytes)) {
    return gemmi::read_pdb_from_memory(renamed->data(), renamed->size(), name);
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
    // The residues and entities of PDB files that say neither: the polymer
    // of each chain, then its groups and waters.
    if (!read.models.empty()) gemmi::setup_entities(read);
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
  for (gemmi::Chain& chain : model.chains) {
    FileChain& taken = file.chains.emplace_back();
    taken.name = chain.name;
    KeepFirstOfEach(chain, taken);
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
