// pepchain-batch --extract run as a script runs it: the table of a structure
// file (PDB, mmCIF, gzip, standard input and output), what it leaves out on
// standard error after the structure's name, one clear failure and nothing
// written for a structure it refuses, the tables of -d, and the options
// that do not go with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "extract/structure_file.hpp"
#include "structure/vector3.hpp"
#include "support/gunzip.hpp"
#include "support/run_batch.hpp"
#include "support/structure_records.hpp"

namespace pepchain {
namespace {

using testing::BatchRun;
using testing::ChainRecords;
using testing::CifText;
using testing::FilesUnder;
using testing::Gzip;
using testing::kTryHelp;
using testing::PdbText;
using testing::ReadFileBytes;
using testing::Record;
using testing::RunBatch;
using testing::WriteFileBytes;

// A temporary directory holding `files` (in the directories their names
// give), removed at the end.
class Folder {
 public:
  explicit Folder(const std::vector<std::pair<std::string, std::string>>& files)
      : path(testing::MakeTempDirectory()) {
    for (const auto& [name, bytes] : files) {
      std::filesystem::create_directories(std::filesystem::path(path + "/" + name).parent_path());
      WriteFileBytes(path + "/" + name, bytes);
    }
  }
  ~Folder() { testing::RemoveTree(path); }
  BatchRun Run(const std::vector<std::string>& arguments, const std::string& input = "") const {
    return RunBatch(path, arguments, input);
  }
  const std::string path;
};

// A real entry of the PDB that Debian's python-biopython-doc ships.
const std::string kRealEntry = "/usr/share/doc/python-biopython-doc/Tests/PDB/1A8O.pdb.gz";

// The chain of the fixtures with two waters after it.
std::string ChainWithWaters() {
  std::vector<Record> records = ChainRecords();
  for (int number : {201, 202})
    records.push_back({"O", "HOH", number, {30, 30, 30}, "O", "A", ' ', ' ', true});
  return PdbText(records);
}

const std::string kHeader =
    "chain\tnumber\tresidue\tphi\tpsi\tomega\tchi1\tchi2\tchi3\tchi4\tpucker\tC-N\tC-N-CA\tN-"
    "CA\tN-CA-C\tCA-C\tCA-C-N\tC-O\tCA-C-O\tN-CA-C-O\tC-OXT\tCA-C-OXT\tN-CA-C-OXT\tN_x\tN_y\tN_"
    "z\tCA_x\tCA_y\tCA_z\tC_x\tC_y\tC_z\n";

TEST(BatchExtractTest, WritesTheTableAndSaysWhatItLeavesOutAfterTheStructuresName) {
  const std::string cif = CifText(ChainRecords());
  const Folder folder({{"in.pdb", ChainWithWaters()}, {"in.cif.gz", Gzip(cif)}});
  const BatchRun run = folder.Run({"--extract", "in.pdb", "out.tsv"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "pepchain-batch: in.pdb: chain A: 2 waters skipped\n");
  const std::string table = ReadFileBytes(folder.path + "/out.tsv");
  ASSERT_TRUE(table.starts_with(kHeader)) << table.substr(0, table.find('\n'));
  EXPECT_TRUE(table.substr(kHeader.size()).starts_with("A\t10\tALA\t\t")) << table;
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 7);

  // The same chain from gzip mmCIF and from standard input, to standard
  // output: the same table.
  const BatchRun gzipped = folder.Run({"--extract", "in.cif.gz", "-"});
  EXPECT_EQ(gzipped.exitStatus, 0) << gzipped.err;
  EXPECT_EQ(gzipped.out, table);
  const BatchRun piped = folder.Run({"--extract", "-", "-"}, cif);
  EXPECT_EQ(piped.exitStatus, 0) << piped.err;
  EXPECT_EQ(piped.out, table);
  // A table named .gz is compressed, and so is every table with --gzip
  // (under -d named NAME.tsv.gz).
  ASSERT_EQ(folder.Run({"--extract", "in.cif.gz", "t.tsv.gz"}).exitStatus, 0);
  EXPECT_EQ(testing::Gunzip(ReadFileBytes(folder.path + "/t.tsv.gz")), table);
  ASSERT_EQ(folder.Run({"--extract", "--gzip", "in.pdb", "z.tsv"}).exitStatus, 0);
  EXPECT_EQ(testing::Gunzip(ReadFileBytes(folder.path + "/z.tsv")), table);
  std::filesystem::create_directory(folder.path + "/d");
  ASSERT_EQ(folder.Run({"--extract", "-d", "d", "--gzip", "in.cif.gz"}).exitStatus, 0);
  EXPECT_EQ(FilesUnder(folder.path + "/d"), std::vector<std::string>{"in.tsv.gz"});
  EXPECT_EQ(testing::Gunzip(ReadFileBytes(folder.path + "/d/in.tsv.gz")), table);
}

// A structure given to the ordinary run, as a model, is pointed at
// --extract rather than read as a classic model's first item.
TEST(BatchExtractTest, AStructureGivenAsAModelIsPointedAtExtract) {
  const Folder folder(
      {{"in.pdb", ChainWithWaters()}, {"in.cif.gz", Gzip(CifText(ChainRecords()))}});
  for (const std::string name : {"in.pdb", "in.cif.gz"}) {
    const BatchRun run = folder.Run({name, "out.pdb"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "pepchain-batch: " + name +
                           ": a structure file (PDB or PDBx/mmCIF), not a model: extract its "
                           "table first (pepchain-batch --extract STRUCTURE TABLE, or "
                           "pepchain.read_structure)\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/out.pdb"));
  }
}

// A structure that does not read or has no amino-acid chain: one line,
// status 1, and no table.
// The PDB text with the x field of every atom record `x` (8 characters).
std::string WithEveryX(std::string text, const std::string& x) {
  for (std::size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
    if (text.compare(line, 4, "ATOM") == 0) text.replace(line + 30, 8, x);
  }
  return text;
}

TEST(BatchExtractTest, ABadStructureGetsOneMessageAndWritesNothing) {
  const std::string chain = PdbText(ChainRecords());
  const std::vector<Record> waters = {{"O", "HOH", 1, {0, 0, 0}, "O", "W", ' ', ' ', true}};
  std::vector<Record> dna;
  for (int i = 0; i < 3; ++i) dna.push_back({"P", " DA", 1 + i, {6.0 * i, 0, 0}, "P", "B"});
  const struct {
    std::string name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"cut.pdb", chain.substr(0, chain.size() / 2),
       "cut.pdb: the file ends inside an atom record (cut short?)"},
      {"cut.pdb.gz", Gzip(chain).substr(0, 200), "cut.pdb.gz: "},
      {"water.pdb", PdbText(waters), "water.pdb: no amino-acid chain (the file has only 1 water)"},
      {"dna.cif", CifText(dna), "dna.cif: no amino-acid chain (the file has only 3 nucleotides)"},
      {"none.pdb", "", "none.pdb: no atoms read"},
      {"far.pdb", WithEveryX(chain, "   1e300"),
       "far.pdb: no residue to extract (chain A, residue 10 (ALA): N, CA, C, O and CB without "
       "usable positions (a coordinate not a number, or beyond 1000000 A); taken as missing)"},
      {"null.pdb", "HEADER\n" + chain.substr(0, 100) + std::string(1, '\0') + chain.substr(100),
       "null.pdb: not a PDB or PDBx/mmCIF file: a null byte in line 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Folder folder({{c.name, c.bytes}});
    for (const std::string& table : {std::string("t.tsv"), std::string("-")}) {
      const BatchRun run = folder.Run({"--extract", c.name, table});
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(run.err.starts_with("pepchain-batch: " + c.message)) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(FilesUnder(folder.path), std::vector<std::string>{c.name});
    }
  }
}

// An atom whose coordinate is not a number: said, left out, and placed by
// the rebuild as a missing one is.
TEST(BatchExtractTest, AnAtomWithoutAPositionIsSaidAndTheTableRebuilds) {
  std::vector<Record> records = ChainRecords();
  for (Record& r : records) {
    if (r.number == 12 && r.atom == "O") r.at.y = NAN;
  }
  const Folder folder({{"nan.pdb", PdbText(records)}});
  const BatchRun run = folder.Run({"--extract", "nan.pdb", "nan.tsv"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "pepchain-batch: nan.pdb: chain A, residue 12 (SER): O without a usable position (a "
            "coordinate not a number, or beyond 1000000 A); taken as missing\n"
            "pepchain-batch: nan.pdb: chain A, residue 12 (SER): no O; placed by the geometry "
            "preset (a planar carbonyl)\n");
  const BatchRun rebuilt = folder.Run({"nan.tsv", "rebuilt.pdb"});
  EXPECT_EQ(rebuilt.exitStatus, 0) << rebuilt.err;
  const extract::StructureFile file =
      extract::ReadStructureFile(ReadFileBytes(folder.path + "/rebuilt.pdb"), "rebuilt.pdb");
  ASSERT_EQ(file.chains.size(), 1u);
  ASSERT_EQ(file.chains[0].residues.size(), 6u);
  const std::vector<extract::FileAtom>& atoms = file.chains[0].residues[2].atoms;
  const auto o =
      std::find_if(atoms.begin(), atoms.end(), [](const auto& a) { return a.name == "O"; });
  ASSERT_NE(o, atoms.end());
  EXPECT_TRUE(std::isfinite(o->position.y));
}

TEST(BatchExtractTest, WritesEachTableIntoTheDirectoryAfterTheStructuresName) {
  const std::string chain = PdbText(ChainRecords());
  const Folder folder({{"in/1abc.pdb.gz", Gzip(chain)},
                       {"in/two.cif", CifText(ChainRecords())},
                       {"in/water.ent", PdbText({{"O", "HOH", 1, {0, 0, 0}, "O"}})},
                       {"t/old.tsv", "kept"}});
  const BatchRun run =
      folder.Run({"--extract", "-d", "t", "in/1abc.pdb.gz", "in/water.ent", "in/two.cif"});
  // The one that fails fails alone.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "pepchain-batch: in/water.ent: no amino-acid chain (the file has only 1 water)\n");
  EXPECT_EQ(FilesUnder(folder.path + "/t"),
            (std::vector<std::string>{"1abc.tsv", "old.tsv", "two.tsv"}));
  EXPECT_EQ(ReadFileBytes(folder.path + "/t/1abc.tsv"), ReadFileBytes(folder.path + "/t/two.tsv"));
}

TEST(BatchExtractTest, RefusesWhatDoesNotGoWithIt) {
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{"--extract", "a.pdb"}, "missing TABLE operand after 'a.pdb'"},
      {{"--extract"}, "missing STRUCTURE operand after '--extract'"},
      {{"--extract", "a.pdb", "b.tsv", "c"},
       "extra operand 'c' ('--extract' writes one TABLE; with '-d DIR', a table for each "
       "STRUCTURE)"},
      {{"--extract", "--hydrogens", "a.pdb", "b.tsv"},
       "'--extract' writes tables, without '--hydrogens'"},
      {{"--extract", "--cif", "a.pdb", "b.tsv"}, "'--extract' writes tables, without '--cif'"},
      {{"--extract", "-o", "x", "a.pdb"}, "'--extract' writes tables, without '-o'"},
      {{"--extract", "-d", "t", "-"},
       "standard input ('-') has no file name to name its table in 't'"},
      {{"--extract", "-d", "t", "a/x.pdb", "b/x.cif"},
       "'a/x.pdb' and 'b/x.cif' would both write 't/x.tsv'"},
  };
  for (const auto& c : cases) {
    const BatchRun run = RunBatch(".", c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "pepchain-batch: " + c.line + "\n" + kTryHelp);
  }
}

// A real entry extracted and rebuilt by the ordinary run lands where it
// was: every backbone atom within 0.005 A (no superposition), every heavy
// atom of every residue taken present. Both files read with gemmi.
TEST(BatchExtractTest, ARealEntryRebuildsWhereItWas) {
  const std::optional<std::string> original = testing::Gunzip(ReadFileBytes(kRealEntry));
  if (!original) GTEST_SKIP() << kRealEntry << " is not installed (python-biopython-doc)";
  const Folder folder({{"1a8o.pdb", *original}});
  const BatchRun extracted = folder.Run({"--extract", "1a8o.pdb", "1a8o.tsv"});
  ASSERT_EQ(extracted.exitStatus, 0) << extracted.err;
  const BatchRun rebuilt = folder.Run({"1a8o.tsv", "rebuilt.pdb"});
  ASSERT_EQ(rebuilt.exitStatus, 0) << rebuilt.err;

  const extract::StructureFile before = extract::ReadStructureFile(*original, "1a8o.pdb");
  const extract::StructureFile after =
      extract::ReadStructureFile(ReadFileBytes(folder.path + "/rebuilt.pdb"), "rebuilt.pdb");
  std::map<std::pair<int, char>, const extract::FileResidue*> originals;
  for (const extract::FileChain& chain : before.chains) {
    for (const extract::FileResidue& residue : chain.residues)
      originals[{residue.number, residue.insertionCode}] = &residue;
  }
  int residues = 0;
  double worst = 0;
  for (const extract::FileChain& chain : after.chains) {
    EXPECT_EQ(chain.name, "A");
    for (const extract::FileResidue& residue : chain.residues) {
      SCOPED_TRACE(residue.number);
      const extract::FileResidue& own = *originals.at({residue.number, residue.insertionCode});
      EXPECT_EQ(residue.name, own.name);
      ++residues;
      for (const extract::FileAtom& atom : own.atoms) {
        const auto found = std::find_if(residue.atoms.begin(), residue.atoms.end(),
                                        [&atom](const auto& a) { return a.name == atom.name; });
        ASSERT_NE(found, residue.atoms.end()) << atom.name;
        if (atom.name == "N" || atom.name == "CA" || atom.name == "C" || atom.name == "O") {
          const structure::Vec3 d = structure::Minus(found->position, atom.position);
          worst = std::max(worst, std::sqrt(structure::Dot(d, d)));
        }
      }
    }
  }
  // 1A8O's 70 residues but its four selenomethionines, and its waters.
  EXPECT_EQ(residues, 66);
  EXPECT_LE(worst, 0.005);
}

}  // namespace
}  // namespace pepchain
