// The analysis of one measure's sample stream: splits the receiver's words into frames,
// follows the frame markers' mark ids to the queued phase requests, integrates each phase's
// samples per channel over whole mains periods, stacks the phases and turns the stacks into
// SP, voltage, current, resistance, apparent-resistivity and IP value rows with deviations.
// It has no threads and reaches everything outside itself (phase queue, channel set-up,
// ranges, state reports, storage) through its virtual operations, so the live analyzer and the
// re-analysis of raw files share it. Parsing allocates nothing per word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "engine/signal.h"
#include "frontend/phase_request.h"
#include "layout/acquisition_settings.h"

class MeasureResults;
class Range;

// Analysis state codes reported to the sequencer (names 0 to 9 from AnalyzerStateName).
constexpr int kAnalyzeBegins = 1;
constexpr int kAnalyzeInitialized = 2;
constexpr int kAPhaseReady = 3;
constexpr int kAPhaseDone = 4;
constexpr int kAPhaseRequestRestart = 6;
constexpr int kAPhaseReportNegativeData = 7;
constexpr int kAPhaseReportErrorLimitOk = 8;
constexpr int kAnalyzeStoring = 10;
constexpr int kAnalyzeFinished = 11;

// Error codes of a failed analysis (the error argument of code 6).
constexpr int kAnalyzeErrorDma = 17;
constexpr int kAnalyzeErrorSequence = 18;
constexpr int kAnalyzeErrorChannel = 19;
constexpr int kAnalyzeErrorMarkId = 20;
constexpr int kAnalyzeErrorStore = 21;

// Receiver channel code of a temperature sensor.
constexpr int kChannelCodeTemperature = 1003;

class PhaseAnalyzer {
 public:
  // Channel numbers of the two monitors.
  static constexpr int kTxVoltageChannel = 12;
  static constexpr int kTxCurrentChannel = 13;
  // Channel words of a frame, and the frame marker's channel field.
  static constexpr int kMaxFrameChannels = 14;
  static constexpr int kMarkerChannel = 14;
  // Channel entries 0-11 that can carry a data point; done marks have room for 15.
  static constexpr int kMeasuringChannels = 12;
  static constexpr int kDoneMarks = 15;

  PhaseAnalyzer();
  virtual ~PhaseAnalyzer();
  PhaseAnalyzer(const PhaseAnalyzer&) = delete;
  PhaseAnalyzer& operator=(const PhaseAnalyzer&) = delete;

  // Parses count words in stream order; 0, or the first error code (19 too many channel
  // words in a frame, 20 unknown mark id, or a sequence error's code). An error stops the
  // parse at that word.
  int ParseWords(const uint32_t* words, size_t count);

  // ---- Operations of the host (the live analyzer or a raw-file analyzer) ----
  virtual bool WantsSignalRows();
  virtual void LoadSettings(int measureId);
  virtual int GetChannelCode(int ch);
  // Data point of the pair on channel ch, -1 when none; ch -1: that of the first channel
  // that has one.
  virtual int GetChannelDatapoint(int ch);
  virtual int GetChannelRangeId(int ch);
  virtual bool HasGeometry(int ch);
  virtual bool IsChannelInverted(int ch);
  virtual double GetGeometricFactor(int ch);
  // Resets the analysis for a new measure.
  virtual void NewMeasure(int measureId);
  virtual void MeasureFail(int code);
  virtual void EndMeasure();
  // Turns the stacks into value rows, stores them and reports the end of the measure.
  virtual void ComputeResults();
  // The id of the queued phase whose low 8 bits are markId, looked for after phase now;
  // -1 when none.
  virtual int FindPhaseId(int now, int markId);
  // Copies the queued request of the phase; false when it cannot.
  virtual bool GetPhaseRequest(int phaseId, PhaseRequest& out);
  // The receiver's ranges while phase phaseId ran: those the last A/D set-up at or before it
  // recorded. False when none is known; the channels' current ranges then stand in.
  virtual bool GetPhaseRanges(int phaseId, std::list<PhaseRange>& out);
  virtual void WritePhaseFile();
  virtual int ReportSequenceError(int ch, int newNumber, int expected);
  virtual int ReportBadChannel(int id);
  virtual void ClearExternalValues();
  virtual void TakeExternalValues(MeasureResults& results);
  virtual void ChannelRowsDone(int ch, int first, int second, int measureId);
  virtual void TrackChannelPeak(int ch, int phaseId, int kind, int min, int max);
  virtual void ReportOverRange(int ch, int phaseId);
  // The current range of receiver channel ch, null when the channel or its range is missing.
  virtual const Range* GetChannelRange(int ch) = 0;
  virtual void AddTransmitterValues(MeasureResults& results, int datapointId);
  virtual void AddChannelInfo(MeasureResults& results, int ch);
  // flagged: an earlier channel of this computation was reported already.
  virtual void ReportNegativeResistivity(int ch, double rho, bool flagged, double current,
                                         double dV);
  virtual void ReportLowCurrent(int ch, bool flagged, double current, double limit);
  // Whether the results were stored.
  virtual bool StoreResults(MeasureResults& results);
  virtual void OnChannelPeak(int ch, int phaseId, int kind, int min, int max, bool overRange);
  virtual void ReportResultsStored(int measureId);
  virtual void ReportState(int phaseId, int code, int error);
  virtual void WakeSequencer();
  virtual void SetChannelLimitReached(int ch, int limit, int kind);
  virtual double ScaleValue(int value);

