// The sequencer's construction, its phase queue and the services it offers the analyzer.
// The queue is searched from its start: a mark id is matched to the first queued phase
// after the analyzer's current one, so ids that share their low byte after 256 phases are
// told apart by their order.
#include "engine/sequencer.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "core/exception.h"
#include "core/locks.h"
#include "core/ui_message_server.h"
#include "engine/acquisition.h"
#include "engine/analyzer.h"
#include "engine/external_switch.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/phase_analyzer.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "frontend/phase_kinds.h"
#include "frontend/receiver.h"
#include "layout/acquisition_settings.h"
#include "layout/channel_assignment.h"
#include "layout/protocol.h"
#include "layout/xmlprotocol.h"
#include "store/log.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/fluke.h"
#include "txswitch/switch.h"
#include "txswitch/tx_protocol.h"

namespace {

constexpr int kStateNegativeResistivity = 7;
constexpr int kStateLowCurrent = 8;
constexpr int kMarkIdMask = 0xFF;
// LowMonitoredCurrent carries the monitor channel's number.
constexpr int kLowCurrentParam = 13;
constexpr int kEventSourceUser = 4;
// How long a measure waits for the analyzer to finish the measure before.
constexpr int kAnalyzerIdleWaitMs = 5000;

std::atomic<Sequencer*> current{nullptr};

// The hardware holder's objects, each used under the PO lock its caller holds.
class HolderHardware : public SequencerHardware {
 public:
  PhaseObjectManager* Manager() override { return GetPhaseObjects(); }
  void KeepAlive() override {
    if (S2Transmitter* transmitter = Transmitter()) transmitter->KeepAlive();
  }
  int TxPolarity() override {
    S2Transmitter* transmitter = Transmitter();
    return transmitter ? transmitter->GetState().polarity : 0;
  }
  void AddPhaseRanges(PhaseRequest& request) override {
    PhaseObjects* objects = GetPhaseObjects();
    if (objects && objects->GetReceiver()) objects->GetReceiver()->AddPhaseRanges(request);
  }
  void RequestTransmitterReset() override {
    if (S2Transmitter* transmitter = Transmitter()) transmitter->SetRestartLink(true);
  }
  void RestartRead() override { AcqRestartRead(); }

