// The table's geometry and frame columns and the writer of tables: a set
// written and read back is the same set, and the cells a rebuild does not use
// may be empty only where it does not use them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "structure/model_reader.hpp"
#include "structure/residues.hpp"
#include "structure/structure_error.hpp"
#include "structure/table_writer.hpp"

namespace pepchain::structure {
namespace {

std::string ErrorOf(const std::string& text) {
  try {
    ReadModels(text, "t");
  } catch (const StructureError& error) {
    return error.Text();
  }
  return "no error";
}

// NaN equals NaN: an empty cell read back is an empty cell.
bool Same(double a, double b, double tolerance = 0) {
  return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= tolerance;
}

std::vector<double> FieldsOf(const ResidueGeometry& g) {
  return {g.bondCN, g.angleCNCA, g.bondNCA,  g.angleNCAC, g.bondCAC,     g.angleCACN,
          g.bondCO, g.angleCACO, g.torsionO, g.bondCOXT,  g.angleCACOXT, g.torsionOXT};
}

std::vector<double> FieldsOf(const SegmentFrame& f) {
  return {f.n.x, f.n.y, f.n.z, f.ca.x, f.ca.y, f.ca.z, f.c.x, f.c.y, f.c.z};
}

// Every value of `a` and `b` within the decimals the writer keeps.
void ExpectSameSet(const ModelSet& a, const ModelSet& b) {
  ASSERT_EQ(a.Residues(), b.Residues());
  ASSERT_EQ(a.Models(), b.Models());
  EXPECT_EQ(a.sequence, b.sequence);
  EXPECT_EQ(a.names, b.names);
  EXPECT_EQ(a.chains, b.chains);
  EXPECT_EQ(a.numbers, b.numbers);
  EXPECT_EQ(a.puckers, b.puckers);
  EXPECT_EQ(a.hasModelColumn, b.hasModelColumn);
  EXPECT_EQ(a.geometryWithoutOxt, b.geometryWithoutOxt);
  const auto same = [](const std::vector<double>& x, const std::vector<double>& y, double tol) {
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_TRUE(Same(x[i], y[i], tol)) << i;
  };
  same(a.phi, b.phi, 5e-7);
  same(a.psi, b.psi, 5e-7);
  same(a.omega, b.omega, 5e-7);
  same(a.chi, b.chi, 5e-7);
  ASSERT_EQ(a.geometry.size(), b.geometry.size());
  for (std::size_t i = 0; i < a.geometry.size(); ++i)
    same(FieldsOf(a.geometry[i]), FieldsOf(b.geometry[i]), 5e-7);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    EXPECT_EQ(a.frames[i].placed, b.frames[i].placed) << i;
    if (a.frames[i].placed) same(FieldsOf(a.frames[i]), FieldsOf(b.frames[i]), 5e-5);
  }
}

// Two chains: A of two segments (a break before residue 3, placed by its
// frame), B of one, placed too. Empty cells where a rebuild does not use
// them: phi at each segment's first row, psi at a segment's last row with
// N-CA-C-O, omega and CA-C-N there; geometry left to the preset elsewhere.
constexpr const char* kTwoChains =
    "chain\tnumber\tresidue\tphi\tpsi\tomega\tchi1\tpucker\tN-CA-C\tCA-C-N\tN-CA-C-O\tC-OXT\t"
    "CA-C-OXT\tN-CA-C-OXT\tn_x\tN_Y\tN_z\tCA_x\tCA_y\tCA_z\tC_x\tC_y\tC_z\n"
    "A\t5\tSER\t\t150.5\t179.25\t-60\t\t110.5\t116.9\t\t\t\t\t1\t2\t3\t2.4\t2\t3\t3\t3.3\t3\n"
    "A\t6\tPRO\t-65\t\t\t\texo\t112.25\t\t-30.125\t\t\t\t\t\t\t\t\t\t\t\t\n"
    "A\t9A\tALA\t\t-47\t180\t\t\t\t\t\t1.25\t117.5\t140\t-10.5\t0\t0\t-9\t0.5\t0\t-8.5\t1.75\t"
    "0.25\n"
    "B\t1\tGLY\t\t-47\t180\t\t\t\t\t\t\t\t\t20\t0\t0\t21.458\t0\t0\t22\t1.4\t0\n"
    "B\t2\tGLY\t-57\t-47\t\t\t\t113.1\t\t\t1.25\t\t\t\t\t\t\t\t\t\t\t\n";

TEST(TableText, ReadsTheGeometryAndFramesOfSegments) {
  const ModelSet set = ReadModels(kTwoChains, "t");
  ASSERT_EQ(set.Residues(), 5);
  ASSERT_EQ(set.geometry.size(), 5u);
  ASSERT_EQ(set.frames.size(), 5u);
  EXPECT_FALSE(set.geometryWithoutOxt);
  EXPECT_TRUE(std::isnan(set.phi[0]));
  EXPECT_TRUE(std::isnan(set.psi[1]));
  EXPECT_TRUE(std::isnan(set.phi[2]));
  EXPECT_TRUE(std::isnan(set.phi[3]));
  EXPECT_EQ(set.omega[1], 180);
  EXPECT_EQ(set.geometry[0].angleNCAC, 110.5);
  EXPECT_EQ(set.geometry[0].angleCACN, 116.9);
  EXPECT_TRUE(std::isnan(set.geometry[0].bondCN));
  EXPECT_EQ(set.geometry[1].torsionO, -30.125);
  EXPECT_EQ(set.geometry[2].bondCOXT, 1.25);
  EXPECT_EQ(set.geometry[2].torsionOXT, 140);
  EXPECT_EQ(set.geometry[4].bondCOXT, 1.25);
  EXPECT_TRUE(std::isnan(set.geometry[4].angleCACOXT));
  const bool placed[] = {true, false, true, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(set.frames[i].placed, placed[i]) << i;
  EXPECT_EQ(FieldsOf(set.frames[2]),
            (std::vector<double>{-10.5, 0, 0, -9, 0.5, 0, -8.5, 1.75, 0.25}));
  EXPECT_EQ(set.puckers[1], Pucker::kExo);
  EXPECT_EQ(set.numbers[2], (ResidueNumber{9, 'A'}));
}

TEST(TableText, WritesTheColumnsInOrderAndReadsBack) {
  const ModelSet set = ReadModels(kTwoChains, "t");
  const std::string text = TableText(set);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "chain\tnumber\tresidue\tphi\tpsi\tomega\tchi1\tchi2\tchi3\tchi4\tpucker\tC-N\tC-N-CA\t"
            "N-CA\tN-CA-C\tCA-C\tCA-C-N\tC-O\tCA-C-O\tN-CA-C-O\tC-OXT\tCA-C-OXT\tN-CA-C-OXT\tN_x\t"
            "N_y\tN_z\tCA_x\tCA_y\tCA_z\tC_x\tC_y\tC_z");
  // Six decimals for angles and lengths, four for coordinates, empty cells
  // where nothing is given.
  EXPECT_NE(text.find("\nA\t6\tPRO\t-65.000000\t\t180.000000\t\t\t\t\texo\t\t\t\t"
                      "112.250000\t\t\t\t\t-30.125000\t\t\t\t\t\t\t\t\t\t\t\t\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t1.0000\t2.0000\t3.0000\t2.4000\t"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  const ModelSet back = ReadModels(text, "t");
  ExpectSameSet(set, back);
  EXPECT_EQ(TableText(back), text);
}

TEST(TableText, TablesWithoutTheNewColumnsWriteOnlyTheirOwn) {
  const struct {
    const char* table;
    const char* header;
  } cases[] = {
      {"phi\tpsi\n-57\t-47\n-57\t-47\n", "phi\tpsi\tomega"},
      {"model,residue,phi,psi,omega\na,ALA,-57,-47,0\nb,ALA,-60,-40,\n",
       "model\tresidue\tphi\tpsi\tomega"},
      // Geometry without a C-OXT column keeps OXT to the command: no OXT
      // columns written, so that the table reads back the same.
      {"phi\tpsi\tN-CA-C\n-57\t-47\t111.5\n",
       "phi\tpsi\tomega\tC-N\tC-N-CA\tN-CA\tN-CA-C\tCA-C\t"
       "CA-C-N\tC-O\tCA-C-O\tN-CA-C-O"},
  };
  for (const auto& c : cases) {
    const ModelSet set = ReadModels(c.table, "t");
    const std::string text = TableText(set);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.header);
    ExpectSameSet(set, ReadModels(text, "t"));
  }
}

TEST(TableText, RandomSetsReadBackToTheirDecimals) {
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> angle(-180, 180), bond(1, 2), coordinate(-999, 999);
  ModelSet set;
  const std::span<const ResidueType> types = ResidueTypesWithStates();
  const int n = 40;
  set.names = {"m1", "m2"};
  set.hasModelColumn = true;
  set.hasResidueColumn = true;
  for (int i = 0; i < n; ++i) {
    set.sequence.push_back(&types[random() % types.size()]);
    set.numbers.push_back({i * 3 - 7, i % 3 == 1 ? 'B' : ' '});
  }
  set.chains = {{"A", 0, 25, false}, {"B2", 25, 15, false}};
  for (int m = 0; m < 2; ++m) {
    for (int i = 0; i < n; ++i) {
      set.phi.push_back(angle(random));
      set.psi.push_back(angle(random));
      set.omega.push_back(angle(random));
      for (int k = 0; k < 4; ++k)
        set.chi.push_back(k < set.sequence[i]->chiCount ? angle(random) : NAN);
      ResidueGeometry g;
      g.bondCN = bond(random);
      g.angleCNCA = 90 + angle(random) / 4;
      g.bondNCA = bond(random);
      g.angleNCAC = 110 + angle(random) / 100;
      g.bondCAC = bond(random);
      g.angleCACN = 117 + angle(random) / 100;
      g.bondCO = bond(random);
      g.angleCACO = 120;
      g.torsionO = angle(random);
      set.geometry.push_back(g);
      SegmentFrame f;
      f.placed = i == 0 || i == 25 || i == 31;
      f.n = {coordinate(random), coordinate(random), coordinate(random)};
      f.ca = {f.n.x + 1.4, f.n.y + 0.2, f.n.z};
      f.c = {f.ca.x + 0.5, f.ca.y + 1.4, f.ca.z + 0.1};
      set.frames.push_back(f);
    }
  }
  set.puckers.assign(2 * n, Pucker::kDefault);
  for (int i = 0; i < n; ++i)
    if (set.sequence[i]->name == "PRO") set.puckers[i] = Pucker::kEndo;
  ExpectSameSet(set, ReadModels(TableText(set), "t"));
}

TEST(TableText, EmptyCellsAndBadValuesNameTheRow) {
  const std::string frame = "phi\tpsi\tN_x\tN_y\tN_z\tCA_x\tCA_y\tCA_z\tC_x\tC_y\tC_z\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {frame + "-57\t-47\t0\t0\t0\t1\t0\t0\t1\t1\t0\n-57\t-47\t0\t\t0\t1\t0\t0\t1\t1\t0\n",
       "t: row 3, column 4 (N_y): the frame needs all nine cells"},
      {frame + "-57\t-47\t0\t0\t0\t1\t0\t0\t2\t0\t0\n",
       "t: row 2, column 11 (C_z): the frame's N, CA and C lie on one line"},
      {"phi\tpsi\tN_x\tN_y\tN_z\tCA_x\tCA_y\tCA_z\tC_x\tC_y\n",
       "t: the first line names no C_z column (a frame has the nine columns N_x, N_y, N_z, CA_x, "
       "CA_y, CA_z, C_x, C_y and C_z, or none)"},
      // phi empty only at a segment's first row.
      {"phi\tpsi\n\t-47\n\t-47\n", "t: row 3, column 1 (phi): empty item"},
      {"chain\tphi\tpsi\nA\t\t-47\nB\t\t-47\nB\t-57\t-47\n", "no error"},
      // psi empty only at a segment's last row, and there only with N-CA-C-O.
      {"phi\tpsi\tN-CA-C-O\n-57\t\t120\n-57\t-47\t\n",
       "t: row 2, column 2 (psi): empty item, where the next row continues its segment (psi may "
       "be empty only at a segment's last row)"},
      {"phi\tpsi\tN-CA-C-O\n-57\t-47\t\n-57\t\t\n",
       "t: row 3, column 2 (psi): empty item, where the row gives no N-CA-C-O (psi places the O: "
       "it may be empty only where the O's own torsion is given)"},
      // A segment's first row deleted: the next one's phi is needed.
      {frame + "\t-47\t0\t0\t0\t1\t0\t0\t1\t1\t0\n-57\t-47\t\t\t\t\t\t\t\t\t\n"
               "\t-47\t\t\t\t\t\t\t\t\t\n",
       "t: row 4, column 1 (phi): empty item, where the row continues a segment (phi may be empty "
       "only where a segment starts: a chain's first row or a row with a frame)"},
      {"phi\tpsi\tN-CA-C-O\n-57\t-47\t\n-57\t\t120\n", "no error"},
      // A frame after an empty psi starts the next segment.
      {"phi\tpsi\tN-CA-C-O\tN_x\tN_y\tN_z\tCA_x\tCA_y\tCA_z\tC_x\tC_y\tC_z\n"
       "-57\t\t120\t\t\t\t\t\t\t\t\t\n-57\t-47\t\t5\t0\t0\t6\t0\t0\t6\t1\t0\n",
       "no error"},
      {"phi\tpsi\tCA-C\n-57\t-47\t0\n",
       "t: row 2, column 3 (CA-C): not a bond length: 0 (above 0 A)"},
      {"phi\tpsi\tn-ca-c\n-57\t-47\t180\n",
       "t: row 2, column 3 (n-ca-c): not a bond angle: 180 (above 0 and below 180 degrees)"},
      {"phi\tpsi\tC-N-CA\n-57\t-47\tx\n", "t: row 2, column 3 (C-N-CA): not a number: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace pepchain::structure
