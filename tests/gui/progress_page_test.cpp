// The progress page on the simulated instrument: its rows by the instrument's readiness (the
// hardware the measurement manager built, the transmitter's emergency stop, the data
// storage's free space, project, task, station and protocol), the position row with Left and
// Right, the station text, the event-log rows, and starting and pausing a measurement (a start
// in the transmitter link's reset pause with the emergency stop pressed is refused at the
// transmitter's set-up).
#include "gui/pages/progress_page.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/wxsqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "core/locks.h"
#include "core/message.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/phase_objects.h"
#include "engine/readiness.h"
#include "engine/transmitter_250w.h"
#include "frontend/receiver.h"
#include "gui/fake_session.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/main_menu.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/page.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "gui/page_test_support.h"
#include "gui/pages/new_station_dialog.h"
#include "gui/storage_reuse.h"
#include "layout/electrode.h"
#include "layout/xmlprotocol.h"
#include "sim/sim_device_provider.h"
#include "store/log.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/switch.h"

namespace {

// A warning or action row as the operator reads it.
struct Row {
  std::string text;
  int image;
  int action;
};

std::string Text(const wxString& text) { return text.utf8_string(); }

// The warning and action rows in order, and the selected row (by the toolkit and by the
// list's own record).
void ExpectRows(ProgressList* list, const std::vector<Row>& rows, long selected) {
  ASSERT_EQ(rows.size(), static_cast<size_t>(list->GetWarningCount() + list->GetActionCount()));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    const ProgressRow* row = list->GetRow(static_cast<long>(i));
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(rows[i].text, Text(list->GetItemText(static_cast<long>(i), 1)));
    EXPECT_EQ(rows[i].image, row->image);
    EXPECT_EQ(rows[i].action, row->action);
    EXPECT_EQ(-1, row->logId);
  }
  // An index beyond the rows selects none.
  EXPECT_EQ(selected < list->GetItemCount() ? selected : -1, list->GetFirstSelected());
  EXPECT_EQ(selected, list->GetLastSelectedRow());
}

const Row kStartRow{"< Start Measuring >", 3, PROGRESS_ROW_START};
const Row kNewStationRow{"< Create New Station (Roll Along) >", 3, PROGRESS_ROW_NEW_STATION};

Row PositionRow(const std::string& name) { return Row{name, 4, PROGRESS_ROW_SELECT_POSITION}; }

// The log section's texts, newest first.
std::vector<std::string> LogTexts(ProgressList* list) {
  std::vector<std::string> texts;
  for (long i = list->GetWarningCount() + list->GetActionCount(); i < list->GetItemCount(); ++i)
    texts.push_back(Text(list->GetItemText(i, 1)));
  return texts;
}

// The index of the first log row with the text; -1 when none.
long LogRowOf(ProgressList* list, const std::string& text) {
  const std::vector<std::string> texts = LogTexts(list);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return list->GetWarningCount() + list->GetActionCount() + long(i);
  }
  return -1;
}

// Moves the selection to the row with Up and Down, as the operator does.
void SelectRow(ProgressList* list, long row) {
  for (int presses = 0; presses < 64 && list->GetFirstSelected() != row; ++presses)
    PressKey(list->GetFirstSelected() < row ? WXK_DOWN : WXK_UP);
  ASSERT_EQ(row, list->GetFirstSelected());
  ASSERT_EQ(row, list->GetLastSelectedRow());
}

// F11 on the selected row, the "Log options" menu answered by Return on the item `choose`
// (Escape for -1); the menu's labels.
std::vector<std::string> UseLogOptions(int choose) {
  std::vector<std::string> labels;
  AnswerModal([&labels, choose](wxDialog& menu) {
    EXPECT_EQ("Log options", Text(menu.GetTitle()));
    std::vector<SettingsBase*> items = RowsOf(&menu);
    // A row shows its label between "< " and " >".
    for (SettingsBase* item : items) {
      std::string label = Text(item->GetLabel());
      EXPECT_EQ(0u, label.rfind("< ", 0));
      EXPECT_GE(label.size(), 4u);
      if (label.size() >= 4) label = label.substr(2, label.size() - 4);
      labels.push_back(label);
    }
    if (choose < 0 || choose >= static_cast<int>(items.size())) {
      SendKeyToDialog(menu, WXK_ESCAPE);
    } else {
      SendKeyDown(items[choose], WXK_RETURN);
    }
  });
  PressKey(WXK_F11);
  return labels;
}

class ProgressPageTest : public ::testing::Test {
 protected:
  // The program, once the page's list no longer rebuilds on start-up's first report of the
  // transmitter's stop state, which would put the selection back under the test's keys.
  void Start(const SimProgramOptions& options = SimProgramOptions()) {
    program_.emplace(root_, options);
    if (options.startManager) {
      ASSERT_TRUE(program_->WaitFirstStopStateReport());
    }
  }
  ProgressPage* ShowProgress() {
    program_->ShowPage(kProgressPageId);
    return program_->PageById<ProgressPage>(kProgressPageId);
  }
  // The program with the rolled task (a station stored at its second position); its id.
  int StartWithTheRolledTask() {
    Start();
    program_->OpenProject();
    const int taskId = program_->CreateTask("Rolled", "roll_spread.xml", "short_wenner.xml");
    StoreRows(*program_).Station(2, GridPoint(40, 0, 0));
    return taskId;
  }
  // The rows again, as a change the page hears of rebuilds them.
  void Rebuild(ProgressPage* page) {
    page->GetList()->Reload();
    PumpEvents(20);
  }

  InstrumentRoot root_;
  std::optional<SimProgram> program_;
};

