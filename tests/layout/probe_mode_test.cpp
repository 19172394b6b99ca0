// The probe-mode table as the pages, the settings and the store read it.
#include "layout/probe_mode.h"

#include <gtest/gtest.h>

namespace {

// Checks every id's name, short name, display text and default direction. Rows 16 and −1 prove
// that out-of-range ids answer with row 0.
TEST(ProbeModes, TableFunctionsAnswerEveryRow) {
  struct Row {
    int id;
    const char* name;
    const char* shortName;
    const char* text;
    int defaultDirection;
  };
  const Row rows[] = {
      {0, "Nothing", "--", "Nothing", 0},
      {1, "ElectrodeCheckResistivity", "--", "Electrode Test", 0},
      {2, "ElectrodeCheckCurrent", "--", "Electrode Test", 0},
      {3, "LogTemperature", "Temp", "Temperature", 2},
      {4, "LogSelfPotential", "SP", "Self Potential", 2},
      {5, "Depolarizing", "Depol", "Depolarizing", 0},
      {6, "DepolarizingCheck", "--", "Depolarizing Test", 0},
      {7, "LogShortNormal", "SN", "Short Normal", 1},
      {8, "LogLongNormal", "LN", "Long Normal", 1},
      {9, "LogLateral18foot", "LAT", "Long Lateral", 1},
      {10, "LogFluidResistivity", "Fluid", "Fluid Resisitvity", 1},
      {11, "FluidResistivityNegative", "Fluid", "Fluid Resisitvity", 0},
      {12, "LevelCheckCurrent", "Level", "Level check", 0},
      {13, "LevelCheckResistivity", "--", "Level check", 0},
      {14, "Up", "Up", "Level check", 0},
      {15, "Down", "Down", "Level check", 0},
      // Ids outside the table answer mode 0.
      {16, "Nothing", "--", "Nothing", 0},
      {-1, "Nothing", "--", "Nothing", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "id " << row.id);
    EXPECT_EQ(wxString(row.name), GetProbeModeName(row.id));
    EXPECT_EQ(wxString(row.shortName), GetProbeModeShortName(row.id));
    EXPECT_EQ(wxString(row.text), GetProbeModeText(row.id));
    EXPECT_EQ(row.defaultDirection, GetProbeModeDefaultDirection(row.id));
    // GetProbeMode returns the row of an in-range id, and the row of id 0 otherwise.
    EXPECT_EQ(row.id >= 0 && row.id < kProbeModeCount ? row.id : 0, GetProbeMode(row.id).id);
  }

  struct Direction {
    int direction;
    const char* text;
  };
  // Directions 0 to 3 have their own text. Anything else, including 4 and −1, reads "No".
  for (const Direction& d :
       {Direction{0, "No"}, Direction{1, "Up"}, Direction{2, "Down"}, Direction{3, "Up and down"},
        Direction{4, "No"}, Direction{-1, "No"}}) {
    SCOPED_TRACE(testing::Message() << "direction " << d.direction);
    EXPECT_EQ(wxString(d.text), GetLogDirectionText(d.direction));
  }

  // The existing entry stays first, unchanged. The appended entries are enabled and are exactly
  // the rows with a nonzero default direction (3, 4, 7, 8, 9, 10) in id order, each carrying that
  // default.
  std::vector<LogCurveSetting> settings = {{false, 5, 3}};
  GetLoggableProbeModes(settings);
  const int expected[][3] = {{0, 5, 3}, {1, 3, 2}, {1, 4, 2}, {1, 7, 1},
                             {1, 8, 1}, {1, 9, 1}, {1, 10, 1}};
  ASSERT_EQ(std::size(expected), settings.size());
  for (size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "entry " << i);
    EXPECT_EQ(expected[i][0] != 0, settings[i].enabled);
    EXPECT_EQ(expected[i][1], settings[i].probeModeId);
    EXPECT_EQ(expected[i][2], settings[i].direction);
  }
}

}  // namespace
