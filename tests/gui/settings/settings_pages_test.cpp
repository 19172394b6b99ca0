// The four acquisition-settings pages in the main frame on a real system database and project:
// what each row shows for a stored record, what leaving the page writes into the system's
// AcqSettings rows (-1, -1) and the task's (task id, -1), the optional transmitter rows, the
// IP rows that follow the window list, the borehole directions, the list disabled while
// measuring, and the keypad flow from row to row and page to page. Screenshots of every page.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine_session.h"
#include "core/database.h"
#include "core/locks.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "engine/tx_ready_line.h"
#include "frontend/fpga_reg.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/settings/settings_ui.h"
#include "gui/sim_instrument_scope.h"
#include "layout/acquisition_settings.h"
#include "store/task.h"
#include "store/task_fixture.h"
#include "txswitch/tx_protocol.h"

namespace {

using Ms = std::chrono::milliseconds;
// A row id with the text it shows.
using Shown = std::vector<std::pair<int, wxString>>;
// A setting of the AcqSettings rows with the value expected there (numbers compared as such).
using Saved = std::vector<std::pair<const char*, const char*>>;
using Change = std::function<void(AcqSettings&)>;

const wxString kMissing = "<missing>";

// The Value of a setting in a database's AcqSettings rows.
wxString StoredValue(Database& db, int key1, const char* setting) {
  // Both preparing and running the query sit in the try, so a failure in either gives kMissing
  // rather than an exception out of the test.
  try {
    // Only rows with key2 = -1 are read; key1 picks the owner: -1 for the system database's rows
    // and the task id for a task's rows in the project database, as System and OfTask pass.
    wxSQLite3Statement st =
        db.PrepareStatement("SELECT Value FROM AcqSettings WHERE key1=? AND key2=-1 AND Setting=?");
    st.Bind(1, key1);
    st.Bind(2, wxString(setting));
    wxSQLite3ResultSet rows = st.ExecuteQuery();
    // Only the first matching row's Value is returned; no matching row gives kMissing, so an
    // absent setting fails a comparison with a readable text.
    return rows.NextRow() ? rows.GetAsString(0) : kMissing;
  } catch (const wxSQLite3Exception&) {
    return kMissing;  // no such table yet
  }
}

void ExpectSameValue(const wxString& expected, const wxString& got, const char* setting) {
  double a = 0;
  double b = 0;
  // ToCDouble uses the C locale, so '.' is the decimal point whatever locale the program runs in.
  if (expected.ToCDouble(&a) && got.ToCDouble(&b)) {
    // A tolerance of 1e-9 absorbs rounding from the double-to-text round trip through the
    // database.
    EXPECT_NEAR(a, b, 1e-9) << setting << " = " << got;
  } else {
    EXPECT_EQ(expected, got) << setting;
  }
}

// dynamic_cast gives nullptr both when no window has the id and when the window is not a
// ChoiceSetting.
ChoiceSetting* Choice(wxWindow* page, int id) {
  return dynamic_cast<ChoiceSetting*>(page->FindWindow(id));
}
NumericSetting* Numeric(wxWindow* page, int id) {
  return dynamic_cast<NumericSetting*>(page->FindWindow(id));
}
// A choice row is tried first; a number row's shown text is its text control's raw value, so
// "0.04" stays as typed rather than reformatted.
wxString ShownText(wxWindow* page, int id) {
  if (ChoiceSetting* choice = Choice(page, id)) return choice->GetShownText();
  if (NumericSetting* number = Numeric(page, id)) return number->GetTextCtrl()->GetValue();
  // A missing row yields text that no expected value uses, so the expectation fails and names the
  // id.
  return "<no row>";
}
// The label is a row's first child.
wxString RowLabel(wxWindow* page, int id) {
  // FindWindow searches the page's whole window tree for the id.
  wxWindow* row = page->FindWindow(id);
  // The label text comes from the first child window of the row, not from the row itself.
  return row != nullptr ? row->GetChildren().GetFirst()->GetData()->GetLabel() : "<no row>";
}
SettingsList* ListOf(wxWindow* page) {
  // The page's list is found by its fixed id, so each page is expected to hold one list with
  // kSettingsListId.
  return dynamic_cast<SettingsList*>(page->FindWindow(kSettingsListId));
}

// The program's session, saying that a measurement runs when the test sets it.
class MeasuringFlagSession : public EngineSession {
 public:
  // Pages read this flag when they are activated; the measuring test flips it before and after
  // showing pages.
  bool IsMeasuring() override { return measuring; }
  bool measuring = false;
};

// Builds a simulated instrument that owns the fixture's project, then lets each test show the main
// frame, load a task or create a transmitter as it needs.
class SettingsPagesTest : public TaskTest {
 protected:
  void SetUp() override {
    // TaskTest creates the project and the directory dir_ that the system database and the FPGA
    // image live in.
    TaskTest::SetUp();
    RegisterZulEventTypes();
    // The art scope is in an optional so TearDown can end it after the simulator and before
    // TaskTest tears down.
    art_.emplace(ArtScope::InOpenConfig());
    SimInstrumentOptions options;
    options.instrument = true;
    // The session is handed by pointer, so session_ must outlive sim_; TearDown resets sim_
    // explicitly before the fixture's members go.
    options.session = &session_;
    sim_.emplace(options);
    InstrumentLocker lock(__FILE__, __LINE__);
    // The raw pointer is taken before release() hands ownership to the Instrument; afterwards
    // project_ is empty and only project reaches the project.
    project = project_.get();
    GetInstrument()->SetProject(project_.release());
  }
  void TearDown() override {
    // frame_ is null when no frame was shown, and also after the program-end test has let the
    // frame destroy itself.
    if (frame_ != nullptr) frame_->Destroy();
    // Pumping lets the frame's pending destruction and queued events finish before the phase
    // objects and simulator they use are torn down.
    PumpEvents(20);
    SetApp(nullptr);
    DestroyPhaseObjects();
    SetTxReadyLineFactory(nullptr);
    TxClearProtocol();
    fpga_.reset();
    sim_.reset();
    art_.reset();
    TaskTest::TearDown();
  }