// Readiness codes 0, 9, 10, 11, 12, 14 and 22 and the hardware's 7 and 8, one state after the
// other on one instrument; a task whose protocol cannot be read counts as one without data
// points left (the check asks for data points before it asks for the protocol).
TEST_F(ProgressPageTest, RowsFollowTheReadinessOfTheInstrument) {
  Start();
  ProgressPage* page = ShowProgress();
  ASSERT_NE(nullptr, page);
  ProgressList* list = page->GetList();
  StoreRows rows(*program_);

  {
    SCOPED_TRACE("9: no project; no log is read");
    testing::internal::CaptureStderr();
    Rebuild(page);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    ExpectRows(list, {}, 0);
    EXPECT_EQ(0, list->GetItemCount());
    EXPECT_EQ("No spread info", Text(page->GetInfoText()->GetLabel()));
    SaveTestScreenshot(program_->Frame(), "_9_no_project");
  }
  program_->OpenProject();
  rows.Log("Project opened");
  {
    SCOPED_TRACE("10: no task");
    Rebuild(page);
    ExpectRows(list,
               {{"< Task is missing. Please create a new task! >", 2, PROGRESS_ROW_TASK_MISSING}},
               0);
    EXPECT_EQ(0, list->GetLogCount()) << "the log rows of no task";
    SaveTestScreenshot(program_->Frame(), "_10_no_task");
  }
  program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  {
    SCOPED_TRACE("0: ready, a spread without roll-along positions");
    Rebuild(page);
    ExpectRows(list, {kStartRow}, 0);
    SaveTestScreenshot(program_->Frame(), "_0_ready");
  }
  {
    SCOPED_TRACE("12: the emergency stop is pressed");
    ASSERT_TRUE(program_->WaitTransmitterLinkAnswers());
    program_->Sim().TxController().SetEmergency(true);
    Rebuild(page);
    ExpectRows(list, {{"< EMERGENCY STOP >", 2, PROGRESS_ROW_EMERGENCY_STOP}}, 0);
    SaveTestScreenshot(program_->Frame(), "_12_emergency_stop");
    program_->Sim().TxController().SetEmergency(false);
  }
  {
    SCOPED_TRACE("22: less than 200 MiB free; F10 does nothing");
    program_->Sim().DataStorage().SetFreeSpaceCap(100u << 20);
    Rebuild(page);
    ExpectRows(list, {{"Disk space low. Can not measure.", 0, 0}}, 1);
    const wxItemAttr* attr = list->OnGetItemAttr(0);
    ASSERT_NE(nullptr, attr);
    EXPECT_TRUE(attr->GetFont().GetStyle() == wxFONTSTYLE_ITALIC);
    EXPECT_EQ(wxColour(0, 0, 40), attr->GetTextColour());
    SaveTestScreenshot(program_->Frame(), "_22_disk_space_low");
    {
      NoModalGuard noDialog;
      PressKey(WXK_F10);
    }
    EXPECT_TRUE(program_->Control().posted.empty());
    program_->Sim().DataStorage().SetFreeSpaceCap(std::nullopt);
  }
  {
    SCOPED_TRACE("14: every data point measured");
    rows.MeasureAll();
    Rebuild(page);
    ExpectRows(list, {{"No datapoints to measure", 0, 0}}, 1);
    SaveTestScreenshot(program_->Frame(), "_14_no_datapoints");
  }
  program_->CreateTask("Rolled", "roll_spread.xml", "short_wenner.xml");
  {
    SCOPED_TRACE("11: a spread with roll-along positions and no station yet");
    Rebuild(page);
    ExpectRows(list, {kNewStationRow}, 0);
    SaveTestScreenshot(program_->Frame(), "_11_no_station");
  }
  rows.Station(1, GridPoint(0, 0, 0));
  {
    SCOPED_TRACE("0: ready, the next station can be created");
    Rebuild(page);
    ExpectRows(list, {kStartRow, kNewStationRow}, 0);
    SaveTestScreenshot(program_->Frame(), "_0_ready_roll_along");
  }
  program_->CreateTask("NoProtocol", "short_spread.xml", "missing_protocol.xml");
  {
    SCOPED_TRACE("a protocol that cannot be read");
    Rebuild(page);
    ExpectRows(list, {{"No datapoints to measure", 0, 0}}, 1);
  }
  program_->CreateTask("Again", "short_spread.xml", "short_wenner.xml");
  {
    SCOPED_TRACE("7: no receiver");
    {
      POLocker lock(__FILE__, __LINE__);
      GetPhaseObjects()->SetReceiver(nullptr);
    }
    Rebuild(page);
    ExpectRows(list, {}, 0);
  }
  {
    SCOPED_TRACE("8: no transmitter");
    {
      POLocker lock(__FILE__, __LINE__);
      GetPhaseObjects()->SetTransmitter(nullptr, nullptr);
    }
    Rebuild(page);
    ExpectRows(list, {}, 0);
  }
}

// Code 6: the measurement manager has not built the hardware.
TEST_F(ProgressPageTest, WithoutHardwareOnlyTheLogShows) {
  SimProgramOptions options;
  options.startManager = false;
  Start(options);
  program_->OpenProject();
  program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  StoreRows(*program_).Log("No hardware yet");
  ProgressPage* page = ShowProgress();
  ProgressList* list = page->GetList();
  ExpectRows(list, {}, 0);
  EXPECT_EQ(1, list->GetLogCount());
  SaveTestScreenshot(program_->Frame());
}

// The position row comes last and is selected; Left and Right step through the protocol's
// positions, wrapping both ways, and move the electrode in the task's data points.
TEST_F(ProgressPageTest, PositionRowStepsThroughTheUserSelectedPositions) {
  Start();
  program_->OpenProject();
  program_->CreateTask("Select", "roll_spread.xml", "select_wenner.xml");
  ProgressPage* page = ShowProgress();
  ProgressList* list = page->GetList();
  StoreRows rows(*program_);
  {
    SCOPED_TRACE("no station yet");
    ExpectRows(list, {kNewStationRow, PositionRow("B at 5")}, 1);
  }
  rows.Station(1, GridPoint(0, 0, 0));
  Rebuild(page);
  ExpectRows(list, {kStartRow, kNewStationRow, PositionRow("B at 5")}, 2);
  SaveTestScreenshot(program_->Frame());

  // B's grid position in the data point that the protocol measures now.
  const auto currentB = [&] {
    int datapointId = 0;
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      XMLProtocol* protocol = program_->GetTask()->GetProtocol();
      if (protocol == nullptr || protocol->Items().Items().empty()) return -1;
      datapointId = protocol->Items().Items().front()->datapointId;
    }
    return rows.Count("SELECT BPosX FROM DP_ABMN WHERE ID=" + std::to_string(datapointId));
  };
  EXPECT_EQ(5, currentB()) << "the position the row shows";
  struct Step {
    int key;
    const char* name;
    int bX;
  };
  const Step steps[] = {{WXK_RIGHT, "B at 6", 6},
                        {WXK_RIGHT, "B at 7", 7},
                        {WXK_RIGHT, "B at 5", 5},
                        {WXK_LEFT, "B at 7", 7},
                        {WXK_LEFT, "B at 6", 6}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    PressKey(step.key);
    ExpectRows(list, {kStartRow, kNewStationRow, PositionRow(step.name)}, 2);
    EXPECT_EQ(step.bX, currentB());
  }
  {
    SCOPED_TRACE("Left and Right on another row do nothing");
    SelectRow(list, 0);
    PressKey(WXK_RIGHT);
    PressKey(WXK_LEFT);
    EXPECT_EQ(0, list->GetFirstSelected());
    EXPECT_EQ("B at 6", Text(list->GetItemText(2, 1)));
    EXPECT_EQ(6, currentB());
  }
}

