// The acquisition thread: moves the receiver's sample stream from the sample-stream device
// into 4096-byte blocks from a pool of 40 and posts every block a read filled to the
// analyzer, always holding whole 32-bit words; the analyzer sends each block back. Other
// threads command it only through the functions below, which post a message and wait for
// the thread's state.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/zul_thread.h"

class Spi1;

// One block of sample bytes. Handed on, count is a multiple of 4 and at most kBytes.
struct RawDataBlock {
  static constexpr size_t kBytes = 4096;

  void Reset() { count = 0; }
  const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(data); }
  size_t WordCount() const { return count / 4; }

  alignas(uint32_t) uint8_t data[kBytes];
  uint32_t count = 0;
};
using RawDataBlockPtr = std::shared_ptr<RawDataBlock>;

// A first-in first-out list of blocks; the blocks it still holds go with it.
class RawDataList {
 public:
  // Null when empty.
  RawDataBlockPtr PopFront();
  void Append(RawDataBlockPtr block);
  bool IsEmpty() const { return blocks_.empty(); }
  size_t GetCount() const { return blocks_.size(); }
  // The words of every block held.
  size_t CountWords() const;
  void Clear() { blocks_.clear(); }

 private:
  std::deque<RawDataBlockPtr> blocks_;
};

// What the receiver tells the acquisition of its stream; written while the acquisition is
// stopped and read by the thread, so every field is atomic.
struct AcqStatus {
  std::atomic<double> sampleRateHz{1000.0};
  std::atomic<int> blockBytes{4096};
  std::atomic<int> dmaBufferCount{64};
  std::atomic<int> frameWords{14};
};
AcqStatus& GetAcqStatus();

// Acquisition states.
enum AcqState {
  ACQ_IDLE = 0,
  ACQ_READING = 1,
  ACQ_STOPPING = 2,
  ACQ_FLUSHING = 3,
  ACQ_GOTO_IDLE = 4,
};

// How the thread reaches its device and its analyzer; the defaults are the instrument's.
struct AcqOptions {
  std::function<std::unique_ptr<Spi1>()> openDevice;  // default: OpenSampleStreamDevice
  std::function<void(Message*)> postToAnalyzer;       // default: PostToAnalyzer
};

class Acq : public ZulThread {
 public:
  static constexpr int kPoolBlocks = 40;
  // Reads per pass: the queue is served between them.
  static constexpr int kReadAttempts = 4;
  // How long an idle pass waits for a message.
  static constexpr unsigned kMessageWaitMs = 70;

  explicit Acq(AcqOptions options = AcqOptions());
  ~Acq() override;

  bool Run() override;
  wxString GetStatusText() override { return StateName(GetSyncState()); }
  static wxString StateName(int state);

  // Flushes the device from the caller's thread (only while the device is open).
  void FlushDevice();
  size_t FreeBlocks();

 private:
  void HandleMessage(std::unique_ptr<Message> message);
  void StateStep();
  void ReadStep();
  bool KeepReading();
  void PostBlock(RawDataBlockPtr block);
  void PostReply(int type, int arg);
  void SetSampling(bool on);

  AcqOptions options_;
  std::mutex poolMutex_;  // the pool is the thread's; the mutex only lets tests look
  RawDataList pool_;
  std::mutex deviceMutex_;  // guards the device's lifetime against FlushDevice
  std::unique_ptr<Spi1> device_;
  RawDataBlockPtr current_;
  uint8_t carry_[4] = {0, 0, 0, 0};
  int carryCount_ = 0;
  int pendingReply_ = 0;
};

// The one acquisition thread. False when the toolkit refused to create it (none exists then).
bool StartAcq(int priority, AcqOptions options = AcqOptions());
// Forgets the thread and ends its loop (shut-down); a run's waits for the analyzer end.
void StopAcq();
bool AcqExists();
// The thread's state, -1 when none exists; its kernel task id, 0 when none runs.
int GetAcqState();
int GetAcqThreadTaskId();
// Ownership passes; the message is deleted when no thread exists.
void PostToAcq(Message* message);
void ReturnRawBlock(RawDataBlockPtr block);
// False when no thread exists or the wait timed out.
bool WaitAcqState(int state, int timeoutMs);
void AcqStartReading();
bool AcqStop();
void AcqStopAndFlush();
// Drops what the device holds and wakes the thread (only while it runs).
void AcqRestartRead();
void SetAcqSampleRate(double hz);
void SetAcqFrameWords(int words);
int GetAcqFrameBytes();
// One block's worth of frames in whole milliseconds; 70 without a rate or frame size.
int GetAcqReadTimeout();
// The thread's command wait.
constexpr int kAcqCommandWaitMs = 2000;
