// Simulated sample stream. The frame clock runs at converter 0's data rate from one period
// after sampling-on or the CTRL strobe; frame k carries the samples of instant k / rate. The
// DMA ring fills in blocks that become readable when full, on a flush or when taking stops; a
// block that finds the ring full is dropped and the next read fails with EIO. Frames are made
// when someone looks: on the real-time clock a waiting read sleeps until the frame that fills
// the running block is due (or something changes), on a test's own clock it wakes every few
// milliseconds to see whether that clock has moved.
// A read that finds nothing waits about two blocks' worth of frames while the FPGA samples;
// when it does not, the stream has ended (its unfinished block was handed on when taking
// stopped) and nothing can come, so such a read answers 0 at once, as an end of stream.
#include "sim/sim_sample_stream.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "sim/sim_device_registry.h"

namespace {

// Every stream word is four bytes, written lowest byte first.
constexpr size_t kWordBytes = 4;
// Codes are 24-bit two's complement, and the mask keeps the low 24 bits of a negative int32.
constexpr uint32_t kCodeMask = 0xFFFFFF;
// Each field has its own sequence counter, which wraps from 15 to 0.
constexpr int kSequenceModulus = 16;
// The plain stream's buffer, as large as the DMA ring the acquisition thread configures.
constexpr size_t kPlainBufferBytes = 64 * 4096;
// Converter noise is given at this rate and averages down below it.
constexpr double kNoiseReferenceRateHz = 1000;
// How often a waiting read on a test's clock generates the frames that have become due.
constexpr auto kReadPollInterval = std::chrono::milliseconds(2);
// These bounds are the signed 24-bit range, which noisy codes are clamped to.
constexpr int32_t kMinCode = -8388608;
constexpr int32_t kMaxCode = 8388607;

// Forwards the DMA command interface to the stream. Status discards the stream's answer and
// reports 0.
class DmaHandle : public SampleStreamDevice {
 public:
  explicit DmaHandle(std::shared_ptr<SimSampleStream> stream) : stream_(std::move(stream)) {}
  SampleStreamKind Kind() const override { return SampleStreamKind::kDmaCommands; }
  int Start() override { return stream_->DmaCommandStart(); }
  int Stop() override { return stream_->DmaCommandStop(); }
  int Flush() override { return stream_->DmaCommandFlush(); }
  int Status() override {
    stream_->Status();
    return 0;
  }
  int Configure(int32_t count, int32_t blockBytes) override {
    return stream_->DmaCommandConfigure(count, blockBytes);
  }
  int Reset() override { return stream_->DmaCommandReset(); }
  int Read(void* buffer, size_t size) override { return stream_->DmaRead(buffer, size); }

 private:
  std::shared_ptr<SimSampleStream> stream_;
};

// Opening counts one more plain reader and destruction one fewer. The DMA-only commands do nothing
// and succeed.
class PlainHandle : public SampleStreamDevice {
 public:
  explicit PlainHandle(std::shared_ptr<SimSampleStream> stream) : stream_(std::move(stream)) {
    stream_->PlainOpen();
  }
  ~PlainHandle() override { stream_->PlainClose(); }
  SampleStreamKind Kind() const override { return SampleStreamKind::kPlainStream; }
  int Start() override { return 0; }
  int Stop() override { return 0; }
  int Flush() override { return stream_->PlainFlush(); }
  int Status() override { return 0; }
  int Configure(int32_t, int32_t) override { return 0; }
  int Reset() override { return 0; }
  int Read(void* buffer, size_t size) override { return stream_->PlainRead(buffer, size); }

