// The database result table: the spread texts of values over their stacked cycles, and the
// list filled from a real project database (only the task's values of the shown kinds and
// channels, at most the limit, newest first). Screenshot of the page.
#include "gui/results/result_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/database.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "store/project_schema.h"
#include "support/temp_dir.h"

namespace {

TEST(ResultSpreadTextTest, FormsOfTheSpread) {
  struct Case {
    const char* legend;
    double value;
    double sdev;
    int cycles;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"percent", 0.05, 0.001, 4, "2.000% N=4"},
      {"negative value: its size", -0.05, 0.001, 4, "2.000% N=4"},
      {"one cycle in brackets", 0.05, 0.001, 1, "(2.000%) N=1"},
      {"zero value: the deviation", 0.0, 0.0004, 3, "sdev=0.0004 N=3"},
      {"below 2^-22 counts as zero", 1e-7, 0.5, 2, "sdev=0.5 N=2"},
      {"deviation equal to the value", 0.05, 0.05, 2, ">100% N=2"},
      {"deviation above the value", 0.05, 0.2, 7, ">100% N=7"},
      {"no cycles: empty", 0.05, 0.001, 0, ""},
      {"no cycles beats zero value", 0.0, 0.001, 0, ""},
      {"deviation not a number", 0.05, nan, 3, "NaN N=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.text, ResultSpreadText(c.value, c.sdev, c.cycles));
  }
}

class ResultTableTest : public ::testing::Test {
 protected:
  ResultTableTest() {
    db_.Open(wxString((dir_.path() / "project.db").string()));
    EXPECT_TRUE(CreateProjectSchema(db_));
  }
  int DataPoint(int taskId, double focusX, double focusZ) {
    wxSQLite3Statement st =
        db_.PrepareStatement("INSERT INTO DP_ABMN (TaskID, FocusX, FocusZ) VALUES (?, ?, ?)");
    st.Bind(1, taskId);
    st.Bind(2, focusX);
    st.Bind(3, focusZ);
    st.ExecuteUpdate();
    return static_cast<int>(db_.GetLastRowId().GetValue());
  }
  void Value(int dpid, int channel, int datatype, double value, double sdev, int cycles) {
    wxSQLite3Statement st = db_.PrepareStatement(
        "INSERT INTO DPV (DPID, Channel, DatatypeID, DataValue, DataSDev, MCycles) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    st.Bind(1, dpid);
    st.Bind(2, channel);
    st.Bind(3, datatype);
    st.Bind(4, value);
    st.Bind(5, sdev);
    st.Bind(6, cycles);
    st.ExecuteUpdate();
  }

  TempDir dir_;
  Database db_;
  ArtScope art_;
  PageFrame pages_;
};

TEST_F(ResultTableTest, ShowsTheTasksNewestValuesUpToTheLimit) {
  // Task 1: twelve resistivities of 100 + i ohm m on channels 1 to 12, then an SP; values the
  // table leaves out: channel 13, data type 4, another task's.
  const int first = DataPoint(1, 1.0, -0.5);
  const int second = DataPoint(1, 3.0, -1.5);
  const int other = DataPoint(2, 5.0, -2.5);
  for (int i = 0; i < 12; ++i) Value(i < 6 ? first : second, i + 1, 2, 100 + i, 0.5, 4);
  Value(second, 3, 1, 0.0125, 0.0125, 2);
  Value(second, 13, 2, 999, 1, 4);
  Value(second, 4, 4, 20, 0.1, 4);
  Value(other, 1, 2, 555, 1, 4);

  auto* page = new RESTablePage(pages_.categories[2]);
  EXPECT_EQ(kResTablePageId, page->GetId());
  pages_.categories[2]->AddPage(page);
  pages_.ShowAndSettle();
  // Shown without an instrument: nothing to read.
  pages_.pageMgr->ShowWindow(kResTablePageId);
  ASSERT_EQ(page, pages_.pageMgr->GetCurrentPage());
  RESList* list = page->GetList();
  EXPECT_EQ(0, list->GetItemCount());
  list->Fill(db_, ResultTableQuery(1, 10), 3, 4, nullptr);
  ASSERT_EQ(10, list->GetItemCount());
  ASSERT_EQ(6, list->GetColumnCount());
  const char* headings[] = {"FocX", "FocZ", "Measure", "Value", "Unit", "StdDev"};
  for (int c = 0; c < 6; ++c) {
    wxListItem column;
    list->GetColumn(c, column);
    EXPECT_EQ(headings[c], column.GetText());
  }
  auto cell = [list](long row, int column) { return list->GetItemText(row, column).utf8_string(); };
  // Newest first: the SP, then the resistivities from channel 12 down to channel 4.
  EXPECT_EQ("3.0", cell(0, 0));
  EXPECT_EQ("-1.5", cell(0, 1));
  EXPECT_EQ("SP", cell(0, 2));
  EXPECT_EQ(">100% N=2", cell(0, 5));
  for (long row = 1; row < 10; ++row) {
    SCOPED_TRACE(row);
    const int ohmMetres = 100 + 12 - static_cast<int>(row);
    EXPECT_EQ(row <= 6 ? "3.0" : "1.0", cell(row, 0));
    EXPECT_EQ(wxString::FromUTF8("\u03c1app"), list->GetItemText(row, 2));
    EXPECT_DOUBLE_EQ(ohmMetres, std::stod(cell(row, 3)));
    EXPECT_EQ(wxString::FromUTF8("\u03a9m"), list->GetItemText(row, 4));
    EXPECT_EQ(wxString::Format("%.3f%% N=4", 50.0 / ohmMetres), list->GetItemText(row, 5));
  }
  EXPECT_EQ(0, list->GetFirstSelected());
  PumpEvents(50);
  SaveScreenshot(pages_.frame, "result_table_page");

  // Another task without values: the columns and no rows; a closed database leaves the rows.
  list->Fill(db_, ResultTableQuery(7, 10), 3, 4, nullptr);
  EXPECT_EQ(0, list->GetItemCount());
  EXPECT_EQ(6, list->GetColumnCount());
  list->Fill(db_, ResultTableQuery(1, 3), 3, 4, nullptr);
  EXPECT_EQ(3, list->GetItemCount());
  Database closed;
  list->Fill(closed, ResultTableQuery(1, 10), 3, 4, nullptr);
  EXPECT_EQ(3, list->GetItemCount());
}

}  // namespace
