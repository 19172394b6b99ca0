// Test label: threads
// The worker-thread framework: message order and the quit message, broadcasts, the exit
// wait, a throwing body, a priority as the thread's nice value, the wait objects, and the
// holder of a thread kind, whose stopped threads are joined, never detached.
#include "core/zul_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_holder.h"

namespace {

constexpr int kLongWaitMs = 10000;  // only ever reached when the code under test is broken

// What a test thread saw; outlives the thread object.
struct Record {
  // Message types the body took from its queue, in order; written only by the body, and read by
  // the test only after a join or a state wait.
  std::vector<int> types;
  // Set to 1 as the body leaves, either when the loop ends or just before throwing, so a test can
  // tell that the body got that far.
  SyncState done{0};
  std::atomic<bool> exited{false};  // set in OnExit
  // Stays 0 if no body ever ran, which the holder test uses to show that a factory was never
  // called.
  std::atomic<int> tid{0};
  std::atomic<int> blockedTerminatingSignals{0};  // how many of the three its body has blocked
};

// How many of the terminating signals the calling thread blocks.
int BlockedTerminatingSignals() {
  sigset_t mask;
  // A null new set with SIG_BLOCK only reads the calling thread's current mask and changes
  // nothing.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  int blocked = 0;
  // sigismember returns 1 for a member, 0 for a non-member and -1 on error, so only a true member
  // adds one.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) blocked += sigismember(&mask, signal) == 1;
  return blocked;
}

// A worker that reports progress through its state: 1 once its body runs, then 1 plus the number
// of messages it has handled.
class RecordingThread : public ZulThread {
 public:
  RecordingThread(std::shared_ptr<Record> record, bool throws = false)
      : ZulThread("Recorder", 0), record_(std::move(record)), throws_(throws) {}

  // Publishes its id and signal mask before SetState(1), so a test that waited for state 1 can
  // read them. With throws_ set it throws before touching the queue; otherwise it polls the queue
  // every 50 ms until the loop ends or destruction is asked.
  bool Run() override {
    record_->tid = GetLinuxThreadId();
    record_->blockedTerminatingSignals = BlockedTerminatingSignals();
    SetState(1);
    if (throws_) {
      record_->done.SetState(1);
      throw std::runtime_error("body failed");
    }
    while (IsRunning() && !TestDestroy()) {
      if (std::unique_ptr<Message> message = GetMessage(50)) {
        record_->types.push_back(message->type);
        SetState(1 + static_cast<int>(record_->types.size()));  // the messages handled, plus 1
      }
    }
    record_->done.SetState(1);
    return true;
  }
  // Checked by the tests to show that Join returned only after the whole thread ended, including
  // when the body threw.
  void OnExit() override { record_->exited = true; }

