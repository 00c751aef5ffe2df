// pepchain-batch's outputs told apart by the files they are: an OUTPUT that
// is one of the run's MODELs is refused before anything is read or written,
// and the result lines of an OUTPUT that is standard output, by whatever
// name, go to standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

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

const std::string kTable = "phi\tpsi\n-57\t-47\n-57\t-47\n";
const std::string kClassic = "2\r\n1\r\n3\r\n1,-57,-47\r\n";

// The run's standard input and output are files beside its directory
// (run_batch.hpp); these are their names as seen from inside it.
std::string CapturedInput(const std::string& directory) {
  return "../" + std::filesystem::path(directory).filename().string() + ".capture.in";
}
std::string CapturedOutput(const std::string& directory) {
  return "../" + std::filesystem::path(directory).filename().string() + ".capture.out";
}

TEST(BatchOutputIdentity, AnOutputThatIsAModelIsAUsageError) {
  const std::string directory = MakeTempDirectory();
  const std::string in = CapturedInput(directory), out = CapturedOutput(directory);
  struct Case {
    std::vector<std::string> arguments;
    std::string input;  // standard input
    std::string err;    // the message, before the line that points at --help
  };
  const Case cases[] = {
      {{"t.tsv", "t.tsv"}, "", "OUTPUT 't.tsv' is the same file as MODEL 't.tsv'"},
      {{"t.tsv", "./t.tsv"}, "", "OUTPUT './t.tsv' is the same file as MODEL 't.tsv'"},
      {{"t.tsv", "link.pdb"}, "", "OUTPUT 'link.pdb' is the same file as MODEL 't.tsv'"},
      {{"t.tsv", "hard.pdb"}, "", "OUTPUT 'hard.pdb' is the same file as MODEL 't.tsv'"},
      {{"-o", "t.tsv", "m.mod", "t.tsv"}, "", "OUTPUT 't.tsv' is the same file as MODEL 't.tsv'"},
      {{"-o", "link.pdb", "m.mod", "t.tsv"},
       "",
       "OUTPUT 'link.pdb' is the same file as MODEL 't.tsv'"},
      // Under -d a MODEL named like its output is written over by it.
      {{"-d", ".", "m.mod", "old.pdb"},
       "",
       "OUTPUT './old.pdb' is the same file as MODEL 'old.pdb'"},
      {{"--classic", "m.mod", "m.mod"}, "", "OUTPUT 'm.mod' is the same file as MODEL 'm.mod'"},
      {{"--classic", "-d", "sub/..", "sub/../m.pdb"},
       "",
       "OUTPUT 'sub/../m.pdb' is the same file as MODEL 'sub/../m.pdb'"},
      // --extract names its operands as its usage does; under -d a
      // STRUCTURE named NAME.tsv is where its own table would go.
      {{"--extract", "link.pdb", "hard.pdb"},
       "",
       "TABLE 'hard.pdb' is the same file as STRUCTURE 'link.pdb'"},
      {{"--extract", "-d", ".", "t.tsv"},
       "",
       "TABLE './t.tsv' is the same file as STRUCTURE 't.tsv'"},
      // Told without opening it: a FIFO would wait for a writer.
      {{"fifo", "fifo"}, "", "OUTPUT 'fifo' is the same file as MODEL 'fifo'"},
      // Standard input and standard output are the files they are on.
      {{"-", in}, kTable, "OUTPUT '" + in + "' is the same file as standard input"},
      {{out, "-"}, "", "standard output is the same file as MODEL '" + out + "'"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory + "/sub");
    WriteFileBytes(directory + "/t.tsv", kTable);
    WriteFileBytes(directory + "/m.mod", kClassic);
    WriteFileBytes(directory + "/m.pdb", kClassic);
    WriteFileBytes(directory + "/old.pdb", kClassic);
    std::filesystem::create_symlink("t.tsv", directory + "/link.pdb");
    std::filesystem::create_hard_link(directory + "/t.tsv", directory + "/hard.pdb");
    ASSERT_EQ(mkfifo((directory + "/fifo").c_str(), 0600), 0);
    const BatchRun run = RunBatch(directory, c.arguments, c.input);
    EXPECT_EQ(run.exitStatus, 2) << c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "pepchain-batch: " + c.err + "\n" + kTryHelp);
    // Nothing written: every model as it was, no file made.
    EXPECT_EQ(ReadFileBytes(directory + "/t.tsv"), kTable) << c.err;
    EXPECT_EQ(ReadFileBytes(directory + "/m.mod"), kClassic) << c.err;
    EXPECT_EQ(ReadFileBytes(directory + "/m.pdb"), kClassic) << c.err;
    EXPECT_EQ(ReadFileBytes(directory + "/old.pdb"), kClassic) << c.err;
    EXPECT_EQ(FilesUnder(directory),
              (std::vector<std::string>{"fifo", "hard.pdb", "link.pdb", "m.mod", "m.pdb", "old.pdb",
                                        "t.tsv"}));
  }
  RemoveTree(directory);
}

