// The extraction of real structures, in the process: small PDB and mmCIF
// files of a chain built with known torsions (so the measured values have a
// truth to meet), edited to show each thing the extraction leaves out, and
// the files it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "extract/extract_structure.hpp"
#include "structure/model_reader.hpp"
#include "structure/residues.hpp"
#include "structure/structure_error.hpp"
#include "structure/table_writer.hpp"
#include "support/structure_records.hpp"

namespace pepchain {
namespace {

using extract::ExtractedStructure;
using extract::ExtractStructure;
using structure::Vec3;
using testing::ChainRecords;
using testing::CifText;
using testing::kChi;
using testing::kOmega;
using testing::kPhi;
using testing::kPsi;
using testing::kSequence;
using testing::PdbText;
using testing::Record;

// Records of residue `number` (and atom `atom`, if given) changed by `edit`.
void Edit(std::vector<Record>& records, int number, const std::function<void(Record&)>& edit,
          const std::string& atom = "") {
  for (Record& r : records) {
    if (r.number == number && (atom.empty() || r.atom == atom)) edit(r);
  }
}

Vec3 PositionOf(const std::vector<Record>& records, int number, const std::string& atom) {
  for (const Record& r : records) {
    if (r.number == number && r.atom == atom) return r.at;
  }
  ADD_FAILURE() << number << " " << atom;
  return {};
}

void Remove(std::vector<Record>& records, int number, const std::string& atom) {
  std::erase_if(records, [&](const Record& r) { return r.number == number && r.atom == atom; });
}

double AngleDifference(double a, double b) {
  return std::remainder(a - b, 360.0);
}

// Rounded to 3 decimals, a coordinate moves an angle by some 0.05 degrees.
constexpr double kDegrees = 0.15;

TEST(ExtractStructureTest, MeasuresTheTorsionsTheChainWasBuiltWithFromPdbAndMmCif) {
  const std::vector<Record> records = ChainRecords();
  for (const std::string& text : {PdbText(records), CifText(records)}) {
    const ExtractedStructure extracted = ExtractStructure(text, "chain");
    const structure::ModelSet& set = extracted.set;
    EXPECT_TRUE(extracted.skipped.empty()) << extracted.skipped.front();
    ASSERT_EQ(set.Residues(), 6);
    ASSERT_EQ(set.chains.size(), 1u);
    EXPECT_EQ(set.chains[0].id, "A");
    EXPECT_EQ(set.chains[0].residueCount, 6);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(set.sequence[i]->name, kSequence[i]);
      EXPECT_EQ(set.numbers[i].number, 10 + i);
      // Unused at the segment's ends: the first phi, the last omega, and
      // the last psi (its O has a torsion of its own).
      if (i == 0)
        EXPECT_TRUE(std::isnan(set.phi[i]));
      else
        EXPECT_NEAR(AngleDifference(set.phi[i], kPhi[i]), 0, kDegrees);
      if (i == 5) {
        EXPECT_TRUE(std::isnan(set.psi[i]));
        EXPECT_TRUE(std::isnan(set.omega[i]));
        EXPECT_NEAR(AngleDifference(set.geometry[i].torsionOXT, kPsi[i]), 0, kDegrees);
      } else {
        EXPECT_NEAR(AngleDifference(set.psi[i], kPsi[i]), 0, kDegrees);
        EXPECT_NEAR(AngleDifference(set.omega[i], kOmega[i]), 0, kDegrees);
        EXPECT_NEAR(AngleDifference(set.geometry[i].torsionO, kPsi[i] + 180), 0, kDegrees);
        EXPECT_TRUE(std::isnan(set.geometry[i].bondCOXT));
      }
      for (int k = 0; k < 4; ++k) {
        const double chi = set.chi[static_cast<std::size_t>(i * 4 + k)];
        if (std::isnan(kChi[i][k]))
          EXPECT_TRUE(std::isnan(chi)) << k;
        else
          EXPECT_NEAR(AngleDifference(chi, kChi[i][k]), 0, kDegrees) << k;
      }
      EXPECT_EQ(std::isnan(set.geometry[i].bondCN), i == 0);
      EXPECT_EQ(std::isnan(set.geometry[i].angleCACN), i == 5);
      EXPECT_NEAR(set.geometry[i].bondNCA, 1.46, 0.01);
      EXPECT_EQ(set.frames[i].placed, i == 0);
      EXPECT_EQ(extracted.residues[i].atoms.size(),
                4 + set.sequence[i]->sideChain.size() + (i == 5 ? 1 : 0));
    }
    // The first residue's frame: its own N, CA and C.
    EXPECT_NEAR(set.frames[0].ca.x, records[1].at.x, 0.0005);
    EXPECT_NEAR(set.frames[0].c.z, records[2].at.z, 0.0005);
    ASSERT_EQ(set.puckers.size(), 6u);
    EXPECT_EQ(set.puckers[4], structure::Pucker::kExo);
    EXPECT_EQ(set.puckers[0], structure::Pucker::kDefault);
  }
}

TEST(ExtractStructureTest, ASegmentEndsWhereThePeptideBondIsTooLongWhateverTheNumbers) {
  // Residues 13 to 15 moved 3 A away: a break, though the numbers run on.
  std::vector<Record> moved = ChainRecords();
  for (Record& r : moved) {
    if (r.number >= 13) r.at.x += 3;
  }
  const structure::ModelSet set = ExtractStructure(PdbText(moved), "moved").set;
  ASSERT_EQ(set.Residues(), 6);
  EXPECT_TRUE(set.frames[3].placed);
  EXPECT_TRUE(std::isnan(set.phi[3]));
  EXPECT_TRUE(std::isnan(set.geometry[3].bondCN));
  EXPECT_TRUE(std::isnan(set.psi[2]));
  EXPECT_TRUE(std::isnan(set.omega[2]));
  EXPECT_FALSE(std::isnan(set.geometry[2].torsionO));

  // Numbers that jump over bonded residues, forward and back, are no break
  // and are kept: 10, 11, 1001, 1002, 12, 13 (a run numbered apart inside a
  // chain, as some entries have).
  std::vector<Record> renumbered = ChainRecords();
  for (Record& r : renumbered) {
    if (r.number == 12 || r.number == 13)
      r.number += 989;
    else if (r.number >= 14)
      r.number -= 2;
  }
  for (const std::string& text : {PdbText(renumbered), CifText(renumbered)}) {
    const ExtractedStructure jumped = ExtractStructure(text, "jumped");
    EXPECT_TRUE(jumped.skipped.empty()) << jumped.skipped.front();
    ASSERT_EQ(jumped.set.Residues(), 6);
    std::vector<int> numbers;
    for (const structure::ResidueNumber& number : jumped.set.numbers)
      numbers.push_back(number.number);
    EXPECT_EQ(numbers, (std::vector<int>{10, 11, 1001, 1002, 12, 13}));
    for (int i = 1; i < 6; ++i) {
      EXPECT_FALSE(jumped.set.frames[i].placed) << i;
      EXPECT_NEAR(AngleDifference(jumped.set.phi[i], kPhi[i]), 0, kDegrees) << i;
    }
  }
}

// Each thing left out, said in one sentence of its kind and place, and
// what it does to the residues taken.
TEST(ExtractStructureTest, SaysWhatItLeavesOutAndBreaksTheChainThere) {
  struct Case {
    const char* what;
    std::function<void(std::vector<Record>&)> edit;
    std::vector<std::string> skipped;
    int residues;
    std::vector<int> segmentStarts;  // indices of the residues taken
  };
  const Record water{"O", "HOH", 201, {30, 30, 30}, "O", "A", ' ', ' ', true};
  const std::vector<Case> cases = {
      {"a residue without CA",
       [](auto& r) { Remove(r, 12, "CA"); },
       {"chain A, residue 12 (SER): no CA; skipped, its chain broken there"},
       5,
       {0, 2}},
      {"a residue without N and C at the chain's start",
       [](auto& r) {
         Remove(r, 10, "N");
         Remove(r, 10, "C");
       },
       {"chain A, residue 10 (ALA): no N and C; skipped"},
       5,
       {0}},
      {"a non-standard residue",
       [](auto& r) { Edit(r, 11, [](Record& a) { a.residue = "MSE"; }); },
       {"chain A, residue 11 (MSE): not one of the twenty amino acids; skipped, its chain broken "
        "there"},
       5,
       {0, 1}},
      {"waters, counted",
       [&water](auto& r) {
         r.push_back(water);
         r.push_back(water);
         r.back().number = 202;
       },
       {"chain A: 2 waters skipped"},
       6,
       {0}},
      {"a hetero group after the chain",
       [](auto& r) {
         r.push_back({"S", "SO4", 101, {20, 20, 20}, "S", "A", ' ', ' ', true});
         r.push_back({"O1", "SO4", 101, {21, 20, 20}, "O", "A", ' ', ' ', true});
       },
       {"chain A: 1 hetero group skipped (SO4 101)"},
       6,
       {0}},
      {"a missing side-chain atom",
       [](auto& r) { Remove(r, 13, "NZ"); },
       {"chain A, residue 13 (LYS): no NZ; its chi4 is the default"},
       6,
       {0}},
      {"a missing atom that defines no chi",
       [](auto& r) { Remove(r, 15, "OH"); },
       {"chain A, residue 15 (TYR): no OH; placed as its template has it"},
       6,
       {0}},
      {"a missing O",
       [](auto& r) { Remove(r, 11, "O"); },
       {"chain A, residue 11 (GLY): no O; placed by the geometry preset (a planar carbonyl)"},
       6,
       {0}},
      {"a coordinate that is not a number",
       [](auto& r) {
         Edit(
             r, 11, [](Record& a) { a.at.x = NAN; }, "O");
       },
       {"chain A, residue 11 (GLY): O without a usable position (a coordinate not a number, or "
        "beyond 1000000 A); taken as missing",
        "chain A, residue 11 (GLY): no O; placed by the geometry preset (a planar carbonyl)"},
       6,
       {0}},
      {"a CA beyond any structure",
       [](auto& r) {
         Edit(
             r, 12, [](Record& a) { a.at.z = 2e6; }, "CA");
         Edit(
             r, 12, [](Record& a) { a.at.z = -2e6; }, "CB");
       },
       {"chain A, residue 12 (SER): CA and CB without usable positions (a coordinate not a "
        "number, or beyond 1000000 A); taken as missing",
        "chain A, residue 12 (SER): no CA; skipped, its chain broken there"},
       5,
       {0, 2}},
      {"a CA on its N, a CG on its CB",
       [](auto& r) {
         const Vec3 n = PositionOf(r, 12, "N"), cb = PositionOf(r, 13, "CB");
         Edit(
             r, 12, [n](Record& a) { a.at = n; }, "CA");
         Edit(
             r, 13,
             [cb](Record& a) {
               a.at = {cb.x + 0.05, cb.y, cb.z};
             },
             "CG");
       },
       {"chain A, residue 12 (SER): CA lies on an atom before it in the residue (within 0.1 A); "
        "taken as missing",
        "chain A, residue 12 (SER): no CA; skipped, its chain broken there",
        "chain A, residue 13 (LYS): CG lies on an atom before it in the residue (within 0.1 A); "
        "taken as missing",
        "chain A, residue 13 (LYS): no CG; its chi1, chi2, chi3 and chi4 are the defaults"},
       5,
       {0, 2}},
      {"a residue of many atoms, two on one another",
       [](auto& r) {
         for (int k = 0; k < 70; ++k) {
           std::string name = "X";
           name += std::to_string(k);
           r.push_back({name, "TYR", 15, {40.0 + k % 5, 40.0 + k / 5, 0}, "C"});
         }
         r.push_back({"XX", "TYR", 15, {42.05, 40, 0}, "C"});  // on X2
       },
       {"chain A, residue 15 (TYR): XX lies on an atom before it in the residue (within 0.1 A); "
        "taken as missing"},
       6,
       {0}},
      {"a CA between its N and C",
       [](auto& r) {
         const Vec3 n = PositionOf(r, 12, "N"), c = PositionOf(r, 12, "C");
         const Vec3 between{(n.x + c.x) / 2, (n.y + c.y) / 2, (n.z + c.z) / 2};
         Edit(
             r, 12, [between](Record& a) { a.at = between; }, "CA");
       },
       {"chain A, residue 12 (SER): its N, CA and C lie on one another or on one line; skipped, "
        "its chain broken there"},
       5,
       {0, 2}},
      {"an O in line with its CA and C",
       [](auto& r) {
         const Vec3 ca = PositionOf(r, 11, "CA"), c = PositionOf(r, 11, "C");
         const Vec3 o{c.x + (c.x - ca.x), c.y + (c.y - ca.y), c.z + (c.z - ca.z)};
         Edit(
             r, 11, [o](Record& a) { a.at = o; }, "O");
       },
       {"chain A, residue 11 (GLY): its O lies on its C or in line with CA and C; taken as "
        "missing",
        "chain A, residue 11 (GLY): no O; placed by the geometry preset (a planar carbonyl)"},
       6,
       {0}},
      {"a peptide bond in line with its CA-C: a segment of its own after it",
       [](auto& r) {
         const Vec3 ca = PositionOf(r, 12, "CA"), c = PositionOf(r, 12, "C");
         const Vec3 n{c.x + (c.x - ca.x), c.y + (c.y - ca.y), c.z + (c.z - ca.z)};
         Edit(
             r, 13, [n](Record& a) { a.at = n; }, "N");
       },
       {},
       6,
       {0, 3}},
      {"numbers met before in the chain",
       [](auto& r) {
         Edit(r, 14, [](Record& a) { a.number = 11; });
         Edit(r, 15, [](Record& a) { a.number = 12; });
       },
       {"chain A, residues 11 (PRO) and 12 (TYR): its number is taken by a residue before it (a "
        "number names one residue of a table's chain); skipped"},
       4,
       {0}},
      {"a number met before, inside the chain",
       [](auto& r) { Edit(r, 12, [](Record& a) { a.number = 10; }); },
       {"chain A, residue 10 (SER): its number is taken by a residue before it (a number names "
        "one residue of a table's chain); skipped, its chain broken there"},
       5,
       {0, 2}},
      {"a chain without an ID",
       [](auto& r) {
         for (Record& a : r) a.chain.assign(1, ' ');
       },
       {"chain ' ': no chain ID; written as chain A"},
       6,
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Record> records = ChainRecords();
    c.edit(records);
    const ExtractedStructure extracted = ExtractStructure(PdbText(records, 54), "edited");
    EXPECT_EQ(extracted.skipped, c.skipped);
    ASSERT_EQ(extracted.set.Residues(), c.residues);
    ASSERT_EQ(extracted.residues.size(), static_cast<std::size_t>(c.residues));
    std::vector<int> starts;
    for (int i = 0; i < c.residues; ++i) {
      if (extracted.set.frames[i].placed) starts.push_back(i);
      EXPECT_EQ(std::isnan(extracted.set.phi[i]), extracted.set.frames[i].placed) << i;
    }
    EXPECT_EQ(starts, c.segmentStarts);
    // Whatever was left out, the table written reads back.
    EXPECT_EQ(structure::ReadModels(structure::TableText(extracted.set), "t").Residues(),
              c.residues);
  }
}

TEST(ExtractStructureTest, TakesTheFirstAlternativeLocationAndTheInsertionCodes) {
  std::vector<Record> records = ChainRecords();
  // SER 12's OG twice: the first (B, as the file gives it first) is taken.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].number == 12 && records[i].atom == "OG") {
      Record other = records[i];
      records[i].altloc = 'B';
      other.altloc = 'C';
      other.at.x += 1.5;
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(i) + 1, other);
      break;
    }
  }
  // GLY 11 in location A, ALA 11 in location B after it: a residue of its
  // own number and another name, the first taken.
  std::vector<Record> alanine;
  for (Record& r : records) {
    if (r.number != 11) continue;
    r.altloc = 'A';
    alanine.push_back(r);
    alanine.back().residue = "ALA";
    alanine.back().altloc = 'B';
  }
  const auto after11 =
      std::find_if(records.begin(), records.end(), [](const Record& r) { return r.number == 12; });
  records.insert(after11, alanine.begin(), alanine.end());
  Edit(records, 13, [](Record& a) { a.insertionCode = 'A'; });
  Edit(records, 14, [](Record& a) {
    a.number = 13;
    a.insertionCode = 'B';
  });
  for (const std::string& text : {PdbText(records), CifText(records)}) {
    const ExtractedStructure extracted = ExtractStructure(text, "altloc");
    EXPECT_EQ(extracted.skipped,
              std::vector<std::string>{
                  "chain A: 5 atoms of other alternative locations skipped (the first is read)"});
    ASSERT_EQ(extracted.set.Residues(), 6);
    EXPECT_EQ(extracted.set.sequence[1]->name, "GLY");
    EXPECT_NEAR(AngleDifference(extracted.set.chi[2 * 4], kChi[2][0]), 0, kDegrees);
    EXPECT_EQ(extracted.residues[2].atoms.size(), 6u);  // one OG
    EXPECT_EQ(extracted.set.numbers[3], (structure::ResidueNumber{13, 'A'}));
    EXPECT_EQ(extracted.set.numbers[4], (structure::ResidueNumber{13, 'B'}));
  }
}

