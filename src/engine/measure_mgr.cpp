// The measurement manager thread and its shared state. The phase and stack fields live
// under one leaf mutex; the progress counters are atomics, since the protocol sets the total
// on the GUI thread while the measuring thread counts down. Lock order: the Instrument lock
// before the PO lock; the manager's own mutexes are taken alone.
#include "engine/measure_mgr.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/database.h"
#include "core/exception.h"
#include "core/locks.h"
#include "core/message.h"
#include "core/thread_holder.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "engine/acquisition.h"
#include "engine/analyzer.h"
#include "engine/instrument.h"
#include "engine/measure_request.h"
#include "engine/phase_objects.h"
#include "engine/sequencer.h"
#include "engine/standby_transmitter.h"
#include "engine/switch_peers.h"
#include "engine/transmitter_250w.h"
#include "frontend/fpga_reg.h"
#include "frontend/receiver.h"
#include "layout/acquisition_settings.h"
#include "layout/actions.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"
#include "platform/device_provider.h"
#include "platform/mount_table.h"
#include "store/acquisition_settings_rows.h"
#include "store/instrument_peers.h"
#include "store/log.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/fluke.h"
#include "txswitch/switch.h"

namespace {

std::mutex stateMutex;
int currentPhase = 0;
bool phaseRead = true;
int stackNumber = 0;
std::atomic<int> datapointTotal{0};
std::atomic<int> remaining{0};
// Stops asked for so far; a request stamped with a smaller count was stopped after its post.
std::atomic<unsigned> stopCount{0};
// Requests and restarts posted to the manager whose messages still live: queued, or being
// handled by the manager (see IsMeasuring).
std::atomic<int> askedRuns{0};
// The holds that keep runs from starting (see MeasureStartHold): their count, read by the
// manager as it takes a request, and their reasons, the last made last.
std::atomic<int> startHolds{0};
std::mutex startHoldMutex;
std::vector<const char*> startHoldReasons;  // guarded by startHoldMutex
// Why the last run ended, when the operator must read it on the screen (see
// TakeMeasuringStopReason).
std::mutex stopReasonMutex;
wxString stopReason;

void SetStopReason(const wxString& reason) {
  std::lock_guard<std::mutex> hold(stopReasonMutex);
  stopReason = reason;
}

// Counts one asked run for as long as the message that carries it lives.
class AskedRun {
 public:
  AskedRun() { askedRuns.fetch_add(1); }
  ~AskedRun() { askedRuns.fetch_sub(1); }
  AskedRun(const AskedRun&) = delete;
  AskedRun& operator=(const AskedRun&) = delete;
};

// A restart, counted as an asked run like a request.
class RestartMessage : public Message {
 public:
  RestartMessage() : Message(MSG_MEASURE_RESTART) {}

 private:
  AskedRun asked_;
};

// Tells the GUI, and only it, that nothing measures: a run asked for that did not start (refused,
// dropped, or with nothing to run) was shown there as asked for ("Preparing to measure...", the
// stop row, the pause dialog's start). The console has the request's answer instead.
void TellGuiNothingMeasures() { PostToUI(new Message(MSG_MEASURING_STOPPED)); }

// The session of a request that the manager runs: its row and, under it, the settings the
// run measures with, which the exports and the re-analysis read back as the session's. Made
// only once the run is decided, so that a request refused or dropped writes nothing. False
// when no row could be written (reported where it failed). The caller holds the Instrument lock.
bool StartRequestSession(Project& project, const MeasureRequest& request,
                         const AcqSettings* runSettings) {
  const int sessionId = project.StartSession(request.GetTaskId());
  if (sessionId < 0) return false;
  if (runSettings == nullptr) return true;
  try {
    SaveAcqSettingsToProject(*runSettings, &project.GetDatabase(), request.GetTaskId(), sessionId);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "measure_mgr", __LINE__);
  }
  return true;
}

void PostProgress(int left) {
  PostToUI(new Message(MSG_PROGRESS, left, static_cast<double>(datapointTotal.load())));
}

}  // namespace

bool ReportPhase(int kind) {
  bool wasRead;
  {
    std::lock_guard<std::mutex> hold(stateMutex);
    currentPhase = kind;
    wasRead = phaseRead;
    phaseRead = false;
  }
  if (wasRead) PostToUI(new Message(MSG_PHASE_CHANGED, kind));
  return wasRead;
}