 private:
  std::shared_ptr<SimSampleStream> stream_;
};

// For example, word 0x12345678 is appended as the bytes 78 56 34 12.
void AppendWord(std::vector<uint8_t>& bytes, uint32_t word) {
  for (size_t i = 0; i < kWordBytes; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Moves at most size bytes from the front of from and returns how many moved, which is 0 when
// either side is empty.
size_t CopyOut(std::deque<uint8_t>& from, void* buffer, size_t size) {
  const size_t count = std::min(size, from.size());
  std::copy_n(from.begin(), count, static_cast<uint8_t*>(buffer));
  from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

}  // namespace

// The ground is seeded with seed and the noise generator with seed + 1. The default clock counts
// seconds from clockOrigin_, which NextLook relies on to turn frame times into wall time.
SimSampleStream::SimSampleStream(std::shared_ptr<SimFpgaBoard> fpga,
                                 std::shared_ptr<SimAdcBus> adcBus, uint32_t seed)
    : fpga_(std::move(fpga)),
      adcBus_(std::move(adcBus)),
      clockOrigin_(std::chrono::steady_clock::now()),
      ground_(seed),
      normal_(seed + 1) {
  const auto start = clockOrigin_;
  clock_ = [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
}

// The device factories hold a weak pointer, so opening after the stream is gone yields null. The
// final call adopts the FPGA's present sampling state.
void SimSampleStream::AttachTo(SimDeviceRegistry& registry) {
  std::weak_ptr<SimSampleStream> weak = shared_from_this();
  registry.AttachSampleStream(kSimDmaStreamPath, [weak]() -> std::unique_ptr<SampleStreamDevice> {
    const auto stream = weak.lock();
    return stream ? stream->OpenDevice(SampleStreamKind::kDmaCommands) : nullptr;
  });
  registry.AttachSampleStream(kSimPlainStreamPath, [weak]() -> std::unique_ptr<SampleStreamDevice> {
    const auto stream = weak.lock();
    return stream ? stream->OpenDevice(SampleStreamKind::kPlainStream) : nullptr;
  });
  fpga_->SetSamplingLink(weak);
  adcBus_->SetConverterWatcher(weak);
  OnSamplingState(fpga_->SamplingState());
}

// The plain stream always opens, while the DMA device refuses while dmaUnopenable_ is set.
std::unique_ptr<SampleStreamDevice> SimSampleStream::OpenDevice(SampleStreamKind kind) {
  if (kind == SampleStreamKind::kPlainStream) {
    return std::make_unique<PlainHandle>(shared_from_this());
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dmaUnopenable_) return nullptr;
  }
  return std::make_unique<DmaHandle>(shared_from_this());
}

// A clock set here is not real time, so waiting reads poll it every 2 ms instead of sleeping to a
// frame's due time.
void SimSampleStream::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
  realTimeClock_ = false;
}

// This reads clock_ without locking, so callers hold mutex_.
double SimSampleStream::Now() const { return clock_(); }

// Frames due so far are made with the old ground, so the change takes effect at the present
// instant.
void SimSampleStream::ChangeGround(const std::function<void(SimGroundModel&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  change(ground_);
}

double SimSampleStream::GroundValue(
    const std::function<double(const SimGroundModel&)>& query) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return query(ground_);
}

// The new source applies from now, and it flows only while the FPGA's current gate is open (see
// UpdateCurrent).
void SimSampleStream::SetTransmitterCurrent(SimElectrodeId a, SimElectrodeId b, double amperes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const double now = Now();
  GenerateUntil(now);
  // Without contact at either electrode no current can flow.
  if (!std::isfinite(ground_.LoadResistance(a, b))) amperes = 0;
  sourceA_ = a;
  sourceB_ = b;
  sourceAmperes_ = amperes;
  transmitterSet_ = true;
  UpdateCurrent(now);
}

double SimSampleStream::PotentialNow(SimElectrodeId m, SimElectrodeId n) {
  std::lock_guard<std::mutex> lock(mutex_);
  const double now = Now();
  GenerateUntil(now);
  return ground_.Potential(now, m, n);
}

void SimSampleStream::SetConverterNoise(double codes) {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  converterNoiseCodes_ = codes;
}

void SimSampleStream::InjectFault(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  faults_.push_back(fault);
}

void SimSampleStream::SetDryTimeoutLimits(double minSeconds, double maxSeconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  dryMinSeconds_ = minSeconds;
  dryMaxSeconds_ = maxSeconds;
}

void SimSampleStream::SetDmaUnopenable(bool unopenable) {
  std::lock_guard<std::mutex> lock(mutex_);
  dmaUnopenable_ = unopenable;
}

SimStreamStatus SimSampleStream::Status() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  SimStreamStatus status;
  status.started = dmaStarted_ ? 1 : 0;
  status.configured = dmaConfigured_ ? 1 : 0;
  status.count = dmaCount_;
  status.blockBytes = dmaBlockBytes_;
  status.readableBytes = static_cast<int32_t>(dmaReadable_.size());
  status.overruns = dmaOverruns_;
  status.framesTaken = framesTaken_;
  status.lastMarkId = state_.markId;
  return status;
}

long long SimSampleStream::FramesGenerated() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  return framesGenerated_;
}

