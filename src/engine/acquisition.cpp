// The acquisition thread's loop: a message step, a state step and up to four device reads
// per pass. A block leaves only with whole words; the 0 to 3 bytes of a word cut by a read
// are carried to the next block, or dropped when a new acquisition starts, so that every
// acquisition begins on a word boundary of the stream.
#include "engine/acquisition.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/thread_holder.h"
#include "engine/analyzer.h"
#include "engine/sequencer.h"
#include "frontend/fpga_reg.h"
#include "frontend/spi1.h"

namespace {

// The read time-out when the stream's frame size or rate is unknown.
constexpr int kDefaultReadTimeoutMs = 70;
constexpr int kWordBytes = 4;

ThreadHolder<Acq> acqThread;

}  // namespace

// ---- RawDataList ----

RawDataBlockPtr RawDataList::PopFront() {
  if (blocks_.empty()) return nullptr;
  RawDataBlockPtr block = std::move(blocks_.front());
  blocks_.pop_front();
  return block;
}

void RawDataList::Append(RawDataBlockPtr block) {
  if (block) blocks_.push_back(std::move(block));
}

size_t RawDataList::CountWords() const {
  size_t words = 0;
  for (const RawDataBlockPtr& block : blocks_) words += block->WordCount();
  return words;
}

AcqStatus& GetAcqStatus() {
  static AcqStatus status;
  return status;
}

// ---- Acq ----

Acq::Acq(AcqOptions options) : ZulThread("Acq", ACQ_IDLE), options_(std::move(options)) {
  if (!options_.openDevice) options_.openDevice = [] { return OpenSampleStreamDevice(); };
  if (!options_.postToAnalyzer) options_.postToAnalyzer = PostToAnalyzer;
  for (int i = 0; i < kPoolBlocks; ++i) pool_.Append(std::make_shared<RawDataBlock>());
}

Acq::~Acq() = default;

wxString Acq::StateName(int state) {
  switch (state) {
    case ACQ_IDLE:
      return "IDLE";
    case ACQ_READING:
      return "READING";
    case ACQ_STOPPING:
      return "STOPPING";
    case ACQ_FLUSHING:
      return "FLUSHING";
    case ACQ_GOTO_IDLE:
      return "GOTO_IDLE";
    default:
      return wxString();
  }
}

size_t Acq::FreeBlocks() {
  std::lock_guard<std::mutex> hold(poolMutex_);
  return pool_.GetCount();
}

void Acq::FlushDevice() {
  std::lock_guard<std::mutex> hold(deviceMutex_);
  if (device_) device_->Flush();
}

void Acq::PostReply(int type, int arg) { options_.postToAnalyzer(new Message(type, arg)); }

void Acq::PostBlock(RawDataBlockPtr block) {
  options_.postToAnalyzer(new RawDataMessage(std::move(block)));
}

void Acq::SetSampling(bool on) {
  if (FPGAReg* fpga = GetFPGAReg()) fpga->SetSampling(on);
}

void Acq::HandleMessage(std::unique_ptr<Message> message) {
  switch (message->type) {
    case MSG_ACQ_START:
      SetWantedState(ACQ_READING);
      break;
    case MSG_ACQ_STOP:
      SetWantedState(ACQ_IDLE);
      pendingReply_ = MSG_ACQ_STOPPED;
      break;
    case MSG_ACQ_END:
      SetWantedState(ACQ_IDLE);
      pendingReply_ = MSG_ACQ_ENDED;
      break;
    case MSG_RAW_DATA:
      if (RawDataBlockPtr block = static_cast<RawDataMessage&>(*message).TakeBlock()) {
        block->Reset();
        std::lock_guard<std::mutex> hold(poolMutex_);
        pool_.Append(std::move(block));
      }
      break;
    default:
      break;  // MSG_ACQ_WAKEUP only wakes the thread
  }
}

