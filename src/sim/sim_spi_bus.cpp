// The simulated SPI bus. A burst of messages takes the time it would on the wire, waited by
// sleeping to a steady-clock deadline (not by spinning: that would take the cores other
// threads need), and the bus clock counts exactly that time, so a driver that polls a
// register without sleeping still sees a device's busy time pass even when sleeps run long.
// Only a message that begins a burst and is shorter than a sleep's own lateness returns at
// once (a sleep would come back later than that and cost a wake-up): it leaves its wire time
// to the burst's next message, so a burst of several keeps its whole length and only a lone
// short message (a keypad scan now and then) ends by up to that much early.
#include "sim/sim_spi_bus.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "sim/sim_device_registry.h"

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kBitsPerByte = 8;
// Messages closer together than this belong to one burst (a driver's loop over a register
// file); a burst makes up, out of its later messages' wire time, what a host wake-up too late
// or the simulated device's own work has already held the caller beyond the wire.
constexpr auto kBurstGap = std::chrono::milliseconds(1);
// About how late a sleep's wake-up comes (the kernel's default timer slack): the first
// message of a burst leaves a shorter wait to the next one.
constexpr auto kShortestSleep = std::chrono::microseconds(50);

class SpiHandle : public SpiPort {
 public:
  explicit SpiHandle(std::shared_ptr<SimSpiBus> bus) : bus_(std::move(bus)) {}
  int SetMode(uint8_t mode) override { return bus_->SetMode(mode); }
  int GetMode(uint8_t* mode) override { return bus_->GetMode(mode); }
  int SetBitsPerWord(uint8_t bits) override { return bus_->SetBitsPerWord(bits); }
  int GetBitsPerWord(uint8_t* bits) override { return bus_->GetBitsPerWord(bits); }
  int SetLsbFirst(bool lsbFirst) override { return bus_->SetLsbFirst(lsbFirst); }
  int GetLsbFirst(bool* lsbFirst) override { return bus_->GetLsbFirst(lsbFirst); }
  int SetMaxSpeedHz(uint32_t hz) override { return bus_->SetMaxSpeedHz(hz); }
  int GetMaxSpeedHz(uint32_t* hz) override { return bus_->GetMaxSpeedHz(hz); }
  int Transfer(const std::vector<SpiSegment>& segments) override {
    return bus_->Transfer(segments);
  }

 private:
  std::shared_ptr<SimSpiBus> bus_;
};

}  // namespace

SimSpiBus::SimSpiBus(std::weak_ptr<SimSpiDevice> device, uint8_t mode, uint32_t speedHz)
    : device_(std::move(device)), mode_(mode), speedHz_(speedHz) {}

void SimSpiBus::AttachTo(SimDeviceRegistry& registry, const std::string& path) {
  std::weak_ptr<SimSpiBus> self = weak_from_this();
  registry.AttachSpi(path, [self]() -> std::unique_ptr<SpiPort> {
    auto bus = self.lock();
    return bus ? bus->Open() : nullptr;
  });
}

std::unique_ptr<SpiPort> SimSpiBus::Open() {
  return std::make_unique<SpiHandle>(shared_from_this());
}

int SimSpiBus::SetMode(uint8_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
  return 0;
}

int SimSpiBus::GetMode(uint8_t* mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (settingReadsFail_) return -EIO;
  *mode = mode_;
  return 0;
}

int SimSpiBus::SetBitsPerWord(uint8_t bits) {
  std::lock_guard<std::mutex> lock(mutex_);
  bitsPerWord_ = bits;
  return 0;
}

int SimSpiBus::GetBitsPerWord(uint8_t* bits) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (settingReadsFail_) return -EIO;
  *bits = bitsPerWord_;
  return 0;
}

int SimSpiBus::SetLsbFirst(bool lsbFirst) {
  std::lock_guard<std::mutex> lock(mutex_);
  lsbFirst_ = lsbFirst;
  return 0;
}

int SimSpiBus::GetLsbFirst(bool* lsbFirst) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (settingReadsFail_) return -EIO;
  *lsbFirst = lsbFirst_;
  return 0;
}

