// The receiver board: the 14 A/D channels (12 measuring channels, the transmitter's voltage
// and current monitors), their power, the set-up of each measure, the configuration and
// self-calibration of the converters around the acquisition thread, and the receiver's part
// in the phases. What it needs of the measurement engine (acquisition controls, analyzer,
// multimeter) goes through a link the engine provides; without one those steps do nothing.
#pragma once

#include <chrono>
#include <memory>

#include "core/device.h"
#include "frontend/adc1256.h"
#include "frontend/phase.h"

class ChannelAssignment;
struct CalibrationReport;
struct PhaseRequest;

// Messages the receiver posts.
constexpr int kMsgAnalyzeStart = 31;
constexpr int kMsgAnalyzeEnd = 34;
constexpr int kMsgMultimeterVoltage = 42;
constexpr int kMsgMultimeterCurrentLow = 43;   // 0.1 A
constexpr int kMsgMultimeterCurrentHigh = 44;  // 10 A
constexpr int kMsgMultimeterMeasure = 45;

// The analyzer state the receiver waits for after announcing a measure.
constexpr int kAnalyzerStateReady = 1;
// What the sequencer waits for after an "Auto range" phase: the analyzer's end of the phase.
constexpr int kAnalyzerWaitPhaseDone = 3;

class ReceiverEngineLink {
 public:
  virtual ~ReceiverEngineLink() = default;
  // Acquisition thread: start reading; stop; stop and drain the stream.
  virtual void AcqStartReading() = 0;
  virtual void AcqStop() = 0;
  virtual void AcqStopAndFlush() = 0;
  virtual void SetAcqFrameWords(int words) = 0;
  virtual void SetAcqSampleRate(double samplesPerSecond) = 0;
  virtual void PostToAnalyzer(int message, int argument) = 0;
  // True when the analyzer reached the state within the time.
  virtual bool WaitAnalyzerState(int state, std::chrono::milliseconds timeout) = 0;
  virtual void PostToMultimeter(int message, int argument) = 0;
  virtual void RequestAnalyzerWait(int phaseId, int what) = 0;
};

class Receiver : public Device, public Phase {
 public:
  // Registers the phase part with manager (may be null) under the PO lock.
  Receiver(const wxString& name, PhaseObjectManager* manager);
  ~Receiver() override;

  virtual void ApplySetup(ChannelAssignment* assignment) = 0;
  virtual bool IsAgcSearching() const = 0;
  virtual bool HasPendingRange() const = 0;
  virtual Adc1256* GetChannel(unsigned index) const = 0;
  virtual int ChannelCount(bool withMonitors) const = 0;
  virtual int WorkingChannelCount(bool withMonitors) const = 0;
  virtual void AddPhaseRanges(PhaseRequest& request);
  virtual void CalibrateAll(CalibrationReport* report);

  bool IsMultimeterOn() const { return multimeterOn_; }

 protected:
  bool multimeterOn_ = false;

 private:
  PhaseObjectManager* manager_;
};

struct ReceiverTiming {
  // The converter boards settle after their power comes on.
  std::chrono::milliseconds powerUpWait{500};
  // How long the receiver waits for the analyzer to take a new measure.
  std::chrono::milliseconds analyzerWait{5000};
};

class S2Receiver : public Receiver {
 public:
  static constexpr int kChannelCount = 14;
  static constexpr int kMeasuringChannelCount = 12;

  // Builds the board on the A/D bus: 14 channels, power and probe, board identities.
  S2Receiver(PhaseObjectManager* manager, std::shared_ptr<ReceiverEngineLink> link,
             const ReceiverTiming& timing = ReceiverTiming());
  ~S2Receiver() override;

  void ApplySetup(ChannelAssignment* assignment) override;
  bool IsAgcSearching() const override;
  bool HasPendingRange() const override;
  Adc1256* GetChannel(unsigned index) const override;
  int ChannelCount(bool withMonitors) const override { return withMonitors ? 14 : 12; }
  int WorkingChannelCount(bool withMonitors) const override;
  void AddPhaseRanges(PhaseRequest& request) override;
  void CalibrateAll(CalibrationReport* report) override;
  void OnPhase(ChannelAssignment* assignment, int kind, int step) override;

  bool ConfigureAdcs(bool selfCal);
  int PowerUpAndProbe();
  void PowerDown();

  bool IsMains60Hz() const { return mains60Hz_; }
  bool IsAcquisitionRunning() const { return acquisitionRunning_; }

 private:
  bool Present(int index) const;
  void WaitReady(int polls, const char* timeoutMessage);

  std::unique_ptr<Adc1256> channels_[kChannelCount];
  int workingCount_ = 0;
  bool mains60Hz_ = false;
  bool acquisitionRunning_ = false;
  std::shared_ptr<ReceiverEngineLink> link_;
  ReceiverTiming timing_;
};