  // The simulated 250 W transmitter in the hardware holder, taking both optional settings,
  // as the measurement manager makes it before the main frame is built.
  void CreateTransmitter() {
    // A 3000-byte file of one repeated byte stands as the rbf image that FPGAReg::Init loads.
    const auto rbf = dir_ / "fpga.rbf";
    {
      // The inner block closes the file before FPGAReg opens the same path.
      std::FILE* file = std::fopen(rbf.c_str(), "wb");
      ASSERT_NE(nullptr, file);
      std::fputs(std::string(3000, '\x5a').c_str(), file);
      std::fclose(file);
    }
    // Config points the FPGA at the written image and turns on both optional transmitter settings,
    // which is what makes the transmitter page build its margin and power-loss rows.
    SetConfigText("/FPGA/rbfFilePath", rbf.string());
    SetConfigText("/TX/UseMarginSetting", "1");
    SetConfigText("/TX/UsePowerLossSetting", "1");
    FPGARegTiming fpgaTiming;
    // With no pause after loading, Init returns without waiting.
    fpgaTiming.afterLoad = Ms(0);
    // Init's stderr output is captured and then dropped so it does not clutter the test log.
    testing::internal::CaptureStderr();
    fpga_ = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, fpgaTiming);
    fpga_->Init(true);
    testing::internal::GetCapturedStderr();
    // Short reset and setup times keep the simulated transmitter controller from slowing the test.
    sim_->Sim().TxController().SetResetTime(Ms(40));
    sim_->Sim().TxController().SetSetupTime(Ms(20));
    SetTxReadyLineFactory(&MakeGpioTxReadyLine);
    // The phase objects are created and given the transmitter while POLocker is held.
    POLocker lock(__FILE__, __LINE__);
    CreatePhaseObjects();
    TxLinkTiming timing;
    // The link waits 60 ms after a reset and up to 1 s for the ready line, and pauses 5 ms between
    // restarts.
    timing.resetPause = std::chrono::microseconds(60000);
    timing.readyTimeout = Ms(1000);
    timing.restartPause = Ms(5);
    auto transmitter =
        std::make_shared<S2Transmitter>(kTransmitterDevicePath, GetPhaseObjects(), timing);
    // The raw pointer is taken before the shared_ptr is moved into the phase objects, so the
    // emergency-stop callback can still reach the transmitter, which the phase objects keep alive.
    S2Transmitter* tx = transmitter.get();
    GetPhaseObjects()->SetTransmitter(std::move(transmitter),
                                      [tx] { return tx->EmergencyStopReleased(); });
  }

  void LoadLineTask() {
    // The fixture's project belongs to the Instrument now.
    taskId = CreateNewTask(*project, "Line", wxString::FromUTF8(StoreData("line_spread.xml")),
                           wxString(), true, WorldPoint(2, 1, 1), 11, WorldPoint());
    // A non-positive id means CreateNewTask failed; later queries by taskId would then read
    // nothing.
    ASSERT_GT(taskId, 0);
    InstrumentLocker lock(__FILE__, __LINE__);
    // The Task gets the raw project pointer, since the project's owner is now the Instrument.
    GetInstrument()->LoadTask(new Task(project, taskId));
  }

