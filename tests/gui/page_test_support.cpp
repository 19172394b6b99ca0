// Page test support (see page_test_support.h): the start-up of the program's step 2 and its
// shut-down, reduced to what the pages use (no GPS, multimeter, keypad thread or console).
#include "gui/page_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/config.h"
#include "core/locks.h"
#include "core/progress.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "core/ui_message_server.h"
#include "core/zul_thread.h"
#include "engine/acquisition.h"
#include "engine/analyzer.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "engine/tx_ready_line.h"
#include "frontend/channel.h"
#include "frontend/fpga_reg.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/progress_opener.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/sim_instrument_scope.h"
#include "layout/acquisition_settings.h"
#include "layout/xmlprotocol.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "store/data_mgr.h"
#include "store/datapoints.h"
#include "store/dataset.h"
#include "store/instrument_peers.h"
#include "store/log.h"
#include "store/project.h"
#include "store/task.h"
#include "store/value_rows.h"

namespace fs = std::filesystem;

namespace {

// The program's thread priorities (start-up's).
constexpr int kWorkerPriority = 50;
// StartManager alone uses this priority; the UI message server, the acquisition and the analyzer
// all start with kWorkerPriority.
constexpr int kManagerPriority = 81;
// The simulated transmitter controller answers after a reset in this time (the board's is
// longer; no page waits for it).
constexpr auto kTxResetTime = std::chrono::milliseconds(40);
// How long the manager may take to build the hardware on a loaded machine.
constexpr int kManagerReadyMs = 40000;
// Event source of the operator.
constexpr int kSourceUser = 4;
// How long a key may take to open its dialog, and how often AnswerModal looks for it.
constexpr long kModalAppearMs = 5000;
// AnswerModalWithin's timer period: with the default 5000 ms budget, a missing dialog is looked
// for about 500 times before the test fails.
constexpr int kModalPollMs = 10;
// How long a reader of the project file waits for the program's writes.
constexpr int kSqliteBusyMs = 5000;
// Data type of a resistance value.
constexpr int kResistanceType = 5;

// InstrumentRoot copies every .xml file of this folder's e2e and gui subfolders into each fresh
// root.
const fs::path kTestData = QV_TEST_DATA_DIR;

// The live SimProgram: the constructor expects it null and sets it, and the destructor clears it
// as its last step.
SimProgram* running = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------
// InstrumentRoot

InstrumentRoot::InstrumentRoot(const std::string& extraConfig, const std::string& simulatorLines) {
  const fs::path root = dir_.path();
  // SerialNumberFileName below points at this file, so the program finds a serial number in every
  // root.
  dir_.WriteFile("serial.txt", "QV-TEST\n");
  std::ostringstream text;
  // Every path in the configuration points into the temporary root, so tests never share
  // databases, projects, exports or simulated storage.
  text << "[Instrument]\nSystemDBPath=" << (root / "system.db").string()
       << "\nxml_directory=" << root.string()
       << "\nSerialNumberFileName=" << (root / "serial.txt").string()
       << "\n[Projects]\nDirectoryPath=" << (root / "projects").string()
       << "\n[Export]\nDirectoryPath=" << (root / "export").string()
       << "\n[FPGA]\nrbfFilePath=" QV_SOURCE_DIR "/data/sim/fpga_s2.rbf\n"
       << "[Simulator]\nEnabled=1\nDataStorageDirectory=" << (root / "hda1").string() << "\n";
  // A key of the field that the caller sets replaces its default: the section names each key
  // once.
  for (const char* line : {"ResistivityOhmM=100", "TakeOuts=8", "SpacingM=2", "ContactOhm=500"}) {
    // The key keeps its '=': "TakeOuts=8" gives "TakeOuts=", so a longer key that starts with the
    // same letters does not count as set.
    const std::string key = std::string(line, std::strchr(line, '=') + 1);
    // A key counts only at the very start of simulatorLines or right after a newline; with
    // simulatorLines "SpacingM=5\n", "SpacingM=" is found at 0 and the default "SpacingM=2" is
    // skipped.
    const bool set =
        simulatorLines.rfind(key, 0) == 0 || simulatorLines.find("\n" + key) != std::string::npos;
    // Defaults go before the caller's lines, so the section ends up naming each field key once.
    if (!set) text << line << "\n";
  }
  // The caller's lines are followed directly by the "[UI]" header, so non-empty simulatorLines
  // need their own trailing newline.
  text << simulatorLines << "[UI]\nImagesDirPath=" QV_SOURCE_DIR "/data/ui_images\n" << extraConfig;
  // config_ keeps the written file's path for ConfigFile().
  config_ = dir_.WriteFile("quorvane.conf", text.str());
  // copy_file runs with no options, so it throws if a file of the same name is already in the
  // root, e.g. one .xml name present in both folders.
  for (const fs::path& folder : {kTestData / "e2e", kTestData / "gui"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".xml")
        fs::copy_file(entry.path(), root / entry.path().filename());
    }
  }
}

