// The residues of a structure file measured into a model set
// (extract_structure.hpp).
#include "extract/extract_structure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "pdbx/pdbx_table.hpp"
#include "structure/residues.hpp"
#include "structure/structure_error.hpp"
#include "structure/torsions.hpp"
#include "structure/vector3.hpp"

namespace pepchain::extract {
namespace {

using structure::ResidueType;
using structure::Vec3;

using structure::AngleDegrees;
using structure::Distance;

// Whether a-b is a bond the extraction can measure.
bool Bonded(const Vec3& a, const Vec3& b) {
  return Distance(a, b) >= kShortestBond;
}

// Whether a-b-c are two bonds at an angle (neither on one another nor on
// one line), so that a torsion or a frame is defined by them.
bool Angled(const Vec3& a, const Vec3& b, const Vec3& c) {
  if (!Bonded(a, b) || !Bonded(b, c)) return false;
  const double angle = AngleDegrees(a, b, c);
  return angle >= kStraightestAngle && angle <= 180 - kStraightestAngle;
}

// Whether an atom's position is one: every coordinate a number within
// kFarthestCoordinate of the origin.
bool Usable(const FileAtom& atom) {
  const auto near = [](double x) { return std::abs(x) <= kFarthestCoordinate; };
  return near(atom.position.x) && near(atom.position.y) && near(atom.position.z);
}

// "A, B and C"
std::string ListOf(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// The most hetero groups a line names; the rest are counted.
constexpr std::size_t kGroupsNamed = 8;

// "SO4 301, SO4 302 and 12 more"
std::string ShortListOf(std::vector<std::string> items) {
  if (items.size() <= kGroupsNamed) return ListOf(items);
  const std::size_t more = items.size() - kGroupsNamed;
  items.resize(kGroupsNamed);
  items.push_back(std::to_string(more) + " more");
  return ListOf(items);
}

std::string NumberShown(int number, char insertionCode) {
  std::string text = std::to_string(number);
  if (insertionCode != ' ') text += insertionCode;
  return text;
}

// A residue's number and insertion code as one key.
std::int64_t NumberKey(const FileResidue& residue) {
  return static_cast<std::int64_t>(residue.number) * 256 +
         static_cast<unsigned char>(residue.insertionCode);
}

const FileAtom* FindAtom(const FileResidue& residue, std::string_view name) {
  for (const FileAtom& atom : residue.atoms) {
    if (atom.name == name) return &atom;
  }
  return nullptr;
}

bool IsHydrogen(const FileAtom& atom) {
  return atom.element == "H" || atom.element == "D";
}

// The residue type of a file's residue name: one of the twenty, or the name
// of one of their states (HID, CYX is CYS); nullptr for any other.
const ResidueType* TypeOfName(std::string_view name) {
  if (name.size() != 3) return nullptr;
  if (name == "CYX") name = "CYS";  // a cysteine of a disulfide bond
  const ResidueType* type = structure::FindResidueType(name);
  return type != nullptr && !type->cap ? type : nullptr;
}

const ResidueType& TypeOfState(std::string_view state) {
  return *structure::FindResidueType(state);
}

// The state that a residue's hydrogens show (a file with hydrogens).
const ResidueType* StateOf(const ResidueType* type, const FileResidue& residue) {
  const auto has = [&residue](std::string_view name) { return FindAtom(residue, name) != nullptr; };
  const std::string_view name = type->name;  // the standard type's, whatever the state
  if (name == "HIS") {
    if (has("HD1")) return &TypeOfState(has("HE2") ? "HIP" : "HID");
    return &TypeOfState("HIS");
  }
  if (name == "ASP") return &TypeOfState(has("HD2") ? "ASH" : "ASP");
  if (name == "GLU") return &TypeOfState(has("HE2") ? "GLH" : "GLU");
  if (name == "LYS") {
    return &TypeOfState(!has("HZ3") && (has("HZ1") || has("HZ2")) ? "LYN" : "LYS");
  }
  if (name == "CYS") return &TypeOfState(has("HG") ? "CYS" : "CYM");
  return type;
}

// The name of atom `index` of a residue of `type` (0 N, 1 CA, 2 C, 3 O, 4
// the first side-chain atom).
std::string_view AtomName(const ResidueType& type, int index) {
  return index < 4 ? pdbx::kBackboneAtomNames[index]
                   : type.sideChain[static_cast<std::size_t>(index - 4)].name;
}

// A chain ID a table can hold: one to four letters and digits.
bool TableChainId(std::string_view id) {
  return !id.empty() && id.size() <= 4 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The residues of one chain of the file, all its runs together.
struct ChainOfFile {
  std::string id;     // as the table names it
  std::string shown;  // as messages name it: "A", "' '"
  std::vector<const FileResidue*> residues;
  std::vector<bool> startsRun;  // one per residue: the first of a run of the file
  int alternativeAtoms = 0;
  int duplicateAtoms = 0;
};

std::vector<ChainOfFile> ChainsOfFile(const StructureFile& file) {
  std::vector<ChainOfFile> chains;
  for (const FileChain& run : file.chains) {
    auto found = std::find_if(chains.begin(), chains.end(),
                              [&run](const ChainOfFile& chain) { return chain.id == run.name; });
    if (found == chains.end()) {
      chains.push_back({run.name, run.name, {}, {}});
      found = chains.end() - 1;
    }
    found->alternativeAtoms += run.alternativeAtoms;
    found->duplicateAtoms += run.duplicateAtoms;
    for (std::size_t i = 0; i < run.residues.size(); ++i) {
      found->residues.push_back(&run.residues[i]);
      found->startsRun.push_back(i == 0);
    }
  }
  return chains;
}

// A residue of the polymer left out: "12 (GLY)", why ("no CA"), and how
// many residues of its chain were taken before it.
struct LeftOut {
  std::string residue;
  std::string reason;
  std::size_t before;
  std::size_t index;  // in the chain's residues
};

// One residue taken: its type, number and backbone atoms.
struct TakenResidue {
  const FileResidue* file;
  std::size_t index;  // in the chain's residues
  const ResidueType* type;
  Vec3 n, ca, c;
  bool startsSegment;
};

// The atoms of a residue that lie within kShortestBond of an atom before
// them in it (two atoms on one another: no bond, angle or torsion is
// defined by them). Pairwise for a residue of an amino acid's size; beyond,
// by cells of kShortestBond, where a cell holds a bounded number of atoms
// that lie apart.
std::vector<bool> OnAnother(const std::vector<FileAtom>& atoms) {
  std::vector<bool> on(atoms.size(), false);
  const auto near = [&atoms](std::size_t a, std::size_t b) {
    return Distance(atoms[a].position, atoms[b].position) < kShortestBond;
  };
  constexpr std::size_t kComparedPairwise = 64;
  if (atoms.size() <= kComparedPairwise) {
    for (std::size_t i = 1; i < atoms.size(); ++i) {
      for (std::size_t j = 0; j < i && !on[i]; ++j) on[i] = !on[j] && near(i, j);
    }
    return on;
  }
  using Cell = std::array<long, 3>;
  const auto cellOf = [](const Vec3& p) {
    return Cell{static_cast<long>(std::floor(p.x / kShortestBond)),
                static_cast<long>(std::floor(p.y / kShortestBond)),
                static_cast<long>(std::floor(p.z / kShortestBond))};
  };
  std::map<Cell, std::vector<std::size_t>> cells;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const Cell cell = cellOf(atoms[i].position);
    for (long dx = -1; dx <= 1 && !on[i]; ++dx) {
      for (long dy = -1; dy <= 1 && !on[i]; ++dy) {
        for (long dz = -1; dz <= 1 && !on[i]; ++dz) {
          const auto found = cells.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
          if (found == cells.end()) continue;
          on[i] = std::any_of(found->second.begin(), found->second.end(),
                              [&](std::size_t j) { return near(i, j); });
        }
      }
    }
    if (!on[i]) cells[cell].push_back(i);
  }
  return on;
}

// The file with every atom without a usable position taken out (one not
// Usable, or one on an atom before it in its residue), and the names of
// those atoms by their residue, when there are any.
struct UsableAtoms {
  std::optional<StructureFile> file;
  struct LeftOut {
    std::vector<std::string> far;        // not Usable
    std::vector<std::string> onAnother;  // on an atom before it
  };
  std::map<const FileResidue*, LeftOut> leftOut;
};

UsableAtoms WithUsableAtoms(const StructureFile& file) {
  UsableAtoms usable;
  // Each residue's atoms to leave out, by its place in the file.
  std::vector<std::vector<bool>> out;
  bool any = false;
  for (const FileChain& chain : file.chains) {
    for (const FileResidue& residue : chain.residues) {
      std::vector<bool>& left = out.emplace_back();
      if (residue.kind != ResidueKind::kPolymer) continue;
      left = OnAnother(residue.atoms);
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!Usable(residue.atoms[i])) left[i] = true;
      }
      any = any || std::find(left.begin(), left.end(), true) != left.end();
    }
  }
  if (!any) return usable;
  usable.file = file;
  std::size_t r = 0;
  for (FileChain& chain : usable.file->chains) {
    for (FileResidue& residue : chain.residues) {
      const std::vector<bool>& left = out[r++];
      if (std::find(left.begin(), left.end(), true) == left.end()) continue;
      UsableAtoms::LeftOut& said = usable.leftOut[&residue];
      std::vector<FileAtom> kept;
      for (std::size_t i = 0; i < residue.atoms.size(); ++i) {
        const FileAtom& atom = residue.atoms[i];
        if (!left[i]) {
          kept.push_back(atom);
        } else {
          (Usable(atom) ? said.onAnother : said.far).push_back(atom.name);
        }
      }
      residue.atoms = std::move(kept);
    }
  }
  return usable;
}

class Extraction {
 public:
  Extraction(const StructureFile& file, std::string fileName)
      : read_(file),
        usable_(WithUsableAtoms(file)),
        file_(usable_.file ? *usable_.file : file),
        fileName_(std::move(fileName)) {
    for (const FileChain& chain : file_.chains) {
      for (const FileResidue& residue : chain.residues) {
        if (residue.kind != ResidueKind::kPolymer) continue;
        hydrogens_ =
            hydrogens_ || std::any_of(residue.atoms.begin(), residue.atoms.end(), IsHydrogen);
      }
    }
  }

