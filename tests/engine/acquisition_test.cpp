// Test label: threads
// The acquisition thread on a scripted stream device: whole words per block with the carry
// leading the next block or dropped at the next start, an exhausted pool, the stop sequences
// with their replies, a read error, and the read time-out; on a device whose reads block like
// the DMA device's, a stop is seen while a read is pending and not a pass of reads later.
#include "engine/acquisition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "engine/scripted_stream.h"

namespace {

class AcqTest : public testing::Test {
 protected:
  void Start(bool keepBlocks) {
    sink_ = std::make_unique<AnalyzerStandIn>(keepBlocks);
    ASSERT_TRUE(StartAcq(50, sink_->Options(script_)));
    ASSERT_TRUE(WaitFor([] { return GetAcqThreadTaskId() != 0; }));
    tid_ = GetAcqThreadTaskId();
    // The device is opened and configured by the thread itself.
    ASSERT_TRUE(WaitFor([this] { return !script_->Calls().empty(); }));
  }
  void TearDown() override {
    StopAcq();
    JoinStoppedThreads();
  }
  std::vector<Posted> Blocks() {
    std::vector<Posted> blocks;
    for (const Posted& p : sink_->GetPosted()) {
      if (p.type == MSG_RAW_DATA) blocks.push_back(p);
    }
    return blocks;
  }

