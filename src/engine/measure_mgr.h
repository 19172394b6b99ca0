// The measurement manager: the thread that owns the measuring hardware and runs the
// measurement requests of the pages and the console, and the small state that the sequencer
// and the GUI exchange while measuring (the current phase with at most one report
// outstanding, the progress counters, the stack number).
#pragma once

// ---- Progress and phase reports (measuring thread; read by the GUI) ----
// Stores the phase kind and posts message 23 only when the GUI has read the previous one;
// the old read flag.
bool ReportPhase(int kind);
// The phase kind last reported; marks it read.
int GetCurrentPhase();
int SetDatapointTotal(int n);
// Data points left: posts message 20 with the count and the total.
int ReportProgress(int n);
// n fewer data points left; posts message 20 as ReportProgress.
int ReportProgressDelta(int n);
void SetStackNumber(int n);
int GetStackNumber();

#include <wx/string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "core/zul_thread.h"
#include "engine/readiness.h"

class MeasureAnswer;
class MeasureRequest;
class Sequencer;
class SequencerHardware;
class XMLProtocol;

// What the manager does with the hardware: creates the objects on its thread, and reads the
// transmitter's stop state when idle. Tests give stand-ins.
struct MeasureMgrHardware {
  // Creates the switch, the transmitter and the receiver into the hardware holder.
  std::function<void()> create;
  // The transmitter's stop state, read under the PO lock; negative while it cannot be known
  // (nothing is reported then).
  std::function<int()> stopState;
  // Puts the transmitter into standby, under the PO lock; how every run ends.
  std::function<void()> standby;
  // What the sequencer drives; null: the hardware holder's objects.
  std::function<std::unique_ptr<SequencerHardware>()> sequencer;
  // Whether the receiver can measure (see ReceiverReady); null: it can.
  std::function<bool()> receiverReady;
  // Whether the data storage has the free space a run needs (see RoomToMeasure); null: it has.
  std::function<bool()> roomToMeasure;
};
// The instrument's: the relay switch, the 250 W transmitter and the receiver.
MeasureMgrHardware InstrumentHardware();

// Named waits of the manager; the defaults are the instrument's.
struct MeasureMgrTiming {
  // The queue wait, and so the period of the idle transmitter poll.
  unsigned pollMs = 500;
};

class MeasureMgr : public ZulThread {
 public:
  explicit MeasureMgr(MeasureMgrHardware hardware = InstrumentHardware(),
                      const MeasureMgrTiming& timing = MeasureMgrTiming());
  ~MeasureMgr() override;

  bool Run() override;
  bool IsMeasuring() const { return measuring_; }
  Sequencer* GetSequencerOf() const { return sequencer_.get(); }

 protected:
  // The measuring run of the protocol, which reported `requested` data points left: the
  // electrode test when asked for, then the sequencer's run. Errors that end the run are
  // logged and the transmitter always ends in standby. False only when failed electrodes
  // kept the run from starting; it has then told the threads that measuring stopped.
  virtual bool Measure(XMLProtocol* protocol, int requested);

 private:
  // Runs the kept request (message 10, or a restart of it, message 11); the request's first
  // run that is decided starts its session.
  void RunRequest();
  // A request or restart that came while a hold keeps runs from starting: the hold's reason is
  // logged and answers a request (null for a restart); nothing runs.
  void RefuseWhileHeld(MeasureRequest* asked, const char* reason);
  void PollTransmitter();

  MeasureMgrHardware hardware_;
  MeasureMgrTiming timing_;
  std::shared_ptr<MeasureRequest> request_;
  // A run of the kept request has started its session; its restarts measure under it.
  bool requestHasSession_ = false;
  std::unique_ptr<Sequencer> sequencer_;
  std::atomic<bool> measuring_{false};
  int lastTxState_ = 0;
  bool forceTxReport_ = true;
  // The stop count stamped on the request being run (see StopMeasuring).
  unsigned runStamp_ = 0;
  // The run being handled has started and its end is to be told once it is over.
  bool stopOwed_ = false;
};

