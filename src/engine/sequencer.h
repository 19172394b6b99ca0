// The meeting point of the measuring thread and the analyzer thread: the queue of phase
// requests that tells the analyzer which phase each mark id of the stream belongs to, the
// analyzer's state reports and the error text of its checks, and the channel assignment of
// the current measure. The analyzer reaches it only through the global pointer and only
// through the services below, each of which takes the sequencer mutex.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>

#include "frontend/phase_kinds.h"
#include "frontend/phase_request.h"

class AcqSettings;
class ChannelAssignment;
class Electrode;
class PhaseObjectManager;

// The kinds of stack series: the phase kind whose readings a series stacks.
constexpr int kStackKindSp = kPhaseKindSP;
constexpr int kStackKindRes = kPhaseKindRES;

// Analyzer states the sequencer waits for or reacts to.
constexpr int kAnalyzerStatePhaseReady = 3;
constexpr int kAnalyzerStateReadErrorStop = 5;
constexpr int kAnalyzerStateReadErrorRestart = 6;
constexpr int kAnalyzerStateStoring = 10;
constexpr int kAnalyzerStateFinished = 11;

// What a run's spread needs of the external units, and whether they answered.
enum class ExternalUnits { kNotUsed, kReady, kNotReady };

// What the phases drive, as the sequencer reaches it: the hardware holder by default, a
// recording stand-in in tests. Every call but RestartRead runs under the PO lock.
class SequencerHardware {
 public:
  virtual ~SequencerHardware() = default;
  // The manager every phase stage goes to (may be null: the stages are skipped).
  virtual PhaseObjectManager* Manager() = 0;
  virtual void KeepAlive() = 0;
  // The transmitter's present polarity: 0 none, positive, or -1.
  virtual int TxPolarity() = 0;
  // The receiver channels' present ranges into the request.
  virtual void AddPhaseRanges(PhaseRequest& request) = 0;
  virtual void RequestTransmitterReset() = 0;
  // Flushes the sample stream and wakes the acquisition thread; no lock.
  virtual void RestartRead() = 0;

  // ---- The steps of one measure (the holder's switch, receiver, transmitter and task) ----
  // Each takes the locks its call needs; the defaults do nothing, stand-ins override them.
  // The next group of receiver pairs onto the channels.
  virtual void SetupSwitching(ChannelAssignment& assignment);
  virtual void ApplySwitching(ChannelAssignment& assignment);
  virtual void ApplyRxSetup(ChannelAssignment& assignment);
  // Throws SwitchError when the external units are not ready.
  virtual void CheckExternalReady();
  virtual bool IsAutoRanging();
  virtual bool RangeChangePending();
  // The remote multimeter takes part in the readings.
  virtual bool MultimeterOn();
  // Throws BadParameter when the transmitter has no valid current range.
  virtual void CheckCurrentRange(ChannelAssignment& assignment);
  virtual bool TxNeedsSetup();
  // Waits (at most a few seconds) until the analyzer thread is idle.
  virtual void WaitAnalyzerIdle();
  virtual bool HasMeasurableRx(ChannelAssignment& assignment);
  // Whether the switching put a receiver pair of the group on some channel; the default
  // assumes it did.
  virtual bool GroupOnChannels(ChannelAssignment& assignment);
  virtual bool MeasureHasTxPair(ChannelAssignment& assignment);
  // A new Measures row for the task's current station; its id.
  virtual int AddMeasure(ChannelAssignment& assignment);
  // Marks the group's data points; the number marked. Throws StoreError when the marks could
  // not be stored.
  virtual int MarkMeasured(ChannelAssignment& assignment, int status);
  // The transmitter's diagnostics appended to a transmitter error's text.
  virtual wxString TxDiagnostics();

  // ---- Around a run ----
  // Connects the remote multimeter when its thread exists and is enabled; whether it did.
  virtual bool ConnectMultimeter();
  virtual void DisconnectMultimeter();
  // Detects the external units the spread names: none named, ready, or not ready.
  virtual ExternalUnits PrepareExternalUnits();
  virtual void ReleaseExternalUnits();
  // The task's protocol selects its next measure into the assignment; false when none is left.
  virtual bool SelectNextMeasure(ChannelAssignment& assignment);

