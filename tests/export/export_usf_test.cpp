// The USF export of the fixture project: the sounding task byte for byte against its golden
// file, its spacing columns under every kind of array code, and the value columns a task's
// kinds of values call for.
#include "export/export_usf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/database.h"
#include "export/export_file.h"
#include "export/export_fixture.h"
#include "store/task.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using Lines = std::vector<std::string>;

// The lines between the column line and the closing "/END".
Lines DataLines(const Lines& lines) {
  const auto columns = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("INDEX", 0) == 0;
  });
  const auto end = std::find(columns, lines.end(), "/END");
  if (columns == lines.end() || end == lines.end()) return {};
  return Lines(columns + 1, end);
}

using UsfExportTest = ExportTest;

TEST_F(UsfExportTest, SoundingMatchesItsGoldenFile) {
  const wxString file = OutputFile("sounding.usf");
  ASSERT_EQ(kExportWritten, ExportUSF(*project_, kSoundingTask, file));
  const std::string text = Read(file);
  EXPECT_EQ(TempDir::ReadFile(ExportData("usf_task8.usf")), text);

  const Lines lines = CrLfLines(text);
  EXPECT_THAT(lines, Contains("//INSTRUMENT: QV-000123"));
  EXPECT_THAT(lines, Contains("! Task:\tVES \xc3\x85"));
  // No fix of quality above 2: no position lines, the empty line stays.
  EXPECT_THAT(text, HasSubstr("! Tue May  7 13:30:00 2024\r\n\r\n/ARRAY: SCHLUMBERGER\r\n"));
  EXPECT_THAT(text, HasSubstr("/DATE: 20240507\r\n/DAYTIME: 13.5\r\n/POINTS: 5\r\n/END\r\n\r\n"));
  EXPECT_EQ((Lines{
                // A = B; an apparent resistivity of 0 has no error bar.
                "1,\t0.00000e+00,\t2.00000e+00,\t0.00000e+00,\tNULL,\t0.00000e+00",
                // Chargeability 1000 x (0.02 x 0.010 + 0.02 x 0.008) without the delay window.
                "2,\t3.00000e+00,\t2.00000e+00,\t1.20500e+02,\t1.00000e+00,\t3.60000e-01",
                // The same data point measured again: a line of its own.
                "3,\t3.00000e+00,\t2.00000e+00,\t1.21000e+02,\t2.00000e+00,\t2.20000e-01",
                // B and N remote; its rows were stored between those of data point 21.
                "4,\tinf,\tinf,\t5.00000e+01,\t5.00000e+00,\t0.00000e+00",
                // A and B remote, resistance only: no apparent resistivity.
                "5,\tinf,\t4.00000e+00,\tNULL,\tNULL,\t0.00000e+00",
            }),
            DataLines(lines));
}