int GetCurrentPhase() {
  std::lock_guard<std::mutex> hold(stateMutex);
  phaseRead = true;
  return currentPhase;
}

int SetDatapointTotal(int n) {
  datapointTotal = n;
  return 1;
}

int ReportProgress(int n) {
  remaining = n;
  PostProgress(n);
  return 1;
}

int ReportProgressDelta(int n) {
  PostProgress(remaining -= n);
  return 1;
}

void SetStackNumber(int n) {
  std::lock_guard<std::mutex> hold(stateMutex);
  stackNumber = n;
}

int GetStackNumber() {
  std::lock_guard<std::mutex> hold(stateMutex);
  return stackNumber;
}

// ---- The thread ----

namespace {

constexpr int kTextMeasuringStarted = 148;
constexpr int kTextMeasuringDone = 126;
constexpr int kTextMeasuringStopped = 151;
// Time for the EXT_OUT line to settle before the hardware is built.
constexpr auto kExtOutSettle = std::chrono::milliseconds(10);

ThreadHolder<MeasureMgr> managerThread;

// The event-log row of a run's start or end: the table text with its data-point count, in
// English in the row's English column and in the current language beside it.
void LogDatapointCount(int textId, int datapoints) {
  const wxString name = "num_datapoints";
  const wxString count = wxString::Format("%d", datapoints);
  wxString english(GetEnglishText(textId));
  english.Replace("[" + name + "]", count);
  LogEventTexts(kEventSourceInstrument, wxString(), english, TranslateFormat(textId, name, count),
                wxString());
}

std::mutex readyMutex;
std::condition_variable readyCondition;
bool ready = false;

// What the receiver needs of the engine: the acquisition and analyzer threads, the
// multimeter and the sequencer's analyzer wait.
class EngineReceiverLink : public ReceiverEngineLink {
 public:
  void AcqStartReading() override { ::AcqStartReading(); }
  void AcqStop() override { ::AcqStop(); }
  void AcqStopAndFlush() override { ::AcqStopAndFlush(); }
  void SetAcqFrameWords(int words) override { ::SetAcqFrameWords(words); }
  void SetAcqSampleRate(double samplesPerSecond) override { ::SetAcqSampleRate(samplesPerSecond); }
  void PostToAnalyzer(int message, int argument) override {
    ::PostToAnalyzer(new Message(message, argument));
  }
  bool WaitAnalyzerState(int state, std::chrono::milliseconds timeout) override {
    return ::WaitAnalyzerState(state, static_cast<int>(timeout.count()));
  }
  void PostToMultimeter(int message, int argument) override {
    PostToFluke(new Message(message, argument));
  }
  void RequestAnalyzerWait(int phaseId, int) override {
    GetPhaseWait().RequestAnalyzerWait(phaseId);
  }
};

void SetExtOutBit7(bool on) {
  if (FPGAReg* fpga = GetFPGAReg()) fpga->SetExtOutBit7(on);
}

// Counters of the electrode-state histogram by user setting follow the five test states.
constexpr int kUserSettingCounts = 5;

// The loaded task's spread; the caller holds the Instrument lock.
Spread* LoadedTaskSpread() {
  Instrument* instrument = GetInstrument();
  Task* task = instrument ? instrument->GetTask() : nullptr;
  return task ? task->GetSpread() : nullptr;
}

// Every spread item back at the position of its file.
void RestorePositions(SpreadItem* item) {
  item->RestorePosition();
  for (size_t i = 0; i < item->GetChildCount(); ++i) RestorePositions(item->GetChild(i));
}

}  // namespace

MeasureMgrHardware InstrumentHardware() {
  MeasureMgrHardware hardware;
  hardware.create = [] {
    PhaseObjects* objects = GetPhaseObjects();
    if (objects == nullptr) return;
    auto relaySwitch = std::make_shared<S2Switch>(MakeSwitchPeers());
    auto transmitter = std::make_shared<S2Transmitter>(kTransmitterDevicePath, objects);
    auto receiver = std::make_shared<S2Receiver>(objects, std::make_shared<EngineReceiverLink>());
    S2Transmitter* device = transmitter.get();
    POLocker lock(__FILE__, __LINE__);
    objects->SetSwitch(std::move(relaySwitch));
    objects->SetTransmitter(std::move(transmitter),
                            [device] { return device->EmergencyStopReleased(); });
    objects->SetReceiver(std::move(receiver));
  };
  hardware.stopState = [] {
    PhaseObjects* objects = GetPhaseObjects();
    S2Transmitter* transmitter = objects ? objects->GetTransmitter() : nullptr;
    return transmitter ? transmitter->GetStopState() : 0;
  };
  hardware.receiverReady = ReceiverReady;
  hardware.roomToMeasure = RoomToMeasure;
  hardware.standby = [] {
    PhaseObjects* objects = GetPhaseObjects();
    if (S2Transmitter* transmitter = objects ? objects->GetTransmitter() : nullptr)
      transmitter->Standby();
  };
  return hardware;
}