  ExtractedStructure Run() {
    std::vector<ChainOfFile> chains = ChainsOfFile(file_);
    NameBlankChains(chains);
    out_.set.names.emplace_back();
    out_.set.hasResidueColumn = true;
    if (file_.models > 1) {
      out_.skipped.push_back(file_.models == 2 ? std::string("model 2 skipped (the first is read)")
                                               : "models 2 to " + std::to_string(file_.models) +
                                                     " skipped (the first is read)");
    }
    for (const ChainOfFile& chain : chains) TakeChain(chain);
    if (out_.set.sequence.empty()) FailEmpty();
    if (out_.set.sequence.size() > static_cast<std::size_t>(structure::kLargestModelResidues)) {
      structure::FailFile(fileName_ + ": " + std::to_string(out_.set.sequence.size()) +
                          " residues to extract, more than the " +
                          std::to_string(structure::kLargestModelResidues) + " a table holds");
    }
    if (std::none_of(out_.set.sequence.begin(), out_.set.sequence.end(),
                     [](const ResidueType* type) { return type->name == "PRO"; })) {
      out_.set.puckers.clear();
    }
    return std::move(out_);
  }

 private:
  // A blank chain ID (a PDB file's column 22 left empty) takes the first
  // letter that no other chain of the file has.
  void NameBlankChains(std::vector<ChainOfFile>& chains) {
    for (ChainOfFile& chain : chains) {
      if (!chain.id.empty()) continue;
      chain.shown = "' '";
      const bool polymer =
          std::any_of(chain.residues.begin(), chain.residues.end(),
                      [](const FileResidue* r) { return r->kind == ResidueKind::kPolymer; });
      for (const char letter : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        const std::string id(1, letter);
        if (std::none_of(chains.begin(), chains.end(),
                         [&id](const ChainOfFile& other) { return other.id == id; })) {
          chain.id = id;
          if (polymer) out_.skipped.push_back("chain ' ': no chain ID; written as chain " + id);
          break;
        }
      }
    }
  }