  // ---- The electrode contact test ----
  // The transmitter's test set-up (the assignment's test current), then the selectors'.
  virtual void ElectrodeTestBegin(ChannelAssignment& assignment);
  // Connects the electrode to the transmitter, checks the external units (SwitchError) and
  // lets the transmitter measure its contact into the electrode. The caller holds the
  // Instrument lock.
  virtual void TestElectrodeContact(ChannelAssignment& assignment, Electrode& electrode);
  // Transmitter standby, then the selectors leave their test state.
  virtual void ElectrodeTestEnd(ChannelAssignment& assignment);
};

// Thrown within a measure when a stop cuts it short; the run ends as at a group boundary,
// and the measure's partial values are not stored.
struct RunStopped {};

// The text of a StoreError: what was not stored and why ("disk full" or the database's message).
wxString StoreFailureText(const wxString& reason);

// Named waits of the sequencer; the defaults are the instrument's.
struct SequencerTiming {
  // The slice in which the sequencer waits for an analyzer report.
  std::chrono::milliseconds analyzerSlice{10000};
  // The longest a phase wait goes without looking at the running flag.
  std::chrono::milliseconds stopCheckSlice{100};
  // Long phase waits are cut into keep-alive slices while more than this remains.
  std::chrono::milliseconds keepAliveThreshold{3000};
  std::chrono::milliseconds keepAliveSlice{2000};
};

class Sequencer {
 public:
  using Clock = std::chrono::steady_clock;

  // Without hardware the sequencer drives the process-wide hardware holder.
  explicit Sequencer(std::unique_ptr<SequencerHardware> hardware = nullptr,
                     const SequencerTiming& timing = SequencerTiming());
  ~Sequencer();
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // ---- Measuring side ----
  // Start of a measure: phase numbering from 1 again, an empty queue, no analyzer report.
  void ResetMeasure();
  // Gives the request the next phase id and queues it; the id.
  int QueuePhase(PhaseRequest request);
  int GetPhaseId() const { return phaseId_; }
  ChannelAssignment& GetAssignment() { return *assignment_; }
  // The settings of the measure into the assignment, under the mutex the analyzer reads by.
  void SetAcqSettings(const AcqSettings& settings);
  bool IsRunning() const { return running_; }
  void SetRunning(bool running) { running_ = running; }

  // ---- Stacks and pairs of polarity cycles ----
  // A new stack series of kind (kStackKindSp or kStackKindRes): counters and the analyzer's
  // flags cleared.
  void ResetStack(int kind);
  void NextStack();
  int GetStackNumber() const { return stackNumber_; }
  // Counts one cycle of the polarity (true: the second half of a pair).
  void CountCycle(bool polarity) { (polarity ? cyclesSecond_ : cyclesFirst_)++; }
  // Whether the series has stacked enough: never below StackLimitsLow, always from
  // StackLimitsHigh on, in between when every channel with a receiver pair is done.
  bool StackComplete();
  bool AllChannelsDone();
  // Whether the polarity cycles counted so far form whole pairs.
  bool IsPairComplete() const;
  // The cycles counted in the series, of both polarities.
  int CycleCount() const { return cyclesFirst_ + cyclesSecond_; }
  // IsPairComplete as it would be after one more cycle of that polarity.
  bool NextPairFlag(bool polarity) const;

  // ---- Waiting for the analyzer and for the operator ----
  // Waits until the analyzer reported state for phaseId (see the source for the rules);
  // true, or throws the error the analyzer reported or a SoftwareException after a silence.
  // Once the acquisition has left, the wait ends at once with RunStopped.
  bool WaitForAnalyzer(int phaseId, int state);
  // The acquisition thread is leaving (the program ends): the analyzer gets no more samples,
  // so no wait for its report goes on. A wait ends now, every later one at once.
  void AcquisitionLeft();
  // Hands the error text to the operator and returns the answer (1 stop, 2 accept, 4 retry,
  // 8 accept all similar), logged as the operator's. Without an answerer nobody could answer,
  // and a run stopped before or while it asks has nobody to ask: 1, logged as what it is.
  int AskOperator(const wxString& text);
  // Writes the operator's answer into the event log.
  static void LogUserAction(int choice);
  // The transmitter restarts its link at its next set-up.
  void RequestTransmitterReset();