// Only the loaded task's 20 newest entries, newest first, each cut at 100 characters; the
// station text says where the station and the spread lie, in grid units and in metres.
TEST_F(ProgressPageTest, LogSectionAndStationText) {
  Start();
  program_->OpenProject();
  StoreRows rows(*program_);
  program_->CreateTask("Other", "short_spread.xml", "short_wenner.xml");
  rows.Log("Other task's entry");
  program_->CreateTask("Line", "roll_spread.xml", "short_wenner.xml");
  rows.Station(2, GridPoint(3, 0, 0));
  for (int i = 1; i <= 24; ++i) rows.Log("Line entry " + std::to_string(i));
  const std::string longText = "Line entry 25 " + std::string(120, 'x');
  rows.Log(longText);
  ProgressPage* page = ShowProgress();
  ProgressList* list = page->GetList();
  SaveTestScreenshot(program_->Frame());

  const std::vector<std::string> texts = LogTexts(list);
  ASSERT_EQ(20u, texts.size());
  EXPECT_EQ(longText.substr(0, 100), texts[0]);
  for (size_t i = 1; i < texts.size(); ++i)
    EXPECT_EQ("Line entry " + std::to_string(25 - i), texts[i]);
  const long firstLog = list->GetWarningCount() + list->GetActionCount();
  for (long i = firstLog; i < list->GetItemCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(
        std::regex_match(Text(list->GetItemText(i, 0)), std::regex("[0-2][0-9]:[0-5][0-9]")));
    EXPECT_EQ(ProgressList::kImageLog, list->GetRow(i)->image);
    EXPECT_EQ(0, list->GetRowAction(i));
    EXPECT_GT(list->GetRowLogId(i), 0);
    EXPECT_EQ(nullptr, list->OnGetItemAttr(i)) << "log rows have the list's own look";
  }
  EXPECT_GT(list->GetRowLogId(firstLog), list->GetRowLogId(firstLog + 1));

  const std::string info = Text(page->GetInfoText()->GetLabel());
  EXPECT_EQ(0u, info.find("Station at: 3;0;0 (Meters: 6;0;0 Spread extent: 6;0;0 to 20;0;0)\n"
                          "Cables in use: "))
      << info;
}

// Deleting the measurements after a log entry's measure, or all of them, and undeleting the
// dataset again; the data points count as pending while deleted. The menu is offered on log
// rows only, and a run that starts while it is open voids the choice.
TEST_F(ProgressPageTest, LogOptionsDeleteAndUndeleteMeasurements) {
  Start();
  program_->OpenProject();
  const int taskId = program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  StoreRows rows(*program_);
  rows.Log("Before measuring");
  for (int i = 0; i < 11; ++i) rows.Measure(0);
  ASSERT_EQ(12, rows.Measure(1));
  rows.Log("After M12");
  rows.Measure(1);
  rows.Measure(1);
  const std::string task = std::to_string(taskId);
  const auto pending = [&] {
    InstrumentLocker lock(__FILE__, __LINE__);
    XMLProtocol* protocol = program_->GetTask()->GetProtocol();
    return protocol != nullptr ? protocol->GetRemaining() : -1;
  };
  const auto notReady = [&] {
    return rows.Count("SELECT COUNT(*) FROM DP_ABMN WHERE Ready=0 AND TaskID=" + task);
  };
  const auto excluded = [&](int measureId) {
    return rows.Count("SELECT COUNT(*) FROM DP_MEASURE WHERE Ready=0 AND MeasureID=" +
                      std::to_string(measureId));
  };
  ProgressPage* page = ShowProgress();
  ProgressList* list = page->GetList();
  ASSERT_EQ(2, notReady());

  {
    SCOPED_TRACE("no menu on an action row");
    NoModalGuard noMenu;
    PressKey(WXK_F11);
  }
  {
    SCOPED_TRACE("MeasureID 0: all measurements; Escape changes nothing");
    SelectRow(list, LogRowOf(list, "Before measuring"));
    EXPECT_EQ(std::vector<std::string>{"Delete all measurements in task"}, UseLogOptions(-1));
    EXPECT_EQ(0, rows.Count("SELECT COUNT(*) FROM Datasets"));
    EXPECT_TRUE(list->HasFocus());
  }
  const int logRows = rows.Count("SELECT COUNT(*) FROM Log");
  {
    SCOPED_TRACE("MeasureID 12: the measurements after M12");
    SelectRow(list, LogRowOf(list, "After M12"));
    EXPECT_EQ(std::vector<std::string>{"Delete measurements after M12"}, UseLogOptions(0));
    EXPECT_EQ(0, excluded(12));
    EXPECT_EQ(1, excluded(13));
    EXPECT_EQ(1, excluded(14));
    EXPECT_EQ(4, notReady());
    EXPECT_EQ(4, pending()) << "the task was synchronised";
    EXPECT_EQ(logRows + 1, rows.Count("SELECT COUNT(*) FROM Log"));
    EXPECT_TRUE(PumpUntil(
        [&] { return LogTexts(list).size() > 0 && LogTexts(list)[0].rfind("Deleted '", 0) == 0; }));
    SaveTestScreenshot(program_->Frame(), "_deleted");
  }
  const std::string name = "Measurement M13,...,M14 n=2";
  {
    SCOPED_TRACE("the dataset's entry: undelete");
    SelectRow(list, LogRowOf(list, "Deleted '" + name + "'"));
    EXPECT_EQ((std::vector<std::string>{"Undelete '" + name + "'", "Delete '" + name + "'"}),
              UseLogOptions(0));
    EXPECT_EQ(0, excluded(13));
    EXPECT_EQ(0, excluded(14));
    EXPECT_EQ(2, notReady());
    EXPECT_EQ(2, pending());
    EXPECT_TRUE(PumpUntil([&] { return LogRowOf(list, "Undeleted '" + name + "'") >= 0; }));
  }
  {
    SCOPED_TRACE("an entry whose dataset does not exist: its items, and no change");
    rows.Log("Deleted 'gone'", 2, "not a number");
    ASSERT_TRUE(PumpUntil([&] { return LogRowOf(list, "Deleted 'gone'") >= 0; }));
    const int before = rows.Count("SELECT COUNT(*) FROM Log");
    for (int item : {0, 1}) {
      SelectRow(list, LogRowOf(list, "Deleted 'gone'"));
      EXPECT_EQ((std::vector<std::string>{"Undelete ''", "Delete ''"}), UseLogOptions(item));
      PumpEvents(50);
      EXPECT_EQ(before, rows.Count("SELECT COUNT(*) FROM Log"));
      EXPECT_EQ(2, notReady());
    }
  }
  {
    SCOPED_TRACE("a run that starts while the menu is open voids the choice");
    SelectRow(list, LogRowOf(list, "After M12"));
    AnswerModal([&](wxDialog& menu) {
      program_->Control().StartMeasuring(MeasuringStart::kMeasuringPages);
      EXPECT_TRUE(PumpUntil([] { return IsMeasuring(); }, 20000));
      SendKeyDown(RowsOf(&menu)[0], WXK_RETURN);
    });
    PressKey(WXK_F11);
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Datasets"));
    StopMeasuring();
    EXPECT_TRUE(program_->WaitMeasuringEnded());
  }
}

