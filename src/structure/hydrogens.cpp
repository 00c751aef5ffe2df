// Hydrogens (hydrogens.hpp): one table of every hydrogen, and one placement
// function that reads it.
//
// Sources:
// - Names: the PDB's remediated (format version 3) atom names of each
//   component, with the IUPAC-IUBMB numbering of methylene hydrogens (Markley
//   et al., Pure Appl. Chem. 70, 117-142, 1998); the protonation states'
//   hydrogens named as amber names its HID, HIP, ASH, GLH, LYN and CYM.
// - X-H lengths: the equilibrium lengths of the amber14 force field
//   (ff14SB, the parm10 bond parameters), nuclear distances as force fields
//   use them: aliphatic C-H (CT-HC, CT-H1, CT-HP) 1.090, aromatic and
//   imidazole C-H (CA-HA, CW-H4, CR-H5) 1.080, N-H (N, NA, N2, N3) 1.010,
//   O-H (OH-HO) 0.960, S-H (SH-HS) 1.336.
// - Angles: tetrahedral (109.5) at sp3 centres, a lone CH at the same angle
//   to each of its centre's three bonds (the angle terms' optimum when their
//   equilibria are one value, as amber14's are: 109.5 for H1-CT-N, H1-CT-C
//   and HC-CT-CT, also where a proline ring squeezes its CA), planar
//   bisectors at sp2 ones; the rotatable groups at amber14's angles (CT-OH-HO 108.5, C-OH-HO
//   and CA-OH-HO 113.0, CT-SH-HS 96.0, CT-N3-H 109.5, C-N-H 120.0) and at
//   staggered torsions: methyls, NH3+ and the hydroxyls and thiol of SER,
//   THR and CYS trans (180) to the heavy atom two bonds back, the others at
//   +-60; the phenol H of TYR and the carboxylic acid H of ASH and GLH in
//   their ring or group plane, syn to the other oxygen.
#include "structure/hydrogens.hpp"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "pdbx/pdbx_table.hpp"
#include "structure/builder.hpp"
#include "structure/residues.hpp"
#include "structure/trigonometry.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {
namespace {

constexpr double kAliphaticCH = 1.090, kAromaticCH = 1.080, kNH = 1.010, kOH = 0.960, kSH = 1.336;
constexpr double kTetrahedral = 109.5;
constexpr double kAmideAngle = 120.0;

using Site = HydrogenSite;
using Shape = HydrogenShape;

constexpr HydrogenRow Planar(std::string_view residue, std::string_view name, std::string_view on,
                             std::string_view a, std::string_view b, double bond) {
  return {Site::kSideChain, residue, name, Shape::kPlanar, on, {a, b, {}}, bond, 0, 0};
}
constexpr HydrogenRow One(std::string_view residue, std::string_view name, std::string_view on,
                          std::string_view a, std::string_view b, std::string_view c) {
  return {Site::kSideChain, residue, name, Shape::kTetrahedralOne, on, {a, b, c},
          kAliphaticCH,     0,       0};
}
// The two hydrogens of a methylene: `name`2 and `name`3 are two rows.
constexpr HydrogenRow Two(std::string_view residue, std::string_view name, std::string_view on,
                          std::string_view a, std::string_view b, int side) {
  return {Site::kSideChain, residue,      name, Shape::kTetrahedralTwo,   on,
          {a, b, {}},       kAliphaticCH, 0,    static_cast<double>(side)};
}
constexpr HydrogenRow Rotor(std::string_view residue, std::string_view name, std::string_view on,
                            std::string_view a, std::string_view b, double bond, double angle,
                            double torsion) {
  return {Site::kSideChain, residue, name, Shape::kTorsion, on, {a, b, {}}, bond, angle, torsion};
}

#define METHYLENE(res, stem, on, a, b) \
  Two(res, stem "2", on, a, b, -1), Two(res, stem "3", on, a, b, +1)
#define METHYL(res, stem, on, a, b)                                   \
  Rotor(res, stem "1", on, a, b, kAliphaticCH, kTetrahedral, 180),    \
      Rotor(res, stem "2", on, a, b, kAliphaticCH, kTetrahedral, 60), \
      Rotor(res, stem "3", on, a, b, kAliphaticCH, kTetrahedral, -60)

// The side chains of each state, the backbone's first. A residue's
// hydrogens are written in this order: those of N, HA, then these. The
// charged amine's are H, H2 and H3: H and H2 are the amine's own in the
// Chemical Component Dictionary, and OpenMM's residue templates name the
// third H3, so both its PDB and its PDBx reader bond all three (its PDBx
// reader keeps the names it reads: an H1 would be left without its bond).
constexpr HydrogenRow kRows[] = {
    {Site::kAmine, {}, "H", Shape::kTorsion, "N", {"C", "CA", {}}, kNH, kTetrahedral, 180},
    {Site::kAmine, {}, "H2", Shape::kTorsion, "N", {"C", "CA", {}}, kNH, kTetrahedral, 60},
    {Site::kAmine, {}, "H3", Shape::kTorsion, "N", {"C", "CA", {}}, kNH, kTetrahedral, -60},
    {Site::kProlineAmine, {}, "H2", Shape::kTetrahedralTwo, "N", {"CA", "CD", {}}, kNH, 0, -1},
    {Site::kProlineAmine, {}, "H3", Shape::kTetrahedralTwo, "N", {"CA", "CD", {}}, kNH, 0, +1},
    {Site::kAmide, {}, "H", Shape::kPlanar, "N", {"CA", "-C", {}}, kNH, 0, 0},
    {Site::kAlpha, {}, "HA", Shape::kTetrahedralOne, "CA", {"N", "C", "CB"}, kAliphaticCH, 0, 0},
    METHYLENE("GLY", "HA", "CA", "N", "C"),
    METHYL("ALA", "HB", "CB", "N", "CA"),
    // ARG: the guanidinium's H cis (0) or trans (180) to NE.
    METHYLENE("ARG", "HB", "CB", "CA", "CG"),
    METHYLENE("ARG", "HG", "CG", "CB", "CD"),
    METHYLENE("ARG", "HD", "CD", "CG", "NE"),
    Planar("ARG", "HE", "NE", "CD", "CZ", kNH),
    Rotor("ARG", "HH11", "NH1", "NE", "CZ", kNH, kAmideAngle, 0),
    Rotor("ARG", "HH12", "NH1", "NE", "CZ", kNH, kAmideAngle, 180),
    Rotor("ARG", "HH21", "NH2", "NE", "CZ", kNH, kAmideAngle, 0),
    Rotor("ARG", "HH22", "NH2", "NE", "CZ", kNH, kAmideAngle, 180),
    // ASN, GLN: the amide's H21 cis to the carbonyl O, H22 trans.
    METHYLENE("ASN", "HB", "CB", "CA", "CG"),
    Rotor("ASN", "HD21", "ND2", "OD1", "CG", kNH, kAmideAngle, 0),
    Rotor("ASN", "HD22", "ND2", "OD1", "CG", kNH, kAmideAngle, 180),
    METHYLENE("ASP", "HB", "CB", "CA", "CG"),
    METHYLENE("ASH", "HB", "CB", "CA", "CG"),
    Rotor("ASH", "HD2", "OD2", "OD1", "CG", kOH, 113.0, 0),
    METHYLENE("CYS", "HB", "CB", "CA", "SG"),
    Rotor("CYS", "HG", "SG", "CA", "CB", kSH, 96.0, 180),
    METHYLENE("CYM", "HB", "CB", "CA", "SG"),
    METHYLENE("GLN", "HB", "CB", "CA", "CG"),
    METHYLENE("GLN", "HG", "CG", "CB", "CD"),
    Rotor("GLN", "HE21", "NE2", "OE1", "CD", kNH, kAmideAngle, 0),
    Rotor("GLN", "HE22", "NE2", "OE1", "CD", kNH, kAmideAngle, 180),
    METHYLENE("GLU", "HB", "CB", "CA", "CG"),
    METHYLENE("GLU", "HG", "CG", "CB", "CD"),
    METHYLENE("GLH", "HB", "CB", "CA", "CG"),
    METHYLENE("GLH", "HG", "CG", "CB", "CD"),
    Rotor("GLH", "HE2", "OE2", "OE1", "CD", kOH, 113.0, 0),
    // HIS is HIE: Nepsilon2-H.
    METHYLENE("HIS", "HB", "CB", "CA", "CG"),
    Planar("HIS", "HD2", "CD2", "CG", "NE2", kAromaticCH),
    Planar("HIS", "HE1", "CE1", "ND1", "NE2", kAromaticCH),
    Planar("HIS", "HE2", "NE2", "CE1", "CD2", kNH),
    METHYLENE("HID", "HB", "CB", "CA", "CG"),
    Planar("HID", "HD1", "ND1", "CG", "CE1", kNH),
    Planar("HID", "HD2", "CD2", "CG", "NE2", kAromaticCH),
    Planar("HID", "HE1", "CE1", "ND1", "NE2", kAromaticCH),
    METHYLENE("HIP", "HB", "CB", "CA", "CG"),
    Planar("HIP", "HD1", "ND1", "CG", "CE1", kNH),
    Planar("HIP", "HD2", "CD2", "CG", "NE2", kAromaticCH),
    Planar("HIP", "HE1", "CE1", "ND1", "NE2", kAromaticCH),
    Planar("HIP", "HE2", "NE2", "CE1", "CD2", kNH),
    One("ILE", "HB", "CB", "CA", "CG1", "CG2"),
    METHYLENE("ILE", "HG1", "CG1", "CB", "CD1"),
    METHYL("ILE", "HG2", "CG2", "CA", "CB"),
    METHYL("ILE", "HD1", "CD1", "CB", "CG1"),
    METHYLENE("LEU", "HB", "CB", "CA", "CG"),
    One("LEU", "HG", "CG", "CB", "CD1", "CD2"),
    METHYL("LEU", "HD1", "CD1", "CB", "CG"),
    METHYL("LEU", "HD2", "CD2", "CB", "CG"),
    METHYLENE("LYS", "HB", "CB", "CA", "CG"),
    METHYLENE("LYS", "HG", "CG", "CB", "CD"),
    METHYLENE("LYS", "HD", "CD", "CG", "CE"),
    METHYLENE("LYS", "HE", "CE", "CD", "NZ"),
    Rotor("LYS", "HZ1", "NZ", "CD", "CE", kNH, kTetrahedral, 180),
    Rotor("LYS", "HZ2", "NZ", "CD", "CE", kNH, kTetrahedral, 60),
    Rotor("LYS", "HZ3", "NZ", "CD", "CE", kNH, kTetrahedral, -60),
    METHYLENE("LYN", "HB", "CB", "CA", "CG"),
    METHYLENE("LYN", "HG", "CG", "CB", "CD"),
    METHYLENE("LYN", "HD", "CD", "CG", "CE"),
    METHYLENE("LYN", "HE", "CE", "CD", "NZ"),
    Rotor("LYN", "HZ2", "NZ", "CD", "CE", kNH, kTetrahedral, 60),
    Rotor("LYN", "HZ3", "NZ", "CD", "CE", kNH, kTetrahedral, -60),
    METHYLENE("MET", "HB", "CB", "CA", "CG"),
    METHYLENE("MET", "HG", "CG", "CB", "SD"),
    METHYL("MET", "HE", "CE", "CG", "SD"),
    METHYLENE("PHE", "HB", "CB", "CA", "CG"),
    Planar("PHE", "HD1", "CD1", "CG", "CE1", kAromaticCH),
    Planar("PHE", "HD2", "CD2", "CG", "CE2", kAromaticCH),
    Planar("PHE", "HE1", "CE1", "CD1", "CZ", kAromaticCH),
    Planar("PHE", "HE2", "CE2", "CD2", "CZ", kAromaticCH),
    Planar("PHE", "HZ", "CZ", "CE1", "CE2", kAromaticCH),
    METHYLENE("PRO", "HB", "CB", "CA", "CG"),
    METHYLENE("PRO", "HG", "CG", "CB", "CD"),
    METHYLENE("PRO", "HD", "CD", "CG", "N"),
    METHYLENE("SER", "HB", "CB", "CA", "OG"),
    Rotor("SER", "HG", "OG", "CA", "CB", kOH, 108.5, 180),
    One("THR", "HB", "CB", "CA", "OG1", "CG2"),
    Rotor("THR", "HG1", "OG1", "CA", "CB", kOH, 108.5, 180),
    METHYL("THR", "HG2", "CG2", "CA", "CB"),
    METHYLENE("TRP", "HB", "CB", "CA", "CG"),
    Planar("TRP", "HD1", "CD1", "CG", "NE1", kAromaticCH),
    Planar("TRP", "HE1", "NE1", "CD1", "CE2", kNH),
    Planar("TRP", "HE3", "CE3", "CD2", "CZ3", kAromaticCH),
    Planar("TRP", "HZ2", "CZ2", "CE2", "CH2", kAromaticCH),
    Planar("TRP", "HZ3", "CZ3", "CE3", "CH2", kAromaticCH),
    Planar("TRP", "HH2", "CH2", "CZ2", "CZ3", kAromaticCH),
    METHYLENE("TYR", "HB", "CB", "CA", "CG"),
    Planar("TYR", "HD1", "CD1", "CG", "CE1", kAromaticCH),
    Planar("TYR", "HD2", "CD2", "CG", "CE2", kAromaticCH),
    Planar("TYR", "HE1", "CE1", "CD1", "CZ", kAromaticCH),
    Planar("TYR", "HE2", "CE2", "CD2", "CZ", kAromaticCH),
    Rotor("TYR", "HH", "OH", "CE1", "CZ", kOH, 113.0, 0),
    One("VAL", "HB", "CB", "CA", "CG1", "CG2"),
    METHYL("VAL", "HG1", "CG1", "CA", "CB"),
    METHYL("VAL", "HG2", "CG2", "CA", "CB"),
    // The caps (caps.hpp): the acetyl's methyl with H1 eclipsing O (so
    // staggered against the N it binds), the methylamide's amide H as a
    // backbone N's and its methyl H1 trans to the chain's C, and the amide's
    // HN1 cis to the chain's O (Z), HN2 trans, as ASN's HD21 and HD22.
    Rotor("ACE", "H1", "CH3", "O", "C", kAliphaticCH, kTetrahedral, 0),
    Rotor("ACE", "H2", "CH3", "O", "C", kAliphaticCH, kTetrahedral, 120),
    Rotor("ACE", "H3", "CH3", "O", "C", kAliphaticCH, kTetrahedral, -120),
    Planar("NME", "H", "N", "C", "-C", kNH),
    METHYL("NME", "H", "C", "-C", "N"),
    Rotor("NH2", "HN1", "N", "-CA", "-C", kNH, kAmideAngle, 180),
    Rotor("NH2", "HN2", "N", "-CA", "-C", kNH, kAmideAngle, 0),
};

#undef METHYLENE
#undef METHYL

// The rows of one residue type at one place in the chain, as indices into
// its heavy atoms (-1: the C of the residue before).
struct LocalStep {
  const HydrogenRow* row;
  int on;
  std::array<int, 3> ref;
};

int HeavyIndex(const ResidueType& type, std::string_view name) {
  if (name == "-C") return -1;
  for (int k = 0; k < 4; ++k)
    if (pdbx::kBackboneAtomNames[k] == name) return k;
  for (std::size_t i = 0; i < type.sideChain.size(); ++i)
    if (type.sideChain[i].name == name) return 4 + static_cast<int>(i);
  return -2;  // not in this residue (the tests hold every row to its atoms)
}

bool Applies(const HydrogenRow& row, const ResidueType& type, bool first) {
  const bool proline = type.geometryClass == ResidueClass::kProline;
  switch (row.site) {
    case Site::kSideChain:
      return row.residue == StateName(type);
    case Site::kAmide:
      return !first && !proline;
    case Site::kAlpha:
      return type.geometryClass != ResidueClass::kGlycine;
    case Site::kAmine:
      return first && !proline;
    case Site::kProlineAmine:
      return first && proline;
  }
  return false;
}

// The steps of every type, first in the chain or not: [type index * 2 + first].
const std::vector<std::vector<LocalStep>>& LocalSteps() {
  static const std::vector<std::vector<LocalStep>> table = [] {
    std::vector<std::vector<LocalStep>> all;
    for (const ResidueType& type : ResidueTypesWithStates()) {
      for (const bool first : {false, true}) {
        std::vector<LocalStep> steps;
        for (const HydrogenRow& row : kRows) {
          if (!Applies(row, type, first)) continue;
          LocalStep step{&row, HeavyIndex(type, row.on), {}};
          for (int k = 0; k < 3; ++k)
            step.ref[k] = row.ref[k].empty() ? -2 : HeavyIndex(type, row.ref[k]);
          steps.push_back(step);
        }
        all.push_back(std::move(steps));
      }
    }
    return all;
  }();
  return table;
}

// The atom named `name` among the atoms of `residue`, -1 when it has none.
int AtomNamed(const Topology& topology, const Residue& residue, std::string_view name) {
  for (int k = 0; k < residue.atomCount; ++k) {
    if (topology.atoms[static_cast<std::size_t>(residue.firstAtom + k)].name == name)
      return residue.firstAtom + k;
  }
  return -1;
}

// A cap's rows (caps.hpp), its atoms found by name ("-C": of the residue
// before), as heavy-topology indices.
std::vector<LocalStep> CapSteps(const Topology& heavy, std::size_t r) {
  const Residue& residue = heavy.residues[r];
  std::vector<LocalStep> steps;
  auto find = [&](std::string_view name) {
    if (name.empty()) return -2;
    if (name.front() == '-')
      return r == 0 ? -2 : AtomNamed(heavy, heavy.residues[r - 1], name.substr(1));
    return AtomNamed(heavy, residue, name);
  };
  for (const HydrogenRow& row : kRows) {
    if (row.site != Site::kSideChain || row.residue != residue.type->name) continue;
    steps.push_back({&row, find(row.on), {find(row.ref[0]), find(row.ref[1]), find(row.ref[2])}});
  }
  return steps;
}

const std::vector<LocalStep>& StepsOf(const ResidueType& type, bool first) {
  const std::size_t index = static_cast<std::size_t>(&type - ResidueTypesWithStates().data());
  return LocalSteps()[index * 2 + (first ? 1 : 0)];
}

Vec3 Plus(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 Scaled(const Vec3& a, double f) {
  return {a.x * f, a.y * f, a.z * f};
}

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kPlanar:
      return "planar";
    case Shape::kTetrahedralOne:
      return "tetrahedral";
    case Shape::kTetrahedralTwo:
      return "methylene";
    case Shape::kTorsion:
      return "torsion";
  }
  return "";
}

