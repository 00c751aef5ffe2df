// pepchain-batch's inputs: one grammar for a classic model with --classic and
// without, every input read once (pipes and FIFOs too), gzip inputs, the
// limits of what is read, and names and model values escaped in messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/gunzip.hpp"
#include "support/run_batch.hpp"
#include "support/sanitizers.hpp"

namespace pepchain {
namespace {

using testing::BatchRun;
using testing::Gzip;
using testing::MakeTempDirectory;
using testing::ReadFileBytes;
using testing::RemoveTree;
using testing::WriteFileBytes;

const std::string kOne = "2\r\n1\r\n3\r\n1,-57,-47\r\n";
const std::string kTable =
    "model\tphi\tpsi\na\t-57\t-47\na\t-57\t-47\nb\t-139\t135\nb\t-139\t135\n";

std::string Error(const std::string& line) {
  return "pepchain-batch: " + line + "\n";
}

std::string OnePdb() {
  return ReadFileBytes(std::string(PEPCHAIN_SOURCE_DIR) + "/tests/acceptance/one.pdb");
}

// A directory with files, in which pepchain-batch runs.
class Scene {
 public:
  explicit Scene(const std::vector<std::pair<std::string, std::string>>& files)
      : directory_(MakeTempDirectory()) {
    for (const auto& [name, bytes] : files) WriteFileBytes(directory_ + "/" + name, bytes);
  }
  ~Scene() { RemoveTree(directory_); }
  BatchRun operator()(const std::vector<std::string>& arguments,
                      const testing::RunOptions& options = {}) const {
    return testing::RunBatch(directory_, arguments, "", options);
  }
  // A shell command line run in the directory, with "$0" the batch program.
  BatchRun Shell(const std::string& line) const {
    return testing::RunBatch(directory_, {"-c", line, PEPCHAIN_BATCH_BINARY}, "", {}, "/bin/sh");
  }
  std::string File(const std::string& name) const { return ReadFileBytes(directory_ + "/" + name); }
  const std::string& Directory() const { return directory_; }