// Name defaults to "Survey" in the header, the project OpenProject creates by default.
fs::path InstrumentRoot::ProjectDb(const std::string& name) const {
  return dir_ / "projects" / name / "project.db";
}

std::string LongLineProtocol() {
  std::ostringstream text;
  text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Protocol>\n<Name>Long line</Name>\n"
          "<Arraycode>1</Arraycode>\n<SpreadFile>short_spread.xml</SpreadFile>\n<Sequence>\n";
  // Each measure is one Tx pair (A B) and one Rx pair (M N) on channel 1.
  const auto measure = [&text](int a, int b, int m, int n) {
    text << "<Measure><Tx>" << a << " " << b << "</Tx><Rx>" << m << " " << n
         << "<Channel>1</Channel></Rx></Measure>\n";
  };
  constexpr int kTakeOuts = 8;
  // Wenner: A=a, B=a+3, M=a+1, N=a+2; a+3 <= 8 allows a = 1..5, so five measures, the first "1 4 /
  // 2 3".
  for (int a = 1; a + 3 <= kTakeOuts; ++a) measure(a, a + 3, a + 1, a + 2);
  for (int a = 1; a + 3 <= kTakeOuts; ++a) {
    // Dipole-dipole with A B = a, a+1 and M from a+2 up to a+4 but at most 7; a = 1, 2, 3 give
    // three each, a = 4 gives two, a = 5 one: twelve, 17 with the Wenner ones.
    for (int m = a + 2; m + 1 <= kTakeOuts && m <= a + 4; ++m) measure(a, a + 1, m, m + 1);
  }
  text << "</Sequence>\n</Protocol>\n";
  return text.str();
}

// ---------------------------------------------------------------------------------------
// CountingInstrumentSession

InstrumentSession::MeasuringStartAnswer CountingInstrumentSession::StartMeasuring(
    MeasuringStart from) {
  // The type is recorded before forwarding, so `posted` lists a request even when the engine's
  // answer refuses it.
  posted.push_back(MSG_MEASURE_REQUEST);
  return EngineSession::StartMeasuring(from);
}
void CountingInstrumentSession::RestartMeasuring() {
  posted.push_back(MSG_MEASURE_RESTART);
  EngineSession::RestartMeasuring();
}

// ---------------------------------------------------------------------------------------
// SimProgram

