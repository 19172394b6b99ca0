// The order to start measuring that the operator's side hands to the measurement manager:
// the task and station it was started for, and the answer the manager gives it. The settings a
// run measures with are the task's, which the manager loads as it runs the request. A request
// belongs to one thread at a time (builder, message, manager) and needs no lock, but for its
// answer; the manager keeps only the latest one.
#pragma once

#include <wx/string.h>

#include <memory>
#include <mutex>

// What became of one request, for whoever posted it and must tell the operator: the manager
// settles it once, as it starts the run or refuses it (with the refusal's text); a request that
// goes without either (dropped by a stop, or with no manager to take it) settles as dropped.
class MeasureAnswer {
 public:
  enum class Outcome { kPending, kStarted, kRefused, kDropped };

  // The first settlement holds; later ones change nothing.
  void Settle(Outcome outcome, const wxString& reason = wxString()) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (outcome_ != Outcome::kPending) return;
    outcome_ = outcome;
    reason_ = reason;
  }
  // The outcome so far, and with a refusal its text.
  Outcome Get(wxString* reason = nullptr) const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (reason != nullptr) *reason = reason_;
    return outcome_;
  }

 private:
  mutable std::mutex mutex_;
  Outcome outcome_ = Outcome::kPending;
  wxString reason_;
};

class MeasureRequest {
 public:
  // Task 0, station 0.
  MeasureRequest() = default;
  // A request that goes unsettled was dropped.
  ~MeasureRequest() { answer_->Settle(MeasureAnswer::Outcome::kDropped); }
  // One request, one answer: a copy would settle its original's answer as it goes.
  MeasureRequest(const MeasureRequest&) = delete;
  MeasureRequest& operator=(const MeasureRequest&) = delete;

  void Set(int taskId, int stationId) {
    taskId_ = taskId;
    stationId_ = stationId;
  }

  int GetTaskId() const { return taskId_; }
  int GetStationId() const { return stationId_; }
  // The answer the manager gives; settled by the manager only.
  std::shared_ptr<const MeasureAnswer> GetAnswer() const { return answer_; }
  void Settle(MeasureAnswer::Outcome outcome, const wxString& reason = wxString()) {
    answer_->Settle(outcome, reason);
  }

 private:
  int taskId_ = 0;
  int stationId_ = 0;
  std::shared_ptr<MeasureAnswer> answer_ = std::make_shared<MeasureAnswer>();
};

// Who starts a measurement: the task id comes from the active task, except on the
// borehole-log page (the instrument's task).
enum class MeasureRequestSource { kPage, kBoreholePage, kConsole };

// The request of a start, built under the Instrument lock the caller holds: the task and its
// current station (-1 without a loaded task). It writes nothing: the measurement manager starts
// the session as it runs the request, with the settings the run measures with, so that a
// request refused or dropped leaves no session behind. Null without an open project.
std::unique_ptr<MeasureRequest> BuildMeasureRequestLocked(MeasureRequestSource source);

// What became of a start asked for where it is posted.
struct MeasureStart {
  enum class Outcome {
    kPosted,     // the request is posted; `answer` tells what the manager makes of it
    kMeasuring,  // refused: a run is asked for, being prepared or going, whoever started it
    kHeld,       // refused: a hold keeps runs from starting; `heldReason` says why
    kNoProject,  // nothing asked: no project is open
  };
  Outcome outcome = Outcome::kNoProject;
  const char* heldReason = nullptr;
  std::shared_ptr<const MeasureAnswer> answer;
};
// Every start, the keys' and the console's, is decided here, where it is posted, under the
// Instrument lock the caller holds (every change of the instrument's project or task is made
// under it too, and asks whether a run goes on): refused while a run is asked for or going,
// or while a hold is on; else its request is built and posted. A refused start writes
// nothing. The caller's own checks (readiness, the operator's dialogs) come before.
MeasureStart PostMeasureStartLocked(MeasureRequestSource source);
