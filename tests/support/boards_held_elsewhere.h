// Another thread that holds the boards (the PO lock), as the measuring thread does through a
// phase or a run's preparation: from construction, which returns once the lock is held, until
// Release() or until `limit` has passed, so that a caller that waits on it goes on then rather
// than hang. Released and joined on destruction.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "core/locks.h"

class BoardsHeldElsewhere {
 public:
  explicit BoardsHeldElsewhere(std::chrono::milliseconds limit) {
    thread_ = std::thread([this, limit] {
      {
        POLocker lock(__FILE__, __LINE__);
        holding_ = true;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!release_ && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      released_ = true;
    });
    while (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BoardsHeldElsewhere() {
    Release();
    thread_.join();
  }
  BoardsHeldElsewhere(const BoardsHeldElsewhere&) = delete;
  BoardsHeldElsewhere& operator=(const BoardsHeldElsewhere&) = delete;

  void Release() { release_ = true; }
  // Whether the thread has let go of the lock.
  bool Released() const { return released_.load(); }

 private:
  std::atomic<bool> holding_{false};
  std::atomic<bool> release_{false};
  std::atomic<bool> released_{false};
  std::thread thread_;
};
