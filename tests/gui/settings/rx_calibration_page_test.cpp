// The receiver calibration page on the simulated instrument with a calibration task whose
// stored values hold reference pairs and zero readings for every range of the measuring
// channels: "Start" without a task and while measuring, the refused report (every conversion
// as before, nothing stored), Yes then No (nothing stored), Yes and Yes (the calibration file
// in a project directory whose path holds ':', the keys of every range); the single-reference
// method, the reset and the source handlers called directly.
#include "gui/settings/rx_calibration_page.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/locks.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "frontend/channel.h"
#include "frontend/receiver.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/fake_session.h"
#include "store/project.h"
#include "store/task.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kChannels = 14;
constexpr unsigned kMeasuringChannels = 12;

// Factor and offset of every range, by (channel index, range index).
using Conversions = std::map<std::pair<unsigned, int>, std::pair<double, double>>;

Conversions ReadConversions() {
  POLocker lock(__FILE__, __LINE__);
  Conversions all;
  S2Receiver* receiver = GetPhaseObjects()->GetReceiver();
  for (unsigned c = 0; c < kChannels; ++c) {
    Channel* channel = receiver->GetChannel(c);
    if (channel == nullptr) continue;
    for (int i = 0; i < channel->GetRangeCount(); ++i) {
      const Range* range = channel->GetRange(i);
      all[{c, i}] = {range->conversion.GetFactor(), range->conversion.GetOffset()};
    }
  }
  return all;
}

// The factor the stored reference pairs of a channel's ranges give.
double PairSlope(unsigned channel) { return 1e-7 * (channel + 1); }
// The mean of its zero readings.
double ZeroMean(unsigned channel) { return 10.0 + channel; }

// The calibration task's values: for each range of the 12 measuring channels three reference
// pairs (each in a measure of its own with the multimeter's reading) and two zero readings.
void StoreCalibrationValues(StoreRows& rows, int taskId) {
  std::vector<std::pair<unsigned, uint32_t>> ranges;
  {
    POLocker lock(__FILE__, __LINE__);
    S2Receiver* receiver = GetPhaseObjects()->GetReceiver();
    for (unsigned c = 0; c < kMeasuringChannels; ++c) {
      Channel* channel = receiver->GetChannel(c);
      for (int i = 0; channel != nullptr && i < channel->GetRangeCount(); ++i)
        ranges.emplace_back(c, channel->GetRange(i)->rangeId);
    }
  }
  ASSERT_FALSE(ranges.empty());
  std::ostringstream sql;
  sql << "BEGIN;";
  int measure = 100000;
  int dp = 0;
  for (const auto& [c, rangeId] : ranges) {
    const int adRange = static_cast<int>(rangeId);
    for (double code : {100000.0, 200000.0, 300000.0}) {
      ++measure;
      sql << "INSERT INTO DPV (TaskID, MeasureID, Channel, DatatypeID, ADValue, ADRange, Status) "
          << "VALUES (" << taskId << ", " << measure << ", " << c + 1 << ", 1, " << code << ", "
          << adRange << ", 0);";
      sql << "INSERT INTO ExternalData (TaskID, MeasureID, DatatypeID, DataValue) VALUES ("
          << taskId << ", " << measure << ", 1, " << code * PairSlope(c) << ");";
    }
    ++dp;
    sql << "INSERT INTO DP_ABMN (TaskID, DPKEY, Note) VALUES (" << taskId << ", 'zero" << dp
        << "', 'ZERO');";
    for (double code : {ZeroMean(c) - 1, ZeroMean(c) + 1}) {
      sql << "INSERT INTO DPV (TaskID, DPID, Channel, DatatypeID, ADValue, ADRange) VALUES ("
          << taskId << ", last_insert_rowid() * 0 + (SELECT MAX(ID) FROM DP_ABMN), " << c + 1
          << ", 1, " << code << ", " << adRange << ");";
    }
  }
  sql << "COMMIT;";
  rows.Execute(sql.str());
}

// The stored calibration keys: "Channel%04d_Range%X" groups with their Offset and Factor.
using StoredKeys = std::map<std::string, std::pair<double, double>>;
StoredKeys StoredCalibration() {
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase* config = wxConfigBase::Get();
  const wxString path = config->GetPath();
  StoredKeys keys;
  if (config->HasGroup("/Receiver")) {
    config->SetPath("/Receiver");
    wxString group;
    long cookie = 0;
    for (bool more = config->GetFirstGroup(group, cookie); more;
         more = config->GetNextGroup(group, cookie)) {
      double offset = 0;
      double factor = 0;
      if (config->Read(group + "/Offset", &offset) && config->Read(group + "/Factor", &factor))
        keys[group.utf8_string()] = {factor, offset};
    }
  }
  config->SetPath(path);
  return keys;
}

