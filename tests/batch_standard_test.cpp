// Whole runs of build/pepchain-batch writing standard files: the default
// mode, -o and -d with tables, the options of the standard files, and the
// rule that a file is complete or not written at all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "batch/command_line.hpp"
#include "support/model_text.hpp"
#include "support/run_batch.hpp"

namespace pepchain {
namespace {

using testing::BatchRun;
using testing::FilesUnder;
using testing::kTryHelp;
using testing::MakeTempDirectory;
using testing::ReadFileBytes;
using testing::RemoveTree;
using testing::RunBatch;
using testing::WriteFileBytes;

using Files = std::map<std::string, std::string>;  // relative path -> bytes

// A table of two 3-residue models, a (helix) and b (strand, one cis bond).
const std::string kTable =
    "model\tphi\tpsi\tomega\n"
    "a\t-57\t-47\t180\na\t-57\t-47\t180\na\t-57\t-47\t180\n"
    "b\t-139\t135\t0\nb\t-139\t135\t180\nb\t-139\t135\t180\n";

class Scene {
 public:
  explicit Scene(const Files& files) : directory_(MakeTempDirectory()) {
    for (const auto& [path, bytes] : files) WriteFileBytes(directory_ + "/" + path, bytes);
  }
  ~Scene() { RemoveTree(directory_); }
  BatchRun operator()(const std::vector<std::string>& arguments, const std::string& input = "") {
    return RunBatch(directory_, arguments, input);
  }
  std::string File(const std::string& path) const { return ReadFileBytes(directory_ + "/" + path); }
  std::vector<std::string> Paths() const { return FilesUnder(directory_); }
  const std::string& Directory() const { return directory_; }

