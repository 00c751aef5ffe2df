// Whole runs of build/pepchain with redirected standard input and output, as
// a user's script runs it: each case is a model file, the typed bytes, the
// exact transcript (error addresses with their load-dependent base masked)
// and the exact coordinate file. Every run exits with status 0.
//
// Model files and expected coordinate files live in tests/acceptance/.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/run_program.hpp"

namespace pepchain {
namespace {

using testing::MakeTempDirectory;
using testing::MaskAddressBase;
using testing::ReadFileBytes;
using testing::RemoveTree;
using testing::RunPepchain;
using testing::WriteFileBytes;

const std::string kFixtures = std::string(PEPCHAIN_SOURCE_DIR) + "/tests/acceptance/";

constexpr const char* kAsk1 = "MODEL FILE? ";
constexpr const char* kAsk2 = "FILENAME FOR SAVING COORDINATES? ";

std::string Report(const std::string& message, int line, const char* offset) {
  return "\r\n" + message + " in line " + std::to_string(line) +
         " of module PEPCHAIN at address ????:" + offset + "\r\n";
}

std::string Distance(const char* text) {
  return std::string("CALCULATING NEW COORDINATES:DISTANCE:") + text + " \r\n";
}

struct AcceptanceCase {
  const char* name;
  const char* modelFixture;   // copied to the run's directory as "model.mod", or ""
  std::string typed;          // standard input
  std::string transcript;     // exact standard output (address bases masked)
  const char* outputName;     // the coordinate file the run leaves, or ""
  const char* outputFixture;  // its expected bytes (a fixture file), or "" for none expected
};

void PrintTo(const AcceptanceCase& c, std::ostream* os) { *os << c.name; }

class AcceptanceTest : public ::testing::TestWithParam<AcceptanceCase> {};

TEST_P(AcceptanceTest, TranscriptAndCoordinateFileAreExact) {
  const AcceptanceCase& c = GetParam();
  const std::string directory = MakeTempDirectory();
  if (*c.modelFixture) {
    WriteFileBytes(directory + "/model.mod", ReadFileBytes(kFixtures + c.modelFixture));
  }
  const testing::ProgramRun run = RunPepchain(directory, c.typed);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(MaskAddressBase(run.transcript), c.transcript);
  if (*c.outputName) {
    bool exists = false;
    const std::string written = ReadFileBytes(directory + "/" + c.outputName, &exists);
    EXPECT_TRUE(exists) << c.outputName << " was not written";
    const std::string expected = *c.outputFixture ? ReadFileBytes(kFixtures + c.outputFixture) : "";
    EXPECT_EQ(written, expected);
  }
  RemoveTree(directory);
}

std::string Typed(const std::string& model, const std::string& output) {
  return model + "\r\n" + output + "\r\n";
}

std::string Dialogue(const std::string& model, const std::string& middle,
                     const std::string& output) {
  return kAsk1 + model + "\r\n" + middle + kAsk2 + output + "\r\n";
}

const AcceptanceCase kOrdinaryModels[] = {
    {"OneResidue", "one.mod", Typed("model.mod", "one.pdb"),
     Dialogue("model.mod", Distance(" 3.494035"), "one.pdb"), "one.pdb", "one.pdb"},
    {"TwoHelicalResidues", "two.mod", Typed("model.mod", "two.pdb"),
     Dialogue("model.mod", Distance(" 5.745893"), "two.pdb"), "two.pdb", "two.pdb"},
};
INSTANTIATE_TEST_SUITE_P(OrdinaryModels, AcceptanceTest, ::testing::ValuesIn(kOrdinaryModels),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pepchain