// Return on the new-station row: Cancel stores nothing; OK stores the station as typed and
// logs it. While the dialog is open the Instrument lock is free and the instrument is marked as
// the operator's; a task that moved to another station meanwhile gets no station; an insert
// that fails logs nothing.
TEST_F(ProgressPageTest, NewStationRowCreatesTheStation) {
  const int taskId = StartWithTheRolledTask();
  StoreRows rows(*program_);
  ProgressPage* page = ShowProgress();
  ProgressList* list = page->GetList();
  ExpectRows(list, {kStartRow, kNewStationRow}, 0);
  const std::string stations =
      "SELECT COUNT(*) FROM Stations WHERE TaskID=" + std::to_string(taskId);
  const std::string created = "SELECT COUNT(*) FROM Log WHERE What LIKE 'Created a new station%'";

  {
    SCOPED_TRACE("Cancel");
    SelectRow(list, 1);
    AnswerModal([](wxDialog& dialog) {
      EXPECT_EQ("Create New Station (Roll Along)", Text(dialog.GetTitle()));
      auto* newStation = dynamic_cast<NewStationDlg*>(&dialog);
      ASSERT_NE(nullptr, newStation);
      EXPECT_EQ("60", Text(newStation->GetRow(NewStationDlg::kXId)->GetTextCtrl()->GetValue()));
      SaveTestScreenshot(&dialog, "_dialog");
      SendKeyToDialog(dialog, WXK_ESCAPE);
    });
    PressKey(WXK_RETURN);
    EXPECT_EQ(1, rows.Count(stations));
    EXPECT_EQ(0, rows.Count(created));
    EXPECT_TRUE(list->HasFocus());
  }
  {
    SCOPED_TRACE("OK on typed coordinates");
    SelectRow(list, 1);
    std::optional<InstrumentLockProbe> probe;
    AnswerModal([&](wxDialog& dialog) {
      auto* newStation = dynamic_cast<NewStationDlg*>(&dialog);
      ASSERT_NE(nullptr, newStation);
      newStation->GetRow(NewStationDlg::kXId)->GetTextCtrl()->ChangeValue("61.5");
      PumpEvents(30);
      probe.emplace();
      EXPECT_TRUE(probe->WaitLocked()) << "the lock is free while the dialog is open";
      EXPECT_TRUE(probe->MarkSeen()) << "the instrument is the operator's meanwhile";
      SendKeyToDialog(dialog, WXK_F10);
    });
    PressKey(WXK_RETURN);
    probe.reset();
    EXPECT_FALSE(IsOperatorDialogOpen()) << "the mark ends with the dialog";
    EXPECT_EQ(2, rows.Count(stations));
    EXPECT_EQ(3, rows.Count("SELECT SpreadPositionID FROM Stations ORDER BY ID DESC LIMIT 1"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"61.5", "0.0", "0.0"}}),
              rows.Rows("SELECT PosX,PosY,PosZ FROM Stations ORDER BY ID DESC LIMIT 1"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Created a new station  at 61.5;0;0\n"}}),
              rows.Rows("SELECT What FROM Log WHERE What LIKE 'Created a new station%'"));
    ExpectRows(list, {kStartRow, kNewStationRow}, 0);
  }
  {
    SCOPED_TRACE("the task went back to its first station meanwhile");
    SelectRow(list, 1);
    AnswerModal([](wxDialog& dialog) {
      {
        InstrumentLocker lock(__FILE__, __LINE__);
        GetInstrument()->SetStation(1);
      }
      SendKeyToDialog(dialog, WXK_F10);
    });
    PressKey(WXK_RETURN);
    EXPECT_EQ(2, rows.Count(stations)) << "the answer to another state is not stored";
    EXPECT_EQ(1, rows.Count(created));
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetStation(2);
  }
  {
    SCOPED_TRACE("an insert that fails");
    rows.Execute(
        "CREATE TRIGGER refuse_station BEFORE INSERT ON Stations "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    SelectRow(list, 1);
    AnswerModal([](wxDialog& dialog) { SendKeyToDialog(dialog, WXK_F10); });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PressKey(WXK_RETURN);
    const std::string printed =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, printed.find("refused")) << printed;
    EXPECT_EQ(2, rows.Count(stations));
    EXPECT_EQ(1, rows.Count(created));
    ExpectRows(list, {kStartRow, kNewStationRow}, 0);
    EXPECT_TRUE(list->HasFocus());
  }
}

// The task loaded again while the new-station dialog is open, the new task object built where
// the old one was (as the heap may do at any time): the answer is not stored. Only where the
// test program can hand the storage on (not on the sanitizers' heap, which keeps freed storage
// back).
TEST_F(ProgressPageTest, ANewStationForATaskLoadedAgainWhereTheOldOneWasIsRefused) {
  if (!StorageReuse::Available()) GTEST_SKIP() << "no storage reuse on the sanitizers' heap";
  const int taskId = StartWithTheRolledTask();
  StoreRows rows(*program_);
  ProgressPage* page = ShowProgress();
  ProgressList* list = page->GetList();
  const std::string stations =
      "SELECT COUNT(*) FROM Stations WHERE TaskID=" + std::to_string(taskId);
  const std::string created = "SELECT COUNT(*) FROM Log WHERE What LIKE 'Created a new station%'";
  {
    SCOPED_TRACE("the task was loaded again meanwhile, the new object where the old one was");
    SelectRow(list, 1);
    AnswerModal([&](wxDialog& dialog) {
      {
        InstrumentLocker lock(__FILE__, __LINE__);
        Instrument* instrument = GetInstrument();
        const std::uintptr_t old = reinterpret_cast<std::uintptr_t>(instrument->GetTask());
        StorageReuse reuse(instrument->GetTask());
        instrument->LoadTask(nullptr);
        instrument->LoadTask(new Task(instrument->GetProject(), taskId));
        EXPECT_EQ(old, reinterpret_cast<std::uintptr_t>(instrument->GetTask()));
      }
      SendKeyToDialog(dialog, WXK_F10);
    });
    PressKey(WXK_RETURN);
    EXPECT_EQ(1, rows.Count(stations)) << "the answer to another loading is not stored";
    EXPECT_EQ(0, rows.Count(created));
  }
}

