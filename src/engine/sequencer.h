// The meeting point of the measuring thread and the analyzer thread: the queue of phase
// requests that tells the analyzer which phase each mark id of the stream belongs to, the
// analyzer's state reports and the error text of its checks, and the channel assignment of
// the current measure. The analyzer reaches it only through the global pointer and only
// through the services below, each of which takes the sequencer mutex.
#pragma once

#include <wx/string.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "frontend/phase_request.h"

class AcqSettings;
class ChannelAssignment;

class Sequencer {
 public:
  Sequencer();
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
  bool IsRunning() const { return running_; }
  void SetRunning(bool running) { running_ = running; }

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
  int GetPhaseKind(int id);
  int GetPhaseTxPolarity(int id);
  void WritePhaseRequests(FILE* file);
  void AddErrorText(const wxString& text);
  void ClearErrorText();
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
  bool running_ = true;
  std::unique_ptr<ChannelAssignment> assignment_;
};

// The one sequencer while it exists; null otherwise.
Sequencer* GetSequencer();
