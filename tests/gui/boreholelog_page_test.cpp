// The borehole logging page on the simulated instrument: the start row by the instrument's
// readiness, activation from the task, the probe moves, the value grid, what leaving stores,
// the run's curve lists and level step, a real logging run that moves the level once, and the
// fluid-level, depolarize and start-measure dialogs.
#include "gui/pages/boreholelog_page.h"

#include <gtest/gtest.h>
#include <wx/grid.h>
#include <wx/stattext.h>

#include <optional>
#include <string>
#include <vector>

#include "core/locks.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/boreholelog_dialogs.h"
#include "layout/acquisition_settings.h"
#include "layout/electrode.h"
#include "layout/xmlprotocol.h"
#include "sim/sim_device_provider.h"
#include "store/data_mgr.h"
#include "store/position.h"
#include "store/project.h"
#include "store/task.h"
#include "store/value_rows.h"

namespace {

// Converts a wxString to UTF-8 so that the checks compare it with plain std::string literals and
// print it readably when they fail.
std::string Text(const wxString& text) { return text.utf8_string(); }

template <typename Row>
Row* RowOf(BoreholeLogPage* page, int id) {
  return dynamic_cast<Row*>(page->GetFrame()->FindWindow(id));
}

// A borehole task (array code 1001) on the short spread with the vertical spacing, loaded and
// made active, with the short phases as its settings.
int CreateBoreholeTask(SimProgram& program, InstrumentRoot& root, const std::string& protocol,
                       double spacingZM) {
  // The whole creation, settings load and save run under the instrument lock, which is released
  // when the function returns.
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = program.GetProject();
  EXPECT_NE(nullptr, project);
  // Without a project the failure is recorded and -1 is returned in place of a task id, so the
  // callers go on without dereferencing a null project.
  if (project == nullptr) return -1;
  // The vertical spacing travels as the Z of this point; the first test reads it back from the
  // page as GetSpacingM, for example 2.5.
  const int id = CreateNewTask(*project, "Borehole", wxString(root.File("short_spread.xml")),
                               wxString(root.File(protocol)), true, WorldPoint(1, 1, spacingZM),
                               kBoreholeArrayCode, WorldPoint());
  // This is a non-fatal check, so a failed creation still goes on to load the settings; the caller
  // gets the non-positive id.
  EXPECT_GT(id, 0);
  Instrument* instrument = GetInstrument();
  instrument->GetAcqSettings()->ReadXml(root.File("short_phases.xml"), 0);
  instrument->SaveAcqSettings(-1);
  return id;
}

class BoreholeLogPageTest : public ::testing::Test {
 protected:
  // Returns the page as a BoreholeLogPage, or null when the lookup fails; the tests assert on that
  // before they use it.
  BoreholeLogPage* Show() {
    program_->ShowPage(kBoreholeLogPageId);
    return program_->PageById<BoreholeLogPage>(kBoreholeLogPageId);
  }
  // The page shown again: deactivation stores, activation reads.
  void Reshow() {
    // Passing through the progress page makes the borehole page go through a full deactivation and
    // activation, which the storing and reading checks rely on.
    program_->ShowPage(kProgressPageId);
    program_->ShowPage(kBoreholeLogPageId);
  }
  void SetChoice(BoreholeLogPage* page, int mode) {
    ChoiceSetting* row = RowOf<ChoiceSetting>(page, kBoreholeModeRowId);
    // A fatal assertion inside this void helper ends only the helper; the calling test goes on
    // after it.
    ASSERT_NE(nullptr, row);
    row->SetValue(mode, 0);
    ASSERT_EQ(mode, row->GetValue());
  }
  double Level(BoreholeLogPage* page) {
    // There is no null check here, so this requires the page to have its probe level row.
    return RowOf<NumericSetting>(page, kBoreholeProbeLevelRowId)->GetDouble();
  }
  void SetLevel(BoreholeLogPage* page, double level) {
    RowOf<NumericSetting>(page, kBoreholeProbeLevelRowId)->SetDouble(level);
  }
  std::vector<int> Filter() {
    InstrumentLocker lock(__FILE__, __LINE__);
    XMLProtocol* protocol = program_->GetTask()->GetProtocol();
    // An empty list when the task has no protocol, so comparing it with an expected curve list
    // fails instead of crashing.
    return protocol != nullptr ? protocol->GetDataTypeFilter() : std::vector<int>{};
  }
  int LogRows(const std::string& text) {
    // Counts exact matches only, so a log text that ends in a newline must be passed with that
    // newline.
    return StoreRows(*program_).Count("SELECT COUNT(*) FROM Log WHERE What='" + text + "'");
  }