// The dialog's proposal and position for the task's last station, one case after the other
// on one task; typed coordinates stay until the choice changes.
TEST_F(ProgressPageTest, NewStationDialogProposesTheNextPosition) {
  Start();
  program_->OpenProject();
  program_->CreateTask("Rolled", "roll_spread.xml", "short_wenner.xml");
  StoreRows rows(*program_);
  struct Case {
    const char* legend;
    // The station added before the dialog opens (spread position 0: none).
    int lastPosition;
    GridPoint last;
    int proposal;
    // The position chosen when the dialog starts.
    int chosen;
    const char* choice;
    GridPoint expected;
  };
  const Case cases[] = {
      {"first station", 0, GridPoint(), 1, 1, "Start", GridPoint(0, 0, 0)},
      {"after position 2: its NextRollalong 3", 2, GridPoint(40, 0, 0), 3, 3, "Roll 20",
       GridPoint(60, 0, 0)},
      {"position 3 has no NextRollalong", 3, GridPoint(60, 0, 0), 3, 3, "Roll 20",
       GridPoint(80, 0, 0)},
      {"a proposal beyond the positions is lowered", 7, GridPoint(1, 2, 3), 7, 3, "Roll 20",
       GridPoint(21, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    if (c.lastPosition > 0) rows.Station(c.lastPosition, c.last);
    const std::optional<InstrumentSession::NewStationPlan> plan = GetSession().PlanNewStation();
    ASSERT_TRUE(plan);
    NewStationDlg dialog(program_->Frame(), *plan);
    EXPECT_EQ(c.proposal, dialog.GetProposal());
    dialog.TransferDataToWindow();
    EXPECT_EQ(c.choice, Text(dialog.GetChoice()->GetStringSelection()));
    EXPECT_EQ(c.chosen, dialog.GetSpreadPosition());
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(c.expected.x, dialog.GetStationPosition().x);
    EXPECT_EQ(c.expected.y, dialog.GetStationPosition().y);
    EXPECT_EQ(c.expected.z, dialog.GetStationPosition().z);
    EXPECT_FALSE(dialog.GetStationPosition().remote);
  }

  {
    SCOPED_TRACE("the coordinate rows' labels, alike but for the axis");
    const std::optional<InstrumentSession::NewStationPlan> plan = GetSession().PlanNewStation();
    ASSERT_TRUE(plan);
    NewStationDlg dialog(program_->Frame(), *plan);
    const wxString position = "Station Position (electrode distances)";
    const std::pair<int, const char*> axes[] = {{NewStationDlg::kXId, "[X]:"},
                                                {NewStationDlg::kYId, "[Y]:"},
                                                {NewStationDlg::kZId, "[Z]:"}};
    for (const auto& [id, axis] : axes) {
      wxString shown;
      for (wxWindow* child : dialog.GetRow(id)->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) shown = text->GetLabel();
      }
      EXPECT_EQ(Text(position + axis), Text(shown));
    }
  }

  {
    // Planned on the task's stations, with another last station: what follows the spread
    // position it was on.
    const std::optional<InstrumentSession::NewStationPlan> planned = GetSession().PlanNewStation();
    ASSERT_TRUE(planned);
    InstrumentSession::NewStationPlan remote = *planned;
    remote.firstStation = false;
    remote.lastStation = GridPoint(5, 0, 0, true);
    remote.proposal = 2;
    {
      SCOPED_TRACE("a remote last station");
      NewStationDlg dialog(program_->Frame(), remote);
      dialog.TransferDataToWindow();
      EXPECT_EQ(2, dialog.GetSpreadPosition());
      EXPECT_TRUE(dialog.GetStationPosition().remote);
      dialog.UpdateInfo();
      EXPECT_EQ(" Station at: R (Meters: R)", Text(dialog.GetStationText()->GetLabel()));
      EXPECT_EQ(" Spread extent: R to R (Meters: R to R)",
                Text(dialog.GetExtentText()->GetLabel()));
      ASSERT_TRUE(dialog.TransferDataFromWindow());
      EXPECT_TRUE(dialog.GetStationPosition().remote);
    }
    InstrumentSession::NewStationPlan last = *planned;
    last.firstStation = false;
    last.lastStation = GridPoint(40, 0, 0);
    last.proposal = 3;
    {
      SCOPED_TRACE("typed coordinates stay until the choice changes");
      NewStationDlg dialog(program_->Frame(), last);
      dialog.TransferDataToWindow();
      dialog.GetRow(NewStationDlg::kXId)->GetTextCtrl()->ChangeValue("7");
      dialog.GetRow(NewStationDlg::kZId)->GetTextCtrl()->ChangeValue("-1.5");
      dialog.UpdateInfo();
      EXPECT_EQ("7", Text(dialog.GetRow(NewStationDlg::kXId)->GetTextCtrl()->GetValue()));
      // Spacing 2 m along x, 1 m across.
      EXPECT_EQ(" Station at: 7;0;-1.5 (Meters: 14;0;-1.5)",
                Text(dialog.GetStationText()->GetLabel()));
      EXPECT_EQ(" Spread extent: 7;0;-1.5 to 14;0;-1.5 (Meters: 14;0;-1.5 to 28;0;-1.5)",
                Text(dialog.GetExtentText()->GetLabel()));
      dialog.GetChoice()->SetSelection(1);
      dialog.UpdateInfo();
      EXPECT_EQ("80", Text(dialog.GetRow(NewStationDlg::kXId)->GetTextCtrl()->GetValue()));
      EXPECT_EQ("0", Text(dialog.GetRow(NewStationDlg::kZId)->GetTextCtrl()->GetValue()));
      ASSERT_TRUE(dialog.TransferDataFromWindow());
      EXPECT_EQ(2, dialog.GetSpreadPosition());
      EXPECT_EQ(80, dialog.GetStationPosition().x);
    }
  }

  program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  {
    SCOPED_TRACE("a spread without roll-along positions");
    const std::optional<InstrumentSession::NewStationPlan> planned = GetSession().PlanNewStation();
    ASSERT_TRUE(planned);
    InstrumentSession::NewStationPlan lastOfLine = *planned;
    lastOfLine.firstStation = false;
    lastOfLine.lastStation = GridPoint(4, 1, 0);
    lastOfLine.proposal = 2;
    NewStationDlg dialog(program_->Frame(), lastOfLine);
    dialog.TransferDataToWindow();
    EXPECT_EQ(0u, dialog.GetChoice()->GetCount());
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(0, dialog.GetSpreadPosition());
    EXPECT_EQ(4, dialog.GetStationPosition().x);
    EXPECT_EQ(1, dialog.GetStationPosition().y);
  }
}

// The progress page alone in a frame of pages, on a fake session.
class ProgressListOnAFakeSession : public ::testing::Test {
 protected:
  ProgressListOnAFakeSession() {
    page_ = new ProgressPage(pages_.categories[0]);
    pages_.categories[0]->AddPage(page_);
    pages_.ShowAndSettle();
  }

  ArtScope art_;
  PageFrame pages_;
  FakeSession session_;
  ProgressPage* page_ = nullptr;
};

// The rows from the session's copy alone, on a fake session: while measuring only the stop
// row shows, whatever the task offers; otherwise the station row shows without a station or
// with roll-along positions, and the position row comes last and is selected.
TEST_F(ProgressListOnAFakeSession, RowsFromTheSessionsCopy) {
  ProgressList* list = page_->GetList();
  using Progress = InstrumentSession::LoadedTaskProgress;
  struct Case {
    const char* legend;
    int readiness;
    bool hasStation;
    bool spreadHasPositions;
    bool selectsPositions;
    std::optional<wxString> selected;
    std::vector<Row> rows;
    long selection;
  };
  const Case cases[] = {
      {"measuring",
       kMeasuring,
       false,
       true,
       true,
       wxString("P1"),
       {{"< Stop Measuring >", 5, PROGRESS_ROW_STOP}},
       0},
      {"ready, nothing selected yet",
       kReady,
       true,
       true,
       true,
       std::nullopt,
       {kStartRow, kNewStationRow, PositionRow("< Select Electrode position >")},
       2},
      {"no data points left, a station and no roll-along",
       kNoDatapointsLeft,
       true,
       false,
       true,
       wxString("P2"),
       {{"No datapoints to measure", 0, 0}, PositionRow("P2")},
       1},
      {"no station", kNoStation, false, false, false, std::nullopt, {kNewStationRow}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Progress progress;
    progress.readiness = c.readiness;
    progress.hasTask = true;
    progress.hasStation = c.hasStation;
    progress.spreadHasPositions = c.spreadHasPositions;
    progress.selectsPositions = c.selectsPositions;
    progress.selectedPosition = c.selected;
    session_.progress = progress;
    list->Reload();
    ExpectRows(list, c.rows, c.selection);
    EXPECT_EQ(0, list->GetLogCount());
  }
}

// From the operator's start key the instrument is marked as the operator's, before the
// readiness check and until the start is posted, so that a console line meanwhile is refused
// as under the warning; the mark goes with the start.
TEST_F(ProgressListOnAFakeSession, TheStartKeyMarksTheInstrumentUntilTheStartIsPosted) {
  session_.progress.readiness = kReady;
  session_.progress.hasTask = true;
  session_.progress.hasStation = true;
  ProgressList* list = page_->GetList();
  list->Reload();
  AnswerModal([](wxDialog& warning) { warning.EndModal(wxID_OK); });
  SendKeyDown(list, WXK_F10);
  EXPECT_EQ(std::vector<bool>{true}, session_.readinessUnderAMark);
  EXPECT_EQ(std::vector<bool>{true}, session_.startsUnderAMark);
  EXPECT_EQ(0, session_.operatorDialogs);
}

// The operator's way through a station on the simulated instrument: F10 and the warning
// start a real run; the page shows the stop row and the run's log; F10 pauses and stops it;
// F11 on a log entry deletes the measurements after its measure, which another reader of the
// project file sees; Return on the roll-along row creates the next station.
class ProgressRunTest : public ProgressPageTest {};

TEST_F(ProgressRunTest, MeasureDeleteAndRollAlong) {
  Start();
  program_->OpenProject();
  const std::string task =
      std::to_string(program_->CreateTask("Rolled", "roll_spread.xml", "short_wenner.xml"));
  StoreRows rows(*program_);
  rows.Station(1, GridPoint(0, 0, 0));
  const std::filesystem::path db = root_.ProjectDb();
  ProgressPage* page = ShowProgress();
  ProgressList* list = page->GetList();
  ExpectRows(list, {kStartRow, kNewStationRow}, 0);
  SaveTestScreenshot(program_->Frame(), "_1_ready");

  {
    SCOPED_TRACE("a declined warning starts nothing");
    AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_ESCAPE); });
    PressKey(WXK_F10);
    EXPECT_TRUE(program_->Control().posted.empty());
    EXPECT_EQ(0, rows.Count("SELECT COUNT(*) FROM Sessions"));
  }
  AnswerModal([](wxDialog& warning) {
    EXPECT_EQ("Electrical Shock Warning", Text(warning.GetTitle()));
    SaveTestScreenshot(&warning, "_2_warning");
    SendKeyToDialog(warning, WXK_F10);
  });
  testing::internal::CaptureStdout();
  PressKey(WXK_F10);
  // The start holds the Instrument lock once: a second hold by its owner is reported.
  EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("MUTEX Dead lock"));
  EXPECT_EQ(std::vector<int>{MSG_MEASURE_REQUEST}, program_->Control().posted);
  // The measurement manager starts the run's session, and stores the settings under it, as it
  // takes the request.
  ASSERT_TRUE(PumpUntil(
      [&] {
        return SqliteCount(db, "SELECT COUNT(*) FROM AcqSettings WHERE key1=" + task +
                                   " AND key2=(SELECT MAX(ID) FROM Sessions)") > 0;
      },
      20000));
  EXPECT_EQ(1, SqliteCount(db, "SELECT COUNT(*) FROM Sessions WHERE TaskID=" + task));

  ASSERT_TRUE(PumpUntil(
      [&] { return list->GetActionCount() == 1 && list->GetRowAction(0) == PROGRESS_ROW_STOP; },
      20000));
  ExpectRows(list, {{"< Stop Measuring >", 5, PROGRESS_ROW_STOP}}, 0);
  // An entry stamped with the first stored measure, then a later measure.
  ASSERT_TRUE(PumpUntil([&] { return SqliteCount(db, "SELECT COUNT(*) FROM DPV") > 0; }, 30000));
  rows.Log("First result checked");
  const int checked =
      SqliteCount(db, "SELECT MeasureID FROM Log WHERE What='First result checked'");
  ASSERT_GT(checked, 0);
  ASSERT_TRUE(PumpUntil([&] { return LogRowOf(list, "First result checked") >= 0; }));
  ASSERT_TRUE(PumpUntil(
      [&] {
        return SqliteCount(
                   db, "SELECT COUNT(*) FROM DPV WHERE MeasureID>" + std::to_string(checked)) > 0;
      },
      30000));
  ExpectRows(list, {{"< Stop Measuring >", 5, PROGRESS_ROW_STOP}}, 0);
  SaveTestScreenshot(program_->Frame(), "_3_measuring");

  {
    SCOPED_TRACE("F10 while measuring: the pause dialog, stopped there");
    bool paused = false;
    AnswerModal([&paused](wxDialog& dialog) {
      paused = dynamic_cast<PauseDialog*>(&dialog) != nullptr;
      EXPECT_TRUE(PumpUntil([] { return !IsMeasuring(); }, 30000));
      SendKeyToDialog(dialog, WXK_ESCAPE);
    });
    PressKey(WXK_F10);
    EXPECT_TRUE(paused);
    ASSERT_TRUE(program_->WaitMeasuringEnded());
    EXPECT_TRUE(PumpUntil([&] { return list->GetRowAction(0) == PROGRESS_ROW_START; }));
    ExpectRows(list, {kStartRow, kNewStationRow}, 0);
  }
  {
    SCOPED_TRACE("F11 on the entry: the measurements after its measure");
    const std::string later =
        "SELECT COUNT(*) FROM DP_MEASURE WHERE MeasureID>" + std::to_string(checked);
    const int laterPairs = SqliteCount(db, later);
    ASSERT_GT(laterPairs, 0);
    SelectRow(list, LogRowOf(list, "First result checked"));
    EXPECT_EQ(std::vector<std::string>{"Delete measurements after M" + std::to_string(checked)},
              UseLogOptions(0));
    EXPECT_EQ(laterPairs, SqliteCount(db, later + " AND Ready=0"));
    EXPECT_EQ(0, SqliteCount(db, "SELECT COUNT(*) FROM DP_MEASURE WHERE Ready=0 AND MeasureID<=" +
                                     std::to_string(checked)));
    EXPECT_TRUE(PumpUntil([&] {
      return !LogTexts(list).empty() && LogTexts(list)[0].rfind("Deleted 'Measurement M", 0) == 0;
    }));
    SaveTestScreenshot(program_->Frame(), "_4_deleted");
  }
  {
    SCOPED_TRACE("Return on the roll-along row, OK");
    SelectRow(list, 1);
    AnswerModal([](wxDialog& dialog) {
      SaveTestScreenshot(&dialog, "_5_new_station");
      SendKeyToDialog(dialog, WXK_F10);
    });
    PressKey(WXK_RETURN);
    EXPECT_EQ(2, SqliteCount(db, "SELECT COUNT(*) FROM Stations WHERE TaskID=" + task));
    EXPECT_EQ(40, SqliteCount(db, "SELECT PosX FROM Stations ORDER BY ID DESC LIMIT 1"));
    EXPECT_EQ(1, SqliteCount(db,
                             "SELECT COUNT(*) FROM Log WHERE What='Created a new station  at "
                             "40;0;0\n'"));
    EXPECT_TRUE(
        PumpUntil([&] { return LogRowOf(list, "Created a new station  at 40;0;0\n") >= 0; }));
    SaveTestScreenshot(program_->Frame(), "_6_next_station");
  }
}

