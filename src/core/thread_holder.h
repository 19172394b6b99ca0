// The holder of one kind of worker thread (the UI message server, the measurement manager,
// the acquisition, the analyzer, GPS, the multimeter, the external I/O and the console): at
// most one thread of the kind runs, and the kind's start, stop, get, post and id functions go
// through its holder. A thread whose body has ended (a quit message) no longer counts as held.
// A stopped or ended thread is kept, not deleted, until JoinStoppedThreads has joined it: no
// thread object goes while its body runs, and no thread is detached.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/zul_thread.h"

class ThreadHolderBase {
 public:
  ThreadHolderBase() = default;
  // A thread still held at the end of the process is stopped and joined here.
  ~ThreadHolderBase();
  ThreadHolderBase(const ThreadHolderBase&) = delete;
  ThreadHolderBase& operator=(const ThreadHolderBase&) = delete;

  // Stops holding the thread and clears its running flag, so that its loop ends at its next
  // turn; does not wait. The thread is kept for JoinStoppedThreads.
  void Stop();
  // Posts to the held thread, or deletes the message when none is held; ownership passes.
  void Post(Message* message);
  // The held thread's SyncState wait; false when none is held.
  bool WaitState(int state, int timeoutMs);
  // The held thread's kernel id once its body has begun; 0 before, and when none is held.
  int TaskId() const;
  bool Exists() const;

 protected:
  // Holds the thread made by make and starts it, unless one is held already (true then). A
  // thread that cannot be started is deleted again and nothing is held: false.
  bool StartThread(unsigned priority, const std::function<std::unique_ptr<ZulThread>()>& make);
  std::shared_ptr<ZulThread> Held() const;

 private:
  // The held thread; one whose body ended is handed to the stopped list here. With mutex_ held.
  std::shared_ptr<ZulThread> HeldLocked() const;

  mutable std::mutex mutex_;
  mutable std::shared_ptr<ZulThread> thread_;
};

template <class T>
class ThreadHolder : public ThreadHolderBase {
 public:
  bool Start(unsigned priority, const std::function<std::unique_ptr<T>()>& make) {
    return StartThread(priority, [&make]() -> std::unique_ptr<ZulThread> { return make(); });
  }
  // The held thread, or null. The reference keeps the object (not its body) alive.
  std::shared_ptr<T> Get() const { return std::static_pointer_cast<T>(Held()); }
};

// Joins every thread that a holder stopped and then deletes them all; a thread that a quit
// message has not ended yet is waited for. Shut-down calls it after the quit messages: all
// threads have ended before the first thread object goes, so none outlives another's object.
void JoinStoppedThreads();
