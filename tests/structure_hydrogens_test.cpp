// Hydrogens placed from a built chain: every row names atoms its residue has,
// every hydrogen sits at its bond length in the shape its row gives, the
// methylene hydrogens are numbered as IUPAC numbers them, and the writers
// give them the element H.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "structure/caps.hpp"
#include "structure/chain_pipeline.hpp"
#include "structure/hydrogens.hpp"
#include "structure/residues.hpp"
#include "structure/structure_writer.hpp"
#include "structure/torsions.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Degrees(double radians) {
  return radians * 180 / kPi;
}

double Angle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = Unit(Minus(a, b)), v = Unit(Minus(c, b));
  return Degrees(std::acos(Dot(u, v)));
}

double Torsion(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  return TorsionDegrees(a, b, c, d);
}

// GLY-X-GLY of every type in every state, then one chain beginning with a
// proline: every residue first, inside and last somewhere.
struct Built {
  HydrogenChain chain;
  std::vector<Vec3> all;
};

// The chain of `sequence`, extended (phi -120, psi 130).
Built Build(const std::vector<const ResidueType*>& sequence) {
  const Topology heavy = MakeTopology(sequence, true);
  const std::vector<double> phi(sequence.size(), -120), psi(sequence.size(), 130);
  std::vector<Vec3> coordinates(heavy.atoms.size());
  BuildChains(heavy, {{phi, psi, {}}, {}, 1}, {}, coordinates);
  Built built{AddHydrogens(heavy), {}};
  built.all.resize(built.chain.topology.atoms.size(), Vec3{NAN, NAN, NAN});
  PlaceHydrogens(built.chain, coordinates, built.all);
  return built;
}

// Each type in each state first in a chain (X-GLY), and between glycines.
std::vector<std::vector<const ResidueType*>> EveryStateFirstAndInside() {
  std::vector<std::vector<const ResidueType*>> chains;
  for (const ResidueType& type : ResidueTypesWithStates()) {
    chains.push_back({&type, &Glycine()});
    chains.push_back({&Glycine(), &type, &Glycine()});
  }
  return chains;
}

TEST(Hydrogens, EveryRowNamesAStateAndAtomsOfItsResidue) {
  std::set<std::string_view> states;
  for (const ResidueType& type : ResidueTypesWithStates()) states.insert(StateName(type));
  for (const ResidueType* cap : {&AcetylCap(), &MethylamideCap(), &AmideCap()})
    states.insert(cap->name);  // their rows resolve in the caps' tests
  for (const HydrogenRow& row : HydrogenRows()) {
    if (row.site == HydrogenSite::kSideChain) {
      EXPECT_TRUE(states.count(row.residue)) << row.name;
    }
  }
  // First, inside and last, every row's atoms resolve to atoms of the chain.
  for (const bool first : {false, true}) {
    for (const ResidueType& type : ResidueTypesWithStates()) {
      std::vector<const ResidueType*> sequence{&type, &type, &Glycine()};
      if (!first) sequence.insert(sequence.begin(), &Glycine());
      const HydrogenChain chain = AddHydrogens(MakeTopology(sequence, true));
      const int heavyAtoms = static_cast<int>(chain.heavyAtoms.size());
      for (const HydrogenStep& step : chain.steps) {
        EXPECT_TRUE(step.on >= 0 && step.on < heavyAtoms) << StateName(type);
        const int used = step.shape == HydrogenShape::kTetrahedralOne ? 3 : 2;
        for (int k = 0; k < used; ++k)
          EXPECT_TRUE(step.ref[k] >= 0 && step.ref[k] < heavyAtoms)
              << StateName(type) << " " << chain.topology.atoms[step.atom].name;
      }
    }
  }
}

TEST(Hydrogens, NamesAtTheTerminiAndOnProline) {
  // (sequence, residue, its hydrogens in the order written)
  const struct {
    const char* sequence;
    int residue;
    std::vector<std::string_view> names;
  } cases[] = {
      {"GAG", 0, {"H", "H2", "H3", "HA2", "HA3"}},
      {"GAG", 1, {"H", "HA", "HB1", "HB2", "HB3"}},
      {"PPG", 0, {"H2", "H3", "HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3"}},
      {"PPG", 1, {"HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3"}},
      {"GSG", 1, {"H", "HA", "HB2", "HB3", "HG"}},
  };
  for (const auto& c : cases) {
    std::vector<const ResidueType*> sequence;
    for (const char* p = c.sequence; *p != '\0'; ++p)
      sequence.push_back(FindResidueType(std::string(1, *p)));
    const HydrogenChain chain = AddHydrogens(MakeTopology(sequence, true));
    const Residue& residue = chain.topology.residues[c.residue];
    std::vector<std::string_view> names;
    for (int k = 0; k < residue.atomCount; ++k) {
      const Atom& atom = chain.topology.atoms[residue.firstAtom + k];
      if (atom.element == Element::kH) names.push_back(atom.name);
    }
    EXPECT_EQ(names, c.names) << c.sequence << " " << c.residue;
  }
}