void Acq::StateStep() {
  const int wanted = GetWantedState();
  switch (GetSyncState()) {
    case ACQ_IDLE:
      if (wanted != ACQ_READING) return;
      SetState(ACQ_READING);
      PostReply(MSG_ACQ_STARTED, 0);
      device_->Start();
      if (carryCount_ > 0) {
        std::printf("removing unused alignment data\n");
        carryCount_ = 0;
      }
      SetSampling(true);
      return;
    case ACQ_READING:
      if (wanted != ACQ_IDLE) return;
      SetSampling(false);
      SetState(ACQ_STOPPING);
      return;
    case ACQ_STOPPING:
      if (wanted != ACQ_IDLE) return;
      if (!current_) {
        device_->Flush();
        return;
      }
      SetState(ACQ_FLUSHING);
      [[fallthrough]];
    case ACQ_FLUSHING:
      if (wanted != ACQ_IDLE) return;
      device_->Flush();
      if (current_) SetState(ACQ_GOTO_IDLE);
      return;
    case ACQ_GOTO_IDLE:
      device_->Stop();
      if (current_) {
        current_->Reset();
        std::lock_guard<std::mutex> hold(poolMutex_);
        pool_.Append(std::move(current_));
      }
      current_.reset();
      // The state is set before the reply, so a commander released by it finds IDLE.
      SetState(ACQ_IDLE);
      PostReply(pendingReply_, 0);
      return;
    default:
      return;
  }
}

// While reading, a read blocks until a block's worth of frames has come, so a command that
// waited behind the rest of the pass's reads would wait up to four blocks: the pass ends
// before a read when a message is waiting, and the next pass serves the queue at once. The
// stop sequence reads a stream that has run dry and keeps its whole passes.
bool Acq::KeepReading() { return GetSyncState() != ACQ_READING || PendingMessages() == 0; }

void Acq::ReadStep() {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (!KeepReading()) return;
    if (!current_) {
      {
        std::lock_guard<std::mutex> hold(poolMutex_);
        current_ = pool_.PopFront();
      }
      if (!current_) {
        std::fprintf(stderr, "Acq: ***Failed to get a free sample buffer!\n");
        continue;
      }
    }
    RawDataBlock& block = *current_;
    std::memcpy(block.data + block.count, carry_, static_cast<size_t>(carryCount_));
    block.count += static_cast<uint32_t>(carryCount_);
    const int room = static_cast<int>(RawDataBlock::kBytes - block.count);
    const int n = device_->Read(block.data + block.count, room, GetAcqReadTimeout());
    if (n > 0) {
      const uint32_t total = block.count + static_cast<uint32_t>(n);
      carryCount_ = static_cast<int>(total % kWordBytes);
      block.count = total - static_cast<uint32_t>(carryCount_);
      std::memcpy(carry_, block.data + block.count, static_cast<size_t>(carryCount_));
      PostBlock(std::move(current_));
      current_.reset();
      continue;
    }
    carryCount_ = 0;
    if (n == 0) {
      if (GetSyncState() == ACQ_READING) continue;
      return;
    }
    // A read error: bytes of the broken run never lead the next one.
    block.Reset();
    if (GetSyncState() == ACQ_READING) {
      SetSampling(false);
      const AcqStatus& status = GetAcqStatus();
      {
        std::lock_guard<std::mutex> hold(deviceMutex_);
        device_->Stop();
        device_->Close();
        device_->Open();
        device_->Reconfigure(status.dmaBufferCount, status.blockBytes);
      }
      SetWantedState(ACQ_IDLE);
      SetState(ACQ_IDLE);
      PostReply(MSG_ACQ_ERROR, n);
    }
  }
}

