// The simulated transmitter controller: link checks, one-exchange lag, message semantics,
// working-point search on a resistive load, status bits of both generations and injected
// faults. Time is the monotonic clock; clock-driven state advances at every message and query.
#include "sim/sim_tx_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>

#include "sim/sim_device_registry.h"

namespace {

// Message ids as the link numbers them.
enum : int {
  kInit = 1,
  kOn = 2,
  kSetup = 3,
  kReady = 4,
  kReqReady = 5,
  kStatus = 6,
  kReqStatus = 7,
  kSetPolarity = 8,
  kNull = 9,
  kMode = 11,
  kReqMode = 13,
  kSetLimit = 14,
  kReqLimit = 15,
  kReset = 17,
  kAutoSetup = 18,
  kStandby = 19,
  kBootLoad = 21,
  kReqInfo = 22,
  kGetInfo = 23,
  kGetLimit = 24,
  kSetInfo = 25,
  kReqFaults = 26,
  kFaults = 27,
  kReqValue = 28,
  kGetValue = 29,
  kReqSnapshot = 30,
  kSnapshot = 31,
  kLastId = 40,
};

// Bytes 0-7 of every frame, as MakeReply fills them and Exchange reads them: type, sequence id,
// version, length, acknowledgement, a reserved byte and the 16-bit checksum, low byte first.
constexpr size_t kHeader = 8;
constexpr uint8_t kSpiMode = 1;
constexpr uint32_t kSpiSpeedHz = 800000;
constexpr auto kOrdinaryBusy = std::chrono::microseconds(150);
constexpr auto kSetInfoBusy = std::chrono::milliseconds(400);
constexpr double kHwCurrentLow = 0.0005, kHwCurrentHigh = 2.5;
constexpr double kMinMargin = 1.0;
constexpr double kLoadClipOhm = 1e7;
constexpr double kLowBatteryVolts = 11.8;

// Request lengths of the messages the system sends (0: never sent).
int RequestLength(int type) {
  // Each length is the whole frame including the 8-byte header; Exchange refuses a request whose
  // length byte differs, and refuses outright any type that answers 0 here.
  switch (type) {
    case kOn:
    case kSetPolarity:
    case kReqLimit:
      return 16;
    case kSetLimit:
    case kSetup:
      return 20;
    case kAutoSetup:
    case kReqValue:
    case kReqSnapshot:
      return 12;
    case kSetInfo:
      return 88;
    case kInit:
    case kReqReady:
    case kReqStatus:
    case kNull:
    case kReqMode:
    case kReset:
    case kStandby:
    case kBootLoad:
    case kReqInfo:
    case kReqFaults:
      return 8;
    default:
      return 0;
  }
}

int ReplySize(int type) {
  // Reply sizes also include the header; any type not listed gets a bare 8-byte header.
  switch (type) {
    case kNull:
      return 8;
    case kReady:
      return 16;
    case kStatus:
      return 76;
    case kMode:
    case kFaults:
      return 12;
    case kGetLimit:
    case kGetValue:
      return 20;
    case kSnapshot:
      return 200;
    case kGetInfo:
      return 88;
    default:
      return 8;
  }
}

uint16_t Sum(const uint8_t* bytes, size_t length) {
  unsigned sum = 0;
  // Bytes 6 and 7 are the checksum field itself and are left out; the sum wraps at 16 bits. The
  // same routine checks requests and seals replies.
  for (size_t i = 0; i < length; ++i) sum += (i == 6 || i == 7) ? 0 : bytes[i];
  return static_cast<uint16_t>(sum);
}

uint32_t U32(const std::vector<uint8_t>& p, size_t at) {
  // Little-endian; a word that would run past the payload reads as 0, so a short payload yields
  // zeros instead of reading out of bounds.
  if (at + 4 > p.size()) return 0;
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}
float F32(const std::vector<uint8_t>& p, size_t at) {
  const uint32_t bits = U32(p, at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
void PutU32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF32(std::vector<uint8_t>& p, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(p, at, bits);
}
void PutI16(std::vector<uint8_t>& p, size_t at, int v) {
  // Low byte first; a negative value is stored as its two's-complement low 16 bits.
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutText(std::array<uint8_t, 80>& block, int field, const std::string& text) {
  // The 80-byte block holds five 16-byte fields (0-4); at most 15 characters are copied, so every
  // field keeps a terminating zero.
  uint8_t* at = block.data() + field * 16;
  std::fill_n(at, 16, 0);
  std::memcpy(at, text.data(), std::min<size_t>(text.size(), 15));
}

}  // namespace

// Where each condition sits in the status word of a generation (0: not reported).
struct SimTxController::Bits {
  // Each member is a mask OR-ed into or tested against the status word; a zero mask means that
  // generation never reports the condition.
  uint32_t inhibit, emergencyStop, emergencyButton, lowBattery, notRegulating, powerLoss, unhandled,
      wrongMode, noContact, txInProgress, modeChange, fatal;
};

const SimTxController::Bits& SimTxController::GenBits() const {
  // In version 5 fatal is 0x3, the inhibit and emergency-stop bits together, so ReadyValue reports
  // not ready while either is set.
  static const Bits v5{0x1,     0x2,     0x4000000, 0x8,       0x20,       0x40,
                       0x10000, 0x20000, 0x40000,   0x2000000, 0x10000000, 0x3};
  // Version 4 reports no unhandled command: its bit 0x10000 means no contact.
  static const Bits v4{0, 0x2, 0, 0x4, 0x20000, 0x40, 0, 0, 0x10000, 0, 0x100000, 0};
  // Any generation other than 4 uses the version 5 layout.
  return generation_ == 4 ? v4 : v5;
}

SimTxController::SimTxController()
    : bus_(std::make_shared<SimSpiBus>(std::weak_ptr<SimSpiDevice>(), kSpiMode, kSpiSpeedHz)) {
  // SetGeneration locks mutex_ and fills the identity block; Restart then sets the power-up state.
  SetGeneration(5);
  Restart();
}

void SimTxController::AttachTo(SimDeviceRegistry& registry) {
  // Must be called on an instance owned by a shared_ptr, or the bus again gets an empty device
  // pointer.
  bus_ = std::make_shared<SimSpiBus>(weak_from_this(), kSpiMode, kSpiSpeedHz);
  bus_->AttachTo(registry, kSimTxDevicePath);
}

void SimTxController::Violation(const std::string& text) { violations_.push_back(text); }

// Restarts the protocol state only; the reset, busy and mode-change timers, the boot-loader flag,
// injected faults and the identity survive, and PowerCycle clears the timers and the boot-loader
// flag before calling this.
void SimTxController::Restart() {
  isOn_ = false;
  polarity_ = 1;
  limits_ = {};
  // As CompleteSetup uses them, id 0 bounds the current, 1 the voltage, 2 the power, 4 the loss
  // and 5 the margin; id 3 keeps its default.
  limits_[0] = {static_cast<float>(kHwCurrentLow), static_cast<float>(kHwCurrentHigh), false};
  limits_[1] = {0, 600, false};
  limits_[2] = {0, 250, false};
  limits_[4] = {0, 25, false};
  limits_[5] = {1.0f, 2.0f, false};
  latched_ = 0;
  workingPoint_ = false;
  setupRunning_ = false;
  mode_ = Mode::kStandby;
  ownSequence_ = 0;
  lastReplyId_ = 0;
  current_ = voltage_ = estimatedLoad_ = 0;
  // The first reply after power-up: an M_NULL without acknowledgement.
  pendingReply_ = MakeReply(kNull, 0, {});
  // Lets the first request after power-up carry any sequence id without a violation.
  gapAllowed_ = true;
}

std::vector<uint8_t> SimTxController::MakeReply(int type, int ack,
                                                const std::vector<uint8_t>& payload) {
  const size_t size = static_cast<size_t>(ReplySize(type));
  std::vector<uint8_t> frame(size, 0);
  // Cycles 1, 2, ... 255, 1: after Restart sets it to 0 the next reply carries 1.
  ownSequence_ = ownSequence_ % 255 + 1;  // 1..255, 0 skipped
  frame[0] = static_cast<uint8_t>(type);
  frame[1] = static_cast<uint8_t>(ownSequence_);
  frame[2] = static_cast<uint8_t>(generation_);
  frame[3] = static_cast<uint8_t>(size);
  frame[4] = static_cast<uint8_t>(ack);
  // A payload longer than the frame's body is cut; a shorter one leaves the rest zero.
  std::copy_n(payload.begin(), std::min(payload.size(), size - kHeader), frame.begin() + kHeader);
  const uint16_t sum = Sum(frame.data(), size);
  frame[6] = static_cast<uint8_t>(sum);
  frame[7] = static_cast<uint8_t>(sum >> 8);
  return frame;
}

// An attached load model takes precedence over the fixed resistance.
double SimTxController::LoadOhm() const { return load_ ? load_->LoadOhm() : loadOhm_; }

void SimTxController::DriveLoad() {
  const double amperes = isOn_ ? polarity_ * static_cast<double>(current_) : 0.0;
  // The load is driven only when the signed current changes, so repeated calls on every message do
  // not re-drive it.
  if (!load_ || amperes == drivenAmperes_) return;
  drivenAmperes_ = amperes;
  load_->Drive(amperes);
}

void SimTxController::Advance(Clock::time_point now) {
  // There is no background thread: a set-up completes on the first message or query after its time
  // has passed.
  if (setupRunning_ && now >= setupDoneAt_) CompleteSetup();
  DriveLoad();
}

void SimTxController::CompleteSetup() {
  setupRunning_ = false;
  const Bits& b = GenBits();
  // Order of outcomes: faults injected for the set-up first, then forced failures, then an open
  // circuit, then a working point.
  if (injectAtSetup_) {
    latched_ |= injectAtSetup_;
    injectAtSetup_ = 0;
    workingPoint_ = false;
    mode_ = Mode::kInitialised;
    return;
  }
  const double r = LoadOhm();
  // A negative count fails every set-up, since it is only decremented while positive; the failure
  // needs a finite positive load and is checked before the open-circuit test.
  if (failSetups_ != 0 && std::isfinite(r) && r > 0) {
    // The load was measured, but the current would not settle on a working point.
    if (failSetups_ > 0) --failSetups_;
    latched_ |= b.notRegulating;
    estimatedLoad_ = static_cast<float>(std::min(r, kLoadClipOhm));
    workingPoint_ = false;
    mode_ = Mode::kInitialised;
    return;
  }
  // The working point keeps at least the margin's low end as headroom for the load to vary;
  // the controller takes the most current its limits allow.
  const double m = std::max(kMinMargin, static_cast<double>(limits_[5].low));
  const double iLow = limits_[0].low;
  // Open when even the lowest allowed current would exceed the voltage limit: with 600 V and
  // 0.0005 A the threshold is 1.2 MΩ; infinite, NaN or non-positive loads are open too.
  const bool open = !std::isfinite(r) || r <= 0 || r > limits_[1].high / std::max(iLow, 1e-12);
  if (open) {
    workingPoint_ = false;
    mode_ = Mode::kInitialised;
    if (noContact_ == NoContactBehaviour::kOutOfRange) {
      latched_ |= b.noContact;
      estimatedLoad_ =
          static_cast<float>(std::isfinite(r) ? std::min(r, kLoadClipOhm) : kLoadClipOhm);
    } else {
      latched_ |= b.notRegulating;
      estimatedLoad_ = 0;
    }
    return;
  }
  // Worked example with defaults and 100 Ω: 2.5 A, 600/100 = 6 A and sqrt(250/100) ≈ 1.58 A, so
  // 1.58 A at about 158 V.
  double i = std::min({static_cast<double>(limits_[0].high), kHwCurrentHigh,
                       limits_[1].high / (r * m), std::sqrt(limits_[2].high / (r * m))});
  // Raising to the low limit cannot exceed the voltage limit, since a load that passed the open
  // test satisfies r ≤ Vmax/Imin.
  i = std::max(i, iLow);
  current_ = static_cast<float>(i);
  voltage_ = static_cast<float>(i * r);
  estimatedLoad_ = static_cast<float>(r);
  workingPoint_ = true;
  mode_ = Mode::kWorkingPoint;
  const double loss = 2.0 + 0.05 * voltage_ * current_;
  // For the 100 Ω example, loss ≈ 2 + 0.05 × 158 × 1.58 ≈ 14.5 W, under the default 25 W; above
  // the limit the working point is kept but the output stays off with the power-loss bit latched.
  if (loss > limits_[4].high) {
    latched_ |= b.powerLoss;
    isOn_ = false;
    return;
  }
  isOn_ = true;  // the set-up leaves the output on at its working point
}

// The value carried in M_READY; unlike IsReadyLocked it ignores the busy windows and depends on
// the flags and on the mode-change and fatal bits of the status word.
bool SimTxController::ReadyValue(Clock::time_point now) const {
  const Bits& b = GenBits();
  const uint32_t status = StatusWordLocked(now);
  if (neverReady_ || bootLoader_ || setupRunning_) return false;
  if (status & b.modeChange) return false;
  if (status & b.fatal) return false;
  return true;
}

uint32_t SimTxController::StatusWordLocked(Clock::time_point now) const {
  const Bits& b = GenBits();
  // Latched and injected bits combine with live conditions; injected bits stay until
  // ClearInjectedFaults, while latched ones are cleared by initialisation, auto set-up and
  // restart.
  uint32_t status = latched_ | injected_;
  if (emergency_) status |= b.emergencyStop | b.emergencyButton | b.inhibit;
  if (batteryVolts_ < kLowBatteryVolts) status |= b.lowBattery;
  if (workingPoint_) status |= 0x1000000;  // both generations report the working point here
  if (isOn_) status |= b.txInProgress;
  if (now < modeChangeUntil_) status |= b.modeChange;
  return status;
}

bool SimTxController::IsReadyLocked(Clock::time_point now) const {
  // Link-level readiness: false during a reset pause or any busy window; a running set-up counts
  // as ready once its time has passed even before Advance completes it.
  if (neverReady_ || now < resetUntil_ || now < busyUntil_) return false;
  return !setupRunning_ || now >= setupDoneAt_;
}

bool SimTxController::IsReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  Advance(now);
  return IsReadyLocked(now);
}

std::vector<uint8_t> SimTxController::Refuse(const std::string& why, int ack) {
  // Every refusal is recorded as a violation, latches the unhandled-command bit and answers a
  // plain M_NULL carrying the given acknowledgement.
  Violation(why);
  latched_ |= GenBits().unhandled;
  return MakeReply(kNull, ack, {});
}

std::vector<uint8_t> SimTxController::OnSpiMessage(const SimSpiMessage& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The load is driven after the exchange so that an M_ON, M_ON with 0 or set-up completion
  // reaches the load model within the same transfer.
  std::vector<uint8_t> miso = Exchange(message);
  DriveLoad();
  return miso;
}

// Each transfer is full duplex with a one-exchange lag: the bytes returned carry the reply to the
// previous request while the new request is taken in.
std::vector<uint8_t> SimTxController::Exchange(const SimSpiMessage& message) {
  const auto now = Clock::now();
  const std::vector<uint8_t>& mosi = message.tx;
  std::vector<uint8_t> miso(mosi.size(), 0);
  Advance(now);

  if (dropCount_ > 0) {
    // A dropped transfer answers zeros, keeps the pending reply for the next transfer, is not
    // logged, and permits a sequence gap afterwards.
    --dropCount_;
    gapAllowed_ = true;
    lastReplyId_ = 0;
    return miso;
  }
  // The boot loader answers zeros silently; a request in the reset pause answers zeros and is
  // recorded as a violation. Both keep the pending reply.
  if (bootLoader_) return miso;
  if (now < resetUntil_) {
    Violation("request during the reset pause");
    return miso;
  }
  if (message.speedHz != kSpiSpeedHz) {
    Violation("link clock " + std::to_string(message.speedHz) + " Hz");
  }

  // 1. The reply to the previous request goes out.
  const size_t replyLength = pendingReply_.size();
  // A longer transfer leaves the tail zero; a shorter one cuts the reply, which is recorded.
  std::copy_n(pendingReply_.begin(), std::min(replyLength, miso.size()), miso.begin());
  if (replyLength > miso.size()) {
    Violation("transfer of " + std::to_string(miso.size()) + " bytes cut a reply of " +
              std::to_string(replyLength));
  }
  // Corruption touches only the bytes on the wire; pendingReply_ keeps its correct form.
  ApplyCorruption(miso, replyLength);
  const int replyIdSent = pendingReply_.size() > 1 ? pendingReply_[1] : 0;
  struct RememberReply {
    int& last;
    int sent;
    // Runs on every return from here on, so the next request's acknowledgement is compared with
    // the id just sent; the check further down in this same exchange still sees the previous id.
    ~RememberReply() { last = sent; }
  } remember{lastReplyId_, replyIdSent};

  // 2. The request that came in.
  Request request;
  // A transfer shorter than a header is not logged; the next reply is a fresh M_NULL without
  // acknowledgement.
  if (mosi.size() < kHeader) {
    Violation("transfer shorter than a header: " + std::to_string(mosi.size()));
    pendingReply_ = MakeReply(kNull, 0, {});
    return miso;
  }
  request.time = now;
  request.type = mosi[0];
  request.sequenceId = mosi[1];
  request.version = mosi[2];
  request.length = mosi[3];
  request.ack = mosi[4];
  const std::string what = "request type " + std::to_string(request.type) + " id " +
                           std::to_string(request.sequenceId) + ": ";
  // A length byte below 8 or beyond the transfer is refused before any other check; the request is
  // logged with an empty payload and never executed.
  if (request.length < static_cast<int>(kHeader) ||
      request.length > static_cast<int>(mosi.size())) {
    pendingReply_ = Refuse(what + "length byte " + std::to_string(request.length));
    requests_.push_back(request);
    return miso;
  }
  request.payload.assign(mosi.begin() + kHeader, mosi.begin() + request.length);
  requests_.push_back(request);
  Request& logged = requests_.back();

  // The checksum covers only the frame's own length; bytes after it must be zero, and only the
  // first non-zero one is reported.
  const uint16_t sum = Sum(mosi.data(), static_cast<size_t>(request.length));
  if ((mosi[6] | mosi[7] << 8) != sum) {
    pendingReply_ = Refuse(what + "checksum");
    return miso;
  }
  for (size_t i = static_cast<size_t>(request.length); i < mosi.size(); ++i) {
    if (mosi[i] != 0) {
      Violation(what + "byte " + std::to_string(i) + " past the frame is not 0");
      break;
    }
  }
  // Id 0 is always a violation; id 1 is always accepted as a restart of the count; otherwise the
  // id must follow the previous one, so after 7 comes 8 and after 255 comes 1.
  if (request.sequenceId == 0) {
    Violation(what + "sequence id 0");
  } else if (request.sequenceId != 1 && !gapAllowed_ &&
             request.sequenceId != lastRequestId_ % 255 + 1) {
    Violation(what + "sequence id after " + std::to_string(lastRequestId_));
  }
  // Updated even after a wrong id, so one bad id gives one violation, not one for every later
  // request.
  lastRequestId_ = request.sequenceId;
  gapAllowed_ = false;
  if (request.version != 4 && request.version != 5) {
    Violation(what + "protocol version " + std::to_string(request.version));
  }
  // The master acknowledges the reply it received in the previous exchange.
  if (request.ack != 0 && request.ack != lastReplyId_) ++ackMismatches_;
  // M_SETINFO may use the reserved byte; every other type must send 0 there.
  if (mosi[5] != 0 && request.type != kSetInfo) Violation(what + "reserved byte not 0");
  if (request.type > kLastId) {
    // A whole frame of a type the firmware does not know is acknowledged, and not executed.
    pendingReply_ = Refuse(what + "unknown type", request.sequenceId);
    return miso;
  }
  const int expectedLength = RequestLength(request.type);
  if (expectedLength == 0) {
    pendingReply_ = Refuse(what + "a message the system never sends", request.sequenceId);
    return miso;
  }
  if (request.length != expectedLength) {
    pendingReply_ = Refuse(what + "length " + std::to_string(request.length) + " instead of " +
                           std::to_string(expectedLength));
    return miso;
  }

  // 3. Execute; the reply goes out with the next exchange.
  logged.executed = true;
  ++seen_[request.type];
  // An ordinary request never cuts short a longer busy time (set-up, mode change).
  busyUntil_ = std::max(busyUntil_, now + kOrdinaryBusy);
  // The state changes at once, but this reply only leaves with the next transfer.
  pendingReply_ = Execute(request, now);
  return miso;
}

void SimTxController::ApplyCorruption(std::vector<uint8_t>& miso, size_t replyLength) {
  if (corruptCount_ <= 0 || miso.size() < kHeader) return;
  // The first `after` eligible replies pass unharmed, then `count` replies are corrupted;
  // transfers shorter than a header neither count nor get corrupted.
  if (corruptAfter_ > 0) {
    --corruptAfter_;
    return;
  }
  --corruptCount_;
  const size_t length = std::min(replyLength, miso.size());
  // Recomputes the checksum after a field is changed, so only that field is wrong.
  const auto reseal = [&](size_t over) {
    const uint16_t sum = Sum(miso.data(), std::min(over, miso.size()));
    miso[6] = static_cast<uint8_t>(sum);
    miso[7] = static_cast<uint8_t>(sum >> 8);
  };
  switch (corruptKind_) {
    case ReplyFault::kChecksum:
      // The checksum is spoiled and not resealed.
      miso[6] ^= 0x5a;
      break;
    case ReplyFault::kType:
      // Another valid reply type of the same size where there is one, so only the type errs.
      miso[0] = miso[0] == kNull ? static_cast<uint8_t>(kMode) : static_cast<uint8_t>(kNull);
      reseal(length);
      break;
    case ReplyFault::kAck:
      miso[4] = static_cast<uint8_t>(miso[4] + 1);
      reseal(length);
      break;
    case ReplyFault::kLength:
      // The length byte drops by 4 and the checksum is resealed over that shorter length, so both
      // agree while the cut bytes still follow.
      miso[3] = static_cast<uint8_t>(miso[3] - 4);
      reseal(miso[3]);
      break;
    case ReplyFault::kShort:
      // The frame stays intact; the bus shortens the next message instead.
      bus_->ShortenNextMessages(1);
      break;
  }
}

std::vector<uint8_t> SimTxController::Execute(const Request& request, Clock::time_point now) {
  const Bits& b = GenBits();
  // Every reply built here acknowledges this request's sequence id.
  const int ack = request.sequenceId;
  const std::vector<uint8_t>& p = request.payload;
  const auto modeChange = [&] {
    // Sets busyUntil_ outright, so a mode change replaces the ordinary busy time set just before
    // Execute.
    modeChangeUntil_ = now + modeChangeTime_;
    busyUntil_ = modeChangeUntil_;
  };
  switch (request.type) {
    case kNull:
      return MakeReply(kNull, ack, {});
    case kInit:
      // The system sets its polarity to positive at every measure's initialisation and
      // sends none: the initialisation itself starts the controller on positive polarity.
      latched_ = 0;
      isOn_ = false;
      polarity_ = 1;
      workingPoint_ = false;
      setupRunning_ = false;
      mode_ = Mode::kInitialised;
      modeChange();
      return MakeReply(kNull, ack, {});
    case kStandby:
      isOn_ = false;
      workingPoint_ = false;
      setupRunning_ = false;
      mode_ = Mode::kStandby;
      modeChange();
      return MakeReply(kNull, ack, {});
    case kReset:
      // Restart sets a fresh M_NULL without acknowledgement as the pending reply and allows a
      // sequence gap; returning that reply makes it the first answer after the pause, during which
      // transfers only get zeros.
      Restart();
      resetUntil_ = now + resetTime_;
      busyUntil_ = resetUntil_;
      return pendingReply_;
    case kSetLimit: {
      const uint32_t id = U32(p, 0);
      const float low = F32(p, 4), high = F32(p, 8);
      // The regulator gain (id 6) carries the gain as low and 0 as high.
      constexpr uint32_t kGainLimit = 6;
      // Refused: ids past the table, id 3, and low above high; a NaN bound also fails the low <=
      // high test. Only the gain id skips that test.
      if (id >= limits_.size() || id == 3 || (id != kGainLimit && !(low <= high))) {
        Violation("M_SET_LIMIT id " + std::to_string(id) + " low " + std::to_string(low) +
                  " high " + std::to_string(high));
        latched_ |= b.unhandled;
      } else {
        // The third member marks the limit as set by the system; Restart's defaults carry false.
        limits_[id] = {low, high, true};
      }
      return MakeReply(kNull, ack, {});
    }
    case kReqLimit: {
      const uint32_t id = U32(p, 0), selector = U32(p, 4);
      std::vector<uint8_t> payload(12, 0);
      PutU32(payload, 0, id);
      float low = 0, high = 0;
      // Selector 1 answers fixed hardware bounds whatever is set; other selectors answer the
      // current setting; unknown ids answer 0 and 0.
      if (selector == 1) {
        static const std::map<uint32_t, std::pair<float, float>> hardware{
            {0, {0.0005f, 2.5f}}, {1, {0, 600}}, {2, {0, 250}}, {4, {0, 25}}, {5, {1.0f, 2.0f}}};
        const auto found = hardware.find(id);
        if (found != hardware.end()) std::tie(low, high) = found->second;
      } else if (id < limits_.size()) {
        low = limits_[id].low;
        high = limits_[id].high;
      }
      PutF32(payload, 4, low);
      PutF32(payload, 8, high);
      return MakeReply(kGetLimit, ack, payload);
    }
    case kAutoSetup:
      latched_ = 0;
      // Clearing first lets the set-up time replace any longer busy window left by an earlier mode
      // change, even when the set-up is shorter.
      busyUntil_ = {};
      isOn_ = false;
      workingPoint_ = false;
      mode_ = Mode::kSettingUp;
      setupRunning_ = true;
      setupDoneAt_ = now + setupTime_;
      busyUntil_ = setupDoneAt_;
      return MakeReply(kNull, ack, {});
    case kOn: {
      const uint32_t on = U32(p, 0);
      // A value above 1 is recorded but still switches the output on.
      if (on > 1) Violation("M_ON with " + std::to_string(on));
      if (on == 0) {
        isOn_ = false;
      } else if (mode_ == Mode::kWorkingPoint && workingPoint_) {
        isOn_ = true;
        // A fault queued for the next M_ON is consumed by the first successful switch-on and trips
        // it at once.
        if (injectOnNextOn_) {
          latched_ |= injectOnNextOn_;
          injectOnNextOn_ = 0;
          isOn_ = false;  // the fault trips the output
        }
      } else {
        latched_ |= b.wrongMode;
      }
      return MakeReply(kNull, ack, {});
    }
    case kSetPolarity: {
      const uint32_t negative = U32(p, 0);
      if (negative > 1) Violation("M_SETPOLARITY with " + std::to_string(negative));
      // Any non-zero value selects negative polarity.
      polarity_ = negative ? -1 : 1;
      return MakeReply(kNull, ack, {});
    }
    case kReqReady: {
      std::vector<uint8_t> payload(8, 0);
      PutU32(payload, 0, ReadyValue(now) ? 1 : 0);
      PutU32(payload, 4, StatusWordLocked(now));
      return MakeReply(kReady, ack, payload);
    }
    case kReqFaults: {
      std::vector<uint8_t> payload(4, 0);
      PutU32(payload, 0, StatusWordLocked(now));
      return MakeReply(kFaults, ack, payload);
    }
    case kReqMode: {
      std::vector<uint8_t> payload(4, 0);
      // While the output is on the mode reads as transmitting, whatever mode_ holds.
      const Mode shown = isOn_ ? Mode::kTransmitting : mode_;
      PutU32(payload, 0, static_cast<uint32_t>(shown));
      return MakeReply(kMode, ack, payload);
    }
    case kReqStatus: {
      // 68 payload bytes plus the header make the 76-byte M_STATUS; the set-point current and
      // voltage at 4 and 8 are reported even while the output is off, the actual values at 12 and
      // 20 only while on.
      std::vector<uint8_t> r(68, 0);
      const float i = isOn_ ? current_ : 0.0f;
      const float u = isOn_ ? voltage_ : 0.0f;
      PutU32(r, 0, StatusWordLocked(now));
      PutF32(r, 4, current_);
      PutF32(r, 8, voltage_);
      PutF32(r, 12, i);
      PutF32(r, 16, 0);
      PutF32(r, 20, u);
      PutF32(r, 28, 30);
      PutF32(r, 32, 31);
      PutF32(r, 36, 32);
      PutF32(r, 44, estimatedLoad_);
      PutU32(r, 48, static_cast<uint32_t>(++updateCount_));
      // Milliamperes and volts as truncated 16-bit integers: 1.58 A gives 1580.
      PutI16(r, 52, static_cast<int>(i * 1000));
      PutI16(r, 56, static_cast<int>(u));
      PutI16(r, 60, static_cast<int>(current_ * 1000));
      PutI16(r, 62, static_cast<int>(voltage_));
      r[64] = isOn_ ? 1 : 0;
      r[65] = polarity_ < 0 ? 1 : 0;
      return MakeReply(kStatus, ack, r);
    }
    case kReqValue: {
      const uint32_t channel = U32(p, 0);
      std::vector<uint8_t> payload(12, 0);
      float value = 0;
      uint32_t raw = 0;
      switch (channel) {
        case 1:
          value = 12.6f;
          break;
        case 2:
          value = 12.8f;
          break;
        case 3:
          value = static_cast<float>(batteryVolts_);
          break;
        case 4:
          value = 5.0f;
          break;
        case 5:
          value = isOn_ ? current_ : 0;
          break;
        case 7:
          value = isOn_ ? voltage_ : 0;
          break;
        case 8:
          value = 12.0f;
          break;
        case 9:
        case 10:
        case 11:
          value = 30.0f + static_cast<float>(channel - 9);
          break;
        case 12:
          raw = polarity_ < 0 ? 1 : 0;
          break;
        case 13:
          raw = emergency_ ? 1 : 0;
          break;
        case 14:
        case 15:
        case 17:
          raw = 1;
          break;
        case 26:
          raw = 29;
          break;
        case 27:
          raw = 27;
          value = 27.5f;
          break;
        case 28:
          raw = 28;
          value = 28.5f;
          break;
        default:
          break;
      }
      // Channels with no raw value of their own report the value times 100, truncated: channel 4
      // gives 5.0 and 500; a zero value leaves raw 0.
      if (raw == 0 && value != 0) raw = static_cast<uint32_t>(value * 100);
      PutU32(payload, 0, channel);
      PutF32(payload, 4, value);
      PutU32(payload, 8, raw);
      return MakeReply(kGetValue, ack, payload);
    }
    case kReqInfo:
      return MakeReply(kGetInfo, ack, std::vector<uint8_t>(identity_.begin(), identity_.end()));
    case kSetInfo:
      // Up to 80 bytes of the payload replace the identity block, and the controller then stays
      // busy for 400 ms.
      std::copy(p.begin(), p.begin() + std::min(p.size(), identity_.size()), identity_.begin());
      busyUntil_ = now + kSetInfoBusy;
      return MakeReply(kNull, ack, {});
    case kReqSnapshot: {
      std::vector<uint8_t> s(192, 0);
      // The snapshot echoes the request's first word back at offset 0.
      PutU32(s, 0, U32(p, 0));
      PutU32(s, 4, StatusWordLocked(now));
      PutU32(s, 8, StatusWordLocked(now) | latched_);
      PutF32(s, 12, current_);
      PutF32(s, 16, voltage_);
      PutF32(s, 64, estimatedLoad_);
      return MakeReply(kSnapshot, ack, s);
    }
    case kBootLoad:
      // From now on every exchange answers zeros at the boot-loader check, so this reply is not
      // sent; only PowerCycle leaves the boot loader.
      bootLoader_ = true;
      mode_ = Mode::kBootLoader;
      isOn_ = false;
      return MakeReply(kNull, ack, {});
    default:  // M_SETUP: accepted on the wire, but nothing here acts on it
      // Only M_SETUP reaches this case, since every other type without a case is refused in
      // Exchange before execution.
      latched_ |= b.unhandled;
      return MakeReply(kNull, ack, {});
  }
}

// ---- Configuration, faults and observation ----------------------------------------------

void SimTxController::SetGeneration(int generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Any value other than 4 selects generation 5; the identity block is rebuilt, so texts set
  // earlier by SetSoftwareNumber or SetSoftwareVersion are lost.
  generation_ = generation == 4 ? 4 : 5;
  identity_.fill(0);
  PutText(identity_, 0, "0001");
  PutText(identity_, 1, "TX250");
  PutText(identity_, 2, "C");
  PutText(identity_, 3, generation_ == 4 ? "4.2" : "5.1.0");
  PutText(identity_, 4, generation_ == 4 ? "950" : "997");
}

void SimTxController::SetSoftwareNumber(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  PutText(identity_, 4, text);
}

void SimTxController::SetSoftwareVersion(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  PutText(identity_, 3, text);
}

void SimTxController::SetEmergency(bool pressed) {
  std::lock_guard<std::mutex> lock(mutex_);
  emergency_ = pressed;
  // Releasing the button does not switch the output back on; that needs a new M_ON.
  if (pressed) isOn_ = false;
  DriveLoad();
}

void SimTxController::InjectFault(uint32_t bits, FaultWhen when) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (when) {
    case FaultWhen::kNow:
      // Now: merged into every status word until ClearInjectedFaults. During on: consumed by the
      // next successful M_ON. At next set-up: consumed when a set-up completes, which then ends
      // without a working point.
      injected_ |= bits;
      break;
    case FaultWhen::kDuringOn:
      injectOnNextOn_ |= bits;
      break;
    case FaultWhen::kAtNextSetup:
      injectAtSetup_ |= bits;
      break;
  }
}

void SimTxController::ClearInjectedFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  injected_ = injectOnNextOn_ = injectAtSetup_ = 0;
}