  std::shared_ptr<StreamScript> script_ = std::make_shared<StreamScript>();
  std::unique_ptr<AnalyzerStandIn> sink_;
  int tid_ = 0;
};

TEST_F(AcqTest, ACutWordIsCarriedIntoTheNextBlock) {
  Start(false);
  EXPECT_EQ("Configure 64 4096", script_->Calls().front().name);
  const std::vector<uint8_t> first = CountingBytes(4095);
  script_->AddBytes(first);
  script_->AddBytes(CountingBytes(5, 200));
  testing::internal::CaptureStdout();
  AcqStartReading();
  ASSERT_TRUE(WaitFor([this] { return Blocks().size() == 2; }));
  EXPECT_TRUE(AcqStop());
  testing::internal::GetCapturedStdout();

  const std::vector<Posted> blocks = Blocks();
  ASSERT_EQ(4092u, blocks[0].bytes.size());
  EXPECT_TRUE(std::equal(blocks[0].bytes.begin(), blocks[0].bytes.end(), first.begin()));
  // The three cut bytes lead, then the five new ones: two whole words.
  const std::vector<uint8_t> second = {first[4092], first[4093], first[4094], 200,
                                       201,         202,         203,         204};
  EXPECT_EQ(second, blocks[1].bytes);
}

TEST_F(AcqTest, ACarryLeftAtTheStopIsDroppedAtTheNextStart) {
  Start(false);
  // The last pass of the stop sequence reads on its every attempt, and its last read cuts a
  // word: those bytes are left over when the thread is idle.
  script_->AddBytes(CountingBytes(4095), ACQ_GOTO_IDLE);
  for (int i = 0; i < 3; ++i) script_->AddBytes(CountingBytes(4), ACQ_GOTO_IDLE);
  testing::internal::CaptureStdout();
  AcqStartReading();
  EXPECT_TRUE(AcqStop());
  ASSERT_EQ(4u, Blocks().size());
  EXPECT_EQ(4092u, Blocks()[0].bytes.size());
  EXPECT_EQ("", testing::internal::GetCapturedStdout());

  script_->AddBytes(CountingBytes(8, 100));
  testing::internal::CaptureStdout();
  AcqStartReading();
  ASSERT_TRUE(WaitFor([this] { return Blocks().size() == 5; }));
  EXPECT_TRUE(AcqStop());
  EXPECT_EQ("removing unused alignment data\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(CountingBytes(8, 100), Blocks()[4].bytes);
}

TEST_F(AcqTest, AnEmptyPoolIsReportedPerAttemptAndRecoversWhenABlockComesBack) {
  Start(true);
  for (int i = 0; i < Acq::kPoolBlocks + 1; ++i) script_->AddBytes(CountingBytes(4));
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  AcqStartReading();
  ASSERT_TRUE(WaitFor([this] { return Blocks().size() == Acq::kPoolBlocks; }));
  // Several passes go by: each attempt reports, and the queue is still served.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(static_cast<size_t>(Acq::kPoolBlocks), Blocks().size());
  PostToAcq(new Message(MSG_ACQ_WAKEUP));
  sink_->ReturnKept(1);
  EXPECT_TRUE(WaitFor([this] { return Blocks().size() == Acq::kPoolBlocks + 1; }));
  sink_->ReturnKept(Acq::kPoolBlocks + 1);
  EXPECT_TRUE(AcqStop());
  testing::internal::GetCapturedStdout();
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string message = "Acq: ***Failed to get a free sample buffer!\n";
  size_t reports = 0;
  for (size_t at = errors.find(message); at != std::string::npos;
       at = errors.find(message, at + 1)) {
    ++reports;
  }
  // Four attempts a pass, a pass at least every 70 ms.
  EXPECT_GE(reports, 8u);
}

TEST_F(AcqTest, StopRequestsGoThroughTheStopSequenceAndReplyOnce) {
  struct Case {
    const char* legend;
    int request;
    int reply;
  };
  const Case cases[] = {{"stop", MSG_ACQ_STOP, MSG_ACQ_STOPPED},
                        {"stop and flush", MSG_ACQ_END, MSG_ACQ_ENDED}};
  Start(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const size_t callsBefore = script_->Calls().size();
    const size_t postedBefore = sink_->GetPosted().size();
    script_->AddBytes(CountingBytes(64));
    // The stream still delivers while the thread flushes.
    script_->AddBytes(CountingBytes(32), ACQ_GOTO_IDLE);
    AcqStartReading();
    PostToAcq(new Message(c.request));
    ASSERT_TRUE(WaitFor([this, &c] { return sink_->Count(c.reply) == 1; }));
    EXPECT_EQ(ACQ_IDLE, GetAcqState());

    std::vector<int> states;
    const std::vector<DeviceCall> calls = script_->Calls();
    for (size_t i = callsBefore; i < calls.size(); ++i) {
      if (states.empty() || states.back() != calls[i].state) states.push_back(calls[i].state);
    }
    EXPECT_EQ((std::vector<int>{ACQ_READING, ACQ_STOPPING, ACQ_FLUSHING, ACQ_GOTO_IDLE}), states);
    EXPECT_EQ("Stop", calls.back().name);

    const std::vector<Posted> posted = sink_->GetPosted();
    std::vector<int> types;
    for (size_t i = postedBefore; i < posted.size(); ++i) types.push_back(posted[i].type);
    EXPECT_EQ((std::vector<int>{MSG_ACQ_STARTED, MSG_RAW_DATA, MSG_RAW_DATA, c.reply}), types);
  }
}

TEST_F(AcqTest, AReadErrorReopensTheDeviceAndTheNextRunStartsAligned) {
  Start(false);
  script_->AddBytes(CountingBytes(4095));
  script_->AddResult(-EIO);
  testing::internal::CaptureStdout();
  // Not AcqStartReading: the thread may be idle again before a waiter sees it reading.
  PostToAcq(new Message(MSG_ACQ_START));
  ASSERT_TRUE(WaitFor([this] { return sink_->Count(MSG_ACQ_ERROR) == 1; }));
  EXPECT_TRUE(WaitAcqState(ACQ_IDLE, kAcqCommandWaitMs));
  const std::vector<Posted> posted = sink_->GetPosted();
  EXPECT_EQ(-EIO, posted.back().arg);
  std::vector<std::string> names;
  for (const DeviceCall& call : script_->Calls()) names.push_back(call.name);
  const std::vector<std::string> reopen = {"Stop", "Close", "Open", "Reconfigure 64 4096"};
  EXPECT_NE(std::search(names.begin(), names.end(), reopen.begin(), reopen.end()), names.end());

  script_->AddBytes(CountingBytes(4, 50));
  AcqStartReading();
  ASSERT_TRUE(WaitFor([this] { return Blocks().size() == 2; }));
  EXPECT_TRUE(AcqStop());
  // Neither the carry nor the bytes in the broken block lead the new run.
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(CountingBytes(4, 50), Blocks()[1].bytes);
}

// A stream whose reads while sampling block like the DMA device's: each waits until the
// test lets one block's worth of bytes arrive, or until a flush or stop ends it with nothing.
// Once sampling is off the stream has run dry and reads answer 0 at once.
class BlockingStream {
 public:
  static constexpr int kBlockBytes = 64;

  class Device : public Spi1 {
   public:
    explicit Device(BlockingStream& stream) : Spi1("blocking"), stream_(stream) {}
    int Open() override { return 0; }
    int Close() override { return stream_.Interrupt(); }
    int Start() override { return 0; }
    int Stop() override { return stream_.Interrupt(); }
    int Flush() override { return stream_.Interrupt(); }
    int Status() override { return 0; }
    int Configure(int, int) override { return 0; }
    int Reconfigure(int, int) override { return 0; }
    int Read(void* buffer, int size, int) override { return stream_.Read(buffer, size); }

   private:
    BlockingStream& stream_;
  };

  int Read(void* buffer, int size) {
    if (GetAcqState() != ACQ_READING) return 0;
    std::unique_lock<std::mutex> hold(mutex_);
    const int interruptions = interruptions_;
    ++pending_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return blocks_ > 0 || interruptions_ != interruptions || ended_; });
    --pending_;
    if (blocks_ == 0) return 0;
    --blocks_;
    const int n = std::min(size, kBlockBytes);
    std::memset(buffer, 0, static_cast<size_t>(n));
    return n;
  }
  int Interrupt() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++interruptions_;
    changed_.notify_all();
    return 0;
  }
  // Lets one block arrive for the read that is pending, or the next one.
  void ArriveBlock() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++blocks_;
    changed_.notify_all();
  }
  bool WaitForPendingRead() {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [this] { return pending_ > 0; });
  }
  // Ends every read for good, so that the thread can always be stopped.
  void End() {
    std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int blocks_ = 0;
  int interruptions_ = 0;
  int pending_ = 0;
  bool ended_ = false;
};