bool Acq::Run() {
  SetSampling(false);
  {
    std::unique_ptr<Spi1> device = options_.openDevice();
    std::lock_guard<std::mutex> hold(deviceMutex_);
    device_ = std::move(device);
  }
  AcqStatus& status = GetAcqStatus();
  status.blockBytes = static_cast<int>(RawDataBlock::kBytes);
  if (device_) device_->Configure(status.dmaBufferCount, status.blockBytes);

  while (IsRunning() && !TestDestroy() && device_) {
    if (GetSyncState() == GetWantedState()) {
      if (std::unique_ptr<Message> message = GetMessage(kMessageWaitMs))
        HandleMessage(std::move(message));
    }
    while (IsRunning()) {
      std::unique_ptr<Message> message = GetMessage(0);
      if (!message) break;
      HandleMessage(std::move(message));
    }
    if (!IsRunning() || TestDestroy()) break;
    StateStep();
    if (GetSyncState() != ACQ_IDLE) ReadStep();
  }

  if (current_) {
    current_->Reset();
    std::lock_guard<std::mutex> hold(poolMutex_);
    pool_.Append(std::move(current_));
  }
  std::lock_guard<std::mutex> hold(deviceMutex_);
  device_.reset();
  return true;
}

// ---- Functions ----

bool StartAcq(int priority, AcqOptions options) {
  return acqThread.Start(static_cast<unsigned>(priority),
                         [&options] { return std::make_unique<Acq>(std::move(options)); });
}

void StopAcq() {
  acqThread.Stop();
  // A run still going would otherwise wait for analyzer reports that no sample feeds.
  if (Sequencer* sequencer = GetSequencer()) sequencer->AcquisitionLeft();
}

bool AcqExists() { return acqThread.Exists(); }

int GetAcqState() {
  std::shared_ptr<Acq> thread = acqThread.Get();
  return thread != nullptr ? thread->GetSyncState() : -1;
}

int GetAcqThreadTaskId() { return acqThread.TaskId(); }

void PostToAcq(Message* message) { acqThread.Post(message); }

void ReturnRawBlock(RawDataBlockPtr block) { PostToAcq(new RawDataMessage(std::move(block))); }

bool WaitAcqState(int state, int timeoutMs) { return acqThread.WaitState(state, timeoutMs); }

void AcqStartReading() {
  PostToAcq(new Message(MSG_ACQ_START));
  WaitAcqState(ACQ_READING, kAcqCommandWaitMs);
}

namespace {

// Posts a stop command, then flushes the device so that a read pending in the thread returns
// at once with what has come and the thread sees the command now rather than a block later.
// The flush only hands on what the device has taken; the stop sequence reads the rest.
void PostStop(int type) {
  std::shared_ptr<Acq> thread = acqThread.Get();
  PostToAcq(new Message(type));
  if (thread != nullptr && thread->IsRunning()) thread->FlushDevice();
}

}  // namespace

bool AcqStop() {
  PostStop(MSG_ACQ_STOP);
  return WaitAcqState(ACQ_IDLE, kAcqCommandWaitMs);
}

void AcqStopAndFlush() {
  PostStop(MSG_ACQ_END);
  WaitAcqState(ACQ_IDLE, kAcqCommandWaitMs);
}

void AcqRestartRead() {
  std::shared_ptr<Acq> thread = acqThread.Get();
  if (thread == nullptr || !thread->IsRunning()) return;
  thread->FlushDevice();
  thread->Post(new Message(MSG_ACQ_WAKEUP));
}

void SetAcqSampleRate(double hz) { GetAcqStatus().sampleRateHz = hz; }
void SetAcqFrameWords(int words) { GetAcqStatus().frameWords = words; }
int GetAcqFrameBytes() { return GetAcqStatus().frameWords * kWordBytes; }

int GetAcqReadTimeout() {
  const AcqStatus& status = GetAcqStatus();
  const double rate = status.sampleRateHz;
  const int frameBytes = GetAcqFrameBytes();
  if (rate <= 0 || frameBytes == 0) return kDefaultReadTimeoutMs;
  return static_cast<int>(status.blockBytes * 1000.0 / frameBytes / rate);
}
