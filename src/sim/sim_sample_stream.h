// The FPGA's sample stream and the two sample-stream devices that deliver it: frames of 32-bit
// words (one per enabled channel, then a marker with the mark id), generated lazily from the
// recorded state whenever the state changes or a reader asks, so no thread runs and the
// content is deterministic for a seed. Every sample is the converter's output for the ground
// model's state at the frame's instant. The DMA device ("/dev/atmel_spi_slave.0") takes frames
// into a ring of blocks while started; the plain stream ("/dev/spi_slave_atmel0") while open.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/sample_stream_device.h"
#include "sim/sim_adc_bus.h"
#include "sim/sim_fpga_board.h"
#include "sim/sim_ground_model.h"
#include "sim/sim_normal_source.h"

class SimDeviceRegistry;

constexpr const char* kSimDmaStreamPath = "/dev/atmel_spi_slave.0";
constexpr const char* kSimPlainStreamPath = "/dev/spi_slave_atmel0";

// Word layout.
constexpr int kSimStreamChannelShift = 24;
constexpr int kSimStreamSequenceShift = 28;
constexpr int kSimStreamMarkShift = 16;
constexpr uint32_t kSimStreamMarkerChannel = 14;
constexpr uint32_t kSimStreamNotAccumulated = 15;

// The status record the DMA device fills: nine 32-bit values.
struct SimStreamStatus {
  int32_t started = 0;
  int32_t configured = 0;
  int32_t count = 0;
  int32_t blockBytes = 0;
  int32_t readableBytes = 0;
  int32_t overruns = 0;
  int32_t framesTaken = 0;
  int32_t lastMarkId = 0;
  int32_t reserved = 0;
};

class SimSampleStream : public SimSamplingLink,
                        public SimConverterWatcher,
                        public std::enable_shared_from_this<SimSampleStream> {
 public:
  // One-shot faults, each applied to the next frame generated.
  enum class Fault {
    kSkipSequence,    // a channel word's sequence number jumps by two
    kDropWord,        // the first channel word is missing
    kStrayMarkId,     // the marker carries a mark id one above the active one
    kNotAccumulated,  // a word of channel field 15 before the marker
  };
  // Seconds on the stream's clock.
  using Clock = std::function<double()>;

  SimSampleStream(std::shared_ptr<SimFpgaBoard> fpga, std::shared_ptr<SimAdcBus> adcBus,
                  uint32_t seed = 1);

  // Attaches both device paths and registers with the FPGA for its sampling changes.
  void AttachTo(SimDeviceRegistry& registry);
  std::unique_ptr<SampleStreamDevice> OpenDevice(SampleStreamKind kind);

  // Replaces the real-time clock (seconds since construction), e.g. by a test's own.
  void SetClock(Clock clock);
  double Now() const;

  // The ground: every change first generates the frames due with the old state.
  void ChangeGround(const std::function<void(SimGroundModel&)>& change);
  // Reads of the ground's present state (no frames are generated).
  double GroundValue(const std::function<double(const SimGroundModel&)>& query) const;
  // The transmitter's side: amperes (signed by polarity) from A to B through the ground; it
  // flows only while the FPGA's current gate is open.
  void SetTransmitterCurrent(SimElectrodeId a, SimElectrodeId b, double amperes);
  // Potential between two electrodes now, without hum or noise.
  double PotentialNow(SimElectrodeId m, SimElectrodeId n);

  // Converter noise in codes at 1000 samples per second and above (default 1.5); slower data
  // rates average it down with the square root of the rate.
  void SetConverterNoise(double codes);
  void InjectFault(Fault fault);
  // Limits of the DMA device's dry read time-out while the FPGA samples (default 20 ms and
  // 500 ms); without sampling a dry read answers 0 at once.
  void SetDryTimeoutLimits(double minSeconds, double maxSeconds);
  // The DMA device's node stays but opening it fails (a missing node: detach its path).
  void SetDmaUnopenable(bool unopenable);

  // Observation.
  SimStreamStatus Status();
  long long FramesGenerated();
  int PendingReads() const;
  std::vector<std::string> Violations() const;

  // FPGA side.
  void OnSamplingState(const SimSamplingState& state) override;
  // A/D bus side: converter settings are about to change.
  void BeforeConverterTraffic() override;

  // Device side, used by the handles.
  int DmaCommandStart();
  int DmaCommandStop();
  int DmaCommandFlush();
  int DmaCommandConfigure(int32_t count, int32_t blockBytes);
  int DmaCommandReset();
  int DmaRead(void* buffer, size_t size);
  void PlainOpen();
  void PlainClose();
  int PlainFlush();
  int PlainRead(void* buffer, size_t size);

 private:
  void GenerateUntil(double now);  // with mutex_ held
  void EmitFrame(double t);        // with mutex_ held
  void Take(const std::vector<uint8_t>& bytes);
  void CompleteDmaBlock(size_t bytes);
  void StopTaking();
  void UpdateCurrent(double now);
  size_t FrameBytes() const;
  double DryTimeoutSeconds() const;
  // When a waiting read should next generate frames and look for a full block.
  std::chrono::steady_clock::time_point NextLook(std::chrono::steady_clock::time_point now) const;

  std::shared_ptr<SimFpgaBoard> fpga_;
  std::shared_ptr<SimAdcBus> adcBus_;
  // The real-time clock counts from clockOrigin_; a test's clock replaces it.
  std::chrono::steady_clock::time_point clockOrigin_;
  bool realTimeClock_ = true;
  Clock clock_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  SimGroundModel ground_;
  SimNormalSource normal_;
  double converterNoiseCodes_ = 1.5;
  std::vector<Fault> faults_;
  std::vector<std::string> violations_;

  // Sampling as the FPGA last told, and the frame clock.
  SimSamplingState state_;
  double rateHz_ = 0;
  double clockStart_ = 0;
  long long nextFrame_ = 1;  // frame k is due at clockStart_ + k / rateHz_
  std::array<uint8_t, 16> sequence_{};
  long long framesGenerated_ = 0;

  // The transmitter's output before the gate.
  SimElectrodeId sourceA_, sourceB_;
  double sourceAmperes_ = 0;
  bool transmitterSet_ = false;  // until then the monitors keep what was set on the bus
  bool dmaUnopenable_ = false;

  // DMA device.
  bool dmaStarted_ = false;
  bool dmaConfigured_ = false;
  int32_t dmaCount_ = 0;
  int32_t dmaBlockBytes_ = 0;
  std::deque<uint8_t> dmaReadable_;
  std::vector<uint8_t> dmaPartial_;
  bool dmaOverrunPending_ = false;
  int32_t dmaOverruns_ = 0;
  int32_t framesTaken_ = 0;
  long long interruptions_ = 0;  // flush, stop and reset end a pending read
  int pendingReads_ = 0;
  double dryMinSeconds_ = 0.020;
  double dryMaxSeconds_ = 0.500;

  // Plain stream.
  int plainOpen_ = 0;
  std::deque<uint8_t> plainBuffer_;
  bool plainOverrunPending_ = false;
  bool plainStopped_ = false;
};