SimProgram::SimProgram(InstrumentRoot& root, const SimProgramOptions& options) : root_(root) {
  // EXPECT rather than ASSERT: a second instance fails the test but still starts and takes over
  // `running`.
  EXPECT_EQ(nullptr, running) << "one SimProgram at a time";
  running = this;
  RegisterZulEventTypes();
  OpenConfig(wxString(root_.ConfigFile().string()),
             wxString((root_.Path() / "no_global.conf").string()));
  // Pushed here and popped in the destructor, so the program's art reaches only this instance's
  // windows.
  wxArtProvider::Push(new ZulArtProvider());

  // Step 2 of the start-up, in its order.
  // The simulator as the configuration describes it, under the program's session.
  SimInstrumentOptions instrument;
  instrument.sim = ReadSimOptions();
  instrument.session = &control_;
  // Whatever the simulator prints while it is built is captured and dropped.
  testing::internal::CaptureStdout();  // the simulator's one-time announcement
  instrument_ = std::make_unique<SimInstrumentScope>(instrument);
  testing::internal::GetCapturedStdout();
  // sim_ points into instrument_ and stays valid only until instrument_ is reset in the
  // destructor.
  sim_ = &instrument_->Sim();
  sim_->TxController().SetResetTime(kTxResetTime);
  SetTxReadyLineFactory(&MakeGpioTxReadyLine);
  FPGARegTiming timing;
  // No wait after the FPGA image load, keeping start-up short.
  timing.afterLoad = std::chrono::milliseconds(0);
  fpga_ = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, timing);
  fpga_->Init(true);
  CreatePhaseObjects();
  CreateInstrument();
  // The store's peers, as the application's hooks install them.
  InstrumentPeers peers;
  peers.isMeasuring = [] { return ::IsMeasuring(); };
  peers.selectTask = SelectTask;
  peers.setCurrentStation = SetCurrentStation;
  SetInstrumentPeers(peers);
  SetOpenActiveProjectHook(OpenActiveProject);
  ProtocolProgressSink progress;
  progress.setTotal = SetDatapointTotal;
  progress.reportRemaining = ReportProgress;
  SetProtocolProgressSink(progress);
  SetTaskDataSink(&GetDataMgr());
  // Returns null when no instrument exists, so the channel code can run before or after the
  // instrument's lifetime.
  SetChannelTaskSource([]() -> Task* {
    Instrument* instrument = GetInstrument();
    return instrument != nullptr ? instrument->GetTask() : nullptr;
  });
  SetProgressOpener(OpenZulProgress);

  // The manager's reports go to the application until the frame is first shown.
  wxTheApp->Bind(wxEventTypeTag<ZulEvent>(zulEVT_TX_STOP_STATE), &SimProgram::CountStopStateReport,
                 this);
  StartUIMessageServer(wxTheApp, kWorkerPriority);
  // Without startManager the hardware stays unbuilt until the test calls StartManager.
  if (options.startManager) StartManager();
  StartAcq(kWorkerPriority);
  StartAnalyzer(kWorkerPriority);

  // Step 3: the frame takes over the worker events at its first show.
  frame_ = new MainFrame("Quorvane");
  frame_->Bind(wxEventTypeTag<ZulEvent>(zulEVT_TX_STOP_STATE), &SimProgram::CountStopStateReport,
               this);
  // At the origin, a screenshot of the frame matches the instrument's screen.
  frame_->SetPosition(wxPoint(0, 0));
  frame_->Show();
  frame_->Raise();
  // PumpUntil's result is not checked; the extra PumpEvents below lets the first show's handlers
  // finish.
  PumpUntil([this] { return frame_->IsShownOnScreen() && IsActiveWindow(frame_); });
  PumpEvents(50);
}

SimProgram::~SimProgram() {
  // A running measurement is stopped and waited for first, so the manager is idle before its
  // thread is stopped below.
  if (::IsMeasuring()) {
    ::StopMeasuring();
    WaitMeasuringEnded();
  }
  SetMeasureErrorAnswerer(false);
  // Destroy is deferred by the toolkit; the PumpEvents that follows lets it happen before the
  // threads go.
  frame_->Destroy();
  PumpEvents(20);
  SetApp(nullptr);
  // Only the application's binding needs removing; the frame's went with the frame.
  wxTheApp->Unbind(wxEventTypeTag<ZulEvent>(zulEVT_TX_STOP_STATE),
                   &SimProgram::CountStopStateReport, this);

  // The shut-down's order.
  StopMeasureMgr();
  StopAcq();
  StopUIMessageServer();
  QuitAllThreads();
  JoinStoppedThreads();
  DestroyInstrument();
  DestroyPhaseObjects();
  ClearProjects();
  SetLogProject(nullptr);
  SetActiveTaskIdCache(-1);
  SetProgressOpener(nullptr);
  SetCurrentProgress(nullptr);
  SetChannelTaskSource(nullptr);
  SetInstrumentPeers(InstrumentPeers());
  SetOpenActiveProjectHook(nullptr);
  SetProtocolProgressSink(ProtocolProgressSink());
  SetTaskDataSink(nullptr);
  SetTxReadyLineFactory(nullptr);
  // sim_ dangles once instrument_ is reset; nothing uses it after this.
  fpga_.reset();
  instrument_.reset();
  wxArtProvider::Pop();
  CloseConfig();
  PumpEvents(10);
  // Cleared last, so a SimProgram built afterwards passes the one-at-a-time check.
  running = nullptr;
}