  // The chain's residues in the set, with its skipped parts said.
  void TakeChain(const ChainOfFile& chain) {
    const std::string where = "chain " + chain.shown;
    if (!TableChainId(chain.id)) {
      out_.skipped.push_back(where +
                             ": its ID is not one to four letters and digits, as a "
                             "table's chains are; skipped");
      polymerSeen_ += static_cast<std::size_t>(
          std::count_if(chain.residues.begin(), chain.residues.end(),
                        [](const FileResidue* r) { return r->kind == ResidueKind::kPolymer; }));
      return;
    }
    int waters = 0;
    std::vector<std::string> hetero, nucleotides;
    std::vector<LeftOut> leftOut;
    std::vector<TakenResidue> taken;
    bool broken = false;  // the next residue taken starts a segment
    for (std::size_t i = 0; i < chain.residues.size(); ++i) {
      const FileResidue& residue = *chain.residues[i];
      if (chain.startsRun[i]) broken = true;
      const std::string shown = NumberShown(residue.number, residue.insertionCode);
      switch (residue.kind) {
        case ResidueKind::kWater:
          ++waters;
          continue;
        case ResidueKind::kHetero:
          hetero.push_back(residue.name + " " + shown);
          continue;
        case ResidueKind::kNucleotide:
          nucleotides.push_back(residue.name + " " + shown);
          continue;
        case ResidueKind::kPolymer:
          break;
      }
      SayUnusable(where, residue, i);
      if (std::optional<std::string> refused = Refusal(residue)) {
        leftOut.push_back(
            {shown + " (" + residue.name + ")", std::move(*refused), taken.size(), i});
        broken = true;
        continue;
      }
      TakenResidue next{&residue,
                        i,
                        TypeOfName(residue.name),
                        FindAtom(residue, "N")->position,
                        FindAtom(residue, "CA")->position,
                        FindAtom(residue, "C")->position,
                        broken || taken.empty()};
      // A peptide bond too long for one, or one that defines no torsion.
      if (!next.startsSegment) {
        const TakenResidue& before = taken.back();
        next.startsSegment = Distance(before.c, next.n) > kLongestPeptideBond ||
                             !Angled(before.ca, before.c, next.n) ||
                             !Angled(before.c, next.n, next.ca);
      }
      if (hydrogens_) next.type = StateOf(next.type, residue);
      taken.push_back(next);
      takenNumbers_.insert(NumberKey(residue));
      broken = false;
    }
    takenNumbers_.clear();
    SayLeftOut(where, leftOut, taken.size());
    if (!taken.empty()) Measure(chain.id, where, taken);
    // The residues' sentences in the chain's order, then the chain's.
    std::stable_sort(residueLines_.begin(), residueLines_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, line] : residueLines_) out_.skipped.push_back(std::move(line));
    residueLines_.clear();
    if (!hetero.empty()) {
      out_.skipped.push_back(where + ": " + std::to_string(hetero.size()) +
                             (hetero.size() == 1 ? " hetero group" : " hetero groups") +
                             " skipped (" + ShortListOf(hetero) + ")");
    }
    if (!nucleotides.empty()) {
      out_.skipped.push_back(where + ": " + std::to_string(nucleotides.size()) +
                             (nucleotides.size() == 1 ? " nucleotide" : " nucleotides") +
                             " of a nucleic acid skipped (" + nucleotides.front() +
                             (nucleotides.size() == 1 ? "" : " to " + nucleotides.back()) + ")");
    }
    if (chain.alternativeAtoms > 0) {
      out_.skipped.push_back(where + ": " + std::to_string(chain.alternativeAtoms) +
                             (chain.alternativeAtoms == 1 ? " atom" : " atoms") +
                             " of other alternative locations skipped (the first is read)");
    }
    if (chain.duplicateAtoms > 0) {
      out_.skipped.push_back(where + ": " + std::to_string(chain.duplicateAtoms) +
                             (chain.duplicateAtoms == 1 ? " atom" : " atoms") +
                             " of a name its residue has already skipped (the first is read)");
    }
    if (waters > 0) {
      out_.skipped.push_back(where + ": " + std::to_string(waters) +
                             (waters == 1 ? " water skipped" : " waters skipped"));
    }
    heteroSeen_ += hetero.size();
    nucleotidesSeen_ += nucleotides.size();
    watersSeen_ += static_cast<std::size_t>(waters);
    polymerSeen_ += taken.size() + leftOut.size();
  }