  void ShowFrame() {
    // The frame is built after any transmitter exists, so pages built with it see the
    // transmitter's optional settings.
    frame_ = new MainFrame("Quorvane");
    frame_->SetPosition(wxPoint(0, 0));
    frame_->Show();
    // Events are pumped until the frame is on screen, and then 50 more rounds so its first page
    // settles.
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }));
    PumpEvents(50);
  }

  // Every category is searched; nullptr means no page has the id.
  ZulPage* Page(int id) {
    for (Category* category : frame_->GetPageMgr()->GetCategories())
      for (ZulPage* page : category->GetPages())
        if (page->GetId() == id) return page;
    return nullptr;
  }

  void ShowPage(int id) {
    // Switching pages deactivates the page that was shown, and the tests rely on that deactivation
    // to store its values.
    frame_->GetPageMgr()->ShowWindow(id);
    // Waits until the page manager reports the requested page as current before any row is read.
    EXPECT_TRUE(PumpUntil([&] { return frame_->GetPageMgr()->GetCurrentPage()->GetId() == id; }));
    PumpEvents(50);
  }

  // Replaces the Instrument's record by the built-in defaults with the change applied.
  static void SetRecord(const Change& change) {
    InstrumentLocker lock(__FILE__, __LINE__);
    AcqSettings& settings = *GetInstrument()->GetAcqSettings();
    settings = AcqSettings();
    if (change) change(settings);
  }
  // Returns a copy taken under the Instrument lock, so the caller can inspect it after the lock is
  // released.
  static AcqSettings Record() {
    InstrumentLocker lock(__FILE__, __LINE__);
    return *GetInstrument()->GetAcqSettings();
  }

  // Each call opens its own connection to system.db in dir_ and closes it, so it sees what a page
  // wrote when it was left.
  wxString System(const char* setting) {
    Database system;
    system.Open(wxString((dir_ / "system.db").string()));
    const wxString value = StoredValue(system, -1, setting);
    system.Close();
    return value;
  }
  wxString OfTask(const char* setting) {
    // The task's rows live in the project database, keyed by taskId, which stays -1 until
    // LoadLineTask has run.
    return StoredValue(project->GetDatabase(), taskId, setting);
  }

  // Loads the page from the record, checks the shown texts, chooses items, leaves the page
  // and checks the system database.
  struct Case {
    const char* legend;
    Change record;
    Shown shown;
    // Each pair is a row id and the item value passed to that choice row's SetValue.
    std::vector<std::pair<int, int>> choose;
    Saved saved;
  };
  // Drives one page directly, without the page manager: for each case it resets the record,
  // activates the page so it reads the record, checks the texts, chooses items, deactivates the
  // page so it stores, and reads the system database back.
  void RunCases(ZulPage* page, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.legend);
      SetRecord(c.record);
      page->OnActivate();
      for (const auto& [id, text] : c.shown) EXPECT_EQ(text, ShownText(page, id)) << id;
      for (const auto& [id, value] : c.choose) {
        ASSERT_NE(nullptr, Choice(page, id)) << id;
        // SetValue returns a negative index when the row has no item with that value, which fails
        // here with the value named.
        EXPECT_GE(Choice(page, id)->SetValue(value, -1), 0) << id << " has no item " << value;
      }
      page->OnDeactivate();
      // Only the settings listed in a case are checked; every other row is stored too but not
      // compared.
      for (const auto& [setting, value] : c.saved) ExpectSameValue(value, System(setting), setting);
    }
    // Leaves the page active, matching the page manager's view that it is still shown.
    page->OnActivate();  // as the category left it
  }

  // project is not owned here; the Instrument owns it once SetUp has run.
  Project* project = nullptr;
  int taskId = -1;
  MainFrame* frame_ = nullptr;
  std::optional<ArtScope> art_;
  // MeasuringFlagSession reports a running measurement only while the test sets measuring.
  MeasuringFlagSession session_;
  std::optional<SimInstrumentScope> sim_;
  std::unique_ptr<FPGAReg> fpga_;
};

// Shows that leaving a page stores into the system's rows always, and into the task's rows only
// once a task is loaded.
TEST_F(SettingsPagesTest, LeavingStoresTheDefaultsAndWithATaskAlsoTheTasksSettings) {
  ShowFrame();
  // The category's pages in their order, each built.
  const std::vector<ZulPage*>& pages = frame_->GetPageMgr()->GetCategories()[1]->GetPages();
  // The settings category is the page manager's second category, holding four pages in this order.
  ASSERT_EQ(4u, pages.size());
  EXPECT_NE(nullptr, dynamic_cast<SettingsPage*>(pages[0]));
  EXPECT_NE(nullptr, dynamic_cast<SettingsPage2*>(pages[1]));
  EXPECT_NE(nullptr, dynamic_cast<IPSettingsPage*>(pages[2]));
  EXPECT_NE(nullptr, dynamic_cast<BoreholelogSettingsPage*>(pages[3]));

  ZulPage* receiver = Page(kReceiverSettingsPageId);
  ShowPage(kReceiverSettingsPageId);
  EXPECT_TRUE(receiver->IsActive());
  // The chosen value reaches the database only when the page is left, here by showing the
  // transmitter page.
  Choice(receiver, kRowStackLimitsHighId)->SetValue(7, -1);
  ShowPage(kTransmitterSettingsPageId);
  EXPECT_EQ("7", System("StackLimitsHigh"));
  // Task id 1 has no rows yet because no task is loaded.
  EXPECT_EQ(kMissing, StoredValue(project->GetDatabase(), 1, "StackLimitsHigh"))
      << "no task, no task settings";

  LoadLineTask();
  ShowPage(kReceiverSettingsPageId);
  // The receiver page shows 7 again because the record it reads was updated when the page was left
  // before.
  EXPECT_EQ("7", ShownText(receiver, kRowStackLimitsHighId));
  Choice(receiver, kRowStackLimitsHighId)->SetValue(12, -1);
  Choice(receiver, kRowSampleRateId)->SetValue(2000, -1);
  ShowPage(kIpSettingsPageId);
  EXPECT_EQ("12", System("StackLimitsHigh"));
  EXPECT_EQ("12", OfTask("StackLimitsHigh"));
  ExpectSameValue("2000", System("SampleRateHz"), "SampleRateHz");
  ExpectSameValue("2000", OfTask("SampleRateHz"), "the task's SampleRateHz");
  // Leaving the page also writes the Instrument's in-memory record, not only the databases.
  EXPECT_EQ(12, Record().StackLimitsHigh) << "the next measurement's copy";
}