// Chains as their IDs say, wherever the file gives their residues, and
// atoms as their names say: what a file's order or a name given twice does.
TEST(ExtractStructureTest, TakesChainsByTheirIdsAndAtomsByTheirNames) {
  struct Case {
    const char* what;
    std::function<std::string(std::vector<Record>&)> text;
    std::vector<std::string> skipped;
    std::vector<std::string> chains;  // each chain's ID and residue numbers
    std::vector<int> segmentStarts;
  };
  const auto chainsOf = [](const structure::ModelSet& set) {
    std::vector<std::string> chains;
    for (const structure::ChainRange& chain : set.chains) {
      std::string shown = chain.id;
      shown += ':';
      for (int i = chain.firstResidue; i < chain.firstResidue + chain.residueCount; ++i) {
        shown += ' ';
        shown += std::to_string(set.numbers[i].number);
      }
      chains.push_back(shown);
    }
    return chains;
  };
  const std::vector<Case> cases = {
      {"a chain going on after its TER (ATOM records)",
       [](auto& r) {
         int last12 = 0;
         for (std::size_t i = 0; i < r.size(); ++i)
           if (r[i].number == 12) last12 = static_cast<int>(i);
         return PdbText(r, last12);
       },
       {},
       {"A: 10 11 12 13 14 15"},
       {0}},
      {"a chain's ID met again after another chain",
       [](auto& r) {
         Edit(r, 12, [](Record& a) { a.chain = "B"; });
         Edit(r, 13, [](Record& a) { a.chain = "B"; });
         return PdbText(r);
       },
       {},
       {"A: 10 11 14 15", "B: 12 13"},
       {0, 2, 4}},
      {"an atom name given twice in a residue, without alternative locations",
       [](auto& r) {
         Record again = r[1];  // ALA 10's CA
         again.at.x += 2;
         r.insert(r.begin() + 4, again);
         return PdbText(r);
       },
       {"chain A: 1 atom of a name its residue has already skipped (the first is read)"},
       {"A: 10 11 12 13 14 15"},
       {0}},
      {"a residue of two names (microheterogeneity)",
       [](auto& r) {
         std::vector<Record> other;
         for (Record& a : r) {
           if (a.number != 12) continue;
           a.altloc = 'A';
           if (a.atom == "N" || a.atom == "CA" || a.atom == "C" || a.atom == "O" ||
               a.atom == "CB") {
             other.push_back(a);
             other.back().residue = "ALA";
             other.back().altloc = 'B';
           }
         }
         r.insert(r.end(), other.begin(), other.end());
         return CifText(r);
       },
       {"chain A: 5 atoms of other alternative locations skipped (the first is read)"},
       {"A: 10 11 12 13 14 15"},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Record> records = ChainRecords();
    const ExtractedStructure extracted = ExtractStructure(c.text(records), "f");
    EXPECT_EQ(extracted.skipped, c.skipped);
    EXPECT_EQ(chainsOf(extracted.set), c.chains);
    std::vector<int> starts;
    for (int i = 0; i < extracted.set.Residues(); ++i)
      if (extracted.set.frames[i].placed) starts.push_back(i);
    EXPECT_EQ(starts, c.segmentStarts);
    for (int i = 0; i < extracted.set.Residues(); ++i) {
      if (extracted.set.numbers[i].number == 12) {
        EXPECT_EQ(extracted.set.sequence[i]->name, "SER");
      }
    }
    // The first of two atoms of a name: ALA 10's CA where it was.
    EXPECT_NEAR(extracted.set.frames[0].ca.x, records[1].at.x, 0.0005);
  }
}

TEST(ExtractStructureTest, TakesTheFirstModel) {
  const std::string records = PdbText(ChainRecords());
  const std::string atoms =
      records.substr(records.find("ATOM"), records.find("END\n") - records.find("ATOM"));
  std::vector<Record> moved = ChainRecords();
  for (Record& r : moved) r.at.y += 5;
  const std::string second = PdbText(moved);
  const std::string text =
      "MODEL        1\n" + atoms + "ENDMDL\nMODEL        2\n" +
      second.substr(second.find("ATOM"), second.find("END\n") - second.find("ATOM")) +
      "ENDMDL\nEND\n";
  const ExtractedStructure extracted = ExtractStructure(text, "models");
  EXPECT_EQ(extracted.skipped, std::vector<std::string>{"model 2 skipped (the first is read)"});
  ASSERT_EQ(extracted.set.Residues(), 6);
  EXPECT_NEAR(extracted.set.frames[0].n.y, ChainRecords()[0].at.y, 0.0005);
}

// With hydrogens in the file, each residue takes the state they show.
TEST(ExtractStructureTest, HydrogensGiveTheStates) {
  struct Case {
    const char* residue;
    std::vector<std::string> hydrogens;
    const char* state;
  };
  const std::vector<Case> cases = {
      {"HIS", {"HD1", "HE2"}, "HIP"},
      {"HIS", {"HD1"}, "HID"},
      {"HIS", {"HE2"}, "HIS"},
      {"ASP", {"HD2"}, "ASH"},
      {"ASP", {"H"}, "ASP"},
      {"GLU", {"HE2"}, "GLH"},
      {"LYS", {"HZ1", "HZ2"}, "LYN"},
      {"LYS", {"HZ1", "HZ2", "HZ3"}, "LYS"},
      {"CYS", {"H"}, "CYM"},
      {"CYS", {"HG"}, "CYS"},
      {"HID", {}, "HID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.residue) + " " + c.state);
    std::vector<Record> records = ChainRecords();
    Edit(records, 11, [&c](Record& a) { a.residue = c.residue; });
    // Its backbone with the residue's own side chain is not needed: the
    // state is told by names alone.
    for (std::size_t k = 0; k < c.hydrogens.size(); ++k)
      records.push_back({c.hydrogens[k], c.residue, 11, {50, 50, 2.0 * k}, "H"});
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.number < b.number; });
    const ExtractedStructure extracted = ExtractStructure(PdbText(records), "states");
    ASSERT_EQ(extracted.set.Residues(), 6);
    EXPECT_EQ(structure::StateName(*extracted.set.sequence[1]), c.state);
  }
}