TEST(Hydrogens, EachSitsAtItsBondInTheShapeOfItsRow) {
  for (const auto& sequence : EveryStateFirstAndInside()) {
    const Built built = Build(sequence);
    const std::vector<Vec3>& at = built.all;
    for (std::size_t i = 0; i < built.chain.steps.size(); ++i) {
      const HydrogenStep& step = built.chain.steps[i];
      const std::string name(built.chain.topology.atoms[step.atom].name);
      const Vec3& h = at[step.atom];
      const Vec3& x = at[built.chain.heavyAtoms[step.on]];
      auto ref = [&](int k) { return at[built.chain.heavyAtoms[step.ref[k]]]; };
      EXPECT_NEAR(Distance(h, x), step.bond, 1e-9) << name;
      switch (step.shape) {
        case HydrogenShape::kPlanar:
          EXPECT_NEAR(std::abs(Torsion(ref(0), ref(1), x, h)), 180, 1e-6) << name;
          EXPECT_NEAR(Angle(ref(0), x, h), Angle(ref(1), x, h), 1e-6) << name;
          break;
        case HydrogenShape::kTetrahedralOne:
          // The same angle to each bond, also at a proline's CA, whose ring
          // squeezes N-CA-CB to 103 degrees.
          for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(Angle(ref(k), x, h), Angle(ref(0), x, h), 1e-6) << name;
            EXPECT_NEAR(Angle(ref(k), x, h), 109.5, 3) << name;
          }
          break;
        case HydrogenShape::kTetrahedralTwo: {
          // IUPAC's numbering: seen along ref[0] -> X, the one numbered 2 lies
          // 120 degrees clockwise of ref[1], the one numbered 3 120 degrees
          // anticlockwise (a torsion from any atom before ref[0]).
          const Vec3 before = ref(0).x == x.x ? ref(1) : Vec3{x.x + 7, x.y - 3, x.z + 11};
          const double turn = std::remainder(
              Torsion(before, ref(0), x, h) - Torsion(before, ref(0), x, ref(1)), 360.0);
          EXPECT_NEAR(turn, name.back() == '2' ? 120 : -120, 6) << name;
          EXPECT_NEAR(Angle(ref(0), x, h), 109, 3) << name;
          break;
        }
        case HydrogenShape::kTorsion:
          EXPECT_NEAR(Angle(ref(1), x, h), Degrees(std::atan2(step.sinAngle, step.cosAngle)), 1e-6)
              << name;
          EXPECT_NEAR(std::cos(Torsion(ref(0), ref(1), x, h) * kPi / 180), step.cosTorsion, 1e-9)
              << name;
          break;
      }
    }
    // The heavy atoms are copied as they were built, and no hydrogen is
    // closer than 1.5 A to a heavy atom it is not bonded to, nor than 1.4 A
    // to another hydrogen.
    for (std::size_t i = 0; i < built.chain.steps.size(); ++i) {
      const HydrogenStep& step = built.chain.steps[i];
      for (std::size_t k = 0; k < built.chain.heavyAtoms.size(); ++k) {
        if (static_cast<int>(k) == step.on) continue;
        EXPECT_GT(Distance(at[step.atom], at[built.chain.heavyAtoms[k]]), 1.5)
            << built.chain.topology.atoms[step.atom].name << " residue "
            << built.chain.topology.atoms[step.atom].residue;
      }
      for (std::size_t j = i + 1; j < built.chain.steps.size(); ++j)
        EXPECT_GT(Distance(at[step.atom], at[built.chain.steps[j].atom]), 1.4);
    }
  }
}