TEST_F(SettingsPagesTest, ReceiverRowsShowAndStoreTheirItems) {
  LoadLineTask();
  ShowFrame();
  ShowPage(kReceiverSettingsPageId);
  ZulPage* page = Page(kReceiverSettingsPageId);
  // RowIdsOf gives the list's rows in display order.
  EXPECT_EQ((std::vector<int>{8692, 8690, 8691, 8707, 8694, 8695, 8708, 8701, 8702, 8703}),
            RowIdsOf(page));
  SaveScreenshot(frame_, "settings_receiver");
  // The cases run in order on the same page, each from fresh defaults; a case with a record change
  // and no choices checks that an off-item value is shown and stored unchanged.
  RunCases(page,
           {
               {"built-in defaults",
                nullptr,
                {{8692, "RES"},
                 {8690, "1"},
                 {8691, "1"},
                 {8707, "1.0 %"},
                 {8694, "0.3 s"},
                 {8695, "0.5 s"},
                 {8708, "2"},
                 {8701, "No"},
                 {8702, "50Hz"},
                 {8703, "1000/1200Hz"}},
                {},
                {{"MeasureMode", "2"},
                 {"StackLimitsLow", "1"},
                 {"StackLimitsHigh", "1"},
                 {"ErrorLimit", "0.01"},
                 {"Acq_DelaySec", "0.3"},
                 {"Acq_TimeSec", "0.5"},
                 {"IP_WindowSecList", "0.01 0.02 0.02"},
                 {"Fullwaveform", "0"},
                 {"BaseFreqHz", "50"},
                 {"SampleRateHz", "1000"}}},
               // A stored value on no item is shown as it is and kept, whatever else changes.
               {"measure mode 4",
                [](AcqSettings& s) { s.MeasureMode = 4; },
                {{8692, "SP, RES"}},
                {{8691, 3}},
                {{"MeasureMode", "4"}, {"StackLimitsHigh", "3"}}},
               {"measure mode 5",
                [](AcqSettings& s) { s.MeasureMode = 5; },
                {{8692, "SP, RES, IP"}},
                {},
                {{"MeasureMode", "5"}}},
               {"measure mode 5 changed by the operator",
                [](AcqSettings& s) { s.MeasureMode = 5; },
                {},
                {{8692, 3}},
                {{"MeasureMode", "3"}}},
               {"0.46 s acquisition shows the nearest tenth and is kept",
                [](AcqSettings& s) { s.Acq_TimeSec = 0.46; },
                {{8695, "0.5 s"}},
                {},
                {{"Acq_TimeSec", "0.46"}}},
               {"an error limit on no item",
                [](AcqSettings& s) { s.ErrorLimit = 0.012; },
                {{8707, "1.2 %"}},
                {},
                {{"ErrorLimit", "0.012"}}},
               {"IP windows 2 to 5 append 0.02 s",
                nullptr,
                {},
                {{8708, 5}},
                {{"IP_WindowSecList", "0.01 0.02 0.02 0.02 0.02 0.02"}}},
               {"IP windows 5 to 2 drop from the end",
                [](AcqSettings& s) { s.IP_WindowSecList = {0.01, 0.03, 0.04, 0.05, 0.06, 0.07}; },
                {{8708, "5"}},
                {{8708, 2}},
                {{"IP_WindowSecList", "0.01 0.03 0.04"}}},
               {"no IP windows keeps the delay",
                nullptr,
                {},
                {{8708, 0}},
                {{"IP_WindowSecList", "0.01"}}},
               {"60 Hz",
                [](AcqSettings& s) { s.BaseFreqHz = 60.0; },
                {{8702, "60Hz"}},
                {},
                {{"BaseFreqHz", "60"}}},
               {"a sample rate on no item",
                [](AcqSettings& s) { s.SampleRateHz = 4500; },
                {{8703, "4500/5400Hz"}},
                {},
                {{"SampleRateHz", "4500"}}},
               {"stack limits stored as chosen",
                nullptr,
                {},
                {{8690, 50}, {8691, 10}},
                {{"StackLimitsLow", "50"}, {"StackLimitsHigh", "10"}}},
               {"full wave form, the longest times, the last error limit",
                nullptr,
                {},
                {{8701, 1}, {8694, 41}, {8695, 41}, {8707, 450}, {8703, 3750}},
                {{"Fullwaveform", "1"},
                 {"Acq_DelaySec", "4.1"},
                 {"Acq_TimeSec", "4.1"},
                 {"ErrorLimit", "0.045"},
                 {"SampleRateHz", "3750"}}},
           });
  // The task is loaded here, so the last case's error limit reached the task's rows as well as the
  // system's.
  ExpectSameValue("0.045", OfTask("ErrorLimit"), "the task's ErrorLimit");

  // Values of a settings file or an older task on no item, as the operator sees them.
  SetRecord([](AcqSettings& s) {
    // MeasureMode 5, ErrorLimit 0.012 and SampleRateHz 4500 match no item, so the screenshot shows
    // them as raw values.
    s.MeasureMode = 5;
    s.ErrorLimit = 0.012;
    s.SampleRateHz = 4500;
  });
  // The page is only activated for the screenshot, so nothing is stored.
  page->OnActivate();
  SaveScreenshot(frame_, "settings_receiver_stored_values");
}