  void SetupSwitching(ChannelAssignment& assignment) override {
    InstrumentLocker instrument(__FILE__, __LINE__);
    POLocker lock(__FILE__, __LINE__);
    if (S2Switch* relays = Switch()) relays->SetupSwitching(&assignment);
  }
  void ApplySwitching(ChannelAssignment& assignment) override {
    POLocker lock(__FILE__, __LINE__);
    if (S2Switch* relays = Switch()) relays->ApplyRelayList(&assignment, false);
  }
  void ApplyRxSetup(ChannelAssignment& assignment) override {
    POLocker lock(__FILE__, __LINE__);
    if (S2Receiver* receiver = Receiver()) receiver->ApplySetup(&assignment);
  }
  void CheckExternalReady() override {
    POLocker lock(__FILE__, __LINE__);
    if (S2Switch* relays = Switch()) relays->CheckExternalReady();
  }
  bool IsAutoRanging() override {
    POLocker lock(__FILE__, __LINE__);
    S2Receiver* receiver = Receiver();
    return receiver && receiver->IsAgcSearching();
  }
  bool RangeChangePending() override {
    POLocker lock(__FILE__, __LINE__);
    S2Receiver* receiver = Receiver();
    return receiver && receiver->HasPendingRange();
  }
  bool MultimeterOn() override {
    POLocker lock(__FILE__, __LINE__);
    S2Receiver* receiver = Receiver();
    return receiver && receiver->IsMultimeterOn();
  }
  void CheckCurrentRange(ChannelAssignment& assignment) override {
    POLocker lock(__FILE__, __LINE__);
    if (S2Transmitter* transmitter = Transmitter()) transmitter->CheckCurrentRange(&assignment);
  }
  bool TxNeedsSetup() override {
    POLocker lock(__FILE__, __LINE__);
    S2Transmitter* transmitter = Transmitter();
    return transmitter && transmitter->SetupPending();
  }
  void WaitAnalyzerIdle() override { WaitAnalyzerState(0, kAnalyzerIdleWaitMs); }
  wxString TxDiagnostics() override {
    InstrumentLocker instrument(__FILE__, __LINE__);
    POLocker lock(__FILE__, __LINE__);
    S2Transmitter* transmitter = Transmitter();
    return transmitter ? TransmitterErrorText(*transmitter, transmitter->GetFaultStatus())
                       : wxString();
  }
  bool ConnectMultimeter() override {
    if (!IsFlukeEnabled()) return false;
    PostToFluke(new Message(MSG_FLUKE_CONNECT));
    return true;
  }
  void DisconnectMultimeter() override { PostToFluke(new Message(MSG_FLUKE_DISCONNECT)); }
  ExternalUnits PrepareExternalUnits() override {
    bool ready = false;
    bool used = false;
    PrepareExternalSwitch(&ready, &used);
    if (!used) return ExternalUnits::kNotUsed;
    return ready ? ExternalUnits::kReady : ExternalUnits::kNotReady;
  }
  void ReleaseExternalUnits() override { ReleaseExternalSwitch(); }
  bool SelectNextMeasure(ChannelAssignment& assignment) override {
    InstrumentLocker instrument(__FILE__, __LINE__);
    Instrument* instrument_ = GetInstrument();
    Task* task = instrument_ ? instrument_->GetTask() : nullptr;
    Protocol* protocol = task ? task->GetProtocol() : nullptr;
    return protocol && protocol->NextMeasure(&assignment) != 0;
  }
  // Read on the measuring thread, which also wrote the entries; the analyzer is idle here.
  bool GroupOnChannels(ChannelAssignment& assignment) override {
    for (const ChannelConnection& entry : assignment.Channels()) {
      if (entry.pair != nullptr && entry.pair->IsRx()) return true;
    }
    return false;
  }
  void ElectrodeTestBegin(ChannelAssignment& assignment) override {
    {
      POLocker lock(__FILE__, __LINE__);
      if (S2Transmitter* transmitter = Transmitter())
        transmitter->PrepareRunElectrodeTest(&assignment);
    }
    POLocker lock(__FILE__, __LINE__);
    if (S2Switch* relays = Switch()) relays->BeginElectrodeTest();
  }
  // The electrode test switching connects the tested electrode's external unit itself, so
  // the relay list is applied without the external selection.
  void TestElectrodeContact(ChannelAssignment& assignment, Electrode& electrode) override {
    POLocker lock(__FILE__, __LINE__);
    if (S2Switch* relays = Switch()) {
      relays->ElectrodeTestSwitching(&assignment, &electrode);
      relays->ApplyRelayList(&assignment, true);
      relays->CheckExternalReady();
    }
    Instrument* instrument_ = GetInstrument();
    Project* project = instrument_ ? instrument_->GetProject() : nullptr;
    if (S2Transmitter* transmitter = Transmitter())
      transmitter->ElectrodeTest(&assignment, &electrode, project);
  }
  void ElectrodeTestEnd(ChannelAssignment& assignment) override {
    {
      POLocker lock(__FILE__, __LINE__);
      if (S2Transmitter* transmitter = Transmitter()) transmitter->EndElectrodeTest(&assignment);
    }
    POLocker lock(__FILE__, __LINE__);
    if (S2Switch* relays = Switch()) relays->EndElectrodeTest();
  }
  int AddMeasure(ChannelAssignment&) override {
    InstrumentLocker instrument(__FILE__, __LINE__);
    Instrument* instrument_ = GetInstrument();
    Project* project = instrument_ ? instrument_->GetProject() : nullptr;
    Task* task = instrument_ ? instrument_->GetTask() : nullptr;
    if (!project || !task) return -1;
    return project->AddMeasure(task->GetCurrentStationId(false), *task);
  }