int SimSampleStream::PendingReads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pendingReads_;
}

std::vector<std::string> SimSampleStream::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}

// Frames up to now are made under the old state. A rising sampling flag or a new strobe count
// restarts the frame clock and all sequence counters. The rate is reread only while sampling, and
// falling sampling hands on the unfinished DMA block.
void SimSampleStream::OnSamplingState(const SimSamplingState& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  const double now = Now();
  GenerateUntil(now);
  const SimSamplingState old = state_;
  state_ = state;
  const bool restart = (state.sampling && !old.sampling) || state.strobes != old.strobes;
  if (restart) {
    sequence_.fill(0);
    clockStart_ = now;
    // With nextFrame_ at 1, the first frame falls one period after the restart, at clockStart_ + 1
    // / rate.
    nextFrame_ = 1;
  }
  if (state.sampling && (restart || state.mask != old.mask)) {
    rateHz_ = adcBus_->FrameRateHz(state.mask);
  }
  if (old.sampling && !state.sampling) StopTaking();
  if (state.currentGate != old.currentGate) UpdateCurrent(now);
  changed_.notify_all();
}

// This brings frames up to date, so converter settings changed by the coming traffic affect only
// later frames.
void SimSampleStream::BeforeConverterTraffic() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
}

void SimSampleStream::UpdateCurrent(double now) {
  ground_.InjectCurrent(now, sourceA_, sourceB_, state_.currentGate ? sourceAmperes_ : 0);
}

// For example, at 1000 Hz and 5.3 ms after the start, due is 5, so frames 1 to 5 are made unless
// made already. While nobody takes frames, they are only counted.
void SimSampleStream::GenerateUntil(double now) {
  if (!state_.sampling || rateHz_ <= 0) return;
  const long long due = static_cast<long long>(std::floor((now - clockStart_) * rateHz_));
  if (due < nextFrame_) return;
  const bool taking =
      (dmaStarted_ && dmaConfigured_ && dmaBlockBytes_ > 0) || (plainOpen_ > 0 && !plainStopped_);
  if (!taking) {
    // Nobody takes the frames: only the counters move on.
    const long long frames = due - nextFrame_ + 1;
    // Advancing by frames modulo 16 leaves each counter where emitting those frames one by one
    // would have left it.
    const int steps = static_cast<int>(frames % kSequenceModulus);
    for (int field = 0; field <= static_cast<int>(kSimStreamMarkerChannel); ++field) {
      // Fields are the sampled converter channels, channel 0, and the marker. These are the same
      // fields EmitFrame writes, apart from the not-accumulated word.
      if (field == static_cast<int>(kSimStreamMarkerChannel) || (state_.mask & (1u << field)) ||
          field == 0) {
        sequence_[field] = static_cast<uint8_t>((sequence_[field] + steps) % kSequenceModulus);
      }
    }
    framesGenerated_ += frames;
    nextFrame_ = due + 1;
    return;
  }
  for (; nextFrame_ <= due; ++nextFrame_) {
    EmitFrame(clockStart_ + static_cast<double>(nextFrame_) / rateHz_);
  }
}