class AcqBlockingReadTest : public testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_unique<AnalyzerStandIn>(false);
    AcqOptions options = sink_->Options(nullptr);
    options.openDevice = [this] { return std::make_unique<BlockingStream::Device>(stream_); };
    ASSERT_TRUE(StartAcq(50, std::move(options)));
    AcqStartReading();
    ASSERT_EQ(ACQ_READING, GetAcqState());
    ASSERT_TRUE(stream_.WaitForPendingRead());
  }
  void TearDown() override {
    stream_.End();
    StopAcq();
    JoinStoppedThreads();
  }

  BlockingStream stream_;
  std::unique_ptr<AnalyzerStandIn> sink_;
};

// The command functions end the read that is pending: no block ever arrives, and the thread
// still stops with its one reply.
TEST_F(AcqBlockingReadTest, AStopCommandEndsThePendingRead) {
  struct Case {
    const char* legend;
    std::function<bool()> stop;
    int reply;
  };
  const Case cases[] = {
      {"stop", [] { return AcqStop(); }, MSG_ACQ_STOPPED},
      {"stop and flush",
       [] {
         AcqStopAndFlush();
         return GetAcqState() == ACQ_IDLE;
       },
       MSG_ACQ_ENDED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    if (GetAcqState() != ACQ_READING) {
      AcqStartReading();
      ASSERT_TRUE(stream_.WaitForPendingRead());
    }
    EXPECT_TRUE(c.stop());
    // The state comes before the reply.
    EXPECT_TRUE(WaitFor([&] { return sink_->Count(c.reply) == 1; }));
  }
}

// A command posted while a read is pending is taken when that read returns, not after the
// other reads of the pass: here the stream delivers one block and then nothing more.
TEST_F(AcqBlockingReadTest, ACommandIsTakenAfterTheReadInProgress) {
  PostToAcq(new Message(MSG_ACQ_STOP));
  stream_.ArriveBlock();
  EXPECT_TRUE(WaitAcqState(ACQ_IDLE, kAcqCommandWaitMs));
  EXPECT_TRUE(WaitFor([this] { return sink_->Count(MSG_ACQ_STOPPED) == 1; }));
  EXPECT_EQ(1u, sink_->Count(MSG_RAW_DATA));
}

TEST(AcqReadTimeout, IsOneBlockOfFramesOrSeventyMilliseconds) {
  struct Case {
    const char* legend;
    double rate;
    int frameWords;
    int timeoutMs;
  };
  const Case cases[] = {{"start-up values", 1000.0, 14, 73},
                        {"no sample rate", 0.0, 14, 70},
                        {"no frame words", 1000.0, 0, 70},
                        {"fast stream", 30000.0, 5, 6}};
  AcqStatus& status = GetAcqStatus();
  const double rate = status.sampleRateHz;
  const int words = status.frameWords;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SetAcqSampleRate(c.rate);
    SetAcqFrameWords(c.frameWords);
    EXPECT_EQ(c.timeoutMs, GetAcqReadTimeout());
  }
  SetAcqSampleRate(rate);
  SetAcqFrameWords(words);
}

TEST(AcqStateName, NamesTheFiveStates) {
  EXPECT_EQ("IDLE", Acq::StateName(0));
  EXPECT_EQ("READING", Acq::StateName(1));
  EXPECT_EQ("STOPPING", Acq::StateName(2));
  EXPECT_EQ("FLUSHING", Acq::StateName(3));
  EXPECT_EQ("GOTO_IDLE", Acq::StateName(4));
  EXPECT_EQ("", Acq::StateName(5));
}

}  // namespace