TEST_F(SettingsPagesTest, TransmitterRowsWithTheOptionalRowsAndWithoutATransmitter) {
  // The transmitter must exist before the frame is built, since the transmitter page decides its
  // optional rows at construction.
  CreateTransmitter();
  ShowFrame();
  ShowPage(kTransmitterSettingsPageId);
  auto* page = dynamic_cast<SettingsPage2*>(Page(kTransmitterSettingsPageId));
  ASSERT_NE(nullptr, page);
  EXPECT_TRUE(page->HasMarginRow());
  EXPECT_TRUE(page->HasPowerLossRow());
  // The two optional rows come last in the list.
  EXPECT_EQ((std::vector<int>{8688, 8689, 8696, 8700, 8687, 8704, 8705, 8706, 8699, 8698}),
            RowIdsOf(page));
  SaveScreenshot(frame_, "settings_transmitter");
  // The last case stores crossed limits as chosen, which shows the page writes each row's value
  // without checking one against another.
  RunCases(page, {
                     {"built-in defaults",
                      nullptr,
                      {{8688, "1 mA"},
                       {8689, "200 mA"},
                       {8696, "250W"},
                       {8700, "600 V"},
                       {8687, "No"},
                       {8704, "20KOhm"},
                       {8705, "300KOhm"},
                       {8706, "20 mA"},
                       {8699, "20%"},
                       {8698, "25W"}},
                      {},
                      {{"CurrentLimitLowAmpere", "0.001"},
                       {"CurrentLimitHighAmpere", "0.2"},
                       {"PowerLimitHighWatt", "250"},
                       {"VoltageLimitHighVolt", "600"},
                       {"ElectrodeTest", "0"},
                       {"ElectrodeResistanceBadLimitLowOhm", "20000"},
                       {"ElectrodeResistanceBadLimitHighOhm", "300000"},
                       {"ElectrodeTestCurrentAmpere", "0.02"},
                       {"MarginLimitHigh", "1.2"},
                       {"PowerLossLimitHighWatt", "25"}}},
                     {"249.9 W truncates to no item",
                      [](AcqSettings& s) { s.PowerLimitHighWatt = 249.9; },
                      {{8696, "249.9W"}},
                      {{8700, 500}},
                      {{"PowerLimitHighWatt", "249.9"}, {"VoltageLimitHighVolt", "500"}}},
                     {"0.99 mA shows the nearest tenth and is kept",
                      [](AcqSettings& s) { s.CurrentLimitLowAmpere = 0.00099; },
                      {{8688, "1 mA"}},
                      {},
                      {{"CurrentLimitLowAmpere", "0.00099"}}},
                     {"a margin of 27 % is on no item",
                      [](AcqSettings& s) { s.MarginLimitHigh = 1.27; },
                      {{8699, "27%"}},
                      {},
                      {{"MarginLimitHigh", "1.27"}}},
                     {"200 kOhm in both rows",
                      [](AcqSettings& s) {
                        s.ElectrodeResistanceBadLimitLowOhm = 200000;
                        s.ElectrodeResistanceBadLimitHighOhm = 200000;
                      },
                      {{8704, "200KOhm"}, {8705, "200KOhm"}},
                      {},
                      {{"ElectrodeResistanceBadLimitLowOhm", "200000"},
                       {"ElectrodeResistanceBadLimitHighOhm", "200000"}}},
                     {"minimum above maximum, bad above fail, as chosen",
                      nullptr,
                      {},
                      {{8688, 25000},
                       {8689, 1},
                       {8704, 600000},
                       {8705, 1000},
                       {8706, 5},
                       {8687, 1},
                       {8699, 500},
                       {8698, 5}},
                      {{"CurrentLimitLowAmpere", "2.5"},
                       {"CurrentLimitHighAmpere", "0.0001"},
                       {"ElectrodeResistanceBadLimitLowOhm", "600000"},
                       {"ElectrodeResistanceBadLimitHighOhm", "1000"},
                       {"ElectrodeTestCurrentAmpere", "0.0005"},
                       {"ElectrodeTest", "1"},
                       {"MarginLimitHigh", "6"},
                       {"PowerLossLimitHighWatt", "5"}}},
                 });

  // A page built while no transmitter is held has neither optional row and leaves both
  // fields alone.
  {
    // Destroying the phase objects removes the transmitter, so a page built after this finds none.
    POLocker lock(__FILE__, __LINE__);
    DestroyPhaseObjects();
  }
  // The extra page is parented to the frame but not registered with the page manager, and is
  // destroyed explicitly at the end of the test.
  auto* bare = new SettingsPage2(frame_);
  EXPECT_FALSE(bare->HasMarginRow());
  EXPECT_FALSE(bare->HasPowerLossRow());
  // Without the optional rows the list holds only the eight common rows.
  EXPECT_EQ((std::vector<int>{8688, 8689, 8696, 8700, 8687, 8704, 8705, 8706}), RowIdsOf(bare));
  SetRecord([](AcqSettings& s) {
    s.MarginLimitHigh = 1.27;
    s.PowerLossLimitHighWatt = 33;
  });
  bare->OnActivate();
  // Choosing a value on a row that exists makes the page store a changed record.
  Choice(bare, kRowMaxPowerId)->SetValue(100, -1);
  bare->OnDeactivate();
  ExpectSameValue("100", System("PowerLimitHighWatt"), "PowerLimitHighWatt");
  // Margin and power loss have no rows on this page, so their stored values stay as the record had
  // them.
  ExpectSameValue("1.27", System("MarginLimitHigh"), "MarginLimitHigh");
  ExpectSameValue("33", System("PowerLossLimitHighWatt"), "PowerLossLimitHighWatt");
  bare->Destroy();
}