  InstrumentRoot root_;
  // Each test emplaces this from root_; since it is declared after root_, it is destroyed before
  // root_.
  std::optional<SimProgram> program_;
};

// The start row by CheckReady(0, 3), one state after the other; activation without a task and
// with one that never stored a mode; Move Up and Move Down; leaving stores the current
// position every time and the depth only when it changed.
TEST_F(BoreholeLogPageTest, StatusActivationMovesAndLeaving) {
  // Built without an open project, which is the first status that is checked.
  program_.emplace(root_);
  BoreholeLogPage* page = Show();
  ASSERT_NE(nullptr, page);
  BoreholeLogFrame* frame = page->GetFrame();
  // Refreshes the status before each read, then checks that the start row's label matches and that
  // the status text is that label wrapped once more, e.g. "< Start Measuring >" becomes "<< Start
  // Measuring >>".
  const auto expectStatus = [&](const std::string& label, int code) {
    frame->UpdateStatus();
    EXPECT_EQ(label, Text(RowOf<SettingButton>(page, kBoreholeStartRowId)->GetLabel()));
    EXPECT_EQ("<" + label + ">", Text(frame->GetStatusText()));
    EXPECT_EQ(code, frame->GetStatusCode());
  };
  {
    SCOPED_TRACE("9: no project, the start text without action");
    expectStatus("< Start Measuring >", BOREHOLE_STATUS_NONE);
  }
  program_->OpenProject();
  {
    SCOPED_TRACE("10: no task; activation selects the electrode test, levels 0");
    Reshow();
    expectStatus("< Task is missing. Please create a new task! >", BOREHOLE_STATUS_TASK_MISSING);
    // With no task to read from, activation falls back to mode 2 and a level text of "0".
    EXPECT_EQ(2, RowOf<ChoiceSetting>(page, kBoreholeModeRowId)->GetValue());
    EXPECT_EQ("Electrode Test",
              Text(RowOf<ChoiceSetting>(page, kBoreholeModeRowId)->GetShownText()));
    EXPECT_EQ(
        "0",
        Text(RowOf<NumericSetting>(page, kBoreholeProbeLevelRowId)->GetTextCtrl()->GetValue()));
  }
  program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  {
    SCOPED_TRACE("16: not a borehole task");
    expectStatus("Not a borehole task", BOREHOLE_STATUS_NONE);
  }
  program_->ShowPage(kProgressPageId);  // leaving stores the rows into the task loaded then
  // The id is kept so that the position counts below are limited to this task.
  const int taskId = CreateBoreholeTask(*program_, root_, "short_wenner.xml", 2.5);
  {
    SCOPED_TRACE("0: ready; a task without a stored mode shows Down");
    program_->ShowPage(kBoreholeLogPageId);
    expectStatus("< Start Measuring >", BOREHOLE_STATUS_START);
    EXPECT_EQ(15, RowOf<ChoiceSetting>(page, kBoreholeModeRowId)->GetValue());
    EXPECT_EQ("Down", Text(RowOf<ChoiceSetting>(page, kBoreholeModeRowId)->GetShownText()));
    // 2.5 is the spacingZM that was handed to CreateBoreholeTask.
    EXPECT_DOUBLE_EQ(2.5, page->GetSpacingM());
  }
  {
    SCOPED_TRACE("12: emergency stop");
    // The emergency flag is set only once the transmitter link answers, and it is cleared right
    // after the check so that later states begin from ready.
    ASSERT_TRUE(program_->WaitTransmitterLinkAnswers());
    program_->Sim().TxController().SetEmergency(true);
    expectStatus("< EMERGENCY STOP >", BOREHOLE_STATUS_EMERGENCY_STOP);
    program_->Sim().TxController().SetEmergency(false);
  }
  {
    SCOPED_TRACE("22: disk space low");
    // 100u << 20 is 104,857,600 bytes, a cap the page reports as low disk space; resetting it to
    // nullopt removes the cap, and the start state returns.
    program_->Sim().DataStorage().SetFreeSpaceCap(100u << 20);
    expectStatus("Disk space low. Can not measure.", BOREHOLE_STATUS_NONE);
    program_->Sim().DataStorage().SetFreeSpaceCap(std::nullopt);
    expectStatus("< Start Measuring >", BOREHOLE_STATUS_START);
  }
  {
    SCOPED_TRACE("moves: spacing 2.5 m, up by 2, down by 1, from 10");
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      // The steps are changed under the instrument lock because the page reads them from the
      // shared acquisition settings.
      GetInstrument()->GetAcqSettings()->BoreholeStepUp = 2;
      GetInstrument()->GetAcqSettings()->BoreholeStepDown = 1;
    }
    SetLevel(page, 10);
    SendKeyDown(RowOf<SettingButton>(page, kBoreholeMoveUpRowId), WXK_RETURN);
    PumpEvents(20);
    // Up by 2 steps of 2.5 m from 10 gives 15; then down by 1 step of 2.5 m gives 12.5.
    EXPECT_DOUBLE_EQ(15, Level(page));
    SendKeyDown(RowOf<SettingButton>(page, kBoreholeMoveDownRowId), WXK_RETURN);
    PumpEvents(20);
    EXPECT_DOUBLE_EQ(12.5, Level(page));
    InstrumentLocker lock(__FILE__, __LINE__);
    // The task's current position follows the row, so a move changes the stored position as well
    // as the shown level.
    EXPECT_DOUBLE_EQ(12.5, program_->GetTask()->GetPositions()->GetCurrent().position.z);
  }
  StoreRows rows(*program_);
  // Counts this task's positions of one type; the checks below show that type 6 grows on every
  // leave while type 8 stays at one row.
  const auto countType = [&rows, taskId](int type) {
    return rows.Count("SELECT COUNT(*) FROM Positions WHERE TaskId=" + std::to_string(taskId) +
                      " AND PositionType=" + std::to_string(type));
  };
  {
    SCOPED_TRACE("leaving: a current position every time, the depth only when it changed");
    const int current = countType(6);
    // The fluid level of 4 and mode 7 are set before leaving so that the first deactivation has a
    // changed depth to store.
    RowOf<NumericSetting>(page, kBoreholeFluidLevelRowId)->SetDouble(4);
    SetChoice(page, 7);
    Reshow();
    EXPECT_EQ(current + 1, countType(6));
    EXPECT_EQ(1, countType(8));
    EXPECT_EQ(
        1, rows.Count("SELECT COUNT(*) FROM Positions WHERE PositionType=8 AND PosZ=4 AND TaskId=" +
                      std::to_string(taskId) + ""));
    EXPECT_DOUBLE_EQ(12.5, Level(page)) << "read back from the task";
    EXPECT_EQ(7, RowOf<ChoiceSetting>(page, kBoreholeModeRowId)->GetValue());
    // Leaving a second time with nothing changed adds another type-6 row, but the single type-8
    // row with PosZ=4 stays alone.
    Reshow();
    EXPECT_EQ(current + 2, countType(6));
    EXPECT_EQ(1, countType(8));
    EXPECT_EQ(
        1, rows.Count("SELECT COUNT(*) FROM Positions WHERE PositionType=8 AND PosZ=4 AND TaskId=" +
                      std::to_string(taskId) + ""));
  }
  SaveTestScreenshot(program_->Frame(), "_ready");
}

