// A sample-stream device that answers its reads from a script (bytes, 0 or an error) and
// records every call with the acquisition state it was made in, and a stand-in for the
// analyzer that records what the acquisition posts and keeps or returns the blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/acquisition.h"
#include "frontend/spi1.h"

// Generous: the machine may be loaded; only a broken thread ever waits this long.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

struct DeviceCall {
  std::string name;
  int state;  // the acquisition's state when the call was made
};

struct StreamScript {
  // Each read takes the next entry: bytes when it holds any, else its result (0 or -errno).
  // An entry for one acquisition state waits for it: reads in other states answer 0.
  struct Read {
    std::vector<uint8_t> bytes;
    int result = 0;
    int onlyInState = -1;
  };

  void AddBytes(std::vector<uint8_t> bytes, int onlyInState = -1) {
    std::lock_guard<std::mutex> hold(mutex);
    reads.push_back({std::move(bytes), 0, onlyInState});
  }
  void AddResult(int result) {
    std::lock_guard<std::mutex> hold(mutex);
    reads.push_back({{}, result});
  }
  void Record(const char* name) {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back({name, GetAcqState()});
  }
  std::vector<DeviceCall> Calls() {
    std::lock_guard<std::mutex> hold(mutex);
    return calls;
  }
  bool Drained() {
    std::lock_guard<std::mutex> hold(mutex);
    return reads.empty();
  }

  std::mutex mutex;
  std::deque<Read> reads;
  std::vector<DeviceCall> calls;
};

class ScriptedSpi1 : public Spi1 {
 public:
  explicit ScriptedSpi1(std::shared_ptr<StreamScript> script)
      : Spi1("scripted"), script_(std::move(script)) {}
  int Open() override { return Call("Open"); }
  int Close() override { return Call("Close"); }
  int Start() override { return Call("Start"); }
  int Stop() override { return Call("Stop"); }
  int Flush() override { return Call("Flush"); }
  int Status() override { return 0; }
  int Configure(int count, int bytes) override {
    return Call(("Configure " + std::to_string(count) + " " + std::to_string(bytes)).c_str());
  }
  int Reconfigure(int count, int bytes) override {
    return Call(("Reconfigure " + std::to_string(count) + " " + std::to_string(bytes)).c_str());
  }
  int Read(void* buffer, int size, int) override {
    script_->Record("Read");
    StreamScript::Read next;
    {
      std::lock_guard<std::mutex> hold(script_->mutex);
      if (script_->reads.empty()) return 0;
      const int only = script_->reads.front().onlyInState;
      if (only != -1 && only != GetAcqState()) return 0;
      next = std::move(script_->reads.front());
      script_->reads.pop_front();
    }
    if (next.bytes.empty()) return next.result;
    // A read never gives more than the room; the rest waits for the next read.
    const size_t n = std::min(next.bytes.size(), static_cast<size_t>(size));
    std::memcpy(buffer, next.bytes.data(), n);
    if (n < next.bytes.size()) {
      std::lock_guard<std::mutex> hold(script_->mutex);
      script_->reads.push_front(
          {{next.bytes.begin() + static_cast<long>(n), next.bytes.end()}, 0, next.onlyInState});
    }
    return static_cast<int>(n);
  }

 private:
  int Call(const char* name) {
    script_->Record(name);
    return 0;
  }
  std::shared_ptr<StreamScript> script_;
};

// What the acquisition posts, in order.
struct Posted {
  int type;
  int arg;
  std::vector<uint8_t> bytes;  // the block's bytes for type 26
};

class AnalyzerStandIn {
 public:
  // keepBlocks: blocks stay here until ReturnKept; else each goes back at once.
  explicit AnalyzerStandIn(bool keepBlocks) : keep_(keepBlocks) {}
  // The thread's last post came before its end; taking the mutex shows the checker so.
  ~AnalyzerStandIn() { std::lock_guard<std::mutex> hold(mutex_); }

  void Take(Message* message) {
    Posted posted{message->type, message->arg, {}};
    RawDataBlockPtr block;
    if (message->type == MSG_RAW_DATA) {
      block = static_cast<RawDataMessage*>(message)->TakeBlock();
      posted.bytes.assign(block->data, block->data + block->count);
    }
    delete message;
    std::lock_guard<std::mutex> hold(mutex_);
    posted_.push_back(std::move(posted));
    if (!block) return;
    if (keep_) {
      kept_.push_back(std::move(block));
    } else {
      ReturnRawBlock(std::move(block));
    }
  }
  std::vector<Posted> GetPosted() {
    std::lock_guard<std::mutex> hold(mutex_);
    return posted_;
  }
  size_t Count(int type) {
    std::lock_guard<std::mutex> hold(mutex_);
    size_t n = 0;
    for (const Posted& p : posted_) n += p.type == type ? 1 : 0;
    return n;
  }
  // Returns up to count kept blocks to the acquisition.
  void ReturnKept(size_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (size_t i = 0; i < count && !kept_.empty(); ++i) {
      ReturnRawBlock(std::move(kept_.front()));
      kept_.pop_front();
    }
  }
  AcqOptions Options(std::shared_ptr<StreamScript> script) {
    AcqOptions options;
    options.openDevice = [script] { return std::make_unique<ScriptedSpi1>(script); };
    options.postToAnalyzer = [this](Message* m) { Take(m); };
    return options;
  }

 private:
  bool keep_;
  std::mutex mutex_;
  std::vector<Posted> posted_;
  std::deque<RawDataBlockPtr> kept_;
};

inline std::vector<uint8_t> CountingBytes(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}