 private:
  static S2Switch* Switch() {
    PhaseObjects* objects = GetPhaseObjects();
    return objects ? objects->GetSwitch() : nullptr;
  }
  static S2Receiver* Receiver() {
    PhaseObjects* objects = GetPhaseObjects();
    return objects ? objects->GetReceiver() : nullptr;
  }
  static S2Transmitter* Transmitter() {
    PhaseObjects* objects = GetPhaseObjects();
    return objects ? objects->GetTransmitter() : nullptr;
  }
};

std::string StateName(int state) { return AnalyzerStateName(state).utf8_string(); }

}  // namespace

Sequencer* GetSequencer() { return current.load(); }

Sequencer::Sequencer(std::unique_ptr<SequencerHardware> hardware, const SequencerTiming& timing)
    : hardware_(hardware ? std::move(hardware) : std::make_unique<HolderHardware>()),
      timing_(timing),
      assignment_(std::make_unique<ChannelAssignment>()) {
  current = this;
}

Sequencer::~Sequencer() {
  Sequencer* self = this;
  current.compare_exchange_strong(self, nullptr);
}

void Sequencer::ResetMeasure() {
  std::lock_guard<std::mutex> hold(mutex_);
  phaseId_ = 0;
  phaseQueue_.clear();
  analyzerPhaseId_ = -1;
  analyzerState_ = 0;
  analyzerError_ = 0;
  negativeResistivity_ = false;
  lowCurrent_ = false;
  storeFailure_.clear();
  measureComplete_ = false;
  measureStopped_ = false;
  measureStart_ = Clock::now();
  previousSwitch_ = measureStart_;
  lastSwitch_ = measureStart_;
  txSwitchTime_ = measureStart_;
  switchTimes_.assign(1, measureStart_);
  deadlinePending_ = false;
}

int Sequencer::QueuePhase(PhaseRequest request) {
  std::lock_guard<std::mutex> hold(mutex_);
  request.id = ++phaseId_;
  phaseQueue_.push_back(std::move(request));
  return phaseId_;
}

int Sequencer::GetAnalyzerState() {
  std::lock_guard<std::mutex> hold(mutex_);
  return analyzerState_;
}

int Sequencer::GetAnalyzerPhaseId() {
  std::lock_guard<std::mutex> hold(mutex_);
  return analyzerPhaseId_;
}

int Sequencer::GetAnalyzerError() {
  std::lock_guard<std::mutex> hold(mutex_);
  return analyzerError_;
}

bool Sequencer::HasNegativeResistivity() {
  std::lock_guard<std::mutex> hold(mutex_);
  return negativeResistivity_;
}

bool Sequencer::HasLowCurrent() {
  std::lock_guard<std::mutex> hold(mutex_);
  return lowCurrent_;
}

wxString Sequencer::GetErrorText() {
  std::lock_guard<std::mutex> hold(mutex_);
  return errorText_;
}

void Sequencer::SetAnalyzerState(int phaseId, int state, int error) {
  std::lock_guard<std::mutex> hold(mutex_);
  analyzerPhaseId_ = phaseId;
  analyzerState_ = state;
  analyzerError_ = error;
  if (state == kStateNegativeResistivity) negativeResistivity_ = true;
  if (state == kStateLowCurrent) lowCurrent_ = true;
  condition_.notify_all();
}

int Sequencer::FindPhaseId(int now, int markId) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = phaseQueue_.begin();
  if (now != -1) {
    auto at = it;
    while (at != phaseQueue_.end() && at->id != now) ++at;
    it = at == phaseQueue_.end() ? at : std::next(at);
  }
  for (; it != phaseQueue_.end(); ++it) {
    if ((it->id & kMarkIdMask) == markId && it->id != -1) return it->id;
  }
  std::printf("**** Error: Can not find correct phaseid (now=%d markid=%d)\n", now, markId);
  return -1;
}

const PhaseRequest* Sequencer::Find(int id) const {
  if (id == -1) return nullptr;
  for (const PhaseRequest& request : phaseQueue_) {
    if (request.id == id) return &request;
  }
  return nullptr;
}