void SimProgram::OpenProject(const std::string& name) {
  std::unique_ptr<Project> project = CreateProject(wxString::FromUTF8(name), "test");
  // ASSERT_TRUE returns from this function on failure, leaving no active project.
  ASSERT_TRUE(project);
  // The instrument opens it through the manager's hook and the event log gets its copy.
  project->SetActive();
  // Lets the open-project hook and the log's handling run before the caller looks at GetProject.
  PumpEvents(20);
}

Project* SimProgram::GetProject() const {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetProject() : nullptr;
}

Task* SimProgram::GetTask() const {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetTask() : nullptr;
}

int SimProgram::CreateTask(const std::string& name, const std::string& spread,
                           const std::string& protocol, double spacingM,
                           const std::string& settings) {
  // The Instrument lock is held for the whole task creation and settings write, so worker threads
  // see the task complete.
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = GetProject();
  EXPECT_NE(nullptr, project) << "OpenProject first";
  // Returns -1 without a project, after a non-fatal failure.
  if (project == nullptr) return -1;
  // An empty protocol name becomes an empty path, which leaves the task without a protocol.
  const wxString protocolFile = protocol.empty() ? wxString() : wxString(root_.File(protocol));
  const int id = CreateNewTask(*project, wxString::FromUTF8(name), wxString(root_.File(spread)),
                               protocolFile, true, WorldPoint(spacingM, 1, 1), 1, WorldPoint());
  EXPECT_GT(id, 0);
  Instrument* instrument = GetInstrument();
  // instrument is not null here, since the project was obtained through it.
  if (!settings.empty()) {
    instrument->GetAcqSettings()->ReadXml(root_.File(settings), 0);
    instrument->SaveAcqSettings(-1);
  }
  return id;
}

// Linear search over every category's pages; null when no page has the id.
ZulPage* SimProgram::FindPage(int windowId) const {
  for (Category* category : frame_->GetPageMgr()->GetCategories()) {
    for (ZulPage* page : category->GetPages()) {
      if (page->GetId() == windowId) return page;
    }
  }
  return nullptr;
}

void SimProgram::ShowPage(int windowId) {
  frame_->GetPageMgr()->ShowWindow(windowId);
  ZulPage* page = FindPage(windowId);
  ASSERT_NE(nullptr, page);
  // Waits until the page is shown, active and the focus is the page or inside it, so a following
  // PressKey reaches it.
  EXPECT_TRUE(PumpUntil([page] {
    wxWindow* focus = wxWindow::FindFocus();
    return page->IsShownOnScreen() && page->IsActive() && focus != nullptr &&
           (focus == page || page->IsDescendant(focus));
  }));
  PumpEvents(30);
}

void SimProgram::StartManager() {
  // managerStarted_ makes a second call, or a call after the constructor started it, a no-op.
  if (managerStarted_) return;
  StartMeasureMgr(kManagerPriority);
  managerStarted_ = true;
  // Waits up to 40 s for the manager to build the hardware; a time-out fails the test but does not
  // abort it.
  EXPECT_TRUE(WaitMeasureMgrReady(kManagerReadyMs));
}

bool SimProgram::WaitMeasuringEnded(int timeoutMs) {
  // Events are handled while waiting, so GUI-thread work the end of a run posts still happens.
  return PumpUntil([] { return !::IsMeasuring(); }, timeoutMs);
}

void SimProgram::CountStopStateReport(ZulEvent& event) {
  ++stopStateReports_;
  // Skip lets the application's or frame's own handler of the report still run after it is
  // counted.
  event.Skip();
}

bool SimProgram::WaitFirstStopStateReport(int timeoutMs) {
  return PumpUntil([this] { return stopStateReports_ > 0; }, timeoutMs);
}

bool SimProgram::WaitTransmitterLinkAnswers(int timeoutMs) {
  return PumpUntil(
      [] {
        // Each poll takes the phase-object lock; a missing phase-object set or transmitter counts
        // as not yet answering.
        POLocker lock(__FILE__, __LINE__);
        PhaseObjects* objects = GetPhaseObjects();
        S2Transmitter* transmitter = objects != nullptr ? objects->GetTransmitter() : nullptr;
        return transmitter != nullptr && !transmitter->Link().InResetPause();
      },
      timeoutMs);
}