void SimSampleStream::EmitFrame(double t) {
  // Channel 0 is always sampled.
  const uint16_t mask = static_cast<uint16_t>(state_.mask | 1u);
  SimFrameInputs inputs;
  for (int channel = 0; channel < SimFrameInputs::kMeasuringChannels; ++channel) {
    if (!(mask & (1u << channel))) continue;
    const SimChannelPair& pair = ground_.ChannelPair(channel);
    // Unconnected channels keep default inputs and are not marked driven.
    if (!pair.connected) continue;
    inputs.driven[channel] = true;
    inputs.terminalVolts[channel] = ground_.ChannelTerminalVolts(channel, t);
    inputs.contactMOhm[channel] = ground_.ChannelContactM(channel);
    inputs.contactNOhm[channel] = ground_.ChannelContactN(channel);
  }
  inputs.transmitterDriven = transmitterSet_;
  inputs.transmitterVolts = ground_.TransmitterVolts();
  inputs.transmitterAmperes = ground_.Current();
  std::array<int32_t, SimAdcBus::kConverterCount> codes{};
  adcBus_->ConvertFrame(mask, inputs, codes);

  // For example, at 250 Hz noise is scaled by sqrt(0.25) = 0.5. At 1000 Hz and above it is applied
  // in full.
  const double noise = converterNoiseCodes_ *
                       std::sqrt(std::min(rateHz_, kNoiseReferenceRateHz) / kNoiseReferenceRateHz);
  bool skip = false, drop = false, stray = false, notAccumulated = false;
  // All queued faults are consumed by this one frame, and each kind acts at most once however
  // often it was queued.
  for (Fault fault : faults_) {
    skip |= fault == Fault::kSkipSequence;
    drop |= fault == Fault::kDropWord;
    stray |= fault == Fault::kStrayMarkId;
    notAccumulated |= fault == Fault::kNotAccumulated;
  }
  faults_.clear();

  std::vector<uint8_t> bytes;
  // The sequence goes above the field number above the payload. skipOne spends one extra count
  // first, so that word's sequence jumps by two.
  const auto word = [this](uint32_t field, uint32_t payload, bool skipOne) {
    if (skipOne) sequence_[field] = static_cast<uint8_t>((sequence_[field] + 1) % kSequenceModulus);
    const uint32_t sequence = sequence_[field];
    sequence_[field] = static_cast<uint8_t>((sequence + 1) % kSequenceModulus);
    return sequence << kSimStreamSequenceShift | field << kSimStreamChannelShift | payload;
  };
  bool first = true;
  for (int channel = 0; channel < SimAdcBus::kConverterCount; ++channel) {
    if (!(mask & (1u << channel))) continue;
    int32_t code = codes[channel];
    // A code of -1 passes through unchanged. Other codes get Gaussian noise, rounded and clamped
    // to 24 bits.
    if (code != -1 && noise > 0) {
      code = static_cast<int32_t>(
          std::clamp<double>(std::round(code + noise * normal_()), kMinCode, kMaxCode));
    }
    const uint32_t w = word(static_cast<uint32_t>(channel), static_cast<uint32_t>(code) & kCodeMask,
                            skip && first);
    // A dropped word still uses up its sequence count, so the gap shows in the next word of that
    // channel.
    if (!(drop && first)) AppendWord(bytes, w);
    first = false;
  }
  if (notAccumulated) AppendWord(bytes, word(kSimStreamNotAccumulated, 0, false));
  // The mark id is taken modulo 256, so a stray mark on id 255 reads 0.
  const uint8_t mark = static_cast<uint8_t>(state_.markId + (stray ? 1 : 0));
  AppendWord(bytes, word(kSimStreamMarkerChannel,
                         static_cast<uint32_t>(mark) << kSimStreamMarkShift, false));
  ++framesGenerated_;
  Take(bytes);
}