  // ---- A run ----
  // Measures the task's protocol measure by measure until none is left or the run is
  // stopped, with the multimeter connected and the external units prepared around it.
  void Run();

  // ---- The electrode contact test ----
  // Tests every electrode of the task's spread that takes part, one by one, storing each
  // result and telling the GUI (messages 21 and 24); a stop is honoured between electrodes and
  // ends the set-up's wait for the transmitter's link.
  // Always 1: the caller judges the electrodes' statuses.
  int ElectrodeTest();
  // One electrode; the caller holds the Instrument lock. 1, or throws.
  int TestElectrode(ChannelAssignment& assignment, Electrode& electrode);

  // ---- One measure ----
  // Measures the measure selected into the assignment, group by group, until it has no
  // measurable receiver pair left or the run is stopped. Exceptions that end the run leave.
  void MeasureOne();
  // The skip bytes of the run: set by "accept all similar", cleared when a run starts.
  void ResetSkips();

  // ---- Phases ----
  // Runs one phase on the deadlines of the phases before it (see the source).
  void RunPhase(int kind, bool withPolarity, bool stackEnd);
  // Sleeps until the time, looking at the stop every stopCheckSlice: within the plan of an
  // attempt a stop ends the sleep with RunStopped. For the waits that the hardware of a
  // phase must keep; called on the measuring thread only.
  void SleepUntil(Clock::time_point until);
  // Throws RunStopped when the run was stopped and the plan may be cut; for the hardware's
  // own waits within a phase, on the measuring thread.
  void CheckStopped();
  bool IsDeadlinePending() const { return deadlinePending_; }
  Clock::time_point GetLastSwitch() const { return lastSwitch_; }
  const std::list<Clock::time_point>& GetSwitchTimes() const { return switchTimes_; }

  // The analyzer's last report and the flags its checks raised.
  int GetAnalyzerState();
  int GetAnalyzerPhaseId();
  int GetAnalyzerError();
  bool HasNegativeResistivity();
  bool HasLowCurrent();
  wxString GetErrorText();

  // ---- Analyzer services ----
  void SetAnalyzerState(int phaseId, int state, int error);
  // The first queued id after now (from the start for now -1) whose low 8 bits are markId;
  // -1, printed, when none.
  int FindPhaseId(int now, int markId);
  bool CopyPhaseRequest(int id, PhaseRequest& out);
  // The ranges the last queued request at or before id carries (those an A/D set-up
  // recorded); false when no such request has any.
  bool CopyPhaseRanges(int id, std::list<PhaseRange>& out);
  int GetPhaseKind(int id);
  int GetPhaseTxPolarity(int id);
  void WritePhaseRequests(FILE* file);
  void AddErrorText(const wxString& text);
  void ClearErrorText();
  // Why the analyzer could not store the measure; the sequencer's wait then throws a
  // StoreError with it instead of retrying the measure.
  void SetStoreFailure(const wxString& reason);
  // Set by the measuring side before the plan's own Done phase when the stacks completed:
  // only such a measure marks its data points measured together with its values.
  void SetMeasureComplete(bool complete);
  bool IsMeasureComplete();
  // Set when a stop cut the measure short: the analyzer stores none of it.
  bool IsMeasureStopped();
  void WakeWaiters();
  // Returns once no other thread holds the mutex.
  void Sync();
  void CopyAcqSettings(AcqSettings& out);
  int GetDatapointId(int ch);
  int ChannelHasRxData(int ch);
  double GetGeometricFactor(int ch);
  int GetChannelFlag(int ch);
  int GetChannelRangeId(int ch);
  void SetChannelDone(int ch);
  int GetArrayCode();

 private:
  const PhaseRequest* Find(int id) const;  // with mutex_ held