 private:
  std::shared_ptr<Record> record_;
  bool throws_;
};

// The messages are queued before Launch, so the body finds all four; it handles the two before the
// quit, and the one after the quit is never handed out.
TEST(ZulThread, QuitInTheMiddleEndsTheLoopAfterEarlierMessages) {
  auto record = std::make_shared<Record>();
  auto thread = std::make_unique<RecordingThread>(record);
  for (int type : {MSG_PROGRESS, MSG_PHASE_CHANGED, MSG_QUIT, MSG_RESULT_STORED})
    PostToThread(thread.get(), new Message(type));
  ASSERT_TRUE(thread->Launch(kDefaultThreadPriority));
  thread->Join();
  EXPECT_TRUE(record->exited) << "the join returns only after the body and its exit hook";
  EXPECT_EQ((std::vector<int>{MSG_PROGRESS, MSG_PHASE_CHANGED}), record->types);
}

// No thread is launched here: the test drains the queue from its own thread, so GetMessage and the
// quit handling are shown without a running body.
TEST(ZulThread, GetMessageHandsOutInOrderAndZeroTimeoutNeverWaits) {
  auto thread = std::make_unique<RecordingThread>(std::make_shared<Record>());
  EXPECT_EQ(nullptr, thread->GetMessage(0));

  thread->Post(new Message(MSG_PROGRESS, 7, 12.5));
  thread->Post(new Message(MSG_QUIT));
  EXPECT_EQ(2, thread->PendingMessages());
  std::unique_ptr<Message> message = thread->GetMessage(0);
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(MSG_PROGRESS, message->type);
  EXPECT_EQ(7, message->arg);
  EXPECT_EQ(12.5, message->value);
  EXPECT_TRUE(thread->IsRunning());
  // Returns null although the quit message was pending, because the quit is taken in rather than
  // handed out.
  EXPECT_EQ(nullptr, thread->GetMessage(0));
  EXPECT_FALSE(thread->IsRunning()) << "the quit message is consumed and ends the loop";

  thread->Post(new Message(MSG_PROGRESS));
  thread->ClearMessages();
  EXPECT_EQ(0, thread->PendingMessages());
}

// Neither thread is launched, so each queue can be drained directly. The receivers get the arg and
// value of the broadcast message, and BroadcastExcept leaves out only the thread it names.
TEST(ZulThread, BroadcastReachesUnstartedThreadsAndExceptSkipsTheSender) {
  auto a = std::make_unique<RecordingThread>(std::make_shared<Record>());
  auto b = std::make_unique<RecordingThread>(std::make_shared<Record>());
  Message progress(MSG_PROGRESS, 3, 9.0);
  progress.Broadcast();
  BroadcastExcept(a.get(), Message(MSG_TASK_CHANGED, 5));

  struct Case {
    const char* legend;
    ZulThread* thread;
    std::vector<int> expected;
  } cases[] = {
      {"sender gets only the broadcast", a.get(), {MSG_PROGRESS}},
      {"other thread gets both", b.get(), {MSG_PROGRESS, MSG_TASK_CHANGED}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<int> types;
    // A zero time-out makes the loop end as soon as the queue is empty instead of waiting.
    while (std::unique_ptr<Message> m = c.thread->GetMessage(0)) {
      types.push_back(m->type);
      if (m->type == MSG_PROGRESS) {
        EXPECT_EQ(3, m->arg);
        EXPECT_EQ(9.0, m->value);
      }
    }
    EXPECT_EQ(c.expected, types);
  }
}

// Each thread reaches state 1 before the next one starts, so all three bodies are inside their
// loop when QuitAllThreads runs. On return the exit wait is empty and each body has marked done.
TEST(ZulThread, QuitAllThreadsEndsRunningBodies) {
  std::vector<std::shared_ptr<Record>> records;
  std::vector<std::unique_ptr<RecordingThread>> threads;
  for (int i = 0; i < 3; ++i) {
    records.push_back(std::make_shared<Record>());
    threads.push_back(std::make_unique<RecordingThread>(records.back()));
    ASSERT_TRUE(threads.back()->Launch(kDefaultThreadPriority));
    ASSERT_TRUE(threads.back()->WaitUntilState(1, kLongWaitMs));
  }
  EXPECT_TRUE(QuitAllThreads());
  EXPECT_FALSE(GetThreadExitWait().IsWaiting());
  for (auto& record : records) EXPECT_TRUE(record->done.IsState(1));
  for (auto& thread : threads) thread->Join();
}

// The body marks done and then throws. The thread still runs OnExit, writes the two expected lines
// to standard error and leaves the exit wait at zero.
TEST(ZulThread, ExceptionFromTheBodyIsReportedAndTheThreadUncounted) {
  auto record = std::make_shared<Record>();
  auto thread = std::make_unique<RecordingThread>(record, true);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(thread->Launch(kDefaultThreadPriority));
  thread->Join();
  EXPECT_TRUE(record->exited);
  EXPECT_FALSE(GetThreadExitWait().IsWaiting());
  EXPECT_EQ("Exception: zul_thread:253\nException in Recorder\n",
            ::testing::internal::GetCapturedStderr());
}

// Each case launches a thread and reads the nice value of its Linux id from outside. Priority 0
// should give nice 19, 81 should give -12, 100 should give -20, and 50 should leave the starting
// value.
TEST(ZulThread, APriorityBecomesTheThreadsNiceValueAndARefusalIsNoError) {
  // Raising a thread above nice 0 needs a privilege the tests may not have: then the thread
  // keeps the nice value it started with and runs all the same. Lowering is always allowed.
  errno = 0;
  const int startNice = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(0, errno);
  struct Case {
    unsigned priority;
    int wantedNice;
  };
  for (const Case& c : {Case{0, 19}, Case{50, startNice}, Case{81, -12}, Case{100, -20}}) {
    SCOPED_TRACE(c.priority);
    auto record = std::make_shared<Record>();
    RecordingThread thread(record);
    ASSERT_TRUE(thread.Launch(c.priority));
    ASSERT_TRUE(thread.WaitUntilState(1, kLongWaitMs));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(record->tid));
    ASSERT_EQ(0, errno);
    // A wanted value below the starting value needs the privilege; if the nice value stayed at the
    // starting value, that refusal counts as a pass.
    if (c.wantedNice < startNice && nice == startNice) {
      SUCCEED() << "raising refused without the privilege";
    } else {
      EXPECT_EQ(std::max(c.wantedNice, -20), nice);
    }
    thread.Post(new Message(MSG_QUIT));
    thread.Join();
  }
  // The mapping is also checked without a thread: the default priority gives 0 and 81 gives -12,
  // which matches the launched case above.
  EXPECT_EQ(0, NiceValueForPriority(kDefaultThreadPriority));
  EXPECT_EQ(-12, NiceValueForPriority(81));
}

// A terminating signal is the program's quit, which the main thread takes: a worker blocks
// them all, so that none cuts a blocking call of its short, and its starter's mask stays.
TEST(ZulThread, AWorkerLeavesTheTerminatingSignalsToTheMainThread) {
  // Precondition: the test thread blocks none of the three signals, so the check after the launch
  // shows that the starter's mask was left unchanged.
  ASSERT_EQ(0, BlockedTerminatingSignals());
  auto record = std::make_shared<Record>();
  RecordingThread thread(record);
  ASSERT_TRUE(thread.Launch(kDefaultThreadPriority));
  ASSERT_TRUE(thread.WaitUntilState(1, kLongWaitMs));
  EXPECT_EQ(3, record->blockedTerminatingSignals.load());
  EXPECT_EQ(0, BlockedTerminatingSignals());
  thread.Post(new Message(MSG_QUIT));
  thread.Join();
}

// ---- The holder of one kind of thread

ThreadHolder<RecordingThread> recorders;

// recorders is shared by both holder tests, so each test ends with nothing held and its stopped
// threads joined, leaving a clean holder for the next one.
TEST(ThreadHolder, HoldsOneThreadPostsToItAndJoinsItOnceStopped) {
  auto first = std::make_shared<Record>();
  auto second = std::make_shared<Record>();
  // With no thread held, Get returns null, WaitState fails without waiting and Post discards the
  // message.
  EXPECT_EQ(nullptr, recorders.Get());
  EXPECT_FALSE(recorders.WaitState(1, 0)) << "no thread: nothing to wait for";
  recorders.Post(new Message(MSG_PROGRESS));  // deleted at once: no thread is held

  ASSERT_TRUE(recorders.Start(kDefaultThreadPriority,
                              [&] { return std::make_unique<RecordingThread>(first); }));
  // The second Start finds a running thread and returns true without calling its factory, as
  // second->tid staying 0 confirms.
  ASSERT_TRUE(recorders.Start(kDefaultThreadPriority, [&] {
    return std::make_unique<RecordingThread>(second);
  })) << "a second start finds the thread running";
  ASSERT_TRUE(recorders.WaitState(1, kLongWaitMs));
  EXPECT_EQ(first->tid.load(), recorders.TaskId());
  recorders.Post(new Message(MSG_PHASE_CHANGED, 1));
  // State 2 means that exactly one message has been handled, namely the one posted just above.
  ASSERT_TRUE(recorders.WaitState(2, kLongWaitMs));

  // A shared reference keeps the object alive after the holder forgets it and the thread is
  // joined.
  std::shared_ptr<RecordingThread> kept = recorders.Get();
  // Stop drops the thread from the holder at once; the join itself happens only in
  // JoinStoppedThreads.
  recorders.Stop();
  EXPECT_EQ(nullptr, recorders.Get()) << "a stopped thread is forgotten at once";
  EXPECT_EQ(0, recorders.TaskId());
  recorders.Post(new Message(MSG_RESULT_STORED));  // deleted: the thread is no longer held
  JoinStoppedThreads();
  EXPECT_TRUE(first->exited) << "joined: its body and exit hook have ended";
  EXPECT_TRUE(first->done.IsState(1));
  EXPECT_EQ(0, second->tid.load()) << "the second thread was never made";
  EXPECT_EQ(std::vector<int>{MSG_PHASE_CHANGED}, first->types);
  EXPECT_FALSE(kept->IsRunning()) << "the object outlives the join for whoever still holds it";
}

// A quit message ends the body without Stop. The holder then reports no thread, but the ended
// thread is still joined later.
TEST(ThreadHolder, AThreadEndedByAQuitMessageIsNoLongerHeldButStillJoined) {
  auto first = std::make_shared<Record>();
  ASSERT_TRUE(recorders.Start(kDefaultThreadPriority,
                              [&] { return std::make_unique<RecordingThread>(first); }));
  ASSERT_TRUE(recorders.WaitState(1, kLongWaitMs));
  std::shared_ptr<RecordingThread> ended = recorders.Get();
  recorders.Post(new Message(MSG_QUIT));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
  // No state marks the end of the body, so the test yields in a loop until HasEnded turns true or
  // the deadline passes.
  while (!ended->HasEnded() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(ended->HasEnded());
  EXPECT_EQ(nullptr, recorders.Get()) << "an ended thread is no thread of its kind";
  recorders.Post(new Message(MSG_PROGRESS));  // deleted at once
  // The kind can start again while the ended thread waits for its join.
  auto second = std::make_shared<Record>();
  // A new thread of the same kind can start while the quit-ended thread still waits for its join.
  ASSERT_TRUE(recorders.Start(kDefaultThreadPriority,
                              [&] { return std::make_unique<RecordingThread>(second); }));
  ASSERT_TRUE(recorders.WaitState(1, kLongWaitMs));
  recorders.Stop();
  // One call joins both the first thread, ended by the quit, and the stopped second thread.
  JoinStoppedThreads();
  EXPECT_TRUE(first->exited);
  EXPECT_TRUE(second->exited);
  EXPECT_TRUE(first->types.empty());
}

// A state that is already set returns true at once and prints nothing. A state never set times out
// after 30 ms, prints the time-out line and returns false. A state set from another thread returns
// true.
TEST(SyncState, WaitUntilState) {
  struct Case {
    const char* legend;
    int initial;
    bool setFromOtherThread;
    bool expected;
    const char* printed;
  } cases[] = {
      {"already set: no wait, no text", 1, false, true, ""},
      {"never set: time-out text", 0, false, false, "Sync timeout 30 \n"},
      {"set by another thread", 0, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SyncState state(c.initial);
    std::thread setter;
    if (c.setFromOtherThread) setter = std::thread([&] { state.SetState(1); });
    ::testing::internal::CaptureStdout();
    bool ok = state.WaitUntilState(1, c.setFromOtherThread ? kLongWaitMs : 30);
    EXPECT_EQ(c.printed, ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(c.expected, ok);
    // The setter is joined before the state is read, so its write has surely happened.
    if (setter.joinable()) setter.join();
    EXPECT_EQ(c.expected, state.IsState(1));
  }
}

// WaitAll waits until the count falls to zero; Release at zero leaves the count at zero.
TEST(WaitCounter, CountsAndWaits) {
  WaitCounter counter;
  EXPECT_TRUE(counter.WaitAll()) << "count 0 returns at once";
  counter.Release();
  EXPECT_FALSE(counter.IsWaiting()) << "release at 0 stays at 0";

  // Add(0) counts one with no time-out, so WaitAll can only return after another thread releases
  // it.
  counter.Add(0);  // no time-out: waits until released
  EXPECT_TRUE(counter.IsWaiting());
  std::thread releaser([&] { counter.Release(); });
  EXPECT_TRUE(counter.WaitAll());
  releaser.join();

  WaitCounter timed;
  timed.Add(0);
  timed.Add(20);  // the larger time-out counts
  timed.Release();
  EXPECT_TRUE(timed.IsWaiting());
  // One release leaves a count of one, so WaitAll gives up after 20 ms and returns false; the
  // second release brings the count to zero and WaitAll then succeeds.
  EXPECT_FALSE(timed.WaitAll());
  timed.Release();
  EXPECT_TRUE(timed.WaitAll());
}

}  // namespace
