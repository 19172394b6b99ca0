// A simulated SPI bus with one device behind its chip select. Every open of the bus's path
// gives a port handle on the same bus state: mode, bit order, word size and clock as last
// set, a bus clock that advances with every message as the real wire would (a burst of
// messages lasts its wire time in wall time too; a lone message shorter than a sleep's
// lateness returns at once), and fault injection of a failing message.
// Chip select is held for a whole message, so the device sees the transmit bytes of all
// segments as one transaction and answers one byte for each.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spi_port.h"

class SimDeviceRegistry;

// One message as the device sees it.
struct SimSpiMessage {
  std::vector<uint8_t> tx;             // the transmit bytes of all segments in order
  std::vector<size_t> segmentLengths;  // where the segments begin and end
  std::vector<uint16_t> delaysUs;      // the pause after each segment
  uint32_t speedHz = 0;                // the clock of the first segment
  uint8_t mode = 0;                    // the bus's SPI mode
  double busTimeUs = 0;                // the bus clock when the message began
};

class SimSpiDevice {
 public:
  virtual ~SimSpiDevice() = default;
  // Answers exactly message.tx.size() receive bytes.
  virtual std::vector<uint8_t> OnSpiMessage(const SimSpiMessage& message) = 0;
};

class SimSpiBus : public std::enable_shared_from_this<SimSpiBus> {
 public:
  // mode and speedHz are what the port reads back before anything was set.
  SimSpiBus(std::weak_ptr<SimSpiDevice> device, uint8_t mode, uint32_t speedHz);

  void AttachTo(SimDeviceRegistry& registry, const std::string& path);
  std::unique_ptr<SpiPort> Open();

  // The port side, used by the handles.
  int SetMode(uint8_t mode);
  int GetMode(uint8_t* mode);
  int SetBitsPerWord(uint8_t bits);
  int GetBitsPerWord(uint8_t* bits);
  int SetLsbFirst(bool lsbFirst);
  int GetLsbFirst(bool* lsbFirst);
  int SetMaxSpeedHz(uint32_t hz);
  int GetMaxSpeedHz(uint32_t* hz);
  int Transfer(const std::vector<SpiSegment>& segments);

  // Fault injection: every later message fails with this negative errno (0: none).
  void FailTransfers(int negativeErrno);
  // Fault injection: the next count messages report one byte fewer moved than asked, as a
  // transfer cut short on the wire would. Takes no lock: the device may call it while it
  // answers a message.
  void ShortenNextMessages(int count);
  // Fault injection: the next reads of the settings fail with -EIO.
  void FailSettingReads(bool fail);

  // Microseconds the wire has been busy: bits over the clock plus the segments' pauses.
  double BusTimeUs() const;
  int MessageCount() const;
  uint32_t SpeedHz() const;
  uint8_t Mode() const;

 private:
  std::weak_ptr<SimSpiDevice> device_;
  mutable std::mutex mutex_;
  uint8_t mode_;
  uint32_t speedHz_;
  uint8_t bitsPerWord_ = 8;
  bool lsbFirst_ = false;
  double busTimeUs_ = 0;
  // Wall time the caller was held beyond the wire in this burst, still to be made up; negative:
  // wire time that the burst's first message left to the next.
  std::chrono::steady_clock::duration heldOver_{};
  std::chrono::steady_clock::time_point lastEndedAt_{};
  int messageCount_ = 0;
  int transferFailure_ = 0;
  std::atomic<int> shortMessages_{0};
  bool settingReadsFail_ = false;
};