void SimTxController::FailSetups(int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative count fails every set-up until this is called again.
  failSetups_ = times;
}

void SimTxController::SetSetupTime(Ms time) {
  std::lock_guard<std::mutex> lock(mutex_);
  setupTime_ = time;
}
void SimTxController::SetModeChangeTime(Ms time) {
  std::lock_guard<std::mutex> lock(mutex_);
  modeChangeTime_ = time;
}
void SimTxController::SetResetTime(Ms time) {
  std::lock_guard<std::mutex> lock(mutex_);
  resetTime_ = time;
}
void SimTxController::NeverReady(bool never) {
  std::lock_guard<std::mutex> lock(mutex_);
  neverReady_ = never;
}
void SimTxController::CorruptNextReplies(int count, ReplyFault kind, int after) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The `after` replies are skipped before the `count` replies are corrupted; a new call replaces
  // any corruption still pending.
  corruptCount_ = count;
  corruptAfter_ = after;
  corruptKind_ = kind;
}
void SimTxController::DropTransfers(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The next `count` transfers answer zeros and are not logged.
  dropCount_ = count;
}
void SimTxController::SetNoContactBehaviour(NoContactBehaviour behaviour) {
  std::lock_guard<std::mutex> lock(mutex_);
  noContact_ = behaviour;
}
void SimTxController::SetLoadResistance(double ohm) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Detaches any load model, so the fixed resistance applies from the next set-up.
  loadOhm_ = ohm;
  load_.reset();
  drivenAmperes_ = 0;
}
void SimTxController::SetLoad(std::shared_ptr<SimTxLoad> load) {
  std::lock_guard<std::mutex> lock(mutex_);
  load_ = std::move(load);
  drivenAmperes_ = 0;
  // The new model is driven to 0 first and then to the present output, so it starts from a known
  // state.
  if (load_) load_->Drive(0);
  DriveLoad();
}
void SimTxController::SetCommonBatteryVolts(double volts) {
  std::lock_guard<std::mutex> lock(mutex_);
  batteryVolts_ = volts;
}
void SimTxController::BootLoader() {
  std::lock_guard<std::mutex> lock(mutex_);
  bootLoader_ = true;
  mode_ = Mode::kBootLoader;
  isOn_ = false;
  DriveLoad();
}
void SimTxController::PowerCycle() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clears what Restart leaves in place: the boot loader and the reset, busy and mode-change
  // windows.
  bootLoader_ = false;
  resetUntil_ = {};
  busyUntil_ = {};
  modeChangeUntil_ = {};
  Restart();
  DriveLoad();
}

std::vector<SimTxController::Request> SimTxController::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}
void SimTxController::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}
std::vector<std::string> SimTxController::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}
int SimTxController::AckMismatches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ackMismatches_;
}
SimTxController::Limit SimTxController::GetLimit(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An id outside the table answers a default-constructed limit.
  return id >= 0 && id < static_cast<int>(limits_.size()) ? limits_[id] : Limit();
}
bool SimTxController::IsOn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return isOn_;
}
int SimTxController::Polarity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return polarity_;
}
SimTxController::Mode SimTxController::GetMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}
int SimTxController::Seen(int type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = seen_.find(type);
  return found == seen_.end() ? 0 : found->second;
}
uint32_t SimTxController::StatusWord() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  // Advancing first lets a set-up whose time has passed show its outcome in the word returned.
  Advance(now);
  return StatusWordLocked(now);
}
std::array<uint8_t, 80> SimTxController::Identity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identity_;
}
