// The result tables: the spread texts of values over their stacked cycles; the list filled
// from a real project database (only the task's values of the shown kinds and channels, at
// most the configured limit, newest first); the values the simulated instrument's channels
// hold, ordered by channel. Screenshots of both pages.
#include "gui/results/result_tables.h"

#include <gtest/gtest.h>
#include <wx/config.h>

#include <cmath>
#include <limits>
#include <list>
#include <string>

#include "core/config.h"
#include "core/database.h"
#include "core/locks.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "frontend/channel.h"
#include "frontend/receiver.h"
#include "gui/framework/main_frame.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "gui/page_test_support.h"
#include "layout/data_types.h"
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

// The page on the simulated instrument: the limit from the configuration, the rows of the
// open project's active task; then the channels' held values.
TEST(ResultTablesOnTheInstrumentTest, ActiveTaskValuesAndChannelValues) {
  InstrumentRoot root;
  SimProgram program(root);
  program.OpenProject();
  program.CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  StoreRows rows(program);
  rows.MeasureAll();
  const int stored = rows.Count("SELECT COUNT(*) FROM DPV WHERE DatatypeID IN (1, 2, 3, 5)");
  ASSERT_GT(stored, 3);
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write(kResTableLimitKey, 3L);
  }
  auto* page = new RESTablePage(program.Frame());
  page->OnActivate();
  EXPECT_EQ(3, page->GetList()->GetItemCount());
  // The newest value first: the largest DPV id.
  const std::vector<std::vector<std::string>> newest = rows.Rows(
      "SELECT DataValue FROM DPV WHERE DatatypeID IN (1, 2, 3, 5) ORDER BY ID DESC LIMIT 1");
  ASSERT_EQ(1u, newest.size());
  EXPECT_NEAR(std::stod(newest[0][0]), std::stod(page->GetList()->GetItemText(0, 3).utf8_string()),
              1e-3 * std::fabs(std::stod(newest[0][0])) + 1e-9);
  page->Destroy();

  // Channel values, added as a channel keeps them (newest first within a channel).
  {
    POLocker lock(__FILE__, __LINE__);
    S2Receiver* receiver = GetPhaseObjects()->GetReceiver();
    ASSERT_NE(nullptr, receiver);
    auto add = [receiver](unsigned index, int seq, int type, double value) {
      ChannelValue v;
      v.channel = static_cast<int>(index) + 1;
      v.index = seq;
      v.dataType = type;
      v.value = value;
      receiver->GetChannel(index)->AddValue(v);
    };
    add(2, 0, 1, 0.0125);
    add(0, 0, 1, 0.5);
    add(0, 1, 5, 220.0);
    receiver->GetChannel(1)->SetEnabled(false);
    add(1, 0, 1, 9.0);  // a disabled channel is left out
  }
  // A screen of its own: no category holds the page.
  auto* screen = new wxFrame(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(640, 480));
  auto* basic = new NoDatapointsTablePage(screen);
  EXPECT_EQ(kNoDatapointsTablePageId, basic->GetId());
  basic->OnActivate();
  NoDPList* list = basic->GetList();
  struct Row {
    const char* m;
    const char* chan;
    const char* seq;
    const char* measure;
  };
  const Row expected[] = {{"-1", "1", "1", "R"}, {"-1", "1", "0", "SP"}, {"-1", "3", "0", "SP"}};
  ASSERT_EQ(3, list->GetItemCount());
  for (long r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(expected[r].m, list->GetItemText(r, 0));
    EXPECT_EQ(expected[r].chan, list->GetItemText(r, 1));
    EXPECT_EQ(expected[r].seq, list->GetItemText(r, 2));
    EXPECT_EQ(DataTypeName(r == 0 ? 5 : 1), list->GetItemText(r, 3));
    EXPECT_EQ("", list->GetItemText(r, 6));
  }
  EXPECT_EQ("12.500", list->GetItemText(2, 4));
  EXPECT_EQ("mV", list->GetItemText(2, 5));
  basic->Show();
  screen->Show();
  screen->Layout();
  PumpUntil([screen] { return screen->IsShownOnScreen(); });
  PumpEvents(100);
  SaveScreenshot(screen, "no_datapoints_table_page");
  // A stored result refills with its measure id and keeps the selected row.
  list->Select(2);
  basic->OnResultStored(42);
  EXPECT_EQ("42", list->GetItemText(0, 0));
  EXPECT_EQ(2, list->GetFirstSelected());
  {
    POLocker lock(__FILE__, __LINE__);
    GetPhaseObjects()->GetReceiver()->GetChannel(1)->SetEnabled(true);
  }
  screen->Destroy();
  PumpEvents(20);
}

}  // namespace