MeasureMgr::MeasureMgr(MeasureMgrHardware hardware, const MeasureMgrTiming& timing)
    : ZulThread("MeasureMgr", 0), hardware_(std::move(hardware)), timing_(timing) {}

MeasureMgr::~MeasureMgr() = default;

bool MeasureMgr::Run() {
  SetExtOutBit7(false);
  std::this_thread::sleep_for(kExtOutSettle);
  if (hardware_.create) hardware_.create();
  SetExtOutBit7(true);
  if (PhaseObjects* objects = GetPhaseObjects()) {
    POLocker lock(__FILE__, __LINE__);
    objects->GetGpio().SetExtIoEn(true);
    objects->GetGpio().SetRs485Sel(true);
  }
  {
    std::lock_guard<std::mutex> hold(readyMutex);
    ready = true;
  }
  readyCondition.notify_all();
  BroadcastExcept(this, Message(MSG_MEASUREMGR_READY));
  sequencer_ = std::make_unique<Sequencer>(hardware_.sequencer ? hardware_.sequencer() : nullptr);

  while (IsRunning() && !TestDestroy()) {
    std::unique_ptr<Message> message = GetMessage(timing_.pollMs);
    if (!message) {
      if (IsRunning()) PollTransmitter();
      continue;
    }
    if (message->type != MSG_MEASURE_REQUEST && message->type != MSG_MEASURE_RESTART) continue;
    auto* trigger =
        message->type == MSG_MEASURE_REQUEST ? static_cast<TriggMessage*>(message.get()) : nullptr;
    // Measuring first, then the holds: a hold is made before its maker asks whether a run
    // goes on, so that either it sees this one (and waits for its end, or refuses), or this
    // one sees the hold and does not run.
    measuring_ = true;
    stopOwed_ = false;
    // A count without a reason is a hold on its way out: its maker is done.
    const char* held = startHolds.load() > 0 ? MeasureStartHoldReason() : nullptr;
    if (held != nullptr) {
      RefuseWhileHeld(trigger != nullptr ? trigger->GetRequest() : nullptr, held);
    } else {
      if (trigger != nullptr) {
        request_ = trigger->TakeRequest();
        requestHasSession_ = false;
        runStamp_ = trigger->stamp;
      } else {
        runStamp_ = stopCount.load();
      }
      RunRequest();
      // A request that neither started nor was refused with a reason had nothing to run.
      if (trigger != nullptr && request_ != nullptr)
        request_->Settle(MeasureAnswer::Outcome::kDropped);
    }
    // The run is over for everyone who asks before its end is told: a script that reads the
    // end and asks again, or changes the task, finds no run.
    measuring_ = false;
    message.reset();
    if (stopOwed_) {
      BroadcastExcept(this, Message(MSG_MEASURING_STOPPED));
    } else {
      TellGuiNothingMeasures();
    }
  }

  SetExtOutBit7(false);
  if (PhaseObjects* objects = GetPhaseObjects()) {
    POLocker lock(__FILE__, __LINE__);
    objects->GetGpio().SetExtIoEn(false);
  }
  return true;
}

