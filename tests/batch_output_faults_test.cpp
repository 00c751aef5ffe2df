// pepchain-batch's promise for an OUTPUT file, complete or not at all, under
// injected failures: the model is written to a temporary file beside OUTPUT,
// put on disk and renamed over it. A failure at the creation, a write, the
// sync or the rename must leave OUTPUT as it was and no temporary file behind,
// and must say which file failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "batch/model_job.hpp"
#include "platform/file_system.hpp"
#include "support/fresh_run.hpp"

namespace pepchain::batch {
namespace {

constexpr const char* kModel = "2\r\n2\r\n3\r\n1,-57,-47\r\n2,-57,-47\r\n";
constexpr const char* kOldOutput = "the file as it was\n";

class BatchOutputFaultsTest : public pepchain::testing::FreshRunTest {
 protected:
  void SetUp() override {
    FreshRunTest::SetUp();
    Prepare();
  }
  // A fresh file system with the model and the old OUTPUT.
  void Prepare() {
    files = pepchain::testing::FakeFileSystem();
    files.AddDirectory("/work");
    files.workingDirectory = "/work";
    files.AddFile("/work/model.mod", kModel);
    files.AddFile("/work/out.pdb", kOldOutput);
  }
};

TEST_F(BatchOutputFaultsTest, AFailureLeavesOutputAsItWasAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void(pepchain::testing::FakeFileSystem&)> inject;
    std::string message;
  };
  const std::string output = "/work/out.pdb: ";
  const Case cases[] = {
      {"create", [](auto& f) { f.createTemporaryError = ENOSPC; },
       output + platform::HostErrorText(ENOSPC)},
      {"write", [](auto& f) { f.failWriteOn = 1, f.failWriteError = EIO; },
       output + "Device I/O error"},
      {"short write", [](auto& f) { f.shortWriteOn = 1, f.shortWriteTakes = 10; },
       output + "Disk full"},
      {"sync", [](auto& f) { f.syncError = EIO; }, output + platform::HostErrorText(EIO)},
      {"rename", [](auto& f) { f.renameError = EXDEV; }, output + platform::HostErrorText(EXDEV)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare();
    c.inject(files);
    const JobReport report = RunModelJob({"/work/model.mod", "/work/out.pdb"});
    EXPECT_FALSE(report.written);
    EXPECT_EQ(report.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(files.Content("/work/out.pdb"), kOldOutput);
    EXPECT_EQ(files.Entries("/work"), (std::vector<std::string>{"model.mod", "out.pdb"}));
    EXPECT_EQ(files.OpenHandles(), 0);
  }
}

// Without a failure the same job replaces OUTPUT whole, after putting it on
// disk, and leaves nothing else.
TEST_F(BatchOutputFaultsTest, WithoutAFailureOutputIsReplacedWhole) {
  const JobReport report = RunModelJob({"/work/model.mod", "/work/out.pdb"});
  EXPECT_TRUE(report.written);
  EXPECT_TRUE(report.messages.empty());
  const std::string written = files.Content("/work/out.pdb").value_or("");
  EXPECT_EQ(written.size(), 8u * 68u);  // eight records of 66 characters and CR LF
  EXPECT_EQ(written.rfind("ATOM      1  N   GLY     1", 0), 0u) << written;
  EXPECT_EQ(files.syncs, 1);
  EXPECT_EQ(files.Entries("/work"), (std::vector<std::string>{"model.mod", "out.pdb"}));
  EXPECT_EQ(files.OpenHandles(), 0);
}

}  // namespace
}  // namespace pepchain::batch