bool Sequencer::CopyPhaseRequest(int id, PhaseRequest& out) {
  std::lock_guard<std::mutex> hold(mutex_);
  const PhaseRequest* request = Find(id);
  if (request == nullptr) return false;
  out = *request;
  return true;
}

bool Sequencer::CopyPhaseRanges(int id, std::list<PhaseRange>& out) {
  std::lock_guard<std::mutex> hold(mutex_);
  const std::list<PhaseRange>* found = nullptr;
  for (const PhaseRequest& request : phaseQueue_) {
    if (request.id > id) break;  // the queue is in id order
    if (!request.ranges.empty()) found = &request.ranges;
  }
  if (found == nullptr) return false;
  out = *found;
  return true;
}

int Sequencer::GetPhaseKind(int id) {
  std::lock_guard<std::mutex> hold(mutex_);
  const PhaseRequest* request = Find(id);
  return request ? request->kind : 0;
}

int Sequencer::GetPhaseTxPolarity(int id) {
  std::lock_guard<std::mutex> hold(mutex_);
  const PhaseRequest* request = Find(id);
  return request ? request->polarity : 0;
}

void Sequencer::WritePhaseRequests(FILE* file) {
  std::lock_guard<std::mutex> hold(mutex_);
  ::WritePhaseRequests(file, phaseQueue_);
}

void Sequencer::AddErrorText(const wxString& text) {
  std::lock_guard<std::mutex> hold(mutex_);
  errorText_ += text;
}

void Sequencer::ClearErrorText() {
  std::lock_guard<std::mutex> hold(mutex_);
  errorText_.clear();
}

void Sequencer::SetStoreFailure(const wxString& reason) {
  std::lock_guard<std::mutex> hold(mutex_);
  storeFailure_ = reason;
}

void Sequencer::SetMeasureComplete(bool complete) {
  std::lock_guard<std::mutex> hold(mutex_);
  measureComplete_ = complete;
}

bool Sequencer::IsMeasureComplete() {
  std::lock_guard<std::mutex> hold(mutex_);
  return measureComplete_;
}

bool Sequencer::IsMeasureStopped() {
  std::lock_guard<std::mutex> hold(mutex_);
  return measureStopped_;
}

void Sequencer::CheckStopped() {
  if (!stopCutsPhases_ || running_) return;
  stopCutsPhases_ = false;
  deadlinePending_ = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    measureStopped_ = true;
  }
  throw RunStopped();
}

wxString StoreFailureText(const wxString& reason) {
  return "Measured data not stored (" + reason + "): measuring stopped";
}

void Sequencer::WakeWaiters() {
  std::lock_guard<std::mutex> hold(mutex_);
  condition_.notify_all();
}

void Sequencer::Sync() { std::lock_guard<std::mutex> hold(mutex_); }

void Sequencer::CopyAcqSettings(AcqSettings& out) {
  std::lock_guard<std::mutex> hold(mutex_);
  out = assignment_->GetAcqSettings();
}

int Sequencer::GetDatapointId(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetDatapointId(ch);
}

int Sequencer::ChannelHasRxData(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetChannelCode(ch);
}

double Sequencer::GetGeometricFactor(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetGeometricFactor(ch);
}

int Sequencer::GetChannelFlag(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetChannelFlag(ch);
}

int Sequencer::GetChannelRangeId(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetChannelRangeId(ch);
}

void Sequencer::SetChannelDone(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  assignment_->SetChannelDone(ch);
}

// Lock order: the sequencer mutex before the Instrument lock that the task's array code takes.
int Sequencer::GetArrayCode() {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetArrayCode();
}

void Sequencer::SetAcqSettings(const AcqSettings& settings) {
  std::lock_guard<std::mutex> hold(mutex_);
  assignment_->SetAcqSettings(settings);
}

// ---- Stacks ----

