// A flush from another thread ends a read that waits for data at once: it returns what the
// running transfer has taken so far, or 0 when that is nothing.
// Test label: threads
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sample_stream_fixture.h"
#include "sim/sim_sample_stream.h"

namespace {

// Generous: the machine may be loaded.
constexpr auto kWaitForReader = std::chrono::seconds(30);
// Longer than the test can take: a read that returns came back through the flush.
constexpr double kDryTimeoutSeconds = 600;

class StreamThreadSim : public SampleStreamTest {
 protected:
  // One converter streams under the mark id; reads wait for data as long as the test can take.
  void StartSampling(Spi1DMA& device, uint8_t mark) {
    SetUpChannels(1);
    stream().SetDryTimeoutLimits(kDryTimeoutSeconds, kDryTimeoutSeconds);
    device.Configure(64, 4096);
    device.Start();
    SetMark(mark);
    fpga_->SetSampling(true);
  }

  // A reader thread waits in a read of one block; a flush from this thread ends it. The bytes
  // the read returned, or nothing when it returned 0 (*result holds what it returned).
  std::vector<uint8_t> ReadEndedByFlush(Spi1& device, int* result) {
    std::vector<uint8_t> buffer(4096);
    *result = -1;
    std::thread reader([&] { *result = device.Read(buffer.data(), 4096, 0); });
    const auto limit = std::chrono::steady_clock::now() + kWaitForReader;
    while (stream().PendingReads() == 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(stream().PendingReads(), 1);
    EXPECT_EQ(0, device.Flush());
    reader.join();
    buffer.resize(static_cast<size_t>(std::max(*result, 0)));
    return buffer;
  }
};

TEST_F(StreamThreadSim, FlushDuringAPendingReadReturnsZeroThenFreshFramesFlow) {
  Spi1DMA device;
  StartSampling(device, 1);  // the clock stands still: no frame becomes due
  int result = -1;
  ReadEndedByFlush(device, &result);
  EXPECT_EQ(result, 0);

  SetMark(2);
  Advance(3.5 / kRateHz);
  fpga_->SetSampling(false);
  // Without sampling nothing can come: the dry read that ends the drain answers at once.
  const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(Drain(device, 4096)));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].markId(), 2);
}

// The frames of a phase that sit in an unfinished block reach the reader on a flush; none is
// dropped, so a restarted read never cuts the end off the phase before it.
TEST_F(StreamThreadSim, FlushHandsTheUnfinishedBlockToAPendingRead) {
  Spi1DMA device;
  StartSampling(device, 7);
  Advance(5.5 / kRateHz);  // five frames, far from a whole block
  int result = -1;
  const std::vector<uint8_t> bytes = ReadEndedByFlush(device, &result);
  ASSERT_GT(result, 0);
  const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(bytes));
  ASSERT_EQ(frames.size(), 5u);
  for (const StreamFrame& frame : frames) EXPECT_EQ(frame.markId(), 7);

  // Frames after the flush fill the next block as before.
  SetMark(8);
  Advance(2.0 / kRateHz);
  fpga_->SetSampling(false);
  const std::vector<StreamFrame> rest = SplitFrames(DecodeWords(Drain(device, 4096)));
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].markId(), 8);
  EXPECT_TRUE(stream().Violations().empty());
}

}  // namespace