// The records with every x coordinate `x`.
std::vector<Record> Far(std::vector<Record> records, double x) {
  for (Record& r : records) r.at.x = x;
  return records;
}

// A file that does not read, or has no amino-acid chain, is one error.
TEST(ExtractStructureTest, RefusesFilesWithoutAnAminoAcidChain) {
  const std::string chain = PdbText(ChainRecords());
  const std::string cif = CifText(ChainRecords());
  std::vector<Record> dna;
  for (int i = 0; i < 3; ++i) {
    dna.push_back({"P", " DA", 1 + i, {6.0 * i, 0, 0}, "P", "B"});
    dna.push_back({"O3'", " DA", 1 + i, {6.0 * i + 2, 1, 0}, "O", "B"});
  }
  const std::vector<Record> waters = {{"O", "HOH", 1, {0, 0, 0}, "O", "W", ' ', ' ', true},
                                      {"O", "HOH", 2, {3, 0, 0}, "O", "W", ' ', ' ', true}};
  const std::vector<Record> ligand = {{"ZN", " ZN", 1, {0, 0, 0}, "ZN", "A", ' ', ' ', true}};
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {PdbText(dna), "f: no amino-acid chain (the file has only 3 nucleotides)"},
      {PdbText(waters), "f: no amino-acid chain (the file has only 2 waters)"},
      {PdbText(ligand), "f: no amino-acid chain (the file has only 1 hetero group)"},
      {chain.substr(0, chain.find("ATOM     12") + 40),
       "f: the file ends inside an atom record (cut short?)"},
      {"",
       "f: no atoms read (not a PDB or PDBx/mmCIF file, or one whose atom records the reader "
       "does not take)"},
      {CifText(Far(ChainRecords(), 1e9)),
       "f: no residue to extract (chain A, residue 10 (ALA): N, CA, C, O and CB without usable "
       "positions (a coordinate not a number, or beyond 1000000 A); taken as missing)"},
  };
  for (const auto& c : cases) {
    try {
      ExtractStructure(c.text, "f");
      ADD_FAILURE() << c.message;
    } catch (const structure::StructureError& error) {
      EXPECT_EQ(error.Text(), c.message);
      EXPECT_EQ(error.Kind(), structure::ErrorKind::kInput);
    }
  }
  // An mmCIF file cut inside its atom loop: gemmi's reason after ours.
  try {
    ExtractStructure(cif.substr(0, cif.size() / 2) + "'", "c.cif");
    ADD_FAILURE();
  } catch (const structure::StructureError& error) {
    EXPECT_TRUE(error.Text().starts_with("c.cif: not a PDB or PDBx/mmCIF file: ")) << error.Text();
  }
}