// A disk that fills during a run started from the page: nothing of the measure that could not
// be stored is kept, the run stops, and since the event log cannot take its row either, the
// screen says why (a notice and the status bar) before the page offers the start again.
TEST_F(ProgressRunTest, AFullDiskStopsTheRunAndTheScreenSaysWhy) {
  Start();
  program_->OpenProject();
  program_->CreateTask("Rolled", "roll_spread.xml", "short_wenner.xml");
  StoreRows rows(*program_);
  rows.Station(1, GridPoint(0, 0, 0));
  const std::filesystem::path db = root_.ProjectDb();
  ProgressPage* page = ShowProgress();
  ProgressList* list = page->GetList();
  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  PressKey(WXK_F10);
  ASSERT_TRUE(PumpUntil([&] { return SqliteCount(db, "SELECT COUNT(*) FROM DPV") > 0; }, 30000));

  // The disk is full: the database gets no page beyond those it has, and rows of another task
  // take what room is left in the pages of the values and of the event log.
  rows.Count("PRAGMA max_page_count = " + std::to_string(rows.Count("PRAGMA page_count")));
  constexpr int kMostFillerRows = 100000;  // far more than the pages can hold
  for (const char* filler :
       {"INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, DatatypeID) VALUES (-1, 0, 0, 0, 0)",
        "INSERT INTO Log (TaskID, What) VALUES (-1, 'filler')"}) {
    SCOPED_TRACE(filler);
    int inserted = 0;
    try {
      for (; inserted < kMostFillerRows; ++inserted) rows.Execute(filler);
    } catch (const wxSQLite3Exception& full) {
      EXPECT_EQ(SQLITE_FULL, full.GetErrorCode() & 0xff);
    }
    EXPECT_LT(inserted, kMostFillerRows);
  }
  const std::string reason = "Measured data not stored (disk full): measuring stopped";
  std::string notice;
  AnswerModalWithin(60000, AnswerDialog(&notice, WXK_RETURN, nullptr, "_disk_full_notice"));
  ASSERT_TRUE(PumpUntil([&] { return !notice.empty(); }, 70000)) << "no notice";
  EXPECT_EQ(reason, notice);
  EXPECT_EQ(reason, Text(program_->Frame()->GetStatusBar()->GetStatusText(0)));
  ASSERT_TRUE(program_->WaitMeasuringEnded());
  EXPECT_TRUE(PumpUntil([&] { return list->GetRowAction(0) == PROGRESS_ROW_START; }));
  SaveTestScreenshot(program_->Frame(), "_disk_full");
  EXPECT_EQ(0, SqliteCount(db, "SELECT COUNT(*) FROM Log WHERE What LIKE 'Measured data not%'"))
      << "the log could not take it";
}