const char* SiteName(Site site) {
  switch (site) {
    case Site::kSideChain:
      return "";
    case Site::kAmide:
      return "amide";
    case Site::kAlpha:
      return "alpha";
    case Site::kAmine:
      return "amine";
    case Site::kProlineAmine:
      return "amine-PRO";
  }
  return "";
}

}  // namespace

std::span<const HydrogenRow> HydrogenRows() {
  return kRows;
}

HydrogenChain AddHydrogens(const Topology& heavy) {
  HydrogenChain chain;
  Topology& out = chain.topology;
  out.hasOxt = heavy.hasOxt;
  out.residues.reserve(heavy.residues.size());
  // A residue after an N-terminal cap is no terminus; a cap's rows are
  // found by name, already as heavy-topology indices.
  std::vector<std::vector<LocalStep>> capSteps(heavy.residues.size());
  auto stepsOf = [&](std::size_t r) -> const std::vector<LocalStep>& {
    const ResidueType& type = *heavy.residues[r].type;
    return type.cap ? capSteps[r] : StepsOf(type, r == 0);
  };
  std::size_t hydrogens = 0;
  for (std::size_t r = 0; r < heavy.residues.size(); ++r) {
    if (heavy.residues[r].type->cap) capSteps[r] = CapSteps(heavy, r);
    hydrogens += stepsOf(r).size();
  }
  out.atoms.reserve(heavy.atoms.size() + hydrogens);
  chain.heavyAtoms.reserve(heavy.atoms.size());
  chain.steps.reserve(hydrogens);
  const SineCosine tetrahedralHalf = DegreesSinCos(kTetrahedral / 2);
  for (std::size_t r = 0; r < heavy.residues.size(); ++r) {
    const Residue& residue = heavy.residues[r];
    Residue written{residue.type, residue.number, static_cast<int>(out.atoms.size()), 0,
                    residue.insertionCode};
    for (int k = 0; k < residue.atomCount; ++k) {
      chain.heavyAtoms.push_back(static_cast<int>(out.atoms.size()));
      out.atoms.push_back(heavy.atoms[static_cast<std::size_t>(residue.firstAtom + k)]);
    }
    const int previousC = r == 0 ? -1 : AtomNamed(heavy, heavy.residues[r - 1], "C");
    const bool cap = residue.type->cap;
    for (const LocalStep& local : stepsOf(r)) {
      const HydrogenRow& row = *local.row;
      auto global = [&](int index) {
        return cap ? index : index == -1 ? previousC : residue.firstAtom + index;
      };
      HydrogenStep step{static_cast<int>(out.atoms.size()),
                        row.shape,
                        global(local.on),
                        {global(local.ref[0]), global(local.ref[1]), global(local.ref[2])},
                        row.bond,
                        0,
                        0,
                        0,
                        0};
      if (row.shape == Shape::kTorsion) {
        const SineCosine angle = DegreesSinCos(row.angle);
        const SineCosine torsion = DegreesSinCos(row.torsion);
        step.cosAngle = angle.cosine;
        step.sinAngle = angle.sine;
        step.cosTorsion = torsion.cosine;
        step.sinTorsion = torsion.sine;
      } else if (row.shape == Shape::kTetrahedralTwo) {
        step.cosAngle = tetrahedralHalf.cosine;
        step.sinAngle = tetrahedralHalf.sine;
        step.sinTorsion = row.torsion;
      }
      chain.steps.push_back(step);
      out.atoms.push_back({row.name, Element::kH, static_cast<int>(r)});
    }
    written.atomCount = static_cast<int>(out.atoms.size()) - written.firstAtom;
    out.residues.push_back(written);
  }
  return chain;
}