// ---- Thread control ----
// Starts the one manager (nothing when it exists); the thread runs at priority. A manager
// whose thread cannot be created is deleted again.
void StartMeasureMgr(int priority, std::function<MeasureMgr*()> make = nullptr);
// Forgets the manager and ends its loop at the next turn.
void StopMeasureMgr();
// True once the manager has created the hardware; false after timeoutMs without that.
bool WaitMeasureMgrReady(int timeoutMs = 40000);
// Whether a run is asked for (a request or restart posted and not yet taken or dropped), being
// prepared or going: the one answer to "is a run going?", whoever started it (the keys, the
// console, a restart). It turns false before the run's end is announced (message 19). Asked
// under the Instrument lock, a false answer holds for as long as the lock is held, for what is
// changed under it: a run taken meanwhile prepares only once the lock is free.
bool IsMeasuring();
// Why the last run was ended by an error that the operator must read on the screen because
// the event log may not hold it (measured data the database did not take: a full disk), once;
// empty when there is none. Set before the manager announces that measuring stopped.
wxString TakeMeasuringStopReason();
// The manager's kernel task id, 0 when none runs.
int GetMeasureMgrTaskId();

// ---- Start of a run ----
// Whether the hardware holder's receiver has a working measuring channel (none answers when
// the FPGA did not load); takes the PO lock.
bool ReceiverReady();
// Whether the data storage has the free space measuring needs (the device provider's mounts).
bool RoomToMeasure();
// Why a measuring run must not start now, as the operator reads it; empty when it may: the
// receiver must be ready, a loaded task must have a data point left to measure and the data
// storage must have room. The caller holds the Instrument lock.
wxString MeasureStartRefusal();
// The texts of the refusals are in engine/readiness.h.

// ---- Requests ----
// Ownership passes; without a manager the message is deleted. A measure request is stamped
// with the count of stops so far.
void PostToMeasureMgr(Message* message);
// Posts the request; its answer tells whether the run started or why not (see MeasureAnswer).
// Starts are decided where they are posted (PostMeasureStartLocked, measure_request.h).
std::shared_ptr<const MeasureAnswer> PostMeasureRequest(std::shared_ptr<MeasureRequest> request);
// Posts a restart of the kept request (message 11), a run asked for like a request.
void PostMeasureRestart();
// Drops what is queued, clears the sequencer's running flag, answers a measure-error question
// that waits for the operator with "stop" (the run ends without waiting for a person) and
// wakes the manager. A request or restart dropped from the queue is told to the GUI as
// measuring stopped (message 19, to the GUI only), since it was shown as asked for there.
void StopMeasuring();
// Stops a run that is asked for or going, as StopMeasuring does, and waits until it has ended
// (what it measured stored, its end logged), at most `limit`. Between its looks it calls `turn`,
// which waits a little itself and answers whether to go on waiting; without one it sleeps a
// moment. True when no run goes any more.
bool StopMeasuringAndWait(std::chrono::milliseconds limit,
                          const std::function<bool()>& turn = nullptr);
// How long a quit waits for the run it stopped: a stop takes effect within a few seconds
// whatever the settings, so only a hung run waits it out.
constexpr std::chrono::milliseconds kQuitRunStopLimit{20000};
// While a hold lives no run starts, whoever asks: the manager logs the hold's reason, answers
// it to every request it takes meanwhile (also one queued before) and drops them and the
// restarts, and the console refuses its start with that reason. The power-off holds runs from
// the operator's yes until the power-off has been asked for; a change of the instrument's
// project, for as long as it takes; a probe procedure, until its end has left the boards.
// Made before the question whether a run goes on, a hold keeps the answer true: a run that
// starts meanwhile is seen measuring, or refused. Made under the Instrument lock once the
// answer there was no (starts are asked for under that lock), it refuses every run asked for
// after the answer and none before. Holds nest.
class MeasureStartHold {
 public:
  // The reason, a text as the operator reads it, must outlive the hold.
  explicit MeasureStartHold(const char* reason);
  ~MeasureStartHold();
  MeasureStartHold(const MeasureStartHold&) = delete;
  MeasureStartHold& operator=(const MeasureStartHold&) = delete;

 private:
  const char* reason_;
};
// The reason of the hold made last of those that live, null when none does.
const char* MeasureStartHoldReason();

// ---- Task and project helpers (see the source for the locks) ----
int UpdateTaskFromProtocol();
void SetCurrentStation(int stationId);
void SelectTask(int taskId);
void OpenActiveProject();