// A start from the keys is decided where it is posted: a run asked for while the operator read
// the warning (by someone the console's refusal does not stop) leaves the OK nothing to start.
// The page then shows the measuring notice, writes no session of its own and leaves the
// status line; the run that goes on keeps its one session for all its measures.
TEST_F(ProgressRunTest, AStartRefusedWhereItIsPostedWritesNothingAndShowsTheNotice) {
  Start();
  program_->OpenProject();
  program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  const std::filesystem::path db = root_.ProjectDb();
  ProgressPage* page = ShowProgress();
  ASSERT_NE(nullptr, page);
  std::string notice;
  AnswerModal([&](wxDialog& warning) {
    EXPECT_EQ("Electrical Shock Warning", Text(warning.GetTitle()));
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      ASSERT_EQ(MeasureStart::Outcome::kPosted,
                PostMeasureStartLocked(MeasureRequestSource::kConsole).outcome);
    }
    // The notice comes once the warning has gone.
    constexpr long kNoticeAppearMs = 10000;
    AnswerModalWithin(kNoticeAppearMs, AnswerDialog(&notice, WXK_RETURN), &warning);
    SendKeyToDialog(warning, WXK_F10);
  });
  PressKey(WXK_F10);
  ASSERT_TRUE(PumpUntil([&] { return !notice.empty(); })) << "no notice";
  EXPECT_EQ(Text(Translate(186)), notice);
  EXPECT_NE("Preparing to measure...", Text(program_->Frame()->GetStatusBar()->GetStatusText(0)));
  ASSERT_TRUE(program_->WaitMeasuringEnded());
  EXPECT_EQ(1, SqliteCount(db, "SELECT COUNT(*) FROM Sessions"));
  EXPECT_EQ(0, SqliteCount(db,
                           "SELECT COUNT(*) FROM Measures WHERE SessionID IS NOT "
                           "(SELECT ID FROM Sessions)"));
  EXPECT_LT(0, SqliteCount(db, "SELECT COUNT(*) FROM Measures"));
}