// The grid shows the data manager's newest values, at most 13; a data point of mode 1015
// has no curve name.
TEST_F(BoreholeLogPageTest, GridShowsTheNewestValues) {
  program_.emplace(root_);
  program_->OpenProject();
  CreateBoreholeTask(*program_, root_, "short_wenner.xml", 1);
  BoreholeLogPage* page = Show();
  DataMgr& data = GetDataMgr();
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    // The data manager is loaded for the active task under the lock before any data points are
    // added to it.
    data.LoadTask(*program_->GetProject(), *program_->GetTask(), true);
  }
  const WorldPoint a(0, 0, 0), b(1, 0, 0), m(2, 0, 0), n(3, 0, 0);
  data.AddDatapoint(9001, a, b, m, n, a, false, 1007, 1.0);
  data.AddDatapoint(9002, a, b, m, n, a, false, 1015, 1.0);
  // Position 501 at depth 12.5 and measure 77 pointing to it give every value a depth cell that
  // contains "12.5".
  data.AddPosition(501, WorldPoint(0, 0, 12.5, false));
  data.AddMeasure(77, 501);
  // Twenty values with ids 100 to 119; only the last one belongs to data point 9002, whose mode
  // 1015 has no curve name and so shows "--".
  for (int i = 0; i < 20; ++i) {
    ValueRow value;
    value.ID = 100 + i;
    value.DPID = i == 19 ? 9002 : 9001;
    value.DatatypeID = 2;
    value.DataValue = 100 + i;
    value.Channel = 1;
    value.MeasureID = 77;
    data.AddValue(value);
  }
  page->GetFrame()->UpdateGrid();
  wxGrid* grid = page->GetFrame()->GetGrid();
  std::vector<ValueEntry> values;
  // Of the 20 values only 13 come back; the row checks then use this same list, so they do not
  // depend on the order the manager returns.
  ASSERT_EQ(13, data.GetChartValues(values));
  for (int row = 0; row < kBoreholeGridRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(grid->GetCellValue(row, 0).empty());
    EXPECT_NE(std::string::npos, Text(grid->GetCellValue(row, 0)).find("12.5"))
        << Text(grid->GetCellValue(row, 0));
    const bool last = values[row].DPID == 9002;
    EXPECT_EQ(last ? "--" : "SN", Text(grid->GetCellValue(row, 1)));
    EXPECT_FALSE(grid->GetCellValue(row, 2).empty());
  }
  SaveTestScreenshot(program_->Frame());
  data.Clear();
  // After Clear, a grid update leaves the cells empty.
  page->GetFrame()->UpdateGrid();
  EXPECT_TRUE(grid->GetCellValue(0, 0).empty());
}