void DetachSegmentStarts(HydrogenChain& chain, const Topology& heavy,
                         std::span<const int> segmentStarts) {
  const SineCosine angle = DegreesSinCos(kAmideAngle);
  const SineCosine torsion = DegreesSinCos(kUnusedPhi + 180);
  for (const int r : segmentStarts) {
    if (r <= 0 || static_cast<std::size_t>(r) >= heavy.residues.size()) continue;
    const Residue& residue = heavy.residues[static_cast<std::size_t>(r)];
    const int n = AtomNamed(heavy, residue, "N");
    const int ca = AtomNamed(heavy, residue, "CA");
    const int c = AtomNamed(heavy, residue, "C");
    if (n < 0 || ca < 0 || c < 0) continue;
    for (HydrogenStep& step : chain.steps) {
      // The amide H: on the N, planar between its CA and the C before.
      if (step.on != n || step.shape != Shape::kPlanar || step.ref[0] != ca) continue;
      step.shape = Shape::kTorsion;
      step.ref = {c, ca, -1};
      step.cosAngle = angle.cosine;
      step.sinAngle = angle.sine;
      step.cosTorsion = torsion.cosine;
      step.sinTorsion = torsion.sine;
    }
  }
}

void PlaceHydrogens(const HydrogenChain& chain, std::span<const Vec3> heavy, std::span<Vec3> all) {
  for (std::size_t i = 0; i < chain.heavyAtoms.size(); ++i)
    all[static_cast<std::size_t>(chain.heavyAtoms[i])] = heavy[i];
  for (const HydrogenStep& step : chain.steps) {
    const Vec3& x = heavy[static_cast<std::size_t>(step.on)];
    auto from = [&](int k) {
      return Unit(Minus(x, heavy[static_cast<std::size_t>(step.ref[static_cast<std::size_t>(k)])]));
    };
    Vec3 h;
    switch (step.shape) {
      case Shape::kPlanar:
        h = Plus(x, Scaled(Unit(Plus(from(0), from(1))), step.bond));
        break;
      case Shape::kTetrahedralOne: {
        // The one direction at the same angle to all three bonds: the normal
        // of the plane through the three unit vectors' tips, on the side
        // away from them.
        const Vec3 a = from(0), b = from(1), c = from(2);
        const Vec3 normal = Unit(Cross(Minus(b, a), Minus(c, a)));
        const double side = Dot(normal, Plus(Plus(a, b), c)) < 0 ? -1 : 1;
        h = Plus(x, Scaled(normal, side * step.bond));
        break;
      }
      case Shape::kTetrahedralTwo: {
        const Vec3 a = from(0), b = from(1);
        const Vec3 out = Unit(Plus(a, b));
        // Cross(A - X, B - X) is Cross(-a, -b) = Cross(a, b).
        const Vec3 normal = Unit(Cross(a, b));
        h = Plus(x, Plus(Scaled(out, step.bond * step.cosAngle),
                         Scaled(normal, step.bond * step.sinAngle * step.sinTorsion)));
        break;
      }
      case Shape::kTorsion:
        h = PlaceFromInternal(heavy[static_cast<std::size_t>(step.ref[0])],
                              heavy[static_cast<std::size_t>(step.ref[1])], x, step.bond,
                              step.cosAngle, step.sinAngle, step.cosTorsion, step.sinTorsion);
        break;
    }
    all[static_cast<std::size_t>(step.atom)] = h;
  }
}

std::string HydrogenTemplateTable() {
  std::string text = "residue\tatom\ton\tref1\tref2\tref3\tbond\tangle\ttorsion\tshape\n";
  for (const HydrogenRow& row : kRows) {
    char numbers[96];
    if (row.shape == Shape::kTorsion) {
      std::snprintf(numbers, sizeof numbers, "%.3f\t%.2f\t%.3f", row.bond, row.angle, row.torsion);
    } else if (row.shape == Shape::kTetrahedralTwo) {
      std::snprintf(numbers, sizeof numbers, "%.3f\t%.2f\t%s", row.bond, kTetrahedral,
                    row.torsion < 0 ? "side-" : "side+");
    } else {
      std::snprintf(numbers, sizeof numbers, "%.3f\t\t", row.bond);
    }
    text.append(row.site == Site::kSideChain ? row.residue : SiteName(row.site)).append("\t");
    text.append(row.name).append("\t").append(row.on).append("\t");
    for (const std::string_view ref : row.ref) text.append(ref).append("\t");
    text.append(numbers).append("\t").append(ShapeName(row.shape)).append("\n");
  }
  return text;
}

}  // namespace pepchain::structure
