// The analyzer thread: takes the acquisition's sample blocks and runs the phase analysis on
// them against the live instrument (the sequencer's phase queue and channel assignment, the
// receiver and transmitter, the project store and the GUI). While raw saving is on it also
// keeps each block in the measure's raw file. A collect mode hands whole blocks to a waiting
// caller instead. Every block goes back to the acquisition once it is done with.
#pragma once

#include <wx/string.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/zul_thread.h"
#include "engine/acquisition.h"
#include "engine/phase_analyzer.h"
#include "store/result.h"

// Analyzer thread states.
enum AnalyzerThreadState {
  ANALYZER_IDLE = 0,
  ANALYZER_ANALYZING = 1,
  ANALYZER_COLLECT = 2,
};

// Raw saving asked for on the command line; the acquisition setting Fullwaveform asks too.
void SetRawSaveEnabled(bool enabled);
bool IsRawSaveEnabled();
// Prints a failed write of a raw or phase-request file: "disk full" when the file system had
// no room (ENOSPC), else the system's text of the error.
void ReportFileWriteError(const char* path, int error);

// The file of one acquisition run and the block writes into it. Each block is written by a
// thread of its own while the analyzer parses the same block; the analyzer waits for the
// write before the block goes back. A file that cannot be opened or written is reported
// once per run.
class RawFileWriter {
 public:
  // The limit of one write.
  static constexpr unsigned kWriteLimitMs = 100000;

  ~RawFileWriter();
  bool HasName() const { return !path_.empty(); }
  void SetName(const std::string& path) { path_ = path; }
  // Starts writing the block's whole words (opening the file with "wb" first when needed).
  void StartWrite(const RawDataBlockPtr& block);
  // False when the write did not end within its limit (reported).
  bool WaitWritten();
  void Close();
  const std::string& GetName() const { return path_; }

 private:
  void Write(const RawDataBlockPtr& block, size_t bytes);

  std::string path_;
  FILE* file_ = nullptr;
  bool reported_ = false;
  WaitCounter counter_;
  std::mutex writeMutex_;  // a write that outlived its limit never runs beside the next one
  std::unique_ptr<std::thread> writer_;
  std::vector<std::unique_ptr<std::thread>> late_;  // writes past their limit
};

// What collect mode answers.
struct CollectState {
  int code = 0;
  int collectedBytes = 0;
};

struct AnalyzerOptions {
  std::function<void(RawDataBlockPtr)> returnBlock;  // default: ReturnRawBlock
};

class Analyzer : public ZulThread, public PhaseAnalyzer {
 public:
  // How long the loop waits for a message.
  static constexpr unsigned kMessageWaitMs = 250;

  explicit Analyzer(AnalyzerOptions options = AnalyzerOptions());
  ~Analyzer() override;

  bool Run() override;
  wxString GetStatusText() override { return StateName(GetSyncState()); }
  static wxString StateName(int state);

  // Collect mode.
  void StartCollect(int bytes);
  void CollectBlock(RawDataBlockPtr block);
  // 0 when enough was collected or the acquisition ended, -2 nothing started, -3 read
  // error, -4 the acquisition stopped, -1 on time-out (0 ms: no limit).
  int WaitCollect(int timeoutMs);
  // Hands each collected word to the visitor until it answers false; returns the blocks.
  void ConsumeCollected(const std::function<bool(uint32_t)>& visitor);
  void CancelCollect();
  CollectState GetCollectState();

  // ---- The analysis against the live instrument ----
  bool WantsSignalRows() override;
  void LoadSettings(int measureId) override;
  int GetChannelCode(int ch) override;
  int GetChannelDatapoint(int ch) override;
  int GetChannelRangeId(int ch) override;
  bool HasGeometry(int ch) override;
  bool IsChannelInverted(int ch) override;
  double GetGeometricFactor(int ch) override;
  void NewMeasure(int measureId) override;
  void MeasureFail(int code) override;
  int FindPhaseId(int now, int markId) override;
  bool GetPhaseRequest(int phaseId, PhaseRequest& out) override;
  bool GetPhaseRanges(int phaseId, std::list<PhaseRange>& out) override;
  void WritePhaseFile() override;
  int ReportSequenceError(int ch, int newNumber, int expected) override;
  int ReportBadChannel(int id) override;
  void ClearExternalValues() override;
  void TakeExternalValues(MeasureResults& results) override;
  void TrackChannelPeak(int ch, int phaseId, int kind, int min, int max) override;
  void ReportOverRange(int ch, int phaseId) override;
  const Range* GetChannelRange(int ch) override;
  void AddTransmitterValues(MeasureResults& results, int datapointId) override;
  void AddChannelInfo(MeasureResults& results, int ch) override;
  void ReportNegativeResistivity(int ch, double rho, bool flagged, double current,
                                 double dV) override;
  void ReportLowCurrent(int ch, bool flagged, double current, double limit) override;
  bool StoreResults(MeasureResults& results) override;
  void OnChannelPeak(int ch, int phaseId, int kind, int min, int max, bool overRange) override;
  void ReportResultsStored(int measureId) override;
  void ReportState(int phaseId, int code, int error) override;
  void WakeSequencer() override;
  void SetChannelLimitReached(int ch, int limit, int kind) override;

 private:
  void HandleMessage(Message& message, RawDataBlockPtr* kept);
  // False when the block must stay out (its write did not end).
  bool ProcessBlock(const RawDataBlockPtr& block);
  bool SavesRaw();
  void SetCollectCode(int code);

  AnalyzerOptions options_;
  RawFileWriter rawFile_;
  std::list<PendingExternalValuePtr> external_;

  std::mutex collectMutex_;
  std::condition_variable collectCondition_;
  int collectCode_ = 0;
  RawDataList collected_;
  int wantedBytes_ = 0;
  int collectedBytes_ = 0;
  int consumedBytes_ = 0;
};

// The one analyzer thread. False when the toolkit refused to create it (none exists then).
bool StartAnalyzer(int priority, AnalyzerOptions options = AnalyzerOptions());
void StopAnalyzer();
// The analyzer's kernel task id, 0 when none runs.
int GetAnalyzerThreadTaskId();
// Ownership passes; the message is deleted when no analyzer exists.
void PostToAnalyzer(Message* message);
// False when no analyzer exists or the wait timed out.
bool WaitAnalyzerState(int state, int timeoutMs);
// Collect mode on the one analyzer; -2 (nothing) without one.
int AnalyzerWaitCollect(int timeoutMs);
void AnalyzerConsumeCollected(const std::function<bool(uint32_t)>& visitor);
void AnalyzerCancelCollect();
CollectState AnalyzerGetCollectState();