// Start by mode and directions: the curve list handed to the protocol, the pending step and the
// log line; a protocol without such curves measures nothing and shows no warning.
TEST_F(BoreholeLogPageTest, RunCurveListsAndSteps) {
  program_.emplace(root_);
  program_->OpenProject();
  BoreholeLogPage* page = Show();
  {
    SCOPED_TRACE("no task: the tasks page, no log line");
    Reshow();
    page->Start();
    // Without a task, Start switches to page 7020 and writes no "Start borehole" line.
    EXPECT_TRUE(PumpUntil([&] {
      return program_->Frame()->GetPageMgr()->GetCurrentPage() != nullptr &&
             program_->Frame()->GetPageMgr()->GetCurrentPage()->GetId() == 7020;
    }));
    EXPECT_EQ(0, StoreRows(*program_).Count(
                     "SELECT COUNT(*) FROM Log WHERE What LIKE 'Start borehole%'"));
  }
  CreateBoreholeTask(*program_, root_, "short_wenner.xml", 2);
  Reshow();
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    AcqSettings& settings = *GetInstrument()->GetAcqSettings();
    // Paired with the expected lists below: 7 set to 1 appears only going up, 3 and 4 set to 2
    // only going down, 8 set to 3 in both, and 9 and 10 set to 0 in neither; each curve is 1000
    // plus its number.
    for (int mode : {9, 10}) settings.SetChannelMode(mode, 0);
    settings.SetChannelMode(3, 2);
    settings.SetChannelMode(4, 2);
    settings.SetChannelMode(7, 1);
    settings.SetChannelMode(8, 3);
    settings.BoreholeStepUp = 2;
    settings.BoreholeStepDown = 4;
  }
  struct Case {
    const char* legend;
    int mode;
    std::vector<int> curves;
    int step;
    const char* line;
  };
  const Case cases[] = {
      {"Up", 14, {1007, 1008}, 2, "Start borehole <Up> at probe level 12.00"},
      {"Down", 15, {1003, 1004, 1008}, -4, "Start borehole <Down> at probe level 12.00"},
      {"Short Normal", 7, {1007}, 0, "Start borehole <SN> at probe level 12.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SetLevel(page, 12);
    SetChoice(page, c.mode);
    {
      NoModalGuard noDialog;  // no curve of the protocol: no warning
      page->Start();
    }
    EXPECT_EQ(c.curves, Filter());
    EXPECT_EQ(c.step, page->GetPendingLevelStep());
    EXPECT_EQ(1, LogRows(c.line));
    // Nothing was posted to control, so no run was handed on.
    EXPECT_TRUE(program_->Control().posted.empty());
  }
  {
    SCOPED_TRACE("Up with every direction No: the line and the step, nothing measured");
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      AcqSettings& settings = *GetInstrument()->GetAcqSettings();
      for (int mode : {3, 4, 7, 8, 9, 10}) settings.SetChannelMode(mode, 0);
    }
    SetLevel(page, 3);
    SetChoice(page, 14);
    NoModalGuard noDialog;
    page->Start();
    // Even with no curve to measure, the start line and the pending step still come.
    EXPECT_EQ(2, page->GetPendingLevelStep());
    EXPECT_EQ(1, LogRows("Start borehole <Up> at probe level 3.00"));
    EXPECT_TRUE(program_->Control().posted.empty());
  }
  {
    SCOPED_TRACE("procedures without a probe on a bus end quietly");
    // A short depolarise timing; it is reset at the end because this global outlives the test.
    GetDepolarizeTiming() = DepolarizeTiming{1, 50};
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      GetInstrument()->GetAcqSettings()->SetMeasureMode(3);  // no current: no warning
    }
    // Modes 5 and 12 are expected to open no dialog at all, while mode 2 opens an "Electrode test"
    // notice that is answered with F10.
    for (int mode : {5, 12}) {
      SCOPED_TRACE(mode);
      SetChoice(page, mode);
      NoModalGuard noDialog;
      page->Start();
    }
    SetChoice(page, 2);
    AnswerModal([](wxDialog& notice) {
      EXPECT_EQ("Electrode test", Text(notice.GetTitle()));
      SendKeyToDialog(notice, WXK_F10);
    });
    page->Start();
    // None of the three procedures logs a result here, yet each one logs its own start line.
    EXPECT_EQ(
        0, StoreRows(*program_).Count(
               "SELECT COUNT(*) FROM Log WHERE What LIKE '%epolariz%' OR What LIKE 'Electrode%'"));
    EXPECT_EQ(1, LogRows("Start borehole <Depol> at probe level 3.00"));
    EXPECT_EQ(1, LogRows("Start borehole <Level> at probe level 3.00"));
    EXPECT_EQ(1, LogRows("Start borehole <--> at probe level 3.00"));
    GetDepolarizeTiming() = DepolarizeTiming();
  }
}