// Each histidine tautomer's ring within two standard deviations of the
// protonation-dependent values of Malinska et al. (Acta Cryst. D71, 1444,
// 2015), the implied ring-closing bond CE1-NE2 included.
TEST(HydrogensStates, EachHistidineTautomerHasItsOwnRing) {
  struct Value {
    std::vector<std::string_view> atoms;  // a bond or an angle
    double mean, sigma;
  };
  const struct {
    const char* state;
    std::vector<Value> values;
  } cases[] = {
      {"HIS",  // Nepsilon2-H
       {{{"CG", "ND1"}, 1.382, 0.009},
        {{"ND1", "CE1"}, 1.320, 0.008},
        {{"CE1", "NE2"}, 1.335, 0.014},
        {{"NE2", "CD2"}, 1.367, 0.009},
        {{"CD2", "CG"}, 1.359, 0.010},
        {{"ND1", "CG", "CD2"}, 109.1, 0.5},
        {{"CG", "ND1", "CE1"}, 105.3, 0.9},
        {{"ND1", "CE1", "NE2"}, 111.9, 1.0},
        {{"CE1", "NE2", "CD2"}, 107.2, 0.8},
        {{"NE2", "CD2", "CG"}, 106.5, 0.7}}},
      {"HID",
       {{{"CG", "ND1"}, 1.371, 0.009},
        {{"ND1", "CE1"}, 1.338, 0.008},
        {{"CE1", "NE2"}, 1.316, 0.009},
        {{"NE2", "CD2"}, 1.377, 0.007},
        {{"CD2", "CG"}, 1.356, 0.009},
        {{"ND1", "CG", "CD2"}, 105.1, 0.5},
        {{"CG", "ND1", "CE1"}, 108.1, 0.5},
        {{"ND1", "CE1", "NE2"}, 111.3, 0.6},
        {{"CE1", "NE2", "CD2"}, 105.3, 0.6},
        {{"NE2", "CD2", "CG"}, 110.3, 0.6},
        {{"CB", "CG", "ND1"}, 123.4, 1.6}}},
      {"HIP",
       {{{"CG", "ND1"}, 1.379, 0.007},
        {{"ND1", "CE1"}, 1.325, 0.008},
        {{"CE1", "NE2"}, 1.316, 0.009},
        {{"NE2", "CD2"}, 1.373, 0.007},
        {{"CD2", "CG"}, 1.353, 0.007},
        {{"ND1", "CG", "CD2"}, 105.9, 0.5},
        {{"CG", "ND1", "CE1"}, 109.3, 0.5},
        {{"ND1", "CE1", "NE2"}, 108.4, 0.5},
        {{"CE1", "NE2", "CD2"}, 108.9, 0.6},
        {{"NE2", "CD2", "CG"}, 107.4, 0.5},
        {{"CB", "CG", "ND1"}, 122.7, 1.2}}},
  };
  for (const auto& c : cases) {
    const Built built = Build({&Glycine(), FindResidueType(c.state), &Glycine()});
    const Residue& his = built.chain.topology.residues[1];
    auto at = [&](std::string_view name) {
      for (int k = 0; k < his.atomCount; ++k) {
        if (built.chain.topology.atoms[his.firstAtom + k].name == name)
          return built.all[his.firstAtom + k];
      }
      ADD_FAILURE() << c.state << " has no " << name;
      return Vec3{};
    };
    for (const Value& value : c.values) {
      const double measured =
          value.atoms.size() == 2
              ? Distance(at(value.atoms[0]), at(value.atoms[1]))
              : Angle(at(value.atoms[0]), at(value.atoms[1]), at(value.atoms[2]));
      EXPECT_NEAR(measured, value.mean, 2 * value.sigma)
          << c.state << " " << value.atoms[0] << "-" << value.atoms[1];
    }
  }
}

TEST(Hydrogens, WritersGiveThemTheElementH) {
  const std::vector<const ResidueType*> sequence{FindResidueType("HID"), FindResidueType("HIS"),
                                                 FindResidueType("N")};
  const Built built = Build(sequence);
  const std::string pdb = StructureText(FileFormat::kPdb, built.chain.topology, built.all, {});
  // A four-letter name starts in column 13, a shorter one in column 14.
  EXPECT_NE(pdb.find("ATOM     50 HD21 ASN A   3"), std::string::npos) << pdb;
  EXPECT_NE(pdb.find("  HD1 HIS A   1"), std::string::npos);
  EXPECT_EQ(pdb.find("  HD1 HIS A   2"), std::string::npos);
  std::size_t hydrogens = 0;
  for (std::size_t line = 0; line < pdb.size(); line = pdb.find('\n', line) + 1) {
    if (pdb.compare(line, 4, "ATOM") == 0 && pdb.compare(line + 76, 2, " H") == 0) ++hydrogens;
  }
  EXPECT_EQ(hydrogens, built.chain.steps.size());
  const std::string cif = StructureText(FileFormat::kMmCif, built.chain.topology, built.all, {});
  EXPECT_NE(cif.find("_atom_type.symbol\nC\nH\nN\nO\n"), std::string::npos);
  // HID and HIS are one component.
  std::size_t rows = 0;
  for (std::size_t at = cif.find("\nHIS 'L-peptide linking'"); at != std::string::npos;
       at = cif.find("\nHIS 'L-peptide linking'", at + 1))
    ++rows;
  EXPECT_EQ(rows, 1u);
}

}  // namespace
}  // namespace pepchain::structure