bool MeasureMgr::Measure(XMLProtocol* protocol, int requested) {
  // Running first, then the stop count: a stop in between clears running itself.
  sequencer_->SetRunning(true);
  if (stopCount.load() != runStamp_) sequencer_->SetRunning(false);
  sequencer_->ResetSkips();
  SetStopReason(wxString());
  BroadcastExcept(this, Message(MSG_MEASURING_STARTED));
  // However the run ends (completed, ended by an error, refused after failed electrodes, or
  // left by an error that is not ours) the transmitter goes to standby as this scope ends.
  StandbyTransmitter standby(hardware_.standby);
  try {
    bool testElectrodes = false;
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      Instrument* instrument = GetInstrument();
      AcqSettings* settings = instrument ? instrument->GetAcqSettings() : nullptr;
      testElectrodes = settings && settings->ElectrodeTest != 0 && settings->AllowsElectrodeTest();
    }
    if (testElectrodes) {
      sequencer_->ElectrodeTest();
      InstrumentLocker lock(__FILE__, __LINE__);
      Spread* spread = LoadedTaskSpread();
      // Without a spread there is nothing to judge: the test counts as passed.
      if (spread != nullptr) {
        const bool passed = !spread->AnyElectrodeToTest();
        ElectrodeStateCounts counts;
        ClearElectrodeStateCounts(counts);
        spread->CountElectrodeStates(counts);
        LogEvent(kEventSourceInstrument, wxString(),
                 wxString::Format("Electrode test %s (OK:%d Bad:%d Fail:%d)",
                                  passed ? "OK" : "FAIL", counts[TEST_OK], counts[TEST_BAD],
                                  counts[TEST_FATAL] + counts[TEST_FAIL]),
                 wxString());
        if (!passed) {
          stopOwed_ = true;
          return false;
        }
      }
    }

    int left = 0;
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      Spread* spread = LoadedTaskSpread();
      if (testElectrodes && spread != nullptr) protocol->ElectrodeTestDone(spread);
      if (spread != nullptr) {
        ElectrodeStateCounts counts;
        ClearElectrodeStateCounts(counts);
        spread->CountElectrodeStates(counts);
        const int excluded = counts[kUserSettingCounts + USER_EXCLUDE] +
                             counts[kUserSettingCounts + USER_EXCLUDE_BAD];
        if (excluded > 0) {
          LogEvent(kEventSourceInstrument, wxString(),
                   wxString::Format("%d electrodes excluded", excluded), wxString());
        }
      }
      Instrument* instrument = GetInstrument();
      left = protocol->Recount(instrument ? instrument->GetTask() : nullptr);
      if (left < requested) {
        // The second number is the count that remains, as the instrument has always shown it.
        LogEvent(kEventSourceInstrument, wxString(),
                 wxString::Format("Removed %d datapoints (%d datapoints requested)",
                                  requested - left, left),
                 wxString());
      }
    }
    if (left > 0) sequencer_->Run();
  } catch (const StoreError& error) {
    // Measured data the database did not take (a full disk) cannot go into the event log
    // either: the GUI is told why measuring stopped when it learns that it did.
    SetStopReason(error.GetText());
    Exception copy(error);
    copy.Log();
  } catch (const Exception& error) {
    Exception copy(error);
    copy.Log();
  }
  return true;
}

void MeasureMgr::RunRequest() {
  XMLProtocol* protocol = nullptr;
  int datapoints = 0;
  // The run's settings go to the sequencer once the Instrument lock is released: the analyzer
  // takes the Instrument lock while it holds the sequencer mutex, so the sequencer mutex is
  // never taken under the Instrument lock.
  std::unique_ptr<AcqSettings> runSettings;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    Instrument* instrument = GetInstrument();
    Task* task = instrument ? instrument->GetTask() : nullptr;
    // A restart before any request has nothing to run.
    if (task == nullptr || request_ == nullptr) return;
    instrument->LoadAcqSettings();
    AcqSettings* settings = instrument->GetAcqSettings();
    if (settings) runSettings = std::make_unique<AcqSettings>(*settings);
    protocol = task->GetProtocol();
    if (protocol == nullptr) return;
    if (settings) protocol->SetAcqSettings(*settings);
    // A run that cannot measure anything is not started: it would never report its end, or
    // fail on every data point.
    datapoints = protocol->Recount(task);
    const char* refusal = nullptr;
    if (hardware_.receiverReady && !hardware_.receiverReady()) {
      refusal = kReceiverNotReadyText;
    } else if (datapoints == 0) {
      refusal = kNoDatapointsText;
    } else if (hardware_.roomToMeasure && !hardware_.roomToMeasure()) {
      refusal = kDiskSpaceLowText;
    }
    if (refusal != nullptr) {
      LogEvent(kEventSourceInstrument, wxString(), refusal, wxString());
      request_->Settle(MeasureAnswer::Outcome::kRefused, refusal);
      return;
    }
    // A restart continues the session of its request's run; a request that has not run yet
    // (refused, or with nothing to run) starts its own, whether a restart or itself runs it.
    if (!requestHasSession_)
      requestHasSession_ =
          StartRequestSession(*instrument->GetProject(), *request_, runSettings.get());
    LogDatapointCount(kTextMeasuringStarted, datapoints);
  }
  if (runSettings) sequencer_->SetAcqSettings(*runSettings);
  request_->Settle(MeasureAnswer::Outcome::kStarted);
  if (!Measure(protocol, datapoints)) return;
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Task* task = instrument ? instrument->GetTask() : nullptr;
  protocol = task ? task->GetProtocol() : nullptr;
  const int left = protocol ? protocol->Recount(task) : 0;
  if (left < 1) {
    LogEventById(kEventSourceInstrument, wxString(), kTextMeasuringDone, wxString());
  } else {
    protocol->RequestRestart();
    LogDatapointCount(kTextMeasuringStopped, left);
  }
  stopOwed_ = true;
}

