// Test label: threads
#include "core/zul_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "thread_wait.h"

namespace {

constexpr int kLongWaitMs = 10000;  // only ever reached when the code under test is broken

// What a test thread saw; outlives the thread object, which the toolkit deletes.
struct Record {
  std::vector<int> types;
  SyncState done{0};
  SyncState exited{0};  // set in OnExit
  std::atomic<int> tid{0};
};

bool WaitThreadGone(Record& record) {
  return record.exited.WaitUntilState(1, kLongWaitMs) && WaitKernelThreadGone(record.tid);
}

class RecordingThread : public ZulThread {
 public:
  RecordingThread(std::shared_ptr<Record> record, bool throws = false)
      : ZulThread("Recorder", 0), record_(std::move(record)), throws_(throws) {}

  bool Run() override {
    record_->tid = GetLinuxThreadId();
    SetState(1);
    if (throws_) {
      record_->done.SetState(1);
      throw std::runtime_error("body failed");
    }
    while (IsRunning() && !TestDestroy()) {
      Message* message = nullptr;
      if (GetMessage(&message, 50)) {
        record_->types.push_back(message->type);
        delete message;
      }
    }
    record_->done.SetState(1);
    return true;
  }
  void OnExit() override { record_->exited.SetState(1); }

 private:
  std::shared_ptr<Record> record_;
  bool throws_;
};

TEST(ZulThread, QuitInTheMiddleEndsTheLoopAfterEarlierMessages) {
  auto record = std::make_shared<Record>();
  auto* thread = new RecordingThread(record);
  for (int type : {MSG_PROGRESS, MSG_PHASE_CHANGED, MSG_QUIT, MSG_RESULT_STORED})
    PostToThread(thread, new Message(type));
  ASSERT_TRUE(thread->Launch(WXTHREAD_DEFAULT_PRIORITY));
  ASSERT_TRUE(WaitThreadGone(*record));
  EXPECT_EQ((std::vector<int>{MSG_PROGRESS, MSG_PHASE_CHANGED}), record->types);
}

TEST(ZulThread, GetMessageHandsOutInOrderAndZeroTimeoutNeverWaits) {
  auto thread = std::make_unique<RecordingThread>(std::make_shared<Record>());
  Message* message = reinterpret_cast<Message*>(0x1);
  EXPECT_FALSE(thread->GetMessage(&message, 0));
  EXPECT_EQ(nullptr, message);

  thread->Post(new Message(MSG_PROGRESS, 7, 12.5));
  thread->Post(new Message(MSG_QUIT));
  EXPECT_EQ(2, thread->PendingMessages());
  ASSERT_TRUE(thread->GetMessage(&message, 0));
  std::unique_ptr<Message> owned(message);
  EXPECT_EQ(MSG_PROGRESS, message->type);
  EXPECT_EQ(7, message->arg);
  EXPECT_EQ(12.5, message->value);
  EXPECT_TRUE(thread->IsRunning());
  EXPECT_FALSE(thread->GetMessage(&message, 0));
  EXPECT_EQ(nullptr, message);
  EXPECT_FALSE(thread->IsRunning()) << "the quit message is consumed and ends the loop";

  thread->Post(new Message(MSG_PROGRESS));
  thread->ClearMessages();
  EXPECT_EQ(0, thread->PendingMessages());
}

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
    Message* m = nullptr;
    while (c.thread->GetMessage(&m, 0)) {
      types.push_back(m->type);
      if (m->type == MSG_PROGRESS) {
        EXPECT_EQ(3, m->arg);
        EXPECT_EQ(9.0, m->value);
      }
      delete m;
    }
    EXPECT_EQ(c.expected, types);
  }
}

TEST(ZulThread, QuitAllThreadsEndsRunningBodies) {
  std::vector<std::shared_ptr<Record>> records;
  for (int i = 0; i < 3; ++i) {
    records.push_back(std::make_shared<Record>());
    auto* thread = new RecordingThread(records.back());
    ASSERT_TRUE(thread->Launch(WXTHREAD_DEFAULT_PRIORITY));
    ASSERT_TRUE(thread->WaitUntilState(1, kLongWaitMs));
  }
  EXPECT_TRUE(QuitAllThreads());
  EXPECT_FALSE(GetThreadExitWait().IsWaiting());
  for (auto& record : records) {
    EXPECT_TRUE(record->done.IsState(1));
    EXPECT_TRUE(WaitThreadGone(*record));
  }
}

TEST(ZulThread, ExceptionFromTheBodyIsReportedAndTheThreadUncounted) {
  auto record = std::make_shared<Record>();
  auto* thread = new RecordingThread(record, true);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(thread->Launch(WXTHREAD_DEFAULT_PRIORITY));
  ASSERT_TRUE(WaitThreadGone(*record));
  EXPECT_FALSE(GetThreadExitWait().IsWaiting());
  EXPECT_EQ("Exception: zul_thread:253\nException in Recorder\n",
            ::testing::internal::GetCapturedStderr());
}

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
    if (setter.joinable()) setter.join();
    EXPECT_EQ(c.expected, state.IsState(1));
  }
}

TEST(WaitCounter, CountsAndWaits) {
  WaitCounter counter;
  EXPECT_TRUE(counter.WaitAll()) << "count 0 returns at once";
  counter.Release();
  EXPECT_FALSE(counter.IsWaiting()) << "release at 0 stays at 0";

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
  EXPECT_FALSE(timed.WaitAll());
  timed.Release();
  EXPECT_TRUE(timed.WaitAll());
}

}  // namespace
