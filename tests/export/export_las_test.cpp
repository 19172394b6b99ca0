// The LAS export of the fixture project: the borehole task byte for byte against its golden
// file, with the lines behind each rule named (the IP curves' unit among them), and the
// results without data lines.
#include "export/export_las.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "export/export_file.h"
#include "export/export_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// A data line of the depth and nine curve values as the file writes them.
std::string DataLine(const char* depth, std::vector<const char*> values) {
  std::string line = depth;
  line += ' ';
  for (const char* value : values) line += std::string(value) + ' ';
  return line;
}
constexpr const char* kNull = "  -999.25000";

using LasExportTest = ExportTest;

TEST_F(LasExportTest, BoreholeTaskMatchesItsGoldenFile) {
  const wxString file = OutputFile("borehole.las");
  ASSERT_EQ(kExportWritten, ExportLAS(*project_, kBoreholeTask, file));
  const std::string text = Read(file);
  EXPECT_EQ(TempDir::ReadFile(ExportData("las_task7.las")), text);

  const std::vector<std::string> lines = CrLfLines(text);
  EXPECT_EQ(" VERS.                          1.20:CWLS log ASCII Standard -VERSION 1.20", lines[1]);
  // The first fix of quality above 2 that belongs to a measure, in three comment lines.
  EXPECT_THAT(text, HasSubstr("# Tue May  7 09:15:00 2024\r\n"
                              "# Note: this is the first valid gps position found in data.\r\n"
                              "# This is maybe not the actual sounding location\r\n"
                              "# Map: https://maps.example.com/?q=@59.858563,17.638927\r\n"
                              "\r\n~Well Information\r\n"));
  // Depths are the position's z plus the base reference's; the step is the negated z spacing.
  EXPECT_THAT(lines, Contains(" STRT.M                           12:START DEPTH"));
  EXPECT_THAT(lines, Contains(" STOP.M                            1:STOP DEPTH"));
  EXPECT_THAT(lines, Contains(" STEP.M                         -0.5:STEP"));
  // An IP curve holds 1000 x the sum of window length (s) x IP (V/V): milliseconds.
  for (const char* curve : {" SNIP.ms                            :Short Normal IP",
                            " LNIP.ms                            :Long Normal IP",
                            " LLIP.ms                            :Long Lateral  IP"}) {
    EXPECT_THAT(lines, Contains(curve));
  }

  const auto data = std::find(lines.begin(), lines.end(), "~ASCII Log data section");
  ASSERT_NE(lines.end(), data);
  const std::vector<std::string> dataLines(data + 1, lines.end());
  const std::vector<std::string> expected = {
      // Depth 12: the short normal of the larger measure id (46 over 45.6); SNIP
      // 1000 x (0.02 x 0.010 + 0.02 x 0.008) = 0.36 without the delay window; LNIP without
      // the window beyond the list; the first SP row of its measure; the fluid resistivity
      // logged 0.005 m higher on the same line.
      DataLine("  12.00",
               {"     8.50000", "    -0.01230", "    46.00000", "     0.36000", "    60.20000",
                "     0.18000", "    70.10000", "     0.04000", "    12.30000"}),
      // 0.01 m apart: two lines; the long normal that is not ready shows nowhere.
      DataLine("  11.50", {"     8.40000", "    -0.01100", "    50.00000", kNull, kNull, kNull,
                           kNull, kNull, kNull}),
      DataLine("  11.49",
               {"     8.30000", kNull, "    51.00000", kNull, kNull, kNull, kNull, kNull, kNull}),
      // Temperature only, at a measure whose position has no row (z 0 plus the base's 1).
      DataLine("   1.00", {"     8.20000", kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull}),
  };
  EXPECT_EQ(expected, dataLines);
}

TEST_F(LasExportTest, TasksWithoutDataLines) {
  // Not a borehole log: no file.
  const wxString lineTask = OutputFile("line.las");
  EXPECT_EQ(kExportNotBoreholeLog, ExportLAS(*project_, kResistanceTask, lineTask));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(lineTask.utf8_string())));

  // No ready values: no file either; headers without a data section are no LAS file.
  const wxString empty = OutputFile("empty.las");
  EXPECT_EQ(kExportNoData, ExportLAS(*project_, kEmptyBoreholeTask, empty));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(empty.utf8_string())));
}

}  // namespace
