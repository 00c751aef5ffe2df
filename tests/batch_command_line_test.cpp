// The output names and formats that pepchain-batch's command line gives.
#include <gtest/gtest.h>

#include "batch/command_line.hpp"

namespace pepchain::batch {
namespace {

TEST(BatchCommandLine, OutputInDirectoryReplacesTheExtension) {
  struct Case {
    const char* directory;
    const char* model;
    CoordinateFormat format;
    const char* output;
  };
  const Case cases[] = {
      {"out", "models/helix.mod", CoordinateFormat::kPdbRecords, "out/helix.pdb"},
      {"out", "models/helix.mod", CoordinateFormat::kMmCif, "out/helix.cif"},
      {"out/", "a.b.model", CoordinateFormat::kPdbRecords, "out/a.b.pdb"},
      {"/", "noext", CoordinateFormat::kPdbRecords, "/noext.pdb"},
      {"o", ".hidden", CoordinateFormat::kPdbRecords, "o/.hidden.pdb"},
      {"o", "dir.d/plain", CoordinateFormat::kMmCif, "o/plain.cif"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputInDirectory(c.directory, c.model, c.format), c.output) << c.model;
  }
}

TEST(BatchCommandLine, FormatFollowsTheOutputName) {
  EXPECT_EQ(FormatOfName("x.cif"), CoordinateFormat::kMmCif);
  EXPECT_EQ(FormatOfName("dir/Structure.CiF"), CoordinateFormat::kMmCif);
  EXPECT_EQ(FormatOfName("x.cif.pdb"), CoordinateFormat::kPdbRecords);
  EXPECT_EQ(FormatOfName("xcif"), CoordinateFormat::kPdbRecords);
  EXPECT_EQ(FormatOfName("-"), CoordinateFormat::kPdbRecords);
  // An option forces its format whatever the name.
  EXPECT_EQ(ParseCommandLine({"m", "x.cif", "--pdb"}).jobs.at(0).format,
            CoordinateFormat::kPdbRecords);
  EXPECT_EQ(ParseCommandLine({"--pdb", "--cif", "m", "x.pdb"}).jobs.at(0).format,
            CoordinateFormat::kMmCif);
}

}  // namespace
}  // namespace pepchain::batch