  // The residues of the polymer left out, a sentence for each run of them
  // left out for one reason: "chain A, residue 12 (GLY): no CA; skipped,
  // its chain broken there", "chain A, residues 219 (GLU) to 226 (GLN): ...".
  void SayLeftOut(const std::string& where, const std::vector<LeftOut>& leftOut,
                  std::size_t taken) {
    for (std::size_t first = 0; first < leftOut.size();) {
      std::size_t end = first + 1;
      while (end < leftOut.size() && leftOut[end].before == leftOut[first].before &&
             leftOut[end].reason == leftOut[first].reason) {
        ++end;
      }
      std::string sentence = where;
      if (end - first == 1) {
        sentence += ", residue " + leftOut[first].residue;
      } else {
        sentence += ", residues " + leftOut[first].residue + (end - first == 2 ? " and " : " to ") +
                    leftOut[end - 1].residue;
      }
      const std::size_t before = leftOut[first].before;
      const bool inside = before > 0 && before < taken;
      sentence += ": " + leftOut[first].reason +
                  (inside ? "; skipped, its chain broken there" : "; skipped");
      residueLines_.emplace_back(leftOut[first].index, std::move(sentence));
      first = end;
    }
  }

  // The atoms of a residue of the polymer taken out for their positions:
  // "chain A, residue 12 (GLY): O without a usable position (a coordinate
  // not a number, or beyond 1000000 A); taken as missing", "... CG lies on
  // an atom before it in the residue (within 0.1 A); taken as missing".
  void SayUnusable(const std::string& where, const FileResidue& residue, std::size_t index) {
    const auto found = usable_.leftOut.find(&residue);
    if (found == usable_.leftOut.end()) return;
    const std::string named = Named(where, residue);
    if (!found->second.far.empty()) {
      std::string sentence = named + ListOf(found->second.far) +
                             (found->second.far.size() == 1 ? " without a usable position"
                                                            : " without usable positions") +
                             " (a coordinate not a number, or beyond " +
                             std::to_string(static_cast<long>(kFarthestCoordinate)) +
                             " A); taken as missing";
      if (unusable_.empty()) unusable_ = sentence;
      residueLines_.emplace_back(index, std::move(sentence));
    }
    if (!found->second.onAnother.empty()) {
      residueLines_.emplace_back(
          index, named + ListOf(found->second.onAnother) +
                     (found->second.onAnother.size() == 1 ? " lies" : " lie") +
                     " on an atom before it in the residue (within 0.1 A); taken as missing");
    }
  }