int SimSpiBus::SetMaxSpeedHz(uint32_t hz) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hz == 0) return -EINVAL;
  speedHz_ = hz;
  return 0;
}

int SimSpiBus::GetMaxSpeedHz(uint32_t* hz) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (settingReadsFail_) return -EIO;
  *hz = speedHz_;
  return 0;
}

int SimSpiBus::Transfer(const std::vector<SpiSegment>& segments) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (segments.empty()) return -EINVAL;
  if (transferFailure_ < 0) return transferFailure_;
  std::shared_ptr<SimSpiDevice> device = device_.lock();
  if (!device) return -ENODEV;

  SimSpiMessage message;
  message.busTimeUs = busTimeUs_;
  message.speedHz = segments.front().speedHz != 0 ? segments.front().speedHz : speedHz_;
  message.mode = mode_;
  double costUs = 0;
  for (const SpiSegment& segment : segments) {
    for (size_t i = 0; i < segment.length; ++i) {
      message.tx.push_back(segment.tx ? segment.tx[i] : 0);
    }
    message.segmentLengths.push_back(segment.length);
    message.delaysUs.push_back(segment.delayUs);
    const uint32_t hz = segment.speedHz != 0 ? segment.speedHz : speedHz_;
    costUs += static_cast<double>(segment.length) * kBitsPerByte * kMicrosecondsPerSecond / hz +
              segment.delayUs;
  }
  // The message holds the bus as long as the wire would: other users of the bus wait. A
  // sleep's wake-up comes tens of microseconds late, longer than most messages' wire time;
  // the burst's next messages wait that much less, so its whole length stays the wire's.
  const auto startedAt = std::chrono::steady_clock::now();
  const bool beginsBurst = startedAt - lastEndedAt_ > kBurstGap;
  if (beginsBurst) heldOver_ = {};
  const auto wire = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::micro>(costUs));
  const auto madeUp = std::min(heldOver_, wire);
  heldOver_ -= madeUp;
  const auto busFreeAt = startedAt + (wire - madeUp);
  std::vector<uint8_t> rx = device->OnSpiMessage(message);
  rx.resize(message.tx.size(), 0xFF);
  size_t offset = 0;
  for (const SpiSegment& segment : segments) {
    if (segment.rx) {
      for (size_t i = 0; i < segment.length; ++i) segment.rx[i] = rx[offset + i];
    }
    offset += segment.length;
  }
  busTimeUs_ += costUs;
  ++messageCount_;
  const auto done = std::chrono::steady_clock::now();
  if (beginsBurst && busFreeAt - done < kShortestSleep) {
    // Owed (negative) to the burst's next message, which waits that much longer.
    lastEndedAt_ = done;
    heldOver_ = done - busFreeAt;
  } else {
    std::this_thread::sleep_until(busFreeAt);
    lastEndedAt_ = std::chrono::steady_clock::now();
    heldOver_ += std::max(lastEndedAt_ - busFreeAt, std::chrono::steady_clock::duration::zero());
  }
  int shortNow = shortMessages_.load();
  while (shortNow > 0 && !shortMessages_.compare_exchange_weak(shortNow, shortNow - 1)) {
  }
  if (shortNow > 0 && !message.tx.empty()) return static_cast<int>(message.tx.size()) - 1;
  return static_cast<int>(message.tx.size());
}

void SimSpiBus::ShortenNextMessages(int count) { shortMessages_.store(count); }

void SimSpiBus::FailTransfers(int negativeErrno) {
  std::lock_guard<std::mutex> lock(mutex_);
  transferFailure_ = negativeErrno;
}

void SimSpiBus::FailSettingReads(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  settingReadsFail_ = fail;
}

double SimSpiBus::BusTimeUs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return busTimeUs_;
}

int SimSpiBus::MessageCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messageCount_;
}

uint32_t SimSpiBus::SpeedHz() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return speedHz_;
}

uint8_t SimSpiBus::Mode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}