 private:
  std::string directory_;
};

// The same classic model text is taken or refused alike with --classic and
// without, with the same message, its items escaped alike.
TEST(BatchInputs, OneGrammarWithAndWithoutClassic) {
  const struct {
    std::string model;
    std::string err;  // after "m.mod: "; empty when the model is taken
  } cases[] = {
      {"2\n1\n3\n1,&H10,-47\n", ""},
      {"2\n1\n3\n1,-57,-47\n\n \r\n", ""},
      {"2\t1\t3\n1\t-57\t-47\n\x1a junk", ""},
      {"\xEF\xBB\xBF"
       "2\n1\n3\n1,-57,-47\n",
       ""},
      {std::string("2\n1\n3\n1,1\0"
                   "1,1\n",
                   14),
       "residue 1 of 1, phi: not a number: 1\\x001"},
      {"2\n1\n3\n1,-57,-47,\n", "after residue 1 of 1: more rows than announced: an empty item"},
      {"2\n1.5\n3\n1,-57,-47\n-,-57,-47\n", "residue count: not a whole number: 1.5"},
      {"2\n1\n3\n1,ab\x01,-47\n", "residue 1 of 1, phi: not a number: ab\\x01"},
      {"2\n1\n3\n1,\x1b[2J,-47\n", "residue 1 of 1, phi: not a number: \\x1b[2J"},
      {"2\n1\n\n3\n1,-57,-47\n", "second marker: empty item"},
      {"2\n1\n3\n1,-57,-47\n2,-57,-47\n",
       "after residue 1 of 1: more rows than announced: 2,-57,-47"},
      {"2\n1\n3\n1,5.5%,-47\n",
       "residue 1 of 1, phi: not a whole number of 16 bits, as its % says: 5.5%"},
      {"2\n1\n3\n1,-57,&H100000000\n", "residue 1 of 1, psi: more than 32 bits: &H100000000"},
      {"\xFF\xFE"
       "2\n",
       "the text is UTF-16 (little-endian), as its byte-order mark says; save it as UTF-8"},
  };
  for (const auto& c : cases) {
    Scene run({{"m.mod", c.model}});
    const BatchRun classic = run({"--classic", "m.mod", "c.pdb"});
    const BatchRun standard = run({"m.mod", "s.pdb"});
    if (c.err.empty()) {
      EXPECT_EQ(classic.exitStatus, 0) << c.model << classic.err;
      EXPECT_EQ(standard.exitStatus, 0) << c.model << standard.err;
    } else {
      EXPECT_EQ(classic.exitStatus, 1) << c.model;
      EXPECT_EQ(classic.err, Error("m.mod: " + c.err)) << c.model;
      EXPECT_EQ(standard.exitStatus, 1) << c.model;
      EXPECT_EQ(standard.err, Error("m.mod: " + c.err)) << c.model;
    }
  }
}

// An input is read once, from the descriptor it was opened on: a pipe and a
// FIFO are read as a file is, in every mode.
TEST(BatchInputs, PipesAndFifosAreReadOnce) {
  Scene run({{"m.mod", kOne}, {"t.tsv", kTable}});
  ASSERT_EQ(mkfifo((run.Directory() + "/f").c_str(), 0600), 0);
  const struct {
    std::string line;
    std::string output;
  } cases[] = {
      {"cat m.mod | \"$0\" --classic /dev/stdin o.pdb", "o.pdb"},
      {"cat m.mod | \"$0\" --classic --lenient /dev/stdin o.pdb", "o.pdb"},
      {"cat m.mod > f & exec timeout 20 \"$0\" --classic f o.pdb", "o.pdb"},
      {"cat m.mod | \"$0\" --classic - o.pdb", "o.pdb"},
      {"cat m.mod | \"$0\" /dev/stdin s.pdb", "s.pdb"},
      {"cat t.tsv | \"$0\" --classic /dev/stdin o.pdb", ""},
  };
  for (const auto& c : cases) {
    const BatchRun done = run.Shell(c.line);
    if (c.output.empty()) {
      EXPECT_EQ(done.exitStatus, 1) << c.line;
      EXPECT_EQ(done.err, Error("/dev/stdin: a table of torsions, which only the standard files "
                                "take (without --classic)"));
      continue;
    }
    EXPECT_EQ(done.exitStatus, 0) << c.line << done.err;
    EXPECT_EQ(done.err, "") << c.line;
    if (c.output == "o.pdb") {
      EXPECT_EQ(run.File("o.pdb"), OnePdb()) << c.line;
    }
  }
}

// A gzip input is told by its first bytes, whatever its name, and read as
// its text would be; damaged gzip data names the input.
TEST(BatchInputs, GzipInputsAreInflated) {
  const std::string gzipped = Gzip(kOne);
  std::string damaged = gzipped;
  damaged[damaged.size() - 6] ^= 0x55;  // its CRC
  Scene run({{"m.mod", gzipped},
             {"two.mod.gz", Gzip(kOne.substr(0, 9)) + Gzip(kOne.substr(9))},
             {"t.tsv", kTable},
             {"t.tsv.gz", Gzip(kTable)},
             {"damaged.gz", damaged},
             {"short.gz", gzipped.substr(0, gzipped.size() - 3)},
             {"junk.gz", gzipped + "junk"},
             {"long.gz", Gzip(std::string((1 << 24) + 1, '7'))}});
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--classic", "m.mod", "o.pdb"},
                                             {"--classic", "two.mod.gz", "o.pdb"},
                                             {"--classic", "--lenient", "m.mod", "o.pdb"}}) {
    const BatchRun done = run(arguments);
    EXPECT_EQ(done.exitStatus, 0) << arguments[1] << done.err;
    EXPECT_EQ(run.File("o.pdb"), OnePdb()) << arguments[1];
  }
  const BatchRun piped = run.Shell("cat m.mod | \"$0\" --classic - o.pdb");
  EXPECT_EQ(piped.exitStatus, 0) << piped.err;
  EXPECT_EQ(run.File("o.pdb"), OnePdb());

