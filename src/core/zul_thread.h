// Worker threads with their own first-in-first-out message queues, the global thread list
// that broadcasts reach, and the wait objects: WaitCounter (a counting barrier, which also
// lets shut-down wait until every thread body has ended) and SyncState (a state one thread
// waits for another to reach). Threads are joined by their owners, never detached.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/message.h"

// An unbounded queue of owned messages: any number of posting threads, one taker.
class MessageQueue {
 public:
  MessageQueue() { Create(); }
  ~MessageQueue() { Destroy(); }
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  void Create();
  // Deletes every queued message; later posts are deleted at once.
  void Destroy();
  // Appends and wakes the taker; the queue owns the message from now on.
  void Post(Message* message);
  // Takes the first message, waiting up to timeoutMs for one when the queue is empty
  // (0 never waits). False with *out null when none came; else the caller owns *out.
  bool Get(Message** out, unsigned timeoutMs);
  // Empties the queue; the messages it held go to the caller, which may look at them
  // before they are deleted.
  std::deque<std::unique_ptr<Message>> Clear();
  int Count();
  bool IsEmpty();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<std::unique_ptr<Message>> list_;
  bool alive_ = false;
};

// A counting barrier: WaitAll returns when the count is back at 0, or false when a wait
// of the stored time-out (0: none) passes without a release.
class WaitCounter {
 public:
  void Add(unsigned timeoutMs);
  void Release();
  bool WaitAll();
  bool IsWaiting();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  int count_ = 0;
  unsigned timeoutMs_ = 0;
};

class SyncState {
 public:
  explicit SyncState(int initialState) : state_(initialState) {}
  void SetState(int state);
  int GetState();
  bool IsState(int state);
  // True once the state equals the wanted one; a wait of timeoutMs without a change prints
  // "Sync timeout <ms> " and ends the waiting.
  bool WaitUntilState(int state, int timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  int state_;
};

// Base of every worker thread. The thread runs on a std::thread that the object owns; its
// owner (a ThreadHolder, a bus) joins it before the object goes, so no body ever runs on a
// deleted object and no thread is detached. Constructing it lists it for broadcasts, so
// messages may be posted before it runs; they wait in its queue.
class ZulThread {
 public:
  ZulThread(const wxString& name, int initialState);
  // The owner has joined the thread (Join); for an owner that did not, the destructor ends
  // and joins it as a last resort.
  virtual ~ZulThread();
  ZulThread(const ZulThread&) = delete;
  ZulThread& operator=(const ZulThread&) = delete;

  // The thread's body; loops while IsRunning(), taking messages with GetMessage. True on a
  // normal end.
  virtual bool Run() = 0;
  virtual wxString GetStatusText();
  // The next message, waiting up to timeoutMs for one (0 never waits); the loop owns it. A
  // quit message is consumed here: it clears the running flag and null is answered, as when
  // no message came.
  std::unique_ptr<Message> GetMessage(unsigned timeoutMs);

  // Starts the thread and requests its priority (0 to 100, 50 the default; a refused
  // priority is not an error). False when the thread could not be created; the object is
  // then not running and its owner deletes it.
  bool Launch(unsigned priority);
  // Waits until the body has ended (at once when it never ran). Not from the thread itself.
  void Join();

  std::deque<std::unique_ptr<Message>> ClearMessages() { return queue_.Clear(); }
  int PendingMessages() { return queue_.Count(); }
  void Post(Message* message) { queue_.Post(message); }

  void SetState(int state) { syncState_.SetState(state); }
  bool WaitUntilState(int state, int timeoutMs) {
    return syncState_.WaitUntilState(state, timeoutMs);
  }
  int GetSyncState() { return syncState_.GetState(); }
  void SetWantedState(int state) { wantedState_ = state; }
  int GetWantedState() const { return wantedState_; }

  bool IsRunning() const { return running_; }
  // Whether the body and the exit hook have ended (the thread may still need its join).
  bool HasEnded() const { return ended_; }
  // Whether the thread was asked to end; the bodies' loops test it beside IsRunning.
  bool TestDestroy() const { return !running_; }
  // Ends the loop at its next turn, without waiting.
  void StopRunning() { running_ = false; }
  const wxString& GetName() const { return name_; }
  int GetLinuxThreadId() const { return linuxThreadId_; }

 protected:
  // Runs on the thread after the body ended and the thread was uncounted.
  virtual void OnExit() {}

 private:
  void Entry(unsigned priority);

  std::atomic<int> linuxThreadId_{0};
  wxString name_;
  MessageQueue queue_;
  std::atomic<bool> running_{true};
  std::atomic<bool> ended_{false};
  std::atomic<int> wantedState_;
  SyncState syncState_;
  std::mutex joinMutex_;  // one joiner at a time
  std::thread thread_;
};

// The toolkit's default priority, which leaves the thread's scheduling as it is.
constexpr unsigned kDefaultThreadPriority = 50;

// The nice value a thread of the time-sharing policies asks for at a priority of the scale
// (0 to 100; 50, the default, is nice 0; the measurement manager's 81 is -12).
int NiceValueForPriority(unsigned priority);

// The terminating signals (SIGTERM, SIGINT, SIGHUP) ask the program to quit. Every worker
// blocks them first thing, so that none of its blocking calls is cut short by one; a thread
// it starts inherits the block. The main thread and the toolkit's own threads take them.
extern const int kTerminatingSignals[3];
void BlockTerminatingSignals();

// Appends the message to the thread's queue, also when the thread has not started or has
// left its loop (the message is then deleted with the queue).
void PostToThread(ZulThread* thread, Message* message);
// Posts a plain copy of the message to every listed thread but the sender.
void BroadcastExcept(ZulThread* sender, const Message& message);
// Posts a quit message to every listed thread and waits until every running body has ended.
// False when a wait of the threads' time-out passed without one ending.
bool QuitAllThreads();

// Counts the thread bodies that run.
WaitCounter& GetThreadExitWait();