// A start posted in the transmitter link's reset pause that the link's construction ends with,
// the emergency stop pressed since before the hardware was built. In the pause the readiness
// check answers the stop state that the controller last reported, without asking it: released,
// as it has reported nothing yet. So the keys bring the warning and post the start; the run is
// refused where it sets up the transmitter: the event log says that the emergency stop ended
// it, nothing is stored as measured, and the keys go on acting.
TEST_F(ProgressRunTest, AStartPostedInTheLinksResetPauseWithTheEmergencyStopPressedIsRefused) {
  using Clock = std::chrono::steady_clock;
  // The run waits out the rest of the pause and the pause of its own link reset (seconds each)
  // before it sets up the transmitter.
  constexpr int kRunEndMs = 60000;
  // The hardware is built once the page is ready: start-up with its frame takes seconds, which
  // on a busy machine could leave none of the pause to the keys.
  SimProgramOptions options;
  options.startManager = false;
  Start(options);
  // The error that ends a run writes its event-log row, as start-up installs the writer.
  struct ExceptionLogScope {
    ExceptionLogScope() { SetExceptionLogHook(&LogEvent); }
    ~ExceptionLogScope() { SetExceptionLogHook(nullptr); }
  } exceptionLog;
  program_->OpenProject();
  program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  const std::filesystem::path db = root_.ProjectDb();
  ProgressPage* page = ShowProgress();
  ASSERT_NE(nullptr, page);
  ProgressList* list = page->GetList();
  SimTxController& controller = program_->Sim().TxController();
  controller.SetEmergency(true);
  program_->StartManager();
  Clock::time_point pauseEnd;
  {
    POLocker lock(__FILE__, __LINE__);
    S2Transmitter* transmitter = GetPhaseObjects()->GetTransmitter();
    ASSERT_NE(nullptr, transmitter);
    ASSERT_TRUE(transmitter->Link().InResetPause());
    pauseEnd = transmitter->Link().NextExchangeAt();
  }
  const auto inThePause = [&pauseEnd] { return Clock::now() < pauseEnd; };

  {
    SCOPED_TRACE("the readiness check in the pause");
    controller.ClearRequests();
    EXPECT_EQ(kReady, program_->Control().MeasuringReadiness(false));
    Rebuild(page);
    ExpectRows(list, {kStartRow}, 0);
    EXPECT_TRUE(controller.Requests().empty()) << "the controller was asked";
    ASSERT_TRUE(inThePause()) << "the check came after the pause and shows nothing of it";
  }
  AnswerModal([](wxDialog& warning) {
    EXPECT_EQ("Electrical Shock Warning", Text(warning.GetTitle()));
    SendKeyToDialog(warning, WXK_F10);
  });
  PressKey(WXK_F10);
  // The key has returned: the start has been posted. The run waits the pause out before its
  // first exchange, so what was asked so far the keys' own readiness check asked.
  ASSERT_EQ(std::vector<int>{MSG_MEASURE_REQUEST}, program_->Control().posted);
  const bool askedByTheKeys = !controller.Requests().empty();
  ASSERT_TRUE(inThePause()) << "the start was posted after the pause and shows nothing of it";
  EXPECT_FALSE(askedByTheKeys) << "the controller was asked";

  const std::string emergencyRows =
      "SELECT COUNT(*) FROM Log WHERE SourceTypeID=" + std::to_string(EXC_SOURCE_TRANSMITTER) +
      " AND What='Emergency stop.'";
  {
    // The run ends at the set-up without asking the operator anything.
    NoModalGuard noDialog;
    ASSERT_TRUE(PumpUntil([&] { return SqliteCount(db, emergencyRows) > 0; }, kRunEndMs))
        << "no emergency stop in the event log";
    ASSERT_TRUE(program_->WaitMeasuringEnded());
    // Past the pause the readiness check asks the controller, and the page says why it offers
    // no start.
    EXPECT_TRUE(PumpUntil([&] { return list->GetRowAction(0) == PROGRESS_ROW_EMERGENCY_STOP; }));
  }
  ExpectRows(list, {{"< EMERGENCY STOP >", 2, PROGRESS_ROW_EMERGENCY_STOP}}, 0);
  EXPECT_EQ(1, SqliteCount(db, emergencyRows));
  EXPECT_GE(LogRowOf(list, "Emergency stop."), 0) << "the page shows the entry";
  EXPECT_EQ(0, SqliteCount(db, "SELECT COUNT(*) FROM DPV"));
  EXPECT_EQ(0, SqliteCount(db, "SELECT COUNT(*) FROM DP_MEASURE"));
  EXPECT_EQ(0, SqliteCount(db, "SELECT COUNT(*) FROM DP_ABMN WHERE Ready<>0"));
  SaveTestScreenshot(program_->Frame());

  {
    SCOPED_TRACE("Alt opens the main menu, Escape closes it");
    bool menu = false;
    AnswerModal([&menu](wxDialog& dialog) {
      menu = dynamic_cast<MainMenu*>(&dialog) != nullptr;
      PressKey(WXK_ESCAPE);
    });
    PressKey(WXK_ALT);
    EXPECT_TRUE(menu);
    EXPECT_TRUE(PumpUntil([] { return !IsMainMenuOpen(); }));
  }
  PageMgr* pages = program_->Frame()->GetPageMgr();
  ASSERT_EQ(page, pages->GetCurrentPage());
  PressKey(WXK_TAB);
  EXPECT_TRUE(PumpUntil([&] { return pages->GetCurrentPage() != page; })) << "Tab did nothing";
}

}  // namespace