 private:
  std::string directory_;
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The result lines' models, with the distance checked to be "digits.ddd".
std::vector<std::string> ResultModels(const std::string& out) {
  std::vector<std::string> models;
  const std::regex line("(.*)\t[0-9]+\\.[0-9]{3}");
  for (const std::string& text : LinesOf(out)) {
    std::smatch match;
    models.push_back(std::regex_match(text, match, line) ? match[1].str() : "bad: " + text);
  }
  return models;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(BatchStandard, ClassicModelsGiveStandardFilesByDefault) {
  Scene run({{"m.mod", testing::ClassicModelText(3, -57, -47, "\n")}});
  const BatchRun pdb = run({"m.mod", "m.pdb"});
  EXPECT_EQ(pdb.exitStatus, 0);
  EXPECT_EQ(pdb.err, "");
  EXPECT_EQ(ResultModels(pdb.out), std::vector<std::string>{"m.mod"});
  const std::vector<std::string> records = LinesOf(run.File("m.pdb"));
  ASSERT_EQ(records.size(), 2 + 13 + 2u);
  for (const std::string& record : records) EXPECT_EQ(record.size(), 80u) << record;
  EXPECT_EQ(records.front().substr(0, 6), "HEADER");
  EXPECT_EQ(records[14].substr(0, 27), "ATOM     13  OXT GLY A   3 ");
  EXPECT_EQ(records[14].substr(76), " O  ");
  EXPECT_EQ(records[15].substr(0, 26), "TER      14      GLY A   3");
  EXPECT_EQ(records.back().substr(0, 6), "END   ");
  EXPECT_EQ(run.File("m.pdb").find('\r'), std::string::npos);

  const BatchRun cif = run({"m.mod", "m.cif"});
  EXPECT_EQ(cif.exitStatus, 0);
  const std::string text = run.File("m.cif");
  EXPECT_NE(text.find("\n_software.name pepchain-batch\n_software.version 2.0\n"),
            std::string::npos);
  EXPECT_EQ(Count(text, "\nATOM "), 13u);
  EXPECT_NE(text.find(" OXT . GLY A 1 3 ? "), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);

  const BatchRun bare = run({"--no-oxt", "m.mod", "bare.pdb"});
  EXPECT_EQ(bare.exitStatus, 0);
  EXPECT_EQ(Count(run.File("bare.pdb"), "\nATOM "), 12u);
  EXPECT_EQ(run.File("bare.pdb").find("OXT"), std::string::npos);
}

// The N-CA bond of the first residue, from a standard PDB file's records.
double FirstBondNCA(const std::string& pdb) {
  const std::vector<std::string> records = LinesOf(pdb);
  auto coordinate = [&](int record, int axis) {
    return std::stod(records[static_cast<std::size_t>(record)].substr(30 + 8 * axis, 8));
  };
  double sum = 0;
  for (int axis = 0; axis < 3; ++axis)
    sum += std::pow(coordinate(3, axis) - coordinate(2, axis), 2);
  return std::sqrt(sum);
}

TEST(BatchStandard, TablesNameTheirResidues) {
  // Side chains are placed (none at the origin, where an unplaced atom would
  // stay), each residue type used has its _chem_comp row, and a strained
  // proline ring is a warning.
  Scene run(Files{{"t.tsv", "residue,phi,psi,chi1\nALA,-57,-47,\nPRO,60,-40,\nS,-57,-47,60\n"}});
  const BatchRun pdb = run({"t.tsv", "t.pdb"});
  EXPECT_EQ(pdb.exitStatus, 0);
  EXPECT_EQ(pdb.err,
            "pepchain-batch: t.tsv: residue 2 (PRO): phi 60.0 puts its N 0.64 A out of plane (its "
            "Cgamma-exo ring fits phi -49.4); its ring is strained\n");
  const std::vector<std::string> records = LinesOf(run.File("t.pdb"));
  std::vector<std::string> names;
  for (const std::string& record : records) {
    if (record.substr(0, 4) != "ATOM") continue;
    names.push_back(record.substr(12, 4) + record.substr(17, 3));
    EXPECT_NE(record.substr(30, 24), "   0.000   0.000   0.000") << record;
  }
  EXPECT_EQ(names, (std::vector<std::string>{" N  ALA", " CA ALA", " C  ALA", " O  ALA", " CB ALA",
                                             " N  PRO", " CA PRO", " C  PRO", " O  PRO", " CB PRO",
                                             " CG PRO", " CD PRO", " N  SER", " CA SER", " C  SER",
                                             " O  SER", " CB SER", " OG SER", " OXTSER"}));
  ASSERT_EQ(run({"t.tsv", "t.cif"}).exitStatus, 0);
  EXPECT_NE(run.File("t.cif").find("_chem_comp.formula_weight\n"
                                   "ALA 'L-peptide linking' y ALANINE 'C3 H7 N O2' 89.093\n"
                                   "PRO 'L-peptide linking' y PROLINE 'C5 H9 N O2' 115.130\n"
                                   "SER 'L-peptide linking' y SERINE 'C3 H7 N O3' 105.093\n#\n"),
            std::string::npos);
}

TEST(BatchStandard, EachChainIsBuiltAsItsOwn) {
  // The first chain stands where a table of it alone puts it; the second is
  // the same chain moved along x alone, each with its OXT; --check finds no
  // clash (no bond taken across the chains, C-OXT bonded in both); the result
  // is the distance from chain A's first N to chain B's last O.
  const std::string rows = "ALA,-57,-47\nGLY,-60,-40\nSER,-57,-47\n";
  std::string both = "chain,residue,phi,psi\n";
  for (const char* chain : {"A", "B"}) {
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);) both += chain + ("," + line) + "\n";
  }
  Scene run(Files{{"one.tsv", "residue,phi,psi\n" + rows}, {"two.tsv", both}});
  ASSERT_EQ(run({"one.tsv", "one.pdb"}).exitStatus, 0);
  const BatchRun two = run({"--check", "two.tsv", "two.pdb"});
  EXPECT_EQ(two.err, "pepchain-batch: two.tsv: 0 clashes below 2.2 A\n");
  std::vector<std::string> a, b, one;
  for (const std::string& record : LinesOf(run.File("two.pdb"))) {
    if (record.substr(0, 4) == "ATOM") (record[21] == 'A' ? a : b).push_back(record);
  }
  for (const std::string& record : LinesOf(run.File("one.pdb")))
    if (record.substr(0, 4) == "ATOM") one.push_back(record);
  ASSERT_EQ(a.size(), one.size());
  ASSERT_EQ(b.size(), one.size());
  EXPECT_EQ(a, one);
  EXPECT_EQ(a.back().substr(12, 4), " OXT");
  EXPECT_EQ(b.back().substr(12, 4), " OXT");
  EXPECT_EQ(b[b.size() - 4].substr(12, 4), " O  ");  // the last residue's O
  const double shift = std::stod(b[0].substr(30, 8)) - std::stod(a[0].substr(30, 8));
  EXPECT_GT(shift, 10.0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(b[i].substr(38, 16), a[i].substr(38, 16)) << b[i];
    EXPECT_NEAR(std::stod(b[i].substr(30, 8)) - std::stod(a[i].substr(30, 8)), shift, 0.0015);
  }
  const auto at = [](const std::string& record, int k) {
    return std::stod(record.substr(30 + 8 * static_cast<std::size_t>(k), 8));
  };
  double squared = 0;
  for (int k = 0; k < 3; ++k) squared += std::pow(at(b[b.size() - 4], k) - at(a[0], k), 2);
  const std::string out = two.out;
  EXPECT_NEAR(std::stod(out.substr(out.find('\t') + 1)), std::sqrt(squared), 0.002) << out;
  // The files of one output have the same chains: the same residues in one
  // chain are refused.
  WriteFileBytes(run.Directory() + "/six.tsv", "residue,phi,psi\n" + rows + rows);
  const BatchRun mixed = run({"-o", "mixed.pdb", "two.tsv", "six.tsv"});
  EXPECT_EQ(mixed.err,
            "pepchain-batch: six.tsv: its chains differ from those of two.tsv, and the models of "
            "one file must have the same chains\n");
}

// A table with a C-OXT column gives OXT where its last row's cell does; a
// structure without OXT extracts to an empty one. With --hydrogens the
// carboxylate gets both oxygens all the same, unless --no-oxt or a cap says
// otherwise.
TEST(BatchStandard, HydrogensGiveTheCarboxylateItsOxtWhereTheTableHasNone) {
  Scene run(
      Files{{"t.tsv", "chain,phi,psi,C-OXT\nA,-57,-47,\nA,-57,-47,\nB,-57,-47,\nB,-57,-47,1.3\n"}});
  const struct {
    std::vector<std::string> options;
    std::size_t oxts;  // OXT records in the file
  } cases[] = {
      {{}, 1},                           // only chain B's cell is filled
      {{"--hydrogens"}, 2},              // both chains' carboxylates
      {{"--hydrogens", "--no-oxt"}, 0},  // asked for none
      {{"--hydrogens", "--caps", "ACE,NME"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"t.tsv", "t.pdb"});
    const BatchRun built = run(arguments);
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    EXPECT_EQ(Count(run.File("t.pdb"), " OXT "), c.oxts) << arguments.front();
  }
}

TEST(BatchStandard, MessagesNameTheChainOfAResidue) {
  // Each chain numbers its residues from 1; warnings and clashes name the
  // chain before the number.
  Scene run(Files{{"w.tsv",
                   "chain,residue,phi,psi\nA,ALA,-57,-47\nB,PRO,-57,-47\n"
                   "B,PRO,-90,-47\nB,ALA,0,0\nB,TRP,0,0\n"}});
  const BatchRun checked = run({"--check", "w.tsv", "w.pdb"});
  EXPECT_EQ(checked.err,
            "pepchain-batch: w.tsv: residue B:2 (PRO): phi -90.0 puts its N 0.15 A out of plane "
            "(its Cgamma-endo ring fits phi -69.8); its ring is strained\n"
            "pepchain-batch: w.tsv: 2 clashes below 2.2 A\n"
            "pepchain-batch: w.tsv: N TRP B:4 - O PRO B:2: 1.30 A\n"
            "pepchain-batch: w.tsv: OXT TRP B:4 - O ALA B:3: 1.37 A\n");
}

TEST(BatchStandard, GeometryPresetsGiveTheirBonds) {
  Scene run({{"m.mod", testing::ClassicModelText(4, -57, -47, "\n")}});
  ASSERT_EQ(run({"m.mod", "standard.pdb"}).exitStatus, 0);
  ASSERT_EQ(run({"--geometry", "classic", "m.mod", "classic.pdb"}).exitStatus, 0);
  ASSERT_EQ(run({"--geometry=standard", "m.mod", "named.pdb"}).exitStatus, 0);
  EXPECT_NEAR(FirstBondNCA(run.File("standard.pdb")), 1.456, 0.002);
  EXPECT_NEAR(FirstBondNCA(run.File("classic.pdb")), 1.53, 0.002);
  EXPECT_EQ(run.File("named.pdb"), run.File("standard.pdb"));
}

TEST(BatchStandard, OneFileTakesEveryModelInOrder) {
  Scene run({{"t.tsv", kTable}, {"m.mod", testing::ClassicModelText(3, -57, -47, "\n")}});
  const BatchRun pdb = run({"-o", "all.pdb", "t.tsv", "m.mod", "t.tsv"});
  EXPECT_EQ(pdb.exitStatus, 0);
  EXPECT_EQ(pdb.err, "");
  EXPECT_EQ(ResultModels(pdb.out),
            (std::vector<std::string>{"t.tsv:a", "t.tsv:b", "m.mod", "t.tsv:a", "t.tsv:b"}));
  const std::string text = run.File("all.pdb");
  for (int model = 1; model <= 5; ++model) {
    std::string record =
        "MODEL     " + std::string(model < 10 ? "   " : "  ") + std::to_string(model);
    record.resize(80, ' ');
    EXPECT_NE(text.find("\n" + record + "\n"), std::string::npos) << model;
  }
  EXPECT_EQ(Count(text, "\nENDMDL"), 5u);
  EXPECT_EQ(Count(text, "\nATOM "), 5 * 13u);

  const BatchRun cif = run({"--output=all.cif", "t.tsv", "m.mod"});
  EXPECT_EQ(cif.exitStatus, 0);
  const std::string mmCif = run.File("all.cif");
  EXPECT_EQ(Count(mmCif, "\nATOM "), 3 * 13u);
  EXPECT_NE(mmCif.find("\nATOM 39 O OXT . GLY A 1 3 ? "), std::string::npos);
  EXPECT_EQ(mmCif.substr(mmCif.size() - 9), " OXT 3\n#\n");

  // Standard output: the result lines go to standard error.
  const BatchRun piped = run({"-o", "-", "t.tsv"});
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(ResultModels(piped.err), (std::vector<std::string>{"t.tsv:a", "t.tsv:b"}));
  EXPECT_EQ(Count(piped.out, "\nENDMDL"), 2u);
}

TEST(BatchStandard, DirectoryGivesEachInputOneFile) {
  Scene run({{"t.tsv", kTable}, {"u.tsv", "phi,psi\n-75,145\n"}, {"bad.tsv", "phi,psi\n-75,x\n"}});
  std::filesystem::create_directory(run.Directory() + "/out");
  const BatchRun done = run({"-d", "out", "--cif", "t.tsv", "bad.tsv", "u.tsv"});
  EXPECT_EQ(done.exitStatus, 1);
  EXPECT_EQ(ResultModels(done.out), (std::vector<std::string>{"t.tsv:a", "t.tsv:b", "u.tsv"}));
  EXPECT_EQ(done.err, "pepchain-batch: bad.tsv: row 2, column 2 (psi): not a number: x\n");
  EXPECT_EQ(Count(run.File("out/t.cif"), " OXT "), 2 * 2u);  // a name and an auth name a model
  EXPECT_EQ(Count(run.File("out/u.cif"), "\nATOM "), 5u);
  EXPECT_EQ(run.Paths(),
            (std::vector<std::string>{"bad.tsv", "out/t.cif", "out/u.cif", "t.tsv", "u.tsv"}));
}

TEST(BatchStandard, AFailingModelFailsItsWholeFile) {
  // Each case leaves the older out.pdb as it was and prints no result line.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;  // the start of standard error
  } cases[] = {
      {"OtherResidues",
       {"-o", "out.pdb", "t.tsv", "four.mod"},
       "pepchain-batch: four.mod: its residues differ from those of t.tsv (4 against 3), and the "
       "models of one file must have the same residues\n"},
      {"BadModelAmongGood",
       {"-o", "out.pdb", "t.tsv", "bad.mod", "t.tsv"},
       "pepchain-batch: bad.mod: residue 2 of 3, phi: not a number: abc\n"},
      {"MissingModel",
       {"-o", "out.pdb", "t.tsv", "none.mod"},
       "pepchain-batch: none.mod: No such file or directory\n"},
      {"TableFault",
       {"t2.tsv", "out.pdb"},
       "pepchain-batch: t2.tsv: model b (from row 3): more residues than model a (1)\n"},
      {"BeyondThePdbColumns",
       {"long.mod", "out.pdb"},
       "pepchain-batch: out.pdb: model 1, residue "},
  };
  for (const auto& c : cases) {
    Scene run({{"t.tsv", kTable},
               {"four.mod", testing::ClassicModelText(4, -57, -47, "\n")},
               {"bad.mod", "2\n3\n3\n1,-57,-47\n2,abc,-47\n3,-57,-47\n"},
               {"t2.tsv", "model,phi,psi\na,-57,-47\nb,-57,-47\nb,-57,-47\n"},
               {"long.mod", testing::ClassicModelText(8000, -57, -47, "\n")},
               {"out.pdb", "older"}});
    const BatchRun done = run(c.arguments);
    EXPECT_EQ(done.exitStatus, 1) << c.name;
    EXPECT_EQ(done.out, "") << c.name;
    EXPECT_EQ(done.err.substr(0, c.err.size()), c.err) << c.name << ": " << done.err;
    EXPECT_TRUE(run.File("out.pdb") == "older") << c.name;
    EXPECT_EQ(run.Paths().size(), 6u) << c.name;  // no temporary file left
  }
}

TEST(BatchStandard, ThePdbRefusalSaysToWriteMmCif) {
  Scene run({{"long.mod", testing::ClassicModelText(8000, -57, -47, "\n")}});
  const BatchRun pdb = run({"long.mod", "long.pdb"});
  EXPECT_EQ(pdb.exitStatus, 1);
  EXPECT_NE(pdb.err.find("does not fit the PDB format's coordinate columns (-999.999 to "
                         "9999.999); write mmCIF instead\n"),
            std::string::npos)
      << pdb.err;
  EXPECT_EQ(run({"long.mod", "long.cif"}).exitStatus, 0);
}

TEST(BatchStandard, MoreModelsThanThePdbModelNumbersHoldLeaveNoFile) {
  // 9,999 models in one table and two more in another: the MODEL record
  // numbers 9999 at most.
  std::string many = "model\tphi\tpsi\n";
  for (int m = 1; m <= 9999; ++m) many += std::to_string(m) + "\t-57\t-47\n";
  Scene run({{"many.tsv", many}, {"two.tsv", "model\tphi\tpsi\na\t-57\t-47\nb\t-57\t-47\n"}});
  const BatchRun pdb = run({"-o", "m.pdb", "many.tsv", "two.tsv"});
  EXPECT_EQ(pdb.exitStatus, 1);
  EXPECT_EQ(pdb.err,
            "pepchain-batch: m.pdb: the file has 10001 models, more than the PDB format's MODEL "
            "numbers hold (9999); write mmCIF instead\n");
  EXPECT_EQ(pdb.out, "");
  EXPECT_EQ(run.Paths(), (std::vector<std::string>{"many.tsv", "two.tsv"}));
  EXPECT_EQ(run({"-o", "m.cif", "many.tsv", "two.tsv"}).exitStatus, 0);
  const BatchRun fits = run({"-o", "n.pdb", "many.tsv"});
  EXPECT_EQ(fits.exitStatus, 0);
  EXPECT_EQ(Count(run.File("n.pdb"), "\nMODEL     9999"), 1u);
}

TEST(BatchStandard, ClassicFilesTakeNoStandardOptions) {
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--classic", "-o", "all.pdb", "m.mod"},
       "pepchain-batch: '--classic' writes pepchain's files, without '-o'\n"},
      {{"--classic", "--no-oxt", "m.mod", "m.pdb"},
       "pepchain-batch: '--classic' writes pepchain's files, without '--no-oxt'\n"},
      {{"m.mod", "m.pdb", "--geometry", "classic", "--classic"},
       "pepchain-batch: '--classic' writes pepchain's files, without '--geometry'\n"},
      {{"--geometry=ideal", "m.mod", "m.pdb"},
       "pepchain-batch: invalid argument 'ideal' for '--geometry' (standard or classic)\n"},
      {{"-o", "a.pdb", "-d", "out", "m.mod"}, "pepchain-batch: '-o' and '-d' do not go together\n"},
      {{"-o", "a.pdb"}, "pepchain-batch: missing MODEL operand\n"},
      {{"--lenient", "m.mod", "m.pdb"},
       "pepchain-batch: '--lenient' reads models as pepchain does, for '--classic' only\n"},
      {{"m.mod", "m.pdb", "--output"}, "pepchain-batch: option '--output' requires an argument\n"},
  };
  for (const auto& c : cases) {
    Scene run({{"m.mod", testing::ClassicModelText(2, -57, -47, "\n")}});
    const BatchRun done = run(c.arguments);
    EXPECT_EQ(done.exitStatus, 2) << c.err;
    EXPECT_EQ(done.err, c.err + kTryHelp);
    EXPECT_EQ(run.Paths(), std::vector<std::string>{"m.mod"});
  }
  // A table is no classic model: refused when it is read, as a model that
  // fails; the models before it are written.
  Scene run({{"m.mod", testing::ClassicModelText(2, -57, -47, "\n")}, {"t.tsv", kTable}});
  const BatchRun table = run({"--classic", "-d", ".", "m.mod", "t.tsv"});
  EXPECT_EQ(table.exitStatus, 1);
  EXPECT_EQ(table.out, "m.mod\t5.745893\n");
  EXPECT_EQ(table.err,
            "pepchain-batch: t.tsv: a table of torsions, which only the standard files take "
            "(without --classic)\n");
  EXPECT_EQ(run.Paths(), (std::vector<std::string>{"m.mod", "m.pdb", "t.tsv"}));
}

}  // namespace
}  // namespace pepchain