// ---------------------------------------------------------------------------------------
// Keys

void PressKey(int keyCode, int modifiers) {
  wxUIActionSimulator simulator;
  // Char sends both press and release through the X server to the window with the keyboard.
  simulator.Char(keyCode, modifiers);
  // The release has been sent; what the key did is handled here.
  PumpEvents(30);
}

void PressKeys(int keyCode, int times) {
  for (int i = 0; i < times; ++i) PressKey(keyCode);
}

void AnswerModal(std::function<void(wxDialog&)> action) {
  AnswerModalWithin(kModalAppearMs, std::move(action));
}

void AnswerModalWithin(long appearMs, std::function<void(wxDialog&)> action,
                       const wxDialog* other) {
  // Heap-allocated because it must outlive this call: the caller presses the key next, and the
  // timer fires inside the dialog's modal loop.
  auto* timer = new wxTimer();
  const wxLongLong deadline = wxGetLocalTimeMillis() + appearMs;
  // Captures `action` by value, since the caller's function object may be gone when the timer
  // fires.
  timer->Bind(wxEVT_TIMER, [timer, deadline, action, other](wxTimerEvent&) {
    bool shown = false;
    // Any modal dialog among the top-level windows counts, except `other`, whose modal loop has
    // ended while it is still open.
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (dialog != nullptr && dialog != other && dialog->IsModal()) shown = true;
    }
    // Keeps polling while nothing is modal and the deadline has not passed.
    if (!shown && wxGetLocalTimeMillis() < deadline) return;
    timer->Stop();
    // Deletion waits until after this handler returns, as the handler is running from the timer's
    // own event.
    wxTheApp->CallAfter([timer] { delete timer; });
    if (shown) {
      WhenModal(action);
    } else {
      // ADD_FAILURE is non-fatal: the action is dropped and the test continues.
      ADD_FAILURE() << "no modal dialog appeared";
    }
  });
  timer->Start(kModalPollMs);
}

// ---------------------------------------------------------------------------------------
// StoreRows

InstrumentLockProbe::InstrumentLockProbe()
    : thread_([this] {
        // The thread starts with the object and blocks here until the Instrument lock is free.
        InstrumentLocker lock(__FILE__, __LINE__);
        // markSeen_ is stored before locked_, and both are sequentially consistent atomics, so
        // once WaitLocked sees locked_ true, MarkSeen reads the thread's value.
        markSeen_ = IsOperatorDialogOpen();
        locked_ = true;
      }) {}

// The join blocks until the thread has had the lock, which is why the probe must outlive the
// dialog holding it.
InstrumentLockProbe::~InstrumentLockProbe() { thread_.join(); }

bool InstrumentLockProbe::WaitLocked(int timeoutMs) {
  return PumpUntil([this] { return locked_.load(); }, timeoutMs);
}

int SqliteCount(const fs::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  int result = -1;
  // A separate read-only connection: it sees only what the program's connection has written to the
  // file.
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // While the program's connection holds the file locked, a read retries for up to 5 s before
    // failing.
    sqlite3_busy_timeout(db, kSqliteBusyMs);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      // Only the first column of the first row is read; no row, a failed prepare or a failed open
      // all leave -1.
      result = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  // Closed even when the open failed, since SQLite may allocate a handle in that case; closing
  // null does nothing.
  sqlite3_close(db);
  return result;
}

int StoreRows::Station(int spreadPosition, const GridPoint& at) {
  InstrumentLocker lock(__FILE__, __LINE__);
  ::Task* task = program_.GetTask();
  Project* project = program_.GetProject();
  // -1 when no task is loaded or no project is open.
  if (task == nullptr || project == nullptr) return -1;
  return project->AddStation(task->ID, spreadPosition, at);
}

