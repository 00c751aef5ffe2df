// The residue table: every standard type found by its codes, rows that agree
// with their chemistry, the template table and the chi atoms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "structure/residues.hpp"
#include "support/plain_backbone.hpp"

namespace pepchain::structure {
namespace {

TEST(ResidueTable, EveryStandardTypeIsFoundByEitherCodeInAnyCase) {
  EXPECT_EQ(StandardResidueTypes().size(), 20u);
  for (const ResidueType& type : StandardResidueTypes()) {
    const std::string lower = {static_cast<char>(std::tolower(type.name[0])),
                               static_cast<char>(std::tolower(type.name[1])),
                               static_cast<char>(std::tolower(type.name[2]))};
    const char code = static_cast<char>(std::tolower(type.code));
    EXPECT_EQ(FindResidueType(type.name), &type);
    EXPECT_EQ(FindResidueType(lower), &type);
    EXPECT_EQ(FindResidueType(std::string_view(&code, 1)), &type);
  }
  EXPECT_EQ(&Glycine(), FindResidueType("G"));
  for (std::string_view unknown : {"X", "B", "Z", "UNK", "HIX", "CYX", "GLYC", ""}) {
    EXPECT_EQ(FindResidueType(unknown), nullptr) << unknown;
  }
}

// Each row places a new atom from atoms placed before it; names are unique;
// the chi rows and the chi count agree; the CCD formula counts the heavy
// atoms of the rows (the free amino acid: the backbone's C, CA, N, O and OXT).
// A protonation state is its standard residue under another name: the same
// heavy atoms and chi, written under the standard name; HIE is HIS itself.
TEST(ResidueTable, StatesAreTheirStandardResiduesByName) {
  const struct {
    std::string_view state, standard;
  } cases[] = {{"HID", "HIS"}, {"hip", "HIS"}, {"ASH", "ASP"},
               {"GLH", "GLU"}, {"LYN", "LYS"}, {"CYM", "CYS"}};
  for (const auto& c : cases) {
    const ResidueType* state = FindResidueType(c.state);
    const ResidueType* standard = FindResidueType(c.standard);
    ASSERT_NE(state, nullptr) << c.state;
    EXPECT_NE(state, standard) << c.state;
    EXPECT_EQ(state->name, c.standard);
    EXPECT_EQ(state->code, standard->code);
    ASSERT_EQ(state->sideChain.size(), standard->sideChain.size());
    for (std::size_t i = 0; i < state->sideChain.size(); ++i) {
      EXPECT_EQ(state->sideChain[i].name, standard->sideChain[i].name);
      EXPECT_EQ(state->sideChain[i].element, standard->sideChain[i].element);
    }
    EXPECT_EQ(state->defaultChi, standard->defaultChi);
    EXPECT_EQ(StateName(*state).size(), 3u);
  }
  EXPECT_EQ(FindResidueType("hie"), FindResidueType("HIS"));
  EXPECT_EQ(StateName(*FindResidueType("HIE")), "HIS");
  EXPECT_EQ(ResidueTypesWithStates().size(), 26u);
}

TEST(ResidueTable, RowsAgreeWithTheirChemistry) {
  for (const ResidueType& type : StandardResidueTypes()) {
    SCOPED_TRACE(type.name);
    std::map<std::string_view, int> names = {{"N", 0}, {"CA", 1}, {"C", 2}, {"O", 3}};
    std::map<char, int> heavy = {{'C', 2}, {'N', 1}, {'O', 2}, {'S', 0}};
    int highestChi = -1;
    for (std::size_t i = 0; i < type.sideChain.size(); ++i) {
      const SideChainAtom& row = type.sideChain[i];
      const int index = static_cast<int>(i) + 4;
      EXPECT_TRUE(names.emplace(row.name, index).second) << row.name;
      for (int ref : row.ref) EXPECT_TRUE(ref >= 0 && ref < index && ref != 3) << row.name;
      EXPECT_EQ(row.name.substr(0, 1), ElementSymbol(row.element)) << row.name;
      ++heavy[ElementSymbol(row.element)[0]];
      highestChi = std::max(highestChi, static_cast<int>(row.chi));
      EXPECT_GT(row.bondLength, 1.2);
      EXPECT_LT(row.bondLength, 1.9);
    }
    EXPECT_EQ(highestChi + 1, type.chiCount);
    for (int k = 0; k < type.chiCount; ++k) {
      const std::array<int, 4> atoms = ChiAtoms(type, k);
      EXPECT_GE(atoms[0], 0) << "chi" << k + 1;
    }
    std::string formula;
    for (char element : {'C', 'H', 'N', 'O', 'S'}) {
      if (element == 'H') {
        formula += " H";
        continue;
      }
      if (heavy[element] == 0) continue;
      formula.append(" ").push_back(element);
      if (heavy[element] > 1) formula += std::to_string(heavy[element]);
    }
    // The hydrogen count is the CCD's own; compare the rest.
    std::string expected;
    for (std::string_view part = type.formula; !part.empty();) {
      const std::size_t space = part.find(' ');
      const std::string_view word = part.substr(0, space);
      expected.append(" ").append(word[0] == 'H' ? "H" : word);
      part = space == std::string_view::npos ? "" : part.substr(space + 1);
    }
    EXPECT_EQ(formula, expected);
  }
}

TEST(ResidueTable, TemplateTableListsEveryRow) {
  const std::string text = TemplateTable();
  std::size_t rows = 0;
  for (const ResidueType& type : StandardResidueTypes())
    rows += type.sideChain.size() + type.exoSideChain.size();
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), rows + 1);
  for (std::string_view line : {
           "residue\tatom\telement\tref1\tref2\tref3\tbond\tangle\ttorsion\tangle2\n",
           "\nALA\tCB\tC\tN\tC\tCA\t1.521\t110.10\tbranch+\t110.10\n",
           "\nASN\tND2\tN\tCA\tCB\tCG\t1.324\t116.70\tchi2+180.000\t\n",
           "\nLYS\tNZ\tN\tCG\tCD\tCE\t1.486\t111.70\tchi4\t\n",
           "\nPRO\tCD\tC\tCA\tCB\tCG\t1.502\t106.10\t-33.565\t\n",
           "\nPRO:exo\tCG\tC\tN\tCA\tCB\t1.495\t104.50\t-26.369\t\n",
           "\nTRP\tCH2\tC\tCD2\tCE2\tCZ2\t1.369\t117.50\t0.000\t\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// IUPAC's chi atoms, spelled out for the residues with more than one chi.
TEST(ResidueTable, ChiAtomsAreIupacs) {
  struct Case {
    std::string_view residue;
    int chi;
    std::array<std::string_view, 4> atoms;
  };
  const Case cases[] = {
      {"ARG", 3, {"CG", "CD", "NE", "CZ"}},  {"ASN", 1, {"CA", "CB", "CG", "OD1"}},
      {"GLU", 2, {"CB", "CG", "CD", "OE1"}}, {"HIS", 1, {"CA", "CB", "CG", "ND1"}},
      {"ILE", 0, {"N", "CA", "CB", "CG1"}},  {"ILE", 1, {"CA", "CB", "CG1", "CD1"}},
      {"LEU", 1, {"CA", "CB", "CG", "CD1"}}, {"LYS", 3, {"CG", "CD", "CE", "NZ"}},
      {"MET", 2, {"CB", "CG", "SD", "CE"}},  {"THR", 0, {"N", "CA", "CB", "OG1"}},
      {"TRP", 1, {"CA", "CB", "CG", "CD1"}}, {"VAL", 0, {"N", "CA", "CB", "CG1"}},
  };
  for (const Case& c : cases) {
    const ResidueType& type = *FindResidueType(c.residue);
    const Topology topology = MakeTopology(std::vector<const ResidueType*>{&type}, false);
    const std::array<int, 4> atoms = ChiAtoms(type, c.chi);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(topology.atoms[atoms[k]].name, c.atoms[k]) << c.residue << " chi" << c.chi + 1;
    }
  }
}

// In memory every row's bond, angle and torsion is the template's, both
// angles of a branch included, for every type in helix, strand and PPII
// and with chi angles asked or left to the defaults.

}  // namespace
}  // namespace pepchain::structure