// A frame goes to both the DMA ring and the plain buffer when both are taking. A plain overrun
// stops plain taking until a flush or the last close.
void SimSampleStream::Take(const std::vector<uint8_t>& bytes) {
  if (dmaStarted_ && dmaConfigured_ && dmaBlockBytes_ > 0) {
    ++framesTaken_;
    const size_t block = static_cast<size_t>(dmaBlockBytes_);
    dmaPartial_.insert(dmaPartial_.end(), bytes.begin(), bytes.end());
    while (dmaPartial_.size() >= block) CompleteDmaBlock(block);
  }
  if (plainOpen_ > 0 && !plainStopped_) {
    if (plainBuffer_.size() + bytes.size() > kPlainBufferBytes) {
      plainOverrunPending_ = true;
      plainStopped_ = true;
    } else {
      plainBuffer_.insert(plainBuffer_.end(), bytes.begin(), bytes.end());
    }
  }
  changed_.notify_all();
}

// The ring holds count * blockBytes readable bytes, e.g. 4 blocks of 4096 bytes hold 16384. A
// block with no room is lost and flags an overrun, but it leaves dmaPartial_ either way.
void SimSampleStream::CompleteDmaBlock(size_t bytes) {
  const size_t capacity = static_cast<size_t>(dmaCount_) * static_cast<size_t>(dmaBlockBytes_);
  if (dmaReadable_.size() + bytes > capacity) {
    dmaOverrunPending_ = true;
    ++dmaOverruns_;
  } else {
    dmaReadable_.insert(dmaReadable_.end(), dmaPartial_.begin(),
                        dmaPartial_.begin() + static_cast<std::ptrdiff_t>(bytes));
  }
  dmaPartial_.erase(dmaPartial_.begin(), dmaPartial_.begin() + static_cast<std::ptrdiff_t>(bytes));
  changed_.notify_all();
}

// The partial block is handed on at its present length, so the last block may be shorter than
// blockBytes.
void SimSampleStream::StopTaking() {
  if (!dmaPartial_.empty()) CompleteDmaBlock(dmaPartial_.size());
  changed_.notify_all();
}

// One word per sampled channel plus the marker. For example, mask 0b101 gives (2 + 1) * 4 = 12
// bytes. The not-accumulated word is not counted.
size_t SimSampleStream::FrameBytes() const {
  return kWordBytes * (std::bitset<16>(state_.mask | 1u).count() + 1);
}

// For example, 4096-byte blocks of 12-byte frames at 1000 Hz last 0.341 s, giving 0.683 s before
// clamping. Without a rate or block size, the maximum applies.
double SimSampleStream::DryTimeoutSeconds() const {
  if (rateHz_ <= 0 || dmaBlockBytes_ <= 0) return dryMaxSeconds_;
  const double blockSeconds = dmaBlockBytes_ / (static_cast<double>(FrameBytes()) * rateHz_);
  return std::clamp(2 * blockSeconds, dryMinSeconds_, dryMaxSeconds_);
}

// On a test clock or with no running block, the next look is 2 ms away.
std::chrono::steady_clock::time_point SimSampleStream::NextLook(
    std::chrono::steady_clock::time_point now) const {
  if (!realTimeClock_ || !dmaStarted_ || rateHz_ <= 0 || dmaBlockBytes_ <= 0) {
    return now + kReadPollInterval;
  }
  // The frame that fills the running block; a fault that drops a word only makes the read
  // look once more.
  const size_t missing = static_cast<size_t>(dmaBlockBytes_) - dmaPartial_.size();
  // The missing bytes are rounded up to whole frames. For example, 100 missing bytes at 12 per
  // frame need 9 frames, the last being frame nextFrame_ + 8.
  const long long frames = static_cast<long long>((missing + FrameBytes() - 1) / FrameBytes());
  const double dueSeconds = clockStart_ + static_cast<double>(nextFrame_ + frames - 1) / rateHz_;
  return clockOrigin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(dueSeconds));
}

// Frames due before the start are made first and so are not taken.
int SimSampleStream::DmaCommandStart() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  dmaStarted_ = true;
  return 0;
}