void MeasureMgr::RefuseWhileHeld(MeasureRequest* asked, const char* reason) {
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    LogEvent(kEventSourceInstrument, wxString(), reason, wxString());
  }
  if (asked != nullptr) asked->Settle(MeasureAnswer::Outcome::kRefused, reason);
}

void MeasureMgr::PollTransmitter() {
  int state = 0;
  if (hardware_.stopState) {
    POLocker lock(__FILE__, __LINE__);
    state = hardware_.stopState();
  }
  // Not known now: asked again at the next poll, and a report still owed is made then.
  if (state < 0) return;
  if (state == lastTxState_ && !forceTxReport_) return;
  forceTxReport_ = false;
  ZulEvent event(zulEVT_TX_STOP_STATE);
  event.number = state;
  PostToApp(event);
  lastTxState_ = state;
}

void StartMeasureMgr(int priority, std::function<MeasureMgr*()> make) {
  if (managerThread.Exists()) return;
  {
    std::lock_guard<std::mutex> readyHold(readyMutex);
    ready = false;
  }
  managerThread.Start(static_cast<unsigned>(priority), [&make] {
    return std::unique_ptr<MeasureMgr>(make ? make() : new MeasureMgr());
  });
}

void StopMeasureMgr() { managerThread.Stop(); }

bool WaitMeasureMgrReady(int timeoutMs) {
  std::unique_lock<std::mutex> hold(readyMutex);
  return readyCondition.wait_for(hold, std::chrono::milliseconds(timeoutMs), [] { return ready; });
}

wxString TakeMeasuringStopReason() {
  std::lock_guard<std::mutex> hold(stopReasonMutex);
  wxString reason;
  reason.swap(stopReason);
  return reason;
}

bool IsMeasuring() {
  // Asked runs first: the manager marks itself measuring before the message that asked goes.
  if (askedRuns.load() > 0) return true;
  std::shared_ptr<MeasureMgr> running = managerThread.Get();
  return running != nullptr && running->IsMeasuring();
}

int GetMeasureMgrTaskId() { return managerThread.TaskId(); }

void PostToMeasureMgr(Message* message) {
  if (message != nullptr && message->type == MSG_MEASURE_REQUEST) {
    auto* trigger = static_cast<TriggMessage*>(message);
    // A request counts the stops before it, whoever built it: only a stop after its posting
    // ends it, not one of an earlier run.
    trigger->stamp = stopCount.load();
    trigger->handle = std::make_shared<const AskedRun>();
  }
  managerThread.Post(message);
}

void PostMeasureRestart() { PostToMeasureMgr(new RestartMessage()); }

std::shared_ptr<const MeasureAnswer> PostMeasureRequest(std::shared_ptr<MeasureRequest> request) {
  std::shared_ptr<const MeasureAnswer> answer = request ? request->GetAnswer() : nullptr;
  PostToMeasureMgr(new TriggMessage(std::move(request)));
  return answer;
}

void StopMeasuring() {
  std::shared_ptr<MeasureMgr> running = managerThread.Get();
  if (running == nullptr) return;
  // Counted first: a request the manager took off its queue just now, before its run set the
  // sequencer running, sees the count and does not run (see MeasureMgr::Measure).
  ++stopCount;
  bool droppedRun = false;
  {
    // Deleted at the end of this block, which ends their count as runs asked for.
    const std::deque<std::unique_ptr<Message>> dropped = running->ClearMessages();
    for (const std::unique_ptr<Message>& message : dropped) {
      droppedRun = droppedRun || message->type == MSG_MEASURE_REQUEST ||
                   message->type == MSG_MEASURE_RESTART;
    }
  }
  if (droppedRun) TellGuiNothingMeasures();
  if (Sequencer* sequencer = GetSequencer()) sequencer->SetRunning(false);
  // A question asked before the stop would keep the run waiting for a person: it is answered
  // here. One about to be asked sees the cleared flag under the answerer's mutex, which this
  // takes after clearing it, and is not asked (Sequencer::AskOperator).
  AnswerWaitingMeasureError(MEASURE_ERROR_STOP, MeasureErrorAnsweredBy::kStop);
  running->Post(new Message(MSG_MEASURE_STOP));
}