  // Why a residue of the polymer is left out, or nothing when it is taken.
  std::optional<std::string> Refusal(const FileResidue& residue) const {
    if (TypeOfName(residue.name) == nullptr) return "not one of the twenty amino acids";
    std::vector<std::string> missing;
    for (const std::string_view name : {"N", "CA", "C"}) {
      if (FindAtom(residue, name) == nullptr) missing.emplace_back(name);
    }
    if (!missing.empty()) return "no " + ListOf(missing);
    if (!Angled(FindAtom(residue, "N")->position, FindAtom(residue, "CA")->position,
                FindAtom(residue, "C")->position)) {
      return "its N, CA and C lie on one another or on one line";
    }
    if (std::abs(residue.number) > structure::kLargestResidueNumber) {
      return "its number is beyond the " + std::to_string(-structure::kLargestResidueNumber) +
             " to " + std::to_string(structure::kLargestResidueNumber) + " a table holds";
    }
    if (residue.insertionCode != ' ' && !IsLetter(residue.insertionCode)) {
      return std::string("its insertion code '") + residue.insertionCode +
             "' is not a letter, as a table's are";
    }
    if (takenNumbers_.contains(NumberKey(residue))) {
      return "its number is taken by a residue before it (a number names one residue of a "
             "table's chain)";
    }
    return std::nullopt;
  }