// SSBOND and LINK records, whose bonds the extraction does not take, cut
// anywhere: the reader stays within the line (the sanitizer build sees it).
TEST(ExtractStructureTest, ReadsConnectionRecordsCutShort) {
  const std::string link =
      "LINK         SG  CYS A  12                 ZN    ZN A 101     1555   1555  2.30";
  const std::string ssbond =
      "SSBOND   1 CYS A   12    CYS A   14                          1555   1555  2.03";
  for (const std::string& record : {link, ssbond}) {
    for (std::size_t length = 70; length <= record.size(); ++length) {
      SCOPED_TRACE(record.substr(0, length));
      const std::string text = record.substr(0, length) + "\n" + PdbText(ChainRecords());
      EXPECT_EQ(ExtractStructure(text, "f").set.Residues(), 6);
    }
  }
}

// More residues than a table holds: the file is refused, not cut.
TEST(ExtractStructureTest, RefusesMoreResiduesThanATableHolds) {
  const auto chainOf = [](int residues) {
    extract::StructureFile file;
    file.models = 1;
    extract::FileChain& chain = file.chains.emplace_back();
    chain.name = "A";
    for (int i = 0; i < residues; ++i) {
      const double x = 3.8 * (i % 1000);
      const double y = 10.0 * (i / 1000);
      chain.residues.push_back({"GLY",
                                i + 1,
                                ' ',
                                extract::ResidueKind::kPolymer,
                                {{"N", "N", {x, y, 0}},
                                 {"CA", "C", {x + 1.0, y + 1.1, 0}},
                                 {"C", "C", {x + 2.4, y + 0.6, 0}}}});
    }
    return file;
  };
  EXPECT_EQ(ExtractStructure(chainOf(structure::kLargestModelResidues), "f").set.Residues(),
            structure::kLargestModelResidues);
  try {
    ExtractStructure(chainOf(structure::kLargestModelResidues + 1), "f");
    ADD_FAILURE();
  } catch (const structure::StructureError& error) {
    EXPECT_EQ(error.Text(), "f: 100001 residues to extract, more than the 100000 a table holds");
  }
}