void Sequencer::ResetStack(int kind) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    negativeResistivity_ = false;
    lowCurrent_ = false;
  }
  stackKind_ = kind;
  cyclesSecond_ = 0;
  cyclesFirst_ = 0;
  stackNumber_ = 0;
  SetStackNumber(0);
}

void Sequencer::NextStack() { SetStackNumber(++stackNumber_); }

bool Sequencer::StackComplete() {
  int low, high;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    low = assignment_->GetAcqSettings().StackLimitsLow;
    high = assignment_->GetAcqSettings().StackLimitsHigh;
  }
  if (stackNumber_ < low) return false;
  if (stackNumber_ >= high) return true;
  return AllChannelsDone();
}

bool Sequencer::AllChannelsDone() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (const ChannelConnection& entry : assignment_->Channels()) {
    if (entry.pair != nullptr && !entry.done) return false;
  }
  return true;
}

bool Sequencer::PairsComplete(int second, int first) const {
  if (second != first) return false;
  // An IP measure evaluates every pair of cycles; otherwise two whole pairs cancel the drift.
  return assignment_->GetAcqSettings().HasIp() || second % 2 == 0;
}

bool Sequencer::IsPairComplete() const { return PairsComplete(cyclesSecond_, cyclesFirst_); }

bool Sequencer::NextPairFlag(bool polarity) const {
  return polarity ? PairsComplete(cyclesSecond_ + 1, cyclesFirst_)
                  : PairsComplete(cyclesSecond_, cyclesFirst_ + 1);
}

// ---- Waiting ----

// Errors are checked before the done test, so an error the analyzer reports for any phase
// ends the wait at once. Waiting for the end of the measure (11) also ends when the analyzer
// is already back at rest (0). A silence of one slice is an error, except while the analyzer
// stores results.
bool Sequencer::WaitForAnalyzer(int phaseId, int state) {
  std::unique_lock<std::mutex> hold(mutex_);
  const int startPhaseId = analyzerPhaseId_;
  const int startState = analyzerState_;
  for (;;) {
    // Nothing the analyzer could still report would come: the run ends as stopped, not with
    // the silence's software exception.
    if (acquisitionLeft_) {
      measureStopped_ = true;
      throw RunStopped();
    }
    if (analyzerState_ == kAnalyzerStateReadErrorStop)
      throw AcqError(EXC_SOURCE_RECEIVER, "A/D data read error, Stop", false);
    // A measure the analyzer could not store is no read error: trying it again would lose it
    // again, so the run ends and says why.
    if (analyzerState_ == kAnalyzerStateReadErrorRestart && analyzerError_ == kAnalyzeErrorStore)
      throw StoreError(EXC_SOURCE_INSTRUMENT, 0, 0, StoreFailureText(storeFailure_));
    if (analyzerState_ == kAnalyzerStateReadErrorRestart)
      throw AcqError(EXC_SOURCE_RECEIVER, "A/D data read error, Restart", true);
    if (negativeResistivity_ || analyzerState_ == kStateNegativeResistivity) {
      std::fprintf(stderr, "throw NegativeResistivity exception %s",
                   static_cast<const char*>(errorText_.utf8_str()));
      throw NegativeResistivity(EXC_SOURCE_RECEIVER, 0, 0, errorText_);
    }
    if (lowCurrent_ || analyzerState_ == kStateLowCurrent) {
      std::fprintf(stderr, "throw LowMonitoredCurrent  exception %s",
                   static_cast<const char*>(errorText_.utf8_str()));
      throw LowMonitoredCurrent(EXC_SOURCE_RECEIVER, kLowCurrentParam, 0, errorText_);
    }
    if (state == kAnalyzerStateFinished) {
      if (analyzerState_ == kAnalyzerStateFinished) return true;
      if (analyzerState_ == 0) {
        std::fprintf(stderr, "Last analyzer state =%d id=%d errorcode=%d\n", analyzerState_,
                     analyzerPhaseId_, analyzerError_);
        return true;
      }
    } else if (phaseId == -1 || phaseId == 0) {
      if (analyzerState_ >= state) return true;
    } else if (analyzerPhaseId_ > phaseId ||
               (analyzerPhaseId_ == phaseId && analyzerState_ >= state)) {
      return true;
    }
    if (condition_.wait_for(hold, timing_.analyzerSlice) == std::cv_status::no_timeout) continue;
    if (analyzerState_ == kAnalyzerStateStoring) continue;
    std::fprintf(stderr, "**** Wait for analyzer state: %d %s Start: %d %s Now: %d %sTIMEOUT\n",
                 phaseId, StateName(state).c_str(), startPhaseId, StateName(startState).c_str(),
                 analyzerPhaseId_, StateName(analyzerState_).c_str());
    throw SoftwareException(__FILE__, __LINE__, false, AnalyzerStateName(state));
  }
}