  // The torsions, chi, puckers, geometry and frames of one chain's residues.
  void Measure(const std::string& id, const std::string& where,
               const std::vector<TakenResidue>& taken) {
    structure::ModelSet& set = out_.set;
    set.chains.push_back({id, set.Residues(), static_cast<int>(taken.size()), false});
    for (std::size_t i = 0; i < taken.size(); ++i) {
      const TakenResidue& residue = taken[i];
      const FileResidue& file = *residue.file;
      const ResidueType& type = *residue.type;
      const TakenResidue* previous = residue.startsSegment ? nullptr : &taken[i - 1];
      const TakenResidue* next =
          i + 1 < taken.size() && !taken[i + 1].startsSegment ? &taken[i + 1] : nullptr;
      // An O or OXT on its C, or in line with CA and C, defines no torsion.
      const auto carbonyl = [&](std::string_view name) -> const FileAtom* {
        const FileAtom* atom = FindAtom(file, name);
        if (atom == nullptr || Angled(residue.ca, residue.c, atom->position)) return atom;
        residueLines_.emplace_back(residue.index, Named(where, file) + "its " + std::string(name) +
                                                      " lies on its C or in line with CA and "
                                                      "C; taken as missing");
        return nullptr;
      };
      const FileAtom* o = carbonyl("O");
      const FileAtom* oxt = carbonyl("OXT");
      const bool lastOfChain = i + 1 == taken.size();

      const structure::MeasuredBackbone measured = structure::MeasureBackbone(
          {.n = residue.n,
           .ca = residue.ca,
           .c = residue.c,
           .previousC = previous != nullptr ? &previous->c : nullptr,
           .nextN = next != nullptr ? &next->n : nullptr,
           .nextCA = next != nullptr ? &next->ca : nullptr,
           .o = o != nullptr ? &o->position : nullptr,
           .oxt = oxt != nullptr && lastOfChain ? &oxt->position : nullptr});
      const structure::ResidueGeometry& geometry = measured.geometry;
      const double phi = measured.phi, omega = measured.omega;
      double psi = measured.psi;
      if (next == nullptr && o == nullptr) {
        // The O of a segment's last residue lies at psi + 180: through its
        // OXT where it has one, else trans.
        psi = oxt != nullptr
                  ? structure::TorsionDegrees(residue.n, residue.ca, residue.c, oxt->position)
                  : 180;
      }

      std::array<double, 4> chi = {NAN, NAN, NAN, NAN};
      std::vector<std::string> missing;
      std::vector<std::string> defaultChi;
      for (const structure::SideChainAtom& atom : type.sideChain) {
        if (atom.element != structure::Element::kH && FindAtom(file, atom.name) == nullptr) {
          missing.emplace_back(atom.name);
        }
      }
      for (int k = 0; k < type.chiCount; ++k) {
        const std::array<int, 4> atoms = structure::ChiAtoms(type, k);
        std::array<const FileAtom*, 4> found{};
        bool complete = true;
        for (int a = 0; a < 4; ++a) {
          found[a] = FindAtom(file, AtomName(type, atoms[a]));
          complete = complete && found[a] != nullptr;
        }
        if (complete) {
          chi[k] = structure::TorsionDegrees(found[0]->position, found[1]->position,
                                             found[2]->position, found[3]->position);
        } else {
          defaultChi.push_back("chi" + std::to_string(k + 1));
        }
      }
      const std::string named = Named(where, file);
      if (o == nullptr) {
        residueLines_.emplace_back(
            residue.index, named + "no O; placed by the geometry preset (a planar carbonyl)");
      }
      if (!missing.empty()) {
        std::string sentence = named + "no " + ListOf(missing) + "; ";
        if (defaultChi.empty()) {
          sentence += missing.size() == 1 ? "placed as its template has it"
                                          : "placed as their template has them";
        } else {
          sentence += "its " + ListOf(defaultChi) +
                      (defaultChi.size() == 1 ? " is the default" : " are the defaults");
        }
        residueLines_.emplace_back(residue.index, std::move(sentence));
      }
      if (oxt != nullptr && !lastOfChain) {
        residueLines_.emplace_back(
            residue.index, named + "its OXT is left out (only a chain's last residue has one)");
      }

      structure::Pucker pucker = structure::Pucker::kDefault;
      if (type.name == "PRO") {
        // Its ring, not a chi of the table: Cgamma-endo where N-CA-CB-CG
        // is positive.
        const FileAtom* cb = FindAtom(file, "CB");
        const FileAtom* cg = FindAtom(file, "CG");
        if (cb != nullptr && cg != nullptr) {
          const double chi1 =
              structure::TorsionDegrees(residue.n, residue.ca, cb->position, cg->position);
          pucker = chi1 > 0 ? structure::Pucker::kEndo : structure::Pucker::kExo;
        }
      }
      structure::SegmentFrame frame;
      if (residue.startsSegment) frame = {residue.n, residue.ca, residue.c, true};

      set.sequence.push_back(&type);
      set.numbers.push_back({file.number, file.insertionCode});
      set.phi.push_back(phi);
      set.psi.push_back(psi);
      set.omega.push_back(omega);
      set.chi.insert(set.chi.end(), chi.begin(), chi.end());
      set.puckers.push_back(pucker);
      set.geometry.push_back(geometry);
      set.frames.push_back(frame);
      out_.residues.push_back({file.atoms});
    }
  }

