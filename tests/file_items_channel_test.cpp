// File input statements on real channels (through the fake file system):
// the channel check, the reading position across statements, Ctrl-Z, the
// end of the data.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/platform.hpp"
#include "support/error_of.hpp"
#include "support/fake_file_system.hpp"
#include "support/fake_terminal.hpp"
#include "textio/channels.hpp"
#include "textio/console.hpp"
#include "textio/errors.hpp"
#include "textio/file_items.hpp"
#include "textio/input_item.hpp"
#include "textio/statement.hpp"

namespace pepchain::textio {
namespace {

using pepchain::testing::ErrorOf;
using pepchain::testing::FakeFileSystem;
using pepchain::testing::FakeTerminal;

class FileItemsOnChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Install(&terminal, &files);
    Console().Reset();
    AbandonStatement();
    files.workingDirectory = "/data";
    files.AddDirectory("/data");
  }
  void TearDown() override {
    AbandonStatement();
    for (int i = 0; i < 300 && ErrorOf(CloseAllFiles) != 0; ++i) {
    }
  }
  // One file input statement into a Real.
  static Real ReadReal(int number) {
    SelectInputChannel(number);
    Real r = -1;
    InputItem(r);
    EndStatement();
    return r;
  }
  FakeTerminal terminal{false, false};
  FakeFileSystem files;
};

TEST_F(FileItemsOnChannelsTest, PositionCarriesAcrossStatements) {
  files.AddFile("/data/model.dat", "2\r\n3\r\n3\r\n1,-57,-47\r\n\r\n");
  OpenFile("I", 2, "MODEL.DAT");
  EXPECT_EQ(ReadReal(2), 2.0f);
  SelectInputChannel(2);
  Int16 count = 0;
  InputItem(count);
  EndStatement();
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ReadReal(2), 3.0f);
  EXPECT_EQ(ReadReal(2), 1.0f);
  EXPECT_EQ(ReadReal(2), -57.0f);
  EXPECT_EQ(ReadReal(2), -47.0f);
  EXPECT_EQ(ReadReal(2), 0.0f);  // the blank line
  SetStatementLine(652);
  try {
    ReadReal(2);
    FAIL();
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, 62);
    EXPECT_EQ(e.line, 652);
  }
  CloseFile(2);
}

TEST_F(FileItemsOnChannelsTest, CtrlZEndsTheDataOfADiskFile) {
  files.AddFile("/data/z.dat", "1,2\x1a" "3\r\n4\r\n");
  OpenFile("I", 2, "Z.DAT");
  EXPECT_EQ(ReadReal(2), 1.0f);
  EXPECT_EQ(ReadReal(2), 2.0f);
  EXPECT_EQ(ErrorOf([] { ReadReal(2); }), 62);
  EXPECT_EQ(ErrorOf([] { ReadReal(2); }), 62);
  CloseFile(2);
}

TEST_F(FileItemsOnChannelsTest, ItemsAcrossBlocks) {
  std::string data;
  for (int i = 1; i <= 300; ++i) data += std::to_string(i) + ",";
  files.AddFile("/data/long.dat", data);  // 1092 bytes: three blocks
  OpenFile("I", 2, "LONG.DAT");
  for (int i = 1; i <= 300; ++i) ASSERT_EQ(ReadReal(2), static_cast<Real>(i));
  EXPECT_EQ(ErrorOf([] { ReadReal(2); }), 62);
  CloseFile(2);
}

TEST_F(FileItemsOnChannelsTest, OutputChannelIsTheEndOfTheFile) {
  OpenFile("O", 3, "OUT.DAT");
  EXPECT_EQ(ErrorOf([] { SelectInputChannel(3); }), 62);
  EXPECT_EQ(ErrorOf([] { SelectInputChannel(4); }), 52);
  CloseFile(3);
  EXPECT_EQ(ErrorOf([] { SelectInputChannel(3); }), 52);
}

}  // namespace
}  // namespace pepchain::textio