void Sequencer::AcquisitionLeft() {
  std::lock_guard<std::mutex> hold(mutex_);
  acquisitionLeft_ = true;
  condition_.notify_all();
}

int Sequencer::AskOperator(const wxString& text) {
  // The run's running flag is read as the question is put, under the answerer's mutex, which a
  // stop takes after it cleared the flag: a stop that came first leaves nothing to ask, and one
  // that comes later finds the question waiting and answers it.
  MeasureErrorAnsweredBy answeredBy = MeasureErrorAnsweredBy::kOperator;
  const int answer = AskMeasureError(
      text, kMeasureErrorAllChoices, [this] { return IsRunning(); }, &answeredBy);
  switch (answeredBy) {
    case MeasureErrorAnsweredBy::kOperator:
      LogUserAction(answer);
      break;
    case MeasureErrorAnsweredBy::kStop:
      LogEvent(kEventSourceInstrument, wxString(),
               "Measuring stopped with a measure error still to be answered", text);
      break;
    case MeasureErrorAnsweredBy::kNobody:
      // Nobody would ever release the wait; the run stops as if the operator had said so.
      LogEvent(kEventSourceInstrument, wxString(),
               "Measure error with no operator to answer it: measuring stopped", text);
      break;
  }
  return answer;
}

void Sequencer::LogUserAction(int choice) {
  wxString text;
  switch (choice) {
    case MEASURE_ERROR_STOP:
      text = "User action: cancel";
      break;
    case MEASURE_ERROR_ACCEPT:
      text = "User action: skip and continue";
      break;
    case MEASURE_ERROR_RETRY:
      text = "User action: try again";
      break;
    case MEASURE_ERROR_ACCEPT_ALL_SIMILAR:
      text = "User action: skip all similar and continue";
      break;
    default:
      text = wxString::Format("User action: %d", choice);
      break;
  }
  LogEvent(kEventSourceUser, wxString(), text, wxString());
}

void Sequencer::RequestTransmitterReset() {
  POLocker lock(__FILE__, __LINE__);
  hardware_->RequestTransmitterReset();
}

// ---- Phases ----

void Sequencer::Stage(const char* lockName, int kind, int step) {
  POLocker lock(lockName, __LINE__);
  PhaseObjectManager* manager = hardware_->Manager();
  if (step != kPhaseStepTakesEffect) {
    if (manager) manager->PhaseChange(assignment_.get(), kind, step, phaseId_);
    return;
  }
  // The switch. A phase runs in the sample stream from the moment its pattern has reached
  // the FPGA, so its time is taken once the switch is done: taken before, a write that came
  // late would leave the phase shorter than its wait, with fewer samples than it asked for,
  // and the analyzer never completes such a phase.
  const auto recordSwitch = [this] {
    previousSwitch_ = lastSwitch_;
    lastSwitch_ = Clock::now();
    switchTimes_.push_back(lastSwitch_);
  };
  try {
    if (manager) manager->PhaseChange(assignment_.get(), kind, step, phaseId_);
  } catch (...) {
    recordSwitch();
    throw;
  }
  recordSwitch();
}