  // ---- Stacking ----
  // Every channel 0-11 with a data point is done for kind 5 (SP) or 7 (RES and IP), or the
  // current phase is the Done phase.
  bool AllChannelsDone(int kind);
  // Marks the channel done when the stack limits or the error limit say so.
  bool MarkChannelDone(int ch, int kind, int stackCount, double relStdDev);
  // Clears the SP (5) or RES (7) stack; other kinds do nothing.
  void ResetStack(int kind);
  // Empties the frame store and the sequence table.
  void ClearFrame();

  // ---- What the analysis holds ----
  int GetMeasureId() const { return measureId_; }
  int GetTaskId() const { return taskId_; }
  int GetPhaseId() const { return phaseId_; }
  int GetPhaseKind() const { return kind_; }
  bool IsCollecting() const { return collecting_; }
  int GetFrameCount() const { return frameCount_; }
  int64_t GetWordCount() const { return wordCount_; }
  int GetDoneMark(int kind, int ch) const;
  const std::vector<std::unique_ptr<Signal>>& GetRecords() const { return records_; }
  const SignalList& GetSpStack() const { return spStack_; }
  const SignalList& GetResStack() const { return resStack_; }
  const std::vector<SignalList>& GetIpWindowStacks() const { return ipWindowStacks_; }
  const SignalList& GetIpAllStack() const { return ipAllStack_; }
  const DriftStore& GetDriftStore() const { return driftStore_; }
  const AcqSettings& GetSettings() const { return settings_; }

 protected:
  AcqSettings& Settings() { return settings_; }
  void SetTaskId(int taskId) { taskId_ = taskId; }

 private:
  int ProcessFrame(uint32_t marker);
  int CheckSequence(int ch, uint32_t word, bool marker);
  void AccumulateFrame();
  bool BeginPhase(int phaseId);
  bool NextIpWindow();
  void EndPhase();
  void GetIpWindowInfo(int index, int* samples, double* seconds) const;
  void OpenRecord(int windowIndex, int frames, double seconds);
  void MarkStack(int kind, const SignalList& stack, int mode);
  // The range channel ch of the record was sampled with; the current range where the record
  // knows none.
  const Range* RecordRange(const Signal& record, int ch);
  // That of a stack's samples: its records share their ranges, since an A/D set-up resets
  // the stacks it would otherwise mix (BeginPhase).
  const Range* StackRange(const SignalList& stack, int ch);

  AcqSettings settings_;
  int measureId_ = -1;
  int taskId_ = -1;
  int frameCount_ = 0;
  int64_t wordCount_ = 0;  // words parsed since the analyzer began
  int phaseFrameCount_ = 0;

  PhaseRequest request_;
  std::shared_ptr<const SampleRanges> phaseRanges_;  // of the current phase's records
  int phaseId_ = -1;
  bool collecting_ = false;
  bool phaseReady_ = false;  // the current phase ended by its sample count (code 3)
  int kind_ = 0;
  int polarity_ = 0;
  int samplesLeft_ = 0;
  int ipWindowIndex_ = 0;
  int ipWindowSamplesLeft_ = 0;

  std::vector<std::unique_ptr<Signal>> records_;  // every record of the measure
  Signal* current_ = nullptr;
  SignalList spStack_{kListKindSp, 0};
  SignalList resStack_{kListKindRes, 0};
  std::vector<SignalList> ipWindowStacks_;
  SignalList ipAllStack_{kListKindIpAll, 0};
  DriftStore driftStore_;
  std::array<int, kDoneMarks> spDone_{};
  std::array<int, kDoneMarks> resDone_{};

  std::array<uint32_t, kMaxFrameChannels + 1> frame_{};
  int frameWords_ = 0;
  static constexpr uint8_t kNoSequence = 255;
  std::array<uint8_t, 16> sequence_{};
};