TEST_F(SettingsPagesTest, IpRowsFollowTheWindowListAndStoreWhatIsTyped) {
  ShowFrame();
  ShowPage(kIpSettingsPageId);
  ZulPage* page = Page(kIpSettingsPageId);
  // The page has one off-time row, the delay row and one row per window.
  ASSERT_EQ(23u, RowIdsOf(page).size());
  // The row with id 8710 holds the delay, the first entry of IP_WindowSecList.
  EXPECT_EQ("IP Delay Time [s]:", RowLabel(page, 8710));
  EXPECT_EQ("Integration Time for IP Window 21 [s]:", RowLabel(page, 8731));
  SaveScreenshot(frame_, "settings_ip_windows");
  const struct {
    const char* legend;
    Change record;
    Shown shown;
    // Rows from kRowIpDelayId upward are enabled one per list entry.
    int enabledNumbers;  // rows 8710 on that are enabled, the rest disabled
    Shown typed;
    Saved saved;
  } cases[] = {
      {"built-in defaults",
       nullptr,
       {{8709, "0.5 s"}, {8710, "0.01"}, {8711, "0.02"}, {8712, "0.02"}, {8713, "0"}, {8731, "0"}},
       3,
       {},
       {{"IP_OffTimeSec", "0.5"}, {"IP_WindowSecList", "0.01 0.02 0.02"}}},
      {"no windows",
       [](AcqSettings& s) { s.IP_WindowSecList = {0.04}; },
       {{8710, "0.04"}, {8711, "0"}},
       1,
       {},
       {{"IP_WindowSecList", "0.04"}}},
      {"an empty list",
       [](AcqSettings& s) { s.IP_WindowSecList.clear(); },
       {{8710, "0"}},
       0,
       {},
       {{"IP_WindowSecList", ""}}},
      {"0.25 s off time shows rounded up and is kept",
       [](AcqSettings& s) { s.IP_OffTimeSec = 0.25; },
       {{8709, "0.3 s"}},
       3,
       {},
       {{"IP_OffTimeSec", "0.25"}}},
      {"an off time beyond the items",
       [](AcqSettings& s) { s.IP_OffTimeSec = 9.5; },
       {{8709, "9.5 s"}},
       3,
       {},
       {{"IP_OffTimeSec", "9.5"}}},
      {"twenty windows",
       [](AcqSettings& s) { s.IP_WindowSecList = std::vector<double>(21, 0.08); },
       {{8730, "0.08"}, {8731, "0"}},
       21,
       {},
       {}},
      {"typed times, zero, negative and large, as they are",
       [](AcqSettings& s) {
         // Five entries enable five rows; the values typed below are stored unchanged, even
         // negative or huge ones, and 1e6 is written back as 1e+06.
         s.IP_WindowSecList = {0.01, 0.02, 0.02, 0.02, 0.02};
       },
       {},
       5,
       {{8710, "-1"}, {8712, "0"}, {8713, "0.005"}, {8714, "1e6"}},
       {{"IP_WindowSecList", "-1 0.02 0 0.005 1e+06"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    SetRecord(c.record);
    page->OnActivate();
    for (const auto& [id, text] : c.shown) EXPECT_EQ(text, ShownText(page, id)) << id;
    // The range covers the delay row and every window row. For the defaults, three entries enable
    // the delay and the first two window rows and disable the rest.
    for (int id = kRowIpDelayId; id <= kRowIpDelayId + kIpWindowRows; ++id)
      EXPECT_EQ(id < kRowIpDelayId + c.enabledNumbers, Numeric(page, id)->IsThisEnabled()) << id;
    for (const auto& [id, text] : c.typed) Numeric(page, id)->GetTextCtrl()->ChangeValue(text);
    // With an empty list even the delay row is disabled; text typed into it must not add an entry,
    // which the empty record confirms.
    if (c.enabledNumbers == 0) Numeric(page, kRowIpDelayId)->GetTextCtrl()->ChangeValue("9");
    page->OnDeactivate();
    for (const auto& [setting, value] : c.saved) ExpectSameValue(value, System(setting), setting);
    // Both the stored text and the in-memory list stay empty.
    if (c.enabledNumbers == 0) EXPECT_TRUE(Record().IP_WindowSecList.empty());
  }
  page->OnActivate();
}

TEST_F(SettingsPagesTest, BoreholeRowsKeepDirectionsAndStepsButNotTheEnabledFlags) {
  ShowFrame();
  ShowPage(kBoreholelogSettingsPageId);
  ZulPage* page = Page(kBoreholelogSettingsPageId);
  // The six direction rows come before the two step rows.
  EXPECT_EQ((std::vector<int>{8767, 8768, 8771, 8772, 8773, 8774, 8762, 8763}), RowIdsOf(page));
  SaveScreenshot(frame_, "settings_borehole");
  RunCases(page,
           {
               {"built-in defaults from the probe-mode table",
                nullptr,
                {{8767, "Down"},
                 {8768, "Down"},
                 {8771, "Up"},
                 {8772, "Up"},
                 {8773, "Up"},
                 {8774, "Up"},
                 {8762, "1"},
                 {8763, "1"}},
                {},
                {{"LogTemperature", "2"},
                 {"LogShortNormal", "1"},
                 {"BoreholeStepUp", "1"},
                 {"BoreholeStepDown", "1"}}},
               {"a step on no item",
                [](AcqSettings& s) { s.BoreholeStepUp = 3; },
                {{8762, "3"}},
                {},
                {{"BoreholeStepUp", "3"}}},
               {"a direction outside 0 to 3",
                [](AcqSettings& s) { s.LogCurves[7].direction = 9; },
                {{8771, "9"}},
                {},
                {{"LogShortNormal", "9"}}},
               {"chosen",
                nullptr,
                {},
                {{8774, 3}, {8767, 0}, {8763, 4}},
                {{"LogFluidResistivity", "3"}, {"LogTemperature", "0"}, {"BoreholeStepDown", "4"}}},
           });
  // Only the directions change: a curve's enabled flag stays what it was.
  SetRecord([](AcqSettings& s) { s.LogCurves[8].enabled = false; });
  // Activating reads the record with curve 8 disabled.
  page->OnActivate();
  // Row 8772 shows the direction of curve 8.
  Choice(page, 8772)->SetValue(3, -1);
  page->OnDeactivate();
  const AcqSettings after = Record();
  EXPECT_FALSE(after.LogCurves[8].enabled);
  EXPECT_EQ(3, after.LogCurves[8].direction);
  // Curves 3 and 5 keep the defaults' enabled flags, true and false, showing that leaving does not
  // rewrite the flags of curves the operator did not touch.
  EXPECT_TRUE(after.LogCurves[3].enabled);
  EXPECT_FALSE(after.LogCurves[5].enabled);
  page->OnActivate();
}

TEST_F(SettingsPagesTest, MeasuringDisablesTheListAtActivationAndLeavingStillStores) {
  // The reference gives direct access to the flag the simulated program reads through the session.
  MeasuringFlagSession& control = session_;
  ShowFrame();
  // The flag is set before any settings page is shown, so every activation below sees a running
  // measurement.
  control.measuring = true;
  const int pageIds[] = {kReceiverSettingsPageId, kTransmitterSettingsPageId, kIpSettingsPageId,
                         kBoreholelogSettingsPageId};
  for (int id : pageIds) {
    SCOPED_TRACE(id);
    SetRecord([](AcqSettings& s) { s.StackLimitsHigh = 9; });
    ShowPage(id);
    // A list disabled at activation also draws its rows as insensitive.
    EXPECT_FALSE(ListOf(Page(id))->IsThisEnabled());
    EXPECT_FALSE(IsDrawnSensitive(RowsOf(Page(id))[0]));
    SaveScreenshot(frame_, "settings_" + std::to_string(id) + "_measuring");
    // Leaving a disabled page still stores; the record's StackLimitsHigh is 9, so 9 appears in the
    // database.
    ShowPage(kProgressPageId);
    EXPECT_EQ("9", System("StackLimitsHigh")) << "the same values stored again";
  }
  // A run that starts while a page is shown leaves its list as it was.
  control.measuring = false;
  // With the flag cleared, the receiver page activates with its list enabled.
  ShowPage(kReceiverSettingsPageId);
  ZulPage* receiver = Page(kReceiverSettingsPageId);
  EXPECT_TRUE(ListOf(receiver)->IsThisEnabled());
  control.measuring = true;
  // A measuring event posted while the page is shown does not disable its list.
  ZulEvent started(zulEVT_MEASURING);
  started.number = 1;
  PostToApp(started);
  PumpEvents(50);
  EXPECT_TRUE(ListOf(receiver)->IsThisEnabled());
  // The row still accepts a change during the run, and leaving stores it.
  Choice(receiver, kRowStackLimitsHighId)->SetValue(4, -1);
  ShowPage(kTransmitterSettingsPageId);
  EXPECT_EQ("4", System("StackLimitsHigh"));
  // The next page to be activated reads the flag and disables its list.
  EXPECT_FALSE(ListOf(Page(kTransmitterSettingsPageId))->IsThisEnabled());
  // Clears the flag so nothing later sees a running measurement.
  control.measuring = false;
}

TEST_F(SettingsPagesTest, KeypadStepsTheMaximumStackingsAndTabStoresIt) {
  ShowFrame();
  // Raising the frame lets it take the keyboard focus that FocusAndWait waits for.
  frame_->Raise();
  ShowPage(kReceiverSettingsPageId);
  ZulPage* page = Page(kReceiverSettingsPageId);
  SettingsList* list = ListOf(page);
  ASSERT_TRUE(FocusAndWait(list));
  EXPECT_EQ(0, list->GetSelectedIndex()) << "the first row takes the highlight at activation";
  // Each Down is sent to the currently selected row, so two presses move the selection from index
  // 0 to 2.
  for (int step = 0; step < 2; ++step)
    SendKeyDown(list->GetRows()[list->GetSelectedIndex()], WXK_DOWN);
  ASSERT_EQ(2, list->GetSelectedIndex());
  SettingsBase* maximum = list->GetRows()[2];
  EXPECT_EQ(kRowStackLimitsHighId, maximum->GetId());
  // Two Right presses step the maximum from the default 1 through 2 to 3.
  SendKeyDown(maximum, WXK_RIGHT);
  SendKeyDown(maximum, WXK_RIGHT);
  EXPECT_EQ("3", ShownText(page, kRowStackLimitsHighId));
  SaveScreenshot(frame_, "settings_receiver_keys");
  // Tab leaves the page for the next one, and that deactivation stores the 3.
  SendKeyDown(maximum, WXK_TAB);
  EXPECT_TRUE(PumpUntil([&] {
    return frame_->GetPageMgr()->GetCurrentPage()->GetId() == kTransmitterSettingsPageId;
  }));
  EXPECT_EQ("3", System("StackLimitsHigh"));
  SaveScreenshot(frame_, "settings_transmitter_after_tab");
}

// The shown page is never left when the program ends or the instrument goes off: what it holds
// is stored first (F12 and Yes; the console's quit, which arrives as the exit command).
TEST_F(SettingsPagesTest, TheShownPageStoresWhenTheInstrumentGoesOffOrTheProgramEnds) {
  ShowFrame();
  ShowPage(kReceiverSettingsPageId);
  ZulPage* page = Page(kReceiverSettingsPageId);
  // The third row of the receiver list is the maximum-stackings row, as the assert checks.
  SettingsBase* maximum = ListOf(page)->GetRows()[2];
  ASSERT_EQ(kRowStackLimitsHighId, maximum->GetId());
  // One Right press steps the value from 1 to 2 without leaving the page.
  SendKeyDown(maximum, WXK_RIGHT);
  ASSERT_EQ("2", ShownText(page, kRowStackLimitsHighId));

  // The power-off question is answered Yes by pressing Return in the dialog.
  WhenModal([](wxDialog& question) { SendKeyToDialog(question, WXK_RETURN); });
  EXPECT_TRUE(SendCharHook(page, WXK_F12));
  // F12 reaches the simulated host as one power-off request.
  EXPECT_EQ(1, sim_->Sim().HostRecord().PowerOffCount());
  EXPECT_EQ("2", System("StackLimitsHigh"));
  EXPECT_TRUE(page->IsActive()) << "the simulated instrument stays on, the page shown";

  // A second step to 3 is pending, not yet stored, when the exit command arrives.
  SendKeyDown(maximum, WXK_RIGHT);
  GetApp()->QueueEvent(MakeExitCommand(wxID_EXIT, 0));
  // The weak reference becomes null when the frame is destroyed; frame_ is cleared so TearDown
  // does not destroy the frame a second time.
  wxWeakRef<MainFrame> watched(frame_);
  frame_ = nullptr;
  // The frame closes itself on the exit command; pumping until it is gone lets the shown page
  // store first.
  EXPECT_TRUE(PumpUntil([&] { return watched.get() == nullptr; }));
  EXPECT_EQ("3", System("StackLimitsHigh"));
}

}  // namespace