// Chain IDs and numbers a table cannot hold are left out and said.
TEST(ExtractStructureTest, LeavesOutWhatATableCannotHold) {
  // A chain whose ID a table cannot hold, alone and beside another.
  std::vector<Record> longId = ChainRecords();
  for (Record& r : longId) r.chain = "LONGID";
  try {
    ExtractStructure(CifText(longId), "long.cif");
    ADD_FAILURE();
  } catch (const structure::StructureError& error) {
    EXPECT_EQ(error.Text(),
              "long.cif: no residue to extract (chain LONGID: its ID is not one to four letters "
              "and digits, as a table's chains are; skipped)");
  }
  std::vector<Record> both = ChainRecords();
  both.insert(both.end(), longId.begin(), longId.end());
  const ExtractedStructure beside = ExtractStructure(CifText(both), "both.cif");
  EXPECT_EQ(beside.set.Residues(), 6);
  EXPECT_EQ(beside.skipped, std::vector<std::string>{"chain LONGID: its ID is not one to four "
                                                     "letters and digits, as a table's chains "
                                                     "are; skipped"});

  // A number beyond a table's.
  std::vector<Record> far = ChainRecords();
  Edit(far, 15, [](Record& a) { a.number = 1000000; });
  EXPECT_EQ(ExtractStructure(CifText(far), "far.cif").skipped,
            std::vector<std::string>{"chain A, residue 1000000 (TYR): its number is beyond the "
                                     "-999999 to 999999 a table holds; skipped"});
}

}  // namespace
}  // namespace pepchain