std::vector<fs::path> CalibrationFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("calibration_", 0) == 0)
      files.push_back(entry.path());
  }
  return files;
}

std::string TextOf(wxDialog& dialog) {
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text->GetValue().utf8_string();
  }
  return std::string();
}

// Answers the next modal dialog, looked for from a timer: the receiver's calibration runs for
// several seconds on the GUI thread before its report opens, longer than AnswerModal waits.
void AnswerNextModal(std::function<void(wxDialog&)> action) {
  constexpr long kPatienceMs = 120000;
  constexpr int kPollMs = 20;
  auto* timer = new wxTimer();
  const wxLongLong deadline = wxGetLocalTimeMillis() + kPatienceMs;
  timer->Bind(wxEVT_TIMER, [timer, action, deadline](wxTimerEvent&) {
    wxDialog* dialog = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
      auto* candidate = dynamic_cast<wxDialog*>(window);
      if (candidate != nullptr && candidate->IsModal()) dialog = candidate;
    }
    if (dialog == nullptr && wxGetLocalTimeMillis() < deadline) return;
    // The timer (and this handler's captures) go before the action's nested loops end.
    const std::function<void(wxDialog&)> run = action;
    timer->Stop();
    wxTheApp->CallAfter([timer] { delete timer; });
    if (dialog == nullptr) {
      ADD_FAILURE() << "no modal dialog appeared";
      return;
    }
    PumpUntil([dialog] { return IsActiveWindow(dialog); }, 1000);
    run(*dialog);
  });
  timer->Start(kPollMs);
}

TEST(CalibrationFileNameTest, ColonsOfTheNameOnly) {
  EXPECT_EQ("calibration_2014-05-06_14_03_22.txt", CalibrationFileName("2014-05-06", "14:03:22"));
}

class RxCalibrationPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<SimProgram>(root_);
    program_->OpenProject("Site:01");
  }
  void MakeTask() {
    taskId_ = program_->CreateTask("Cal", "short_spread.xml", "short_wenner.xml");
    StoreRows rows(*program_);
    StoreCalibrationValues(rows, taskId_);
    // Two channels with a current range.
    POLocker lock(__FILE__, __LINE__);
    S2Receiver* receiver = GetPhaseObjects()->GetReceiver();
    for (unsigned c : {0u, 3u}) {
      Channel* channel = receiver->GetChannel(c);
      channel->SelectRange(channel->GetRange(1)->rangeId, true, false);
    }
  }
  void TearDown() override { program_.reset(); }

  RxCalibrationPage* ShowPage() {
    program_->ShowPage(kRxCalibrationPageId);
    return program_->PageById<RxCalibrationPage>(kRxCalibrationPageId);
  }

  InstrumentRoot root_;
  std::unique_ptr<SimProgram> program_;
  int taskId_ = 0;
};