// A real Up run of two curves on the simulator: the warning, the values stored, the level moved
// once by the step; a later run from elsewhere leaves the level alone.
TEST_F(BoreholeLogPageTest, UpRunMovesTheLevelOnce) {
  program_.emplace(root_);
  program_->OpenProject();
  CreateBoreholeTask(*program_, root_, "borehole_log.xml", 2);
  BoreholeLogPage* page = Show();
  SetLevel(page, 10);
  SetChoice(page, 14);
  // The warning before the run is answered with F10; the start is driven by Enter on the start row
  // rather than by calling Start.
  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  SendKeyDown(RowOf<SettingButton>(page, kBoreholeStartRowId), WXK_RETURN);
  // The settings' own directions: the four resistivity curves log going up.
  EXPECT_EQ(std::vector<int>({1007, 1008, 1009, 1010}), Filter());
  ASSERT_FALSE(program_->Control().posted.empty());
  StoreRows rows(*program_);
  // Two curves of the protocol are logged going up; the third (temperature) is not.
  ASSERT_TRUE(
      PumpUntil([&] { return rows.Count("SELECT COUNT(DISTINCT DPID) FROM DPV") >= 2; }, 60000));
  ASSERT_TRUE(program_->WaitMeasuringEnded());
  EXPECT_TRUE(PumpUntil([&] { return Level(page) == 12; }, 20000)) << "moved by one step of 2 m";
  // After the move the pending step is back to zero, so the move cannot happen twice.
  EXPECT_EQ(0, page->GetPendingLevelStep());
  EXPECT_EQ(2, rows.Count("SELECT COUNT(DISTINCT DPID) FROM DPV"));
  // Both curves are Wenner arrays on the 100 ohm m ground: each reads the ground's resistivity.
  EXPECT_EQ(2, rows.Count("SELECT COUNT(*) FROM DPV WHERE DatatypeID=2 AND Channel<13 AND "
                          "DataValue BETWEEN 99 AND 101"));
  page->GetFrame()->UpdateGrid();
  PumpEvents(50);
  SaveTestScreenshot(program_->Frame(), "_after_up_run");

  SCOPED_TRACE("a run started elsewhere, as the console starts it");
  const int measures = rows.Count("SELECT COUNT(*) FROM Measures");
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    // The protocol is rewound and a restart is requested so that the run started from the frame
    // measures again.
    program_->GetTask()->RewindProtocol(true);
    program_->GetTask()->GetProtocol()->RequestRestart();
  }
  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  // The start goes through CallAfter, so it runs from the event loop that PumpUntil drives.
  program_->Frame()->CallAfter([this] { program_->Frame()->StartMeasuring(); });
  EXPECT_TRUE(
      PumpUntil([&] { return rows.Count("SELECT COUNT(*) FROM Measures") > measures; }, 30000));
  ASSERT_TRUE(program_->WaitMeasuringEnded());
  // The extra pumping gives any late level move time to show before the level is checked to still
  // read 12.
  PumpEvents(200);
  EXPECT_DOUBLE_EQ(12, Level(page));
}

}  // namespace
