// The Res2DInv export of the fixture project: byte for byte against the golden files, with
// the lines that inversion tools read checked by name.
#include "export/export_res2dinv.h"

#include <gtest/gtest.h>

#include <functional>

#include "export/export_file.h"
#include "export/export_fixture.h"

namespace {

// Header lines before the data (and the IP block); "0" lines after it.
constexpr size_t kHeaderLines = 9;
constexpr size_t kIpBlockLines = 3;
constexpr size_t kTrailingZeroLines = 8;

using Res2DInvExportTest = ExportTest;

TEST_F(Res2DInvExportTest, TasksMatchTheirGoldenFiles) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* legend;
    int taskId;
    const char* golden;
    size_t ipBlockLines;
    std::function<void(const Lines&)> check;
  };
  const Case cases[] = {
      {"resistance task with a remote B", kResistanceTask, "res2dinv_task1.dat", 0,
       [](const Lines& lines) {
         EXPECT_EQ("Survey North Linje \xc3\x85-1", lines[0]);
         EXPECT_EQ("0", lines[8]);  // no IP values
         // B is remote: three electrodes, three coordinate pairs (y second, not z).
         EXPECT_EQ("3 100.00 50.00 102.00 50.00 104.00 50.00 12.5", lines[9]);
         EXPECT_EQ("4 112.00 51.00 114.00 51.00 116.00 51.00 118.00 51.00 -2", lines[12]);
         // A group with apparent resistivity only.
         EXPECT_EQ("4 110.00 50.00 112.00 50.00 114.00 50.00 116.00 50.00 0", lines[13]);
       }},
      {"IP task with the default windows", kIpTask, "res2dinv_task2.dat", kIpBlockLines,
       [](const Lines& lines) {
         EXPECT_EQ("11", lines[8]);
         EXPECT_EQ("Chargeability", lines[9]);
         EXPECT_EQ("mV/V", lines[10]);
         EXPECT_EQ("2 0.01 0.02 0.02 0.80 0.50", lines[11]);
         // Two IP values x1000 on each line; window 3 is beyond the list, the delay is not
         // written, and a window without a row is 0.
         EXPECT_EQ("4 0.00 0.00 45.00 0.00 20.00 0.00 25.00 0.00 20 12.5 8.7", lines[12]);
         EXPECT_EQ("4 0.00 0.00 45.00 0.00 25.00 0.00 30.00 0.00 10 20 0", lines[13]);
       }},
      {"IP task with a one-element window list", kIpOneWindowTask, "res2dinv_task3.dat", 0,
       [](const Lines& lines) {
         EXPECT_EQ("0", lines[8]);  // no IP block follows, so none is announced
         EXPECT_EQ("4 0.00 0.00 3.00 0.00 1.00 0.00 2.00 0.00 7.5", lines[9]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const wxString file = OutputFile(c.golden);
    ASSERT_EQ(kExportWritten, ExportRes2DInv(*project_, c.taskId, file));
    const std::string text = Read(file);
    EXPECT_EQ(TempDir::ReadFile(ExportData(c.golden)), text);

    const Lines lines = CrLfLines(text);
    ASSERT_GT(lines.size(), kHeaderLines + c.ipBlockLines + kTrailingZeroLines);
    const size_t dataLines = lines.size() - kHeaderLines - c.ipBlockLines - kTrailingZeroLines;
    EXPECT_EQ(std::to_string(dataLines), lines[6]) << "the header counts the data lines";
    for (size_t i = lines.size() - kTrailingZeroLines; i < lines.size(); ++i)
      EXPECT_EQ("0", lines[i]);
    c.check(lines);
  }
}

}  // namespace