// A stop is looked at every stopCheckSlice, so that no phase length (nor a long series of
// them) keeps a stopped run going.
void Sequencer::WaitForDeadline() {
  if (!deadlinePending_) return;
  Clock::time_point nextKeepAlive = Clock::now();
  for (;;) {
    CheckStopped();
    const Clock::time_point now = Clock::now();
    if (now >= deadline_) break;
    if (deadline_ - now >= timing_.keepAliveThreshold && now >= nextKeepAlive) {
      POLocker lock(__FILE__, __LINE__);
      hardware_->KeepAlive();
      nextKeepAlive = now + timing_.keepAliveSlice;
    }
    // The next keep-alive is a time of its own: the slices of the stop check would send it only
    // at their next end, later by up to a slice with every keep-alive.
    Clock::time_point wake = std::min(deadline_, now + timing_.stopCheckSlice);
    if (nextKeepAlive > now) wake = std::min(wake, nextKeepAlive);
    std::this_thread::sleep_until(wake);
  }
  deadlinePending_ = false;
}

void Sequencer::SleepUntil(Clock::time_point until) {
  for (;;) {
    CheckStopped();
    const Clock::time_point now = Clock::now();
    if (now >= until) return;
    std::this_thread::sleep_until(std::min(until, now + timing_.stopCheckSlice));
  }
}

// A phase's wait runs from its own switch (an ACQDELAY's from the last transmitter switch);
// the next phase switches when it has elapsed, and prepares itself (stage 0, the report to
// the GUI) while the current phase still runs. Absolute deadlines keep the work between the
// phases out of their lengths.
void Sequencer::RunPhase(int kind, bool withPolarity, bool stackEnd) {
  // A stop that came while the phase before had no wait left is seen here, before this
  // phase's hardware work (a transmitter restart may wait seconds for its link).
  CheckStopped();
  const int id = phaseId_ + 1;
  const std::string phaseText = wxString::Format("%02d %s", id, PhaseKindName(kind)).utf8_string();
  const char* lockName = phaseText.c_str();

  PhaseRequest request(kind);
  if (withPolarity) {
    POLocker lock(lockName, __LINE__);
    request.polarity = hardware_->TxPolarity();
  }
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const AcqSettings& settings = assignment_->GetAcqSettings();
    request.durationSec = settings.GetRoundedPhaseTime(kind);
    request.samples = settings.GetPhaseSamples(kind);
  }
  request.stackNumber = stackNumber_;
  request.stackKind = stackKind_;
  stackKind_ = 0;
  request.evaluate = stackEnd;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    phaseId_ = id;
    request.id = id;
    phaseQueue_.push_back(request);
  }

  PhaseWait& wait = GetPhaseWait();
  wait.Reset();
  wait.RaiseWaitMs(request.durationSec);

  Stage(lockName, kind, 0);
  if (PhaseKindFlag(kind)) ReportPhase(kind);
  WaitForDeadline();
  Stage(lockName, kind, kPhaseStepTakesEffect);
  if (kind >= kPhaseKindIP && kind <= kPhaseKindPolaritySwitch) txSwitchTime_ = lastSwitch_;
  Stage(lockName, kind, 2);

  const double waitMs = wait.waitMs;
  wait.waitMs = 0;
  if (waitMs > 0) {
    const Clock::time_point from = kind == kPhaseKindAcqDelay ? txSwitchTime_ : lastSwitch_;
    deadline_ = from + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double, std::milli>(waitMs));
    deadlinePending_ = true;
  } else {
    deadlinePending_ = false;
  }

  if (wait.pending) {
    wait.pending = false;
    if (kind == kPhaseKindAutoRange) {
      SleepUntil(deadline_);
      deadlinePending_ = false;
      hardware_->RestartRead();
    }
    WaitForAnalyzer(wait.phaseId, kAnalyzerStatePhaseReady);
  }

  Stage(lockName, kind, 3);

  if (kind == kPhaseKindAdSetup) {
    std::lock_guard<std::mutex> hold(mutex_);
    POLocker lock(lockName, __LINE__);
    if (!phaseQueue_.empty()) hardware_->AddPhaseRanges(phaseQueue_.back());
  }
}