TEST_F(RxCalibrationPageTest, StartRefusedReportThenYesNoThenYesYes) {
  MakeTask();
  RxCalibrationPage* page = ShowPage();
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(kCalibrationStartId, wxWindow::FindFocus()->GetId());
  const fs::path projectDir = fs::path(program_->GetProject()->GetDirectory().utf8_string());
  EXPECT_NE(std::string::npos, projectDir.string().find(':'));
  const Conversions before = ReadConversions();
  const StoredKeys storedBefore = StoredCalibration();

  // Refused: the report shows the fits; the console lines of the two channels; every range as
  // before; nothing stored.
  // While the report waits on the operator the Instrument lock is free and the instrument is
  // the operator's.
  std::string reportText;
  std::optional<InstrumentLockProbe> probe;
  AnswerNextModal([&](wxDialog& d) {
    EXPECT_EQ("Save calibration data?", d.GetTitle());
    // The question opens on No: its Yes overwrites the stored calibration.
    const std::vector<SettingsBase*> rows = RowsOf(&d);
    ASSERT_EQ(2u, rows.size());
    EXPECT_FALSE(rows[0]->IsHighlighted());
    EXPECT_TRUE(rows[1]->IsHighlighted());
    EXPECT_EQ(wxID_NO, rows[1]->GetId());
    reportText = TextOf(d);
    SaveTestScreenshot(&d, "_report");
    probe.emplace();
    EXPECT_TRUE(probe->WaitLocked()) << "the lock is free while the report is open";
    EXPECT_TRUE(probe->MarkSeen());
    SendKeyToDialog(d, WXK_ESCAPE);
  });
  testing::internal::CaptureStdout();
  PressKey(WXK_RETURN);
  const std::string console = testing::internal::GetCapturedStdout();
  probe.reset();
  EXPECT_NE(std::string::npos, reportText.find("CAL: CH01-")) << reportText;
  EXPECT_NE(std::string::npos, reportText.find(" OK.n=3")) << reportText;
  EXPECT_NE(std::string::npos, reportText.find("ZERO: CH12-")) << reportText;
  for (unsigned c : {0u, 3u}) {
    SCOPED_TRACE(c);
    EXPECT_NE(std::string::npos,
              console.find(wxString::Format("Set channel %u to AD range 0x%08x \n", c, 0u)))
        << console;
    EXPECT_NE(std::string::npos, console.find(wxString::Format("Resetting channel %u range 0x", c)))
        << console;
  }
  EXPECT_EQ(2u, std::count(console.begin(), console.end(), '\n') / 2);
  EXPECT_EQ(before, ReadConversions());
  EXPECT_EQ(storedBefore, StoredCalibration());
  EXPECT_TRUE(CalibrationFiles(projectDir).empty());

  // Yes, No: the new conversions in memory, nothing stored.
  AnswerNextModal([](wxDialog& d) {
    AnswerNextModal([](wxDialog& confirm) { SendKeyToDialog(confirm, WXK_ESCAPE); });
    SendKeyToDialog(d, WXK_F10);
  });
  PressKey(WXK_RETURN);
  const Conversions calibrated = ReadConversions();
  for (unsigned c = 0; c < kMeasuringChannels; ++c) {
    SCOPED_TRACE(c);
    const auto& [factor, offset] = calibrated.at({c, 0});
    EXPECT_NEAR(PairSlope(c), factor, 1e-6 * PairSlope(c));
    EXPECT_NEAR(ZeroMean(c), offset, 1e-9);
  }
  EXPECT_EQ(storedBefore, StoredCalibration());
  EXPECT_TRUE(CalibrationFiles(projectDir).empty());

  // Yes, Yes: one file (results, then points) and the keys of every range of every enabled
  // channel.
  AnswerNextModal([](wxDialog& d) {
    AnswerNextModal([](wxDialog& confirm) { SendKeyToDialog(confirm, WXK_F10); });
    SendKeyToDialog(d, WXK_F10);
  });
  PressKey(WXK_RETURN);
  const std::vector<fs::path> files = CalibrationFiles(projectDir);
  ASSERT_EQ(1u, files.size());
  const std::string name = files[0].filename().string();
  EXPECT_EQ(std::string::npos, name.find(':')) << name;
  EXPECT_EQ(std::string("calibration_YYYY-MM-DD_HH_MM_SS.txt").size(), name.size()) << name;
  std::ifstream in(files[0]);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t firstResult = content.find("CAL: CH01-");
  const size_t firstPoint = content.find("CAL\t1\t");
  ASSERT_NE(std::string::npos, firstResult);
  ASSERT_NE(std::string::npos, firstPoint);
  EXPECT_LT(content.rfind("ZERO: CH"), firstPoint);
  const StoredKeys stored = StoredCalibration();
  POLocker lock(__FILE__, __LINE__);
  for (unsigned c = 0; c < kChannels; ++c) {
    Channel* channel = GetPhaseObjects()->GetReceiver()->GetChannel(c);
    if (channel == nullptr || !channel->IsEnabled()) continue;
    for (int i = 0; i < channel->GetRangeCount(); ++i) {
      const Range* range = channel->GetRange(i);
      const std::string group =
          wxString::Format("Channel%04d_Range%X", c, range->rangeId).utf8_string();
      SCOPED_TRACE(group);
      ASSERT_EQ(1u, stored.count(group));
      EXPECT_DOUBLE_EQ(range->conversion.GetFactor(), stored.at(group).first);
      EXPECT_DOUBLE_EQ(range->conversion.GetOffset(), stored.at(group).second);
    }
  }
}

// A task without calibration points: no fit, nothing to save, and the page says so instead of
// asking about an empty report; every range stays as it was.
TEST_F(RxCalibrationPageTest, StartWithNothingToSaveSaysSo) {
  program_->CreateTask("Plain", "short_spread.xml", "short_wenner.xml");
  RxCalibrationPage* page = ShowPage();
  ASSERT_NE(nullptr, page);
  const fs::path projectDir = fs::path(program_->GetProject()->GetDirectory().utf8_string());
  const Conversions before = ReadConversions();
  const StoredKeys storedBefore = StoredCalibration();
  std::string message;
  std::vector<int> rows;
  AnswerNextModal([&](wxDialog& d) {
    EXPECT_EQ("Calibration", d.GetTitle());
    if (auto* notice = dynamic_cast<ZulDialog*>(&d)) message = notice->GetMessage().utf8_string();
    rows = RowIdsOf(&d);
    SaveTestScreenshot(&d, "_nothing");
    PressKey(WXK_RETURN);
  });
  testing::internal::CaptureStdout();
  PressKey(WXK_RETURN);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, message.rfind("Nothing to save", 0)) << message;
  EXPECT_EQ(std::vector<int>{wxID_OK}, rows);
  EXPECT_EQ(before, ReadConversions());
  EXPECT_EQ(storedBefore, StoredCalibration());
  EXPECT_TRUE(CalibrationFiles(projectDir).empty());
}