int StoreRows::Measure(int points) {
  InstrumentLocker lock(__FILE__, __LINE__);
  ::Task* task = program_.GetTask();
  Project* project = program_.GetProject();
  XMLProtocol* protocol = task != nullptr ? task->GetProtocol() : nullptr;
  if (protocol == nullptr || project == nullptr) return -1;
  // One Measures row at the task's current station, shared by every point marked below.
  const int measureId = project->AddMeasure(task->GetCurrentStationId(false), *task);
  std::vector<DatapointItem*> measured;
  for (const auto& item : protocol->Items().Items()) {
    // The count is checked before each push, so points = 0 marks none, while a negative count
    // never matches and marks every pending point.
    if (static_cast<int>(measured.size()) == points) break;
    // Items are taken in protocol order, so the first pending points are marked first.
    if (item->IsPending(task)) measured.push_back(item.get());
  }
  wxString failure;
  EXPECT_TRUE(task->MarkDatapointsMeasured(measured, 1, measureId, failure)) << failure;
  for (DatapointItem* item : measured) {
    // Each marked point gets one value: channel 1, resistance type 5, value 1, N 1.
    ValueRow value;
    value.TaskID = task->ID;
    value.MeasureID = measureId;
    value.DPID = item->datapointId;
    value.Channel = 1;
    value.DatatypeID = kResistanceType;
    value.DataValue = 1;
    value.N = 1;
    InsertValueRow(value, *project, false);
  }
  // Rewinds the protocol after marking, so the task's next pending point reflects the new marks.
  protocol->Rewind(task, false);
  return measureId;
}

void StoreRows::MeasureAll() {
  for (;;) {
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      ::Task* task = program_.GetTask();
      if (task == nullptr || !task->HasProtocol(true)) return;
    }
    // Ends too when Measure returns -1, i.e. with no protocol or project.
    if (Measure(1) < 0) return;
  }
}

// Ordinary event class with an empty class id.
void StoreRows::Log(const std::string& text) { Log(text, kLogEventClassOrdinary, std::string()); }

void StoreRows::Log(const std::string& text, int eventClass, const std::string& eventClassId) {
  LogEventClass kind;
  kind.EventClass = eventClass;
  kind.EventClassId = wxString::FromUTF8(eventClassId);
  // Written as the operator (source 4) with an empty second text.
  LogText(kSourceUser, wxString(), wxString::FromUTF8(text), kind);
}

int StoreRows::DeletedDataset(int afterMeasureId) {
  InstrumentLocker lock(__FILE__, __LINE__);
  ::Task* task = program_.GetTask();
  Project* project = program_.GetProject();
  if (task == nullptr || project == nullptr) return -1;
  DatasetRecord dataset;
  // The dataset covers the task's measures after afterMeasureId; dataset.Id is read after it is
  // marked deleted.
  CreateDatasetFromMeasures(dataset, *project, task->ID, afterMeasureId);
  MarkDatasetDeleted(dataset, *project);
  return dataset.Id;
}

int StoreRows::Task(const std::string& name, const std::string& spread,
                    const std::string& protocol) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = program_.GetProject();
  if (project == nullptr) return -1;
  // Stored inactive, so the loaded task stays.
  ::Task task(project, -1);
  task.Name = wxString::FromUTF8(name);
  task.SpreadFile = wxString::FromUTF8(spread);
  task.ProtocolFile = wxString::FromUTF8(protocol);
  task.ArrayCode = 1;
  return project->CreateTask(task, false);
}

int StoreRows::Count(const std::string& sql) const {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = program_.GetProject();
  if (project == nullptr) return -1;
  // Goes through the project's own connection, unlike SqliteCount, so it also sees the program's
  // uncommitted writes.
  return project->GetDatabase().ExecuteScalar(wxString::FromUTF8(sql));
}

void StoreRows::Execute(const std::string& sql) const {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = program_.GetProject();
  if (project != nullptr) project->GetDatabase().ExecuteUpdate(wxString::FromUTF8(sql));
}