  // ---- The parts of one measure ----
  // The attempts at one group so far and what their errors left it with.
  struct GroupTries {
    int tries = 0;
    bool skip = false;    // the group is skipped: marked with status, not tried again
    bool accept = false;  // a second failed attempt still marks the group with status
    int status = 0;       // added to the mark of a skipped or accepted group
  };
  // Where an attempt stands, for what an error must still run of it.
  struct Attempt {
    enum Stage { kInPlan, kInTxOff, kInDone };
    bool txOn = false;  // the current may be on
    Stage stage = kInPlan;
  };
  // What the operator's answer (or the skip rules) make of a skippable error.
  enum class SkippableOutcome { kSkipGroup, kTryAgain, kNone };

  // Measures one group of the assignment until it is marked or given up; the number marked.
  int MeasureGroup();
  // One attempt at the group; true when its stacks completed. An error is handled (see
  // HandleAttemptError) after the current went off and the analyzer was told the end.
  bool RunAttempt(GroupTries& group);
  // The SP part of the plan: SP readings stacked without current.
  void MeasureSp();
  // The current part up to the stacking: the transmitter's set-up and, when asked for, the
  // initial ranging in both polarities. Answers whether the stacking must restart the current.
  bool SetUpCurrent(const AcqSettings& settings, Attempt& attempt);
  // The stacking loop of RES (and IP) readings in alternating polarity.
  void StackCurrent(const AcqSettings& settings, bool restart, Attempt& attempt);
  // The ranging after an AGC phase: "Auto range" while the receiver ranges, an ADSetup after
  // each range change; true when a range changed.
  bool SettleRanges(bool withPolarity, bool resetOnChange);
  // The current off and on again around a receiver set-up.
  void RestartCurrent(Attempt& attempt);
  // Called within the handler of an attempt's error: logs it and records it in the group, or
  // rethrows it (or a MaximumNumberOfRetries) when it ends the run.
  void HandleAttemptError(GroupTries& group);
  // A contact, transmitter, resistivity or current error of a group; called in its handler.
  // Stopping rethrows it.
  SkippableOutcome HandleSkippable(const class Exception& error, bool& skipKind, bool txError);
  // Whether the cycles form whole pairs (IP measures need only equal counts).
  bool PairsComplete(int second, int first) const;
  // One phase stage to the hardware under the PO lock.
  void Stage(const char* lockName, int kind, int step);
  // Waits out the pending deadline, keeping the transmitter alive during long waits; within
  // the plan a stop ends the wait with RunStopped.
  void WaitForDeadline();

  std::unique_ptr<SequencerHardware> hardware_;
  SequencerTiming timing_;

  int phaseId_ = 0;
  PhaseRequestList phaseQueue_;
  std::mutex mutex_;
  std::condition_variable condition_;
  int analyzerPhaseId_ = -1;
  int analyzerState_ = 0;
  int analyzerError_ = 0;
  bool negativeResistivity_ = false;
  bool lowCurrent_ = false;
  wxString errorText_;
  wxString storeFailure_;
  bool measureComplete_ = false;
  bool measureStopped_ = false;
  bool acquisitionLeft_ = false;
  // While the plan of an attempt runs, a stop ends the phase waits at once (RunStopped);
  // the phases that end an attempt always run. So it does while the electrode test's set-up
  // waits for the transmitter's link.
  bool stopCutsPhases_ = false;
  // Switch times and the phase deadline belong to the measuring thread alone.
  Clock::time_point measureStart_;
  Clock::time_point previousSwitch_;
  Clock::time_point lastSwitch_;
  std::list<Clock::time_point> switchTimes_;
  bool deadlinePending_ = false;
  Clock::time_point deadline_;
  Clock::time_point txSwitchTime_;
  int stackKind_ = 0;
  int cyclesSecond_ = 0;
  int cyclesFirst_ = 0;
  int stackNumber_ = 0;
  // Cleared by StopMeasuring from another thread; read at the run's check points.
  std::atomic<bool> running_{true};
  std::unique_ptr<ChannelAssignment> assignment_;
  bool skipNoContact_ = false;
  bool skipTxChannel_ = false;
  bool skipNegativeResistivity_ = false;
  bool skipLowCurrent_ = false;
};

// The one sequencer while it exists; null otherwise. It belongs to the measurement manager's
// thread object, which goes only after every thread of the program was joined (shut-down
// joins all stopped threads before it deletes any), so the analyzer thread can use the
// pointer it gets for as long as it runs.
Sequencer* GetSequencer();