TEST_F(RxCalibrationPageTest, NoTaskMeasuringAndTheUnbuiltHandlers) {
  RxCalibrationPage* page = ShowPage();
  ASSERT_NE(nullptr, page);
  wxCommandEvent start(wxEVT_BUTTON, kCalibrationStartId);

  // Without a task: only the "No Task" dialog.
  const Conversions before = ReadConversions();
  WhenModal([](wxDialog& d) {
    auto* dialog = dynamic_cast<ZulDialog*>(&d);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("No Task", d.GetTitle());
    EXPECT_EQ("No task available. Creat and run a calibration task first!", dialog->GetMessage());
    SendKeyToDialog(d, WXK_ESCAPE);
  });
  page->OnStart(start);
  EXPECT_EQ(before, ReadConversions());

  // While measuring: only the notice, even with a task.
  MakeTask();
  {
    FakeSession measuring;
    measuring.measuring = true;
    WhenModal([](wxDialog& d) {
      EXPECT_EQ("Measurement is running", d.GetTitle());
      SendKeyToDialog(d, WXK_ESCAPE);
    });
    page->OnStart(start);
  }
  InstallInstrumentSession(&program_->Control());
  EXPECT_EQ(before, ReadConversions());

  // Single reference: channel 5 with 1000 and 3000 at 1.25 V; channel 6 with two equal
  // readings keeps its factor; channel 8 with two SP rows is not calibrated.
  struct Reading {
    unsigned channel;
    std::vector<double> codes;  // rows 0, 1, 2 ...
  };
  const Reading readings[] = {{5, {7, 1000, 3000}}, {6, {9, 2000, 2000}}, {8, {11, 1000}}};
  {
    POLocker lock(__FILE__, __LINE__);
    S2Receiver* receiver = GetPhaseObjects()->GetReceiver();
    for (const Reading& r : readings) {
      Channel* channel = receiver->GetChannel(r.channel);
      channel->SelectRange(channel->GetRange(0)->rangeId, true, false);
      // A channel keeps its newest value first.
      for (auto code = r.codes.rbegin(); code != r.codes.rend(); ++code) {
        ChannelValue value;
        value.dataType = 1;
        value.code = *code;
        channel->AddValue(value);
      }
    }
  }
  const Conversions beforeSingle = ReadConversions();
  testing::internal::CaptureStdout();
  page->Calibrate();
  const std::string console = testing::internal::GetCapturedStdout();
  const Conversions after = ReadConversions();
  EXPECT_DOUBLE_EQ(-0.00125, after.at({5, 0}).first);
  EXPECT_DOUBLE_EQ(7, after.at({5, 0}).second);
  EXPECT_EQ(beforeSingle.at({6, 0}).first, after.at({6, 0}).first);
  EXPECT_DOUBLE_EQ(9, after.at({6, 0}).second);
  EXPECT_EQ(beforeSingle.at({8, 0}), after.at({8, 0}));
  EXPECT_NE(std::string::npos, console.find("Channel 5: factor=-0.00125\n")) << console;
  EXPECT_NE(std::string::npos, console.find("Channel 8: Found 2 SP values\n")) << console;

  // The source choice sets the reference and shows it in the first row.
  wxChoice choice(page, kCalibrationSourceId);
  choice.Append("4.096 V", reinterpret_cast<void*>(intptr_t{1}));
  choice.Append("1.25 V", reinterpret_cast<void*>(intptr_t{2}));
  choice.SetSelection(0);
  wxCommandEvent selected(wxEVT_CHOICE, kCalibrationSourceId);
  selected.SetEventObject(&choice);
  page->OnSourceSelected(selected);
  EXPECT_DOUBLE_EQ(4.096, page->GetReferenceVoltage());

  // Reset, confirmed: the current ranges go nominal, nothing stored; save, confirmed: keys.
  const StoredKeys storedBefore = StoredCalibration();
  WhenModal([](wxDialog& d) { SendKeyToDialog(d, WXK_F10); });
  wxCommandEvent reset(wxEVT_BUTTON, kCalibrationResetId);
  page->ResetCalibration(reset);
  EXPECT_EQ(storedBefore, StoredCalibration());
  WhenModal([](wxDialog& d) { SendKeyToDialog(d, WXK_F10); });
  wxCommandEvent save(wxEVT_BUTTON, kCalibrationSaveId);
  page->SaveCalibration(save);
  const StoredKeys saved = StoredCalibration();
  EXPECT_NE(storedBefore, saved);
}

}  // namespace