std::vector<std::vector<std::string>> StoreRows::Rows(const std::string& sql) const {
  std::vector<std::vector<std::string>> rows;
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = program_.GetProject();
  if (project == nullptr) return rows;
  // The lock is held while every row is read, since the result set uses the project's connection.
  wxSQLite3ResultSet result = project->GetDatabase().ExecuteQuery(wxString::FromUTF8(sql));
  while (result.NextRow()) {
    std::vector<std::string> row;
    // Every column is read as text in UTF-8, whatever its stored type.
    for (int c = 0; c < result.GetColumnCount(); ++c)
      row.push_back(result.GetAsString(c).utf8_string());
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- The lists' option menus and their dialogs ----

const char* const kMeasuringRefusal =
    "The requested operation can not be performed when measurement is running.\nPlease Stop "
    "the measurement and try again!";

std::vector<OptionMenuItem> OptionMenuItems(wxDialog& menu) {
  std::vector<OptionMenuItem> items;
  for (SettingsBase* row : RowsOf(&menu)) {
    std::string label = row->GetLabel().utf8_string();
    // Only a label starting with "< " is cut: two characters off each end, so "< Open >" (8)
    // becomes substr(2, 4) = "Open".
    if (label.rfind("< ", 0) == 0 && label.size() >= 4) label = label.substr(2, label.size() - 4);
    items.push_back({row->GetId(), label, row->IsThisEnabled()});
  }
  return items;
}

void ExpectMenuItems(const std::vector<OptionMenuItem>& items,
                     const std::vector<std::pair<int, bool>>& expected) {
  // A fatal failure here returns only from this function, hence ASSERT_NO_FATAL_FAILURE around the
  // call.
  ASSERT_EQ(expected.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].label);
    EXPECT_EQ(expected[i].first, items[i].id);
    EXPECT_EQ(expected[i].second, items[i].enabled);
  }
}

std::vector<OptionMenuItem> UseOptionMenu(int choose, std::function<void(wxDialog&)> next,
                                          const std::string& screenshot) {
  std::vector<OptionMenuItem> items;
  // Registered before F11 is pressed, because PressKey returns only after the menu has closed;
  // `items` is filled during PressKey, so the reference stays valid.
  AnswerModal([&items, choose, next, screenshot](wxDialog& menu) {
    items = OptionMenuItems(menu);
    if (!screenshot.empty()) SaveTestScreenshot(&menu, screenshot);
    // choose 0, or an id with no row in the menu, closes the menu with Escape.
    wxWindow* row = choose != 0 ? menu.FindWindow(choose) : nullptr;
    if (row == nullptr) {
      SendKeyToDialog(menu, WXK_ESCAPE);
      return;
    }
    SendKeyDown(row, WXK_RETURN);
    // `next` starts polling before the menu's handler opens the command's dialog.
    if (next) AnswerModal(next);
  });
  PressKey(WXK_F11);
  return items;
}

std::function<void(wxDialog&)> AnswerDialog(std::string* message, int key,
                                            std::function<void(wxDialog&)> next,
                                            const std::string& screenshot) {
  return [message, key, next, screenshot](wxDialog& dialog) {
    // Only a framework dialog gives its message; for another dialog *message keeps what it held.
    if (auto* zul = dynamic_cast<ZulDialog*>(&dialog)) *message = zul->GetMessage().utf8_string();
    if (!screenshot.empty()) SaveTestScreenshot(&dialog, screenshot);
    SendKeyToDialog(dialog, key);
    if (next) AnswerModal(next);
  };
}

void EnterNameAndOk(wxDialog& editor, const char* name) {
  const std::vector<SettingsBase*> rows = RowsOf(&editor);
  // The editor has exactly three rows: the text field first, then the OK row.
  ASSERT_EQ(3u, rows.size());
  auto* field = dynamic_cast<TextSetting*>(rows[0]);
  ASSERT_NE(nullptr, field);
  field->SetValue(name);
  SendKeyDown(rows[1], WXK_RETURN);
}

std::string RefusedVerbNotice(RunStartsAtTheVerb& session, int command,
                              const std::string& deleteQuestion) {
  // Cleared so the page's own check finds no run and reaches the verb.
  session.started = false;
  const int refusedBefore = session.refused;
  std::string question;
  std::string message;
  const auto notice = AnswerDialog(&message, WXK_RETURN);
  if (command == WXK_DELETE) {
    // The delete question is answered with F10, and its answer chains the notice.
    AnswerModal(AnswerDialog(&question, WXK_F10, notice));
    PressKey(WXK_DELETE);
    EXPECT_EQ(deleteQuestion, question);
  } else if (command == WXK_RETURN) {
    AnswerModal(notice);
    PressKey(WXK_RETURN);
  } else {
    UseOptionMenu(command, notice);
  }
  PumpEvents(50);
  // Exactly one refusal per call; Refuse also sets `started`, which the next call clears.
  EXPECT_EQ(refusedBefore + 1, session.refused);
  return message;
}