  // "chain A, residue 12 (GLY): "
  static std::string Named(const std::string& where, const FileResidue& residue) {
    return where + ", residue " + NumberShown(residue.number, residue.insertionCode) + " (" +
           residue.name + "): ";
  }

  // A file with no residue to take: what it has instead.
  [[noreturn]] void FailEmpty() const {
    const std::size_t atoms = [this] {
      std::size_t count = 0;
      for (const FileChain& chain : read_.chains) {
        for (const FileResidue& residue : chain.residues) count += residue.atoms.size();
      }
      return count;
    }();
    if (atoms == 0) {
      structure::FailFile(fileName_ +
                          ": no atoms read (not a PDB or PDBx/mmCIF file, or one whose atom "
                          "records the reader does not take)");
    }
    if (polymerSeen_ > 0 && !unusable_.empty()) {
      structure::FailFile(fileName_ + ": no residue to extract (" + unusable_ + ")");
    }
    if (polymerSeen_ > 0) {
      // Every residue of the amino-acid chains left out: the first reason.
      const auto first =
          std::find_if(out_.skipped.begin(), out_.skipped.end(), [](const std::string& line) {
            return line.ends_with("skipped") || line.find("; skipped") != std::string::npos;
          });
      structure::FailFile(fileName_ + ": no residue to extract" +
                          (first == out_.skipped.end() ? std::string() : " (" + *first + ")"));
    }
    std::vector<std::string> kinds;
    const auto count = [&kinds](std::size_t n, const char* one, const char* many) {
      if (n > 0) kinds.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
    };
    count(nucleotidesSeen_, "nucleotide", "nucleotides");
    count(heteroSeen_, "hetero group", "hetero groups");
    count(watersSeen_, "water", "waters");
    structure::FailFile(fileName_ + ": no amino-acid chain (the file has only " + ListOf(kinds) +
                        ")");
  }

  const StructureFile& read_;  // as read, every atom
  UsableAtoms usable_;
  const StructureFile& file_;  // the atoms with usable positions
  std::string fileName_;
  std::string unusable_;  // the first sentence of atoms without usable positions
  bool hydrogens_ = false;
  std::size_t polymerSeen_ = 0, heteroSeen_ = 0, nucleotidesSeen_ = 0, watersSeen_ = 0;
  ExtractedStructure out_;
  // The sentences of one chain's residues, by their place in it.
  std::vector<std::pair<std::size_t, std::string>> residueLines_;
  // The numbers of the residues taken from the chain being read.
  std::unordered_set<std::int64_t> takenNumbers_;
};

}  // namespace

ExtractedStructure ExtractStructure(const StructureFile& file, std::string_view fileName) {
  return Extraction(file, std::string(fileName)).Run();
}

ExtractedStructure ExtractStructure(std::string_view bytes, std::string_view fileName) {
  return ExtractStructure(ReadStructureFile(bytes, fileName), fileName);
}

}  // namespace pepchain::extract