  const BatchRun plain = run({"t.tsv", "plain.pdb"});
  ASSERT_EQ(plain.exitStatus, 0);
  const BatchRun table = run({"t.tsv.gz", "gz.pdb"});
  EXPECT_EQ(table.exitStatus, 0) << table.err;
  std::string renamed = plain.out;
  for (std::size_t at = 0; (at = renamed.find("t.tsv:", at)) != std::string::npos; at += 9) {
    renamed.replace(at, 6, "t.tsv.gz:");
  }
  EXPECT_EQ(table.out, renamed);
  EXPECT_EQ(run.File("gz.pdb"), run.File("plain.pdb"));

  const struct {
    const char* name;
    std::string err;
  } failures[] = {
      {"damaged.gz", "damaged.gz: damaged gzip data: incorrect data check"},
      {"short.gz", "short.gz: the gzip stream ends early (a file cut short?)"},
      {"junk.gz", "junk.gz: data after the gzip stream that is not gzip"},
      {"long.gz", "long.gz: line 1 is longer than 16 MiB, the longest a line may be"},
  };
  for (const auto& f : failures) {
    for (const bool classic : {true, false}) {
      std::vector<std::string> arguments{f.name, "x.pdb"};
      if (classic) arguments.insert(arguments.begin(), "--classic");
      const BatchRun done = run(arguments);
      EXPECT_EQ(done.exitStatus, 1) << f.name;
      EXPECT_EQ(done.err, Error(f.err)) << f.name;
    }
  }
}

// An input without line ends ends its reading at the longest line, in every
// mode; one that does not fit in memory names the input, not the output.
TEST(BatchInputs, EndlessInputsEnd) {
  Scene run({});
  const std::string tooLong =
      Error("/dev/zero: line 1 is longer than 16 MiB, the longest a line may be");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--classic", "/dev/zero", "z.pdb"},
                                             {"--classic", "--lenient", "/dev/zero", "z.pdb"},
                                             {"/dev/zero", "z.pdb"}}) {
    const BatchRun done = run(arguments);
    EXPECT_EQ(done.exitStatus, 1) << arguments[0];
    EXPECT_EQ(done.err, tooLong) << arguments[0];
  }
  // AddressSanitizer reserves terabytes of address space: no limit on it can
  // be tested there.
  if (testing::kAddressSanitizer) return;
  testing::RunOptions limited;
  limited.addressSpaceLimit = 24L << 20;
  const BatchRun done = run({"/dev/zero", "z.pdb"}, limited);
  EXPECT_EQ(done.exitStatus, 1);
  EXPECT_EQ(done.err, Error("/dev/zero: Out of memory"));
}

// Names and a table's model values reach the terminal escaped in every
// message: warnings, --check reports and errors.
TEST(BatchInputs, ModelValuesAreEscapedInMessages) {
  Scene run({{"p.tsv",
              "model\tresidue\tphi\tpsi\n"
              "a\x1b[2J\tA\t-65\t145\na\x1b[2J\tP\t60\t145\n"},
             {"bad.tsv", "model\tphi\tpsi\na\t-57\t-47\na\t-57\t-47\nb\x7f\t-57\t-47\n"},
             {"x.tsv", "model\tphi\tpsi\ne\\\t-57\t-47\n"}});
  const BatchRun warned = run({"p.tsv", "p.pdb"});
  EXPECT_EQ(warned.exitStatus, 0);
  EXPECT_EQ(warned.err,
            "pepchain-batch: p.tsv:a\\x1b[2J: residue 2 (PRO): phi 60.0 puts its N 0.64 A out of "
            "plane (its Cgamma-exo ring fits phi -49.4); its ring is strained\n");
  const BatchRun refused = run({"bad.tsv", "bad.pdb"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err,
            Error("bad.tsv: model b\\x7f (from row 4): 1 residues, where model a has 2 (the "
                  "models of a file have the same residues)"));
  const BatchRun checked = run({"--check", "x.tsv", "x.pdb"});
  EXPECT_EQ(checked.exitStatus, 0);
  EXPECT_EQ(checked.err, Error("x.tsv:e\\\\: 0 clashes below 2.2 A"));
}

}  // namespace
}  // namespace pepchain