// A device is no file that writing destroys: the null device as MODEL and
// OUTPUT is an empty model, as it is alone.
TEST(BatchOutputIdentity, TheNullDeviceIsNoClash) {
  const std::string directory = MakeTempDirectory();
  const BatchRun run = RunBatch(directory, {"/dev/null", "/dev/null"});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err.find("same file"), std::string::npos) << run.err;
  RemoveTree(directory);
}

TEST(BatchOutputIdentity, ResultLinesOfStandardOutputByAnyNameGoToStandardError) {
  const std::string directory = MakeTempDirectory();
  WriteFileBytes(directory + "/t.tsv", kTable);
  WriteFileBytes(directory + "/m.mod", kClassic);
  struct Case {
    std::vector<std::string> options;  // before MODEL, or before -o's models
    std::vector<std::string> models;
    std::string lines;  // the result lines' shape (D: a digit of the distance)
  };
  const Case kinds[] = {
      {{}, {"t.tsv"}, "t.tsv\tD.DDD\n"},
      {{"--classic"}, {"m.mod"}, "m.mod\t3.494035\n"},
      {{"-o"}, {"t.tsv", "t.tsv"}, "t.tsv\tD.DDD\nt.tsv\tD.DDD\n"},
  };
  for (const Case& kind : kinds) {
    // The bytes the same run writes into a file.
    std::vector<std::string> toFile = kind.options;
    if (kind.options == std::vector<std::string>{"-o"}) {
      toFile.push_back("f.pdb");
      toFile.insert(toFile.end(), kind.models.begin(), kind.models.end());
    } else {
      toFile.insert(toFile.end(), {kind.models[0], "f.pdb"});
    }
    const BatchRun reference = RunBatch(directory, toFile);
    ASSERT_EQ(reference.exitStatus, 0) << reference.err;
    ASSERT_EQ(reference.out.size(), kind.lines.size());
    const std::string bytes = ReadFileBytes(directory + "/f.pdb");
    std::filesystem::remove(directory + "/f.pdb");

    for (const std::string& name : {std::string("/dev/stdout"), std::string("/dev/fd/1"),
                                    std::string("/proc/self/fd/1"), CapturedOutput(directory)}) {
      std::vector<std::string> arguments = toFile;
      for (std::string& argument : arguments) {
        if (argument == "f.pdb") argument = name;
      }
      const BatchRun run = RunBatch(directory, arguments);
      EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.err;
      EXPECT_EQ(run.err, reference.out) << name;
      EXPECT_EQ(run.out, bytes) << name;
      EXPECT_EQ(FilesUnder(directory), (std::vector<std::string>{"m.mod", "t.tsv"})) << name;
    }
  }
  RemoveTree(directory);
}

}  // namespace
}  // namespace pepchain
