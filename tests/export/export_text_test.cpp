// The text export of the fixture project: byte for byte against the golden files (only the
// file name and the export time are masked), with the cases behind each file named.
#include "export/export_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "export/export_file.h"
#include "export/export_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Replaces the values of the lines that differ from run to run.
std::string MaskVaryingLines(const std::string& text) {
  // Each label is matched only at the start of a line (rfind at position 0), so the same words
  // later in a line, for example inside a log entry, stay unmasked.
  static const char* const kLabels[] = {"Filename:", "Date and time:"};
  // Cutting at column 28 keeps the label and its padding: "Filename:" is 9 characters plus 19
  // spaces, and everything after that becomes "<masked>". A line shorter than 28 characters is
  // kept whole by substr and then gets the marker appended.
  constexpr size_t kValueColumn = 28;  // where every header value starts
  std::string masked;
  for (const std::string& line : CrLfLines(text)) {
    std::string out = line;
    for (const char* label : kLabels) {
      if (line.rfind(label, 0) == 0) out = line.substr(0, kValueColumn) + "<masked>";
    }
    // Every line, the last one included, is written back with "\r\n". The comparison with a golden
    // file therefore holds only if that file ends each of its lines, the final one too, with CR
    // LF.
    masked += out + "\r\n";
  }
  return masked;
}

// The table's column header line.
std::string TableHeader(const std::string& text) {
  // Returns the first line starting with "N\tTime". Without such a line it returns the empty
  // string, on which every HasSubstr check fails and every Not(HasSubstr) check passes.
  for (const std::string& line : CrLfLines(text)) {
    if (line.rfind("N\tTime", 0) == 0) return line;
  }
  return std::string();
}

using TextExportTest = ExportTest;

// Each case exports one task into its own file, compares the masked text with that task's golden
// file, and then runs the case's own checks on the unmasked text.
TEST_F(TextExportTest, TasksMatchTheirGoldenFiles) {
  struct Case {
    const char* legend;
    int taskId;
    const char* golden;
    // Receives the export exactly as written, before masking, so a check can also look at the
    // header values that the golden comparison hides.
    std::function<void(const std::string&)> check;
  };
  const Case cases[] = {
      {"resistance task: sessions, Var, remote electrodes, log", kResistanceTask, "text_task1.txt",
       [](const std::string& text) {
         EXPECT_THAT(text, HasSubstr("Task name:                  Linje \xc3\x85-1\r\n"));
         EXPECT_THAT(text, HasSubstr("Acquirement settings in use from time 2024-05-02 08:00:00:"));
         // The empty line between the two settings blocks shows that each block ends with a blank
         // line before the next time stamp.
         EXPECT_THAT(text, HasSubstr("  - VoltageLimitLowVolt: 0.000000\r\n\r\n"
                                     "Acquirement settings in use from time 2024-05-03 09:30:00:"));
         // Var: 0.0005 ohm is too small for a spread; -2 ohm with SD 0.02 gives -1 %.
         EXPECT_THAT(text, HasSubstr("\t0.0005\t0.0\t"));
         EXPECT_THAT(text, HasSubstr("\t-2\t-1.0\t"));
         // The remote B of the table and the remote test electrode.
         EXPECT_THAT(text, HasSubstr("\t100.0\t50.0\t0.0\tinf\tinf\tinf\t102.0\t"));
         EXPECT_THAT(text, HasSubstr("\r\ninf\tinf\tinf\t800\t0.019\tBad\t\r\n"));
         // Measure 3 has no transmitter rows: current and output voltage 0.
         EXPECT_THAT(text, HasSubstr("\r\n5\t2024-05-03 09:40:00\t3\t0\t1\t1\t"));
         EXPECT_THAT(text, HasSubstr("\twet ground\t0\t0\t0\t0\t13\t1.0\t160\t"));
         EXPECT_THAT(text, HasSubstr("\tRx03\tReceiver\t1\tReceiver data error: channel 3 over "
                                     "range\r\n"));
       }},
      {"IP task with the default windows", kIpTask, "text_task2.txt",
       [](const std::string& text) {
         // The transmitter's output voltage under type 1 on channel 0 is no SP.
         EXPECT_THAT(text, HasSubstr("Measurement mode:           resistance dV resistance "
                                     "apparent resistivity \r\n"));
         EXPECT_THAT(TableHeader(text), Not(HasSubstr("SP(V)")));
         EXPECT_THAT(text, HasSubstr("Has IP measurements:        yes\r\n"
                                     "- Measurements:             Chargeability, mv/V\r\n"
                                     "- Number of windows:        2\r\n"
                                     "- Delay:                    0.01 s\r\n"
                                     "- Window 1 integration:     0.02 s\r\n"
                                     "- Window 2 integration:     0.02 s\r\n"
                                     "- On time:                  0.80 s\r\n"
                                     "- Off time:                 0.50 s\r\n"));
         EXPECT_THAT(TableHeader(text),
                     HasSubstr("\tIP delay window(mV/V)\tIP#1(mV/V)\tIP#2(mV/V)\tPint(V)"));
         // IP values are written with a leading space after their tab.
         EXPECT_THAT(text, HasSubstr("\t1\t 12.5\t 8.7\t"));
       }},
      {"IP task with a one-element window list", kIpOneWindowTask, "text_task3.txt",
       [](const std::string& text) {
         // With a one-element window list the window detail lines are left out, so the spacing
         // line follows the "yes" line directly.
         EXPECT_THAT(text, HasSubstr("Has IP measurements:        yes\r\n"
                                     "Smallest electrode spacing: 1.00\r\n"));
         // The delay window column is followed directly by Pint(V), with no numbered IP window
         // columns in between.
         EXPECT_THAT(TableHeader(text), HasSubstr("\tIP delay window(mV/V)\tPint(V)"));
       }},
      {"SP-only task", kSpOnlyTask, "text_task4.txt",
       [](const std::string& text) {
         EXPECT_THAT(text, HasSubstr("Measurement mode:           SP\r\n"));
         const std::string header = TableHeader(text);
         EXPECT_THAT(header, HasSubstr("\tVout(V)\tSP(V)\tCycles\t"));
       }},
      {"ArrayCode 14", kCode14Task, "text_task5.txt",
       [](const std::string& text) {
         const std::string header = TableHeader(text);
         EXPECT_THAT(header, HasSubstr("\tChannel\tM(x)\t"));
         EXPECT_THAT(header, HasSubstr("\tNote   \tVout(V)\t"));
         EXPECT_THAT(header, Not(HasSubstr("A(x)")));
         EXPECT_THAT(header, Not(HasSubstr("I(mA)")));
       }},
  };
  for (const Case& c : cases) {
    // Adds the legend to every failure reported within this iteration, so a message shows which
    // task broke.
    SCOPED_TRACE(c.legend);
    const wxString file = OutputFile(c.golden);
    // ASSERT ends the whole test when an export is not written, so the cases after it are not run.
    ASSERT_EQ(kExportWritten, ExportText(*project_, c.taskId, file));
    const std::string text = Read(file);
    EXPECT_EQ(TempDir::ReadFile(ExportData(c.golden)), MaskVaryingLines(text));
    // The masked comparison cannot see the file name, so this checks the real path, in UTF-8, on
    // the unmasked text.
    EXPECT_THAT(text, HasSubstr("Filename:                   " + file.utf8_string() + "\r\n"));
    c.check(text);
  }
}

}  // namespace