// Incrementing interruptions_ ends any waiting read, which then returns what it finds or 0.
int SimSampleStream::DmaCommandStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  if (dmaStarted_) StopTaking();
  dmaStarted_ = false;
  ++interruptions_;
  changed_.notify_all();
  return 0;
}

int SimSampleStream::DmaCommandFlush() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  // What the running transfer has taken so far becomes readable at once; a pending read
  // returns it, or 0 when there is nothing.
  if (!dmaPartial_.empty()) CompleteDmaBlock(dmaPartial_.size());
  ++interruptions_;
  changed_.notify_all();
  return 0;
}

// An invalid request keeps the old setup, records a violation and fails. A valid one discards
// buffered bytes but leaves the started flag as it was.
int SimSampleStream::DmaCommandConfigure(int32_t count, int32_t blockBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  if (count <= 0 || blockBytes <= 0 || blockBytes % static_cast<int32_t>(kWordBytes) != 0) {
    violations_.push_back("stream: configure with " + std::to_string(count) + " blocks of " +
                          std::to_string(blockBytes) + " bytes");
    return -EINVAL;
  }
  dmaReadable_.clear();
  dmaPartial_.clear();
  dmaCount_ = count;
  dmaBlockBytes_ = blockBytes;
  dmaConfigured_ = true;
  return 0;
}

// Pending overruns are dropped, and the stream must be configured and started again before
// anything is taken.
int SimSampleStream::DmaCommandReset() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  dmaStarted_ = false;
  dmaReadable_.clear();
  dmaPartial_.clear();
  dmaOverrunPending_ = false;
  dmaConfigured_ = false;
  ++interruptions_;
  changed_.notify_all();
  return 0;
}

// Checks run in a fixed order: a pending overrun (-EIO, reported once), then readable bytes, then
// an ended stream, then interruption, deadline or zero size (all answer 0). The deadline is fixed
// on entry against the steady clock, and waiting releases mutex_.
int SimSampleStream::DmaRead(void* buffer, size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  const long long entry = interruptions_;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(DryTimeoutSeconds()));
  ++pendingReads_;
  int result = 0;
  for (;;) {
    GenerateUntil(Now());
    if (dmaOverrunPending_) {
      dmaOverrunPending_ = false;
      result = -EIO;
      break;
    }
    if (!dmaReadable_.empty()) {
      result = static_cast<int>(CopyOut(dmaReadable_, buffer, size));
      break;
    }
    if (!state_.sampling) break;  // the stream has ended: nothing can come
    const auto now = std::chrono::steady_clock::now();
    if (interruptions_ != entry || now >= deadline || size == 0) break;
    changed_.wait_until(lock, std::min(deadline, NextLook(now)));
  }
  --pendingReads_;
  return result;
}

// Plain opens are counted, so the buffer lives until the last handle closes.
void SimSampleStream::PlainOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  ++plainOpen_;
}

// The last close discards the buffer and any stop or overrun, so a later open starts clean.
void SimSampleStream::PlainClose() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  if (--plainOpen_ == 0) {
    plainBuffer_.clear();
    plainOverrunPending_ = false;
    plainStopped_ = false;
  }
}

// A flush discards buffered bytes and resumes taking after an overrun.
int SimSampleStream::PlainFlush() {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  plainBuffer_.clear();
  plainOverrunPending_ = false;
  plainStopped_ = false;
  return 0;
}

// Buffered bytes are returned before a pending overrun, so the -EIO follows the data taken before
// the overflow. After it, reads answer 0 until a flush. Otherwise an empty buffer gives -EAGAIN
// without waiting.
int SimSampleStream::PlainRead(void* buffer, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  GenerateUntil(Now());
  if (!plainBuffer_.empty()) return static_cast<int>(CopyOut(plainBuffer_, buffer, size));
  if (plainOverrunPending_) {
    plainOverrunPending_ = false;
    return -EIO;
  }
  if (plainStopped_) return 0;
  return -EAGAIN;
}