TEST_F(UsfExportTest, SpacingColumnsFollowTheArrayCode) {
  // The sounding's electrodes in metres: A 0, B 0, M 2, N 4; A 0, B 6, M 2, N 4 (twice);
  // A 0, B remote, M 4, N remote; A and B remote, M 2, N 6.
  struct Case {
    const char* legend;
    int arrayCode;
    Lines arrayLines;  // the sounding block's lines before DATE
    const char* columns;
    Lines spacing;  // what follows the index on each data line, up to the resistivity
  };
  const char* const kNotCompatible = "! Not USF compatible array type";
  const Case cases[] = {
      {"Wenner: the smallest distance, remote electrodes left out",
       1,
       {"/ARRAY: WENNER"},
       "INDEX\tSPACING\tRESISTIVITY\tERROR_BAR\tCHARGEABILITY",
       {",\t0.00000e+00", ",\t2.00000e+00", ",\t2.00000e+00", ",\t4.00000e+00", ",\t4.00000e+00"}},
      {"pole-pole: B and N remote is A to M; A and B remote is infinite",
       2,
       {"/ARRAY: POLE-POLE"},
       "INDEX\tSPACING\tRESISTIVITY\tERROR_BAR\tCHARGEABILITY",
       {",\t2.00000e+00", ",\t2.00000e+00", ",\t2.00000e+00", ",\t4.00000e+00", ",\tinf"}},
      {"dipole-dipole: A = B has no spacing and a dipole length of 0",
       3,
       {"/ARRAY: DIPOLE-DIPOLE"},
       "INDEX\tSPACING\tDIPOLE_LENGTH\tRESISTIVITY\tERROR_BAR\tCHARGEABILITY",
       {",\tNULL,\t0.00000e+00", ",\t3.33333e-01,\t6.00000e+00", ",\t3.33333e-01,\t6.00000e+00",
        ",\tnan,\tinf", ",\tnan,\tinf"}},
      {"pole-dipole: B is the current electrode when A is remote",
       6,
       {"/ARRAY: POLE-DIPOLE"},
       "INDEX\tSPACING\tDIPOLE_LENGTH\tRESISTIVITY\tERROR_BAR\tCHARGEABILITY",
       {",\t2.00000e+00,\t2.00000e+00", ",\t2.00000e+00,\t2.00000e+00",
        ",\t2.00000e+00,\t2.00000e+00", ",\tnan,\tinf", ",\tinf,\t4.00000e+00"}},
      {"Schlumberger: half AB and MN",
       7,
       {"/ARRAY: SCHLUMBERGER"},
       "INDEX\tSPACING\tMN\tRESISTIVITY\tERROR_BAR\tCHARGEABILITY",
       {",\t0.00000e+00,\t2.00000e+00", ",\t3.00000e+00,\t2.00000e+00",
        ",\t3.00000e+00,\t2.00000e+00", ",\tinf,\tinf", ",\tinf,\t4.00000e+00"}},
      {"borehole: the code with a comment, the comment after every index",
       1001,
       {kNotCompatible, "/ARRAY: 1001"},
       "INDEX\tRESISTIVITY\tERROR_BAR\tCHARGEABILITY",
       {}},
      {"a code without an array word: no array line, no spacing",
       9,
       {},
       "INDEX\tRESISTIVITY\tERROR_BAR\tCHARGEABILITY",
       {"", "", "", "", ""}},
  };
  Database& db = project_->GetDatabase();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    wxSQLite3Statement update = db.PrepareStatement("UPDATE Tasks SET ArrayCode = ? WHERE ID = ?;");
    update.Bind(1, c.arrayCode);
    update.Bind(2, kSoundingTask);
    update.ExecuteUpdate();

    const wxString file = OutputFile("array.usf");
    ASSERT_EQ(kExportWritten, ExportUSF(*project_, kSoundingTask, file));
    const Lines lines = CrLfLines(Read(file));
    const auto date = std::find(lines.begin(), lines.end(), "/DATE: 20240507");
    ASSERT_NE(lines.end(), date);
    const auto blockStart = std::find(lines.begin(), lines.end(), "! Tue May  7 13:30:00 2024");
    ASSERT_NE(lines.end(), blockStart);
    EXPECT_EQ(c.arrayLines, Lines(blockStart + 2, date));
    EXPECT_THAT(lines, Contains(c.columns));

    const Lines data = DataLines(lines);
    if (c.arrayCode == kBoreholeArrayCode) {
      // Each index line carries the comment; its values follow on the next line.
      ASSERT_EQ(10u, data.size());
      for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::to_string(i + 1) + kNotCompatible, data[2 * i]);
      }
      EXPECT_EQ("1.20500e+02,\t1.00000e+00,\t3.60000e-01", data[3]);
      continue;
    }
    ASSERT_EQ(c.spacing.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i) {
      const std::string start = std::to_string(i + 1) + c.spacing[i] + ",\t";
      EXPECT_EQ(start, data[i].substr(0, start.size())) << data[i];
    }
  }
}

TEST_F(UsfExportTest, ValueColumnsFollowTheKindsOfValues) {
  // Resistance and IP without apparent resistivity: no resistivity columns.
  const wxString resistance = OutputFile("resistance.usf");
  ASSERT_EQ(kExportWritten, ExportUSF(*project_, kIpOneWindowTask, resistance));
  const Lines lines = CrLfLines(Read(resistance));
  EXPECT_THAT(lines, Contains("INDEX\tCHARGEABILITY"));
  EXPECT_THAT(Read(resistance), Not(HasSubstr("RESISTIVITY")));

  // A group with apparent resistivity only still makes a line, and POINTS counts the lines.
  const wxString poleDipole = OutputFile("poledipole.usf");
  ASSERT_EQ(kExportWritten, ExportUSF(*project_, kResistanceTask, poleDipole));
  const Lines poleDipoleLines = CrLfLines(Read(poleDipole));
  EXPECT_THAT(poleDipoleLines, Contains("/POINTS: 5"));
  EXPECT_EQ(5u, DataLines(poleDipoleLines).size());

  // SP only: nothing to export, no file.
  const wxString sp = OutputFile("sp.usf");
  EXPECT_EQ(kExportNoData, ExportUSF(*project_, kSpOnlyTask, sp));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(sp.utf8_string())));
}

}  // namespace