bool StopMeasuringAndWait(std::chrono::milliseconds limit, const std::function<bool()>& turn) {
  // How long a look waits without a turn of the caller's.
  constexpr auto kLookPeriod = std::chrono::milliseconds(10);
  if (!IsMeasuring()) return true;
  StopMeasuring();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (IsMeasuring() && std::chrono::steady_clock::now() < deadline) {
    if (!turn) {
      std::this_thread::sleep_for(kLookPeriod);
    } else if (!turn()) {
      break;
    }
  }
  return !IsMeasuring();
}

MeasureStartHold::MeasureStartHold(const char* reason) : reason_(reason) {
  {
    std::lock_guard<std::mutex> hold(startHoldMutex);
    startHoldReasons.push_back(reason_);
  }
  startHolds.fetch_add(1);
}

MeasureStartHold::~MeasureStartHold() {
  // The reason goes before the count: while the count says held, the reasons are those of
  // the holds that live, so a refusal never names one that has gone.
  {
    std::lock_guard<std::mutex> hold(startHoldMutex);
    const auto at = std::find(startHoldReasons.rbegin(), startHoldReasons.rend(), reason_);
    if (at != startHoldReasons.rend()) startHoldReasons.erase(std::next(at).base());
  }
  startHolds.fetch_sub(1);
}

const char* MeasureStartHoldReason() {
  std::lock_guard<std::mutex> hold(startHoldMutex);
  return startHoldReasons.empty() ? nullptr : startHoldReasons.back();
}

bool ReceiverReady() {
  POLocker lock(__FILE__, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  S2Receiver* receiver = objects ? objects->GetReceiver() : nullptr;
  return receiver != nullptr && receiver->WorkingChannelCount(false) > 0;
}

bool RoomToMeasure() { return HasRoomToMeasure(GetDeviceProvider().Mounts()); }

wxString MeasureStartRefusal() {
  LockedInstrument(__FILE__, __LINE__);
  if (!ReceiverReady()) return kReceiverNotReadyText;
  Instrument* instrument = GetInstrument();
  Task* task = instrument ? instrument->GetTask() : nullptr;
  XMLProtocol* protocol = task ? task->GetProtocol() : nullptr;
  if (protocol != nullptr && protocol->Recount(task) == 0) return kNoDatapointsText;
  if (!RoomToMeasure()) return kDiskSpaceLowText;
  return wxString();
}

// ---- Task and project helpers ----

// The caller holds the Instrument lock.
int UpdateTaskFromProtocol() {
  LockedInstrument(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Task* task = instrument ? instrument->GetTask() : nullptr;
  if (task == nullptr) return 0;
  ActionList* actions = task->GetUserSelect();
  SelectEntry* action = actions ? actions->Current() : nullptr;
  Spread* spread = instrument->GetSpread();
  XMLProtocol* protocol = task->GetProtocol();
  if (action == nullptr || spread == nullptr || protocol == nullptr) return 0;
  RestorePositions(spread);
  spread->ApplyMoveActions(action);
  task->ComputeDatapointGeometry();
  return protocol->UpdateForTask(task);
}

// The caller holds the Instrument lock.
void SetCurrentStation(int stationId) {
  LockedInstrument(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument != nullptr && instrument->GetTask() != nullptr) instrument->SetStation(stationId);
}

// The caller holds the Instrument lock. The project's active task is loaded, not the id
// given: the callers make the task active first, and the id only tells whether it is loaded.
void SelectTask(int taskId) {
  LockedInstrument(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  Task* current = instrument->GetTask();
  if (current != nullptr && current->ID == taskId) return;
  Project* project = instrument->GetProject();
  if (project == nullptr) return;
  instrument->LoadTask(new Task(project, project->GetActiveTaskId()));
}

void OpenActiveProject() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  instrument->SetProject(OpenStartupProject("MeasureMgr", false).release());
}
