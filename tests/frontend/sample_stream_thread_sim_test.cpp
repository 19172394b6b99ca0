// A flush from another thread ends a read that waits for data at once with 0.
// Test label: threads
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sample_stream_fixture.h"
#include "sim/sim_sample_stream.h"

namespace {

// Generous: the machine may be loaded.
constexpr auto kWaitForReader = std::chrono::seconds(30);
// Longer than the test can take: a read that returns came back through the flush.
constexpr double kDryTimeoutSeconds = 600;

class StreamThreadSim : public SampleStreamTest {};

TEST_F(StreamThreadSim, FlushDuringAPendingReadReturnsZeroThenFreshFramesFlow) {
  SetUpChannels(1);
  stream().SetDryTimeoutLimits(kDryTimeoutSeconds, kDryTimeoutSeconds);
  Spi1DMA device;
  device.Configure(64, 4096);
  device.Start();
  SetMark(1);
  fpga_->SetSampling(true);  // the clock stands still: no frame becomes due
  int result = -1;
  std::thread reader([&] {
    uint8_t buffer[4096];
    result = device.Read(buffer, sizeof buffer, 0);
  });
  const auto limit = std::chrono::steady_clock::now() + kWaitForReader;
  while (stream().PendingReads() == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(stream().PendingReads(), 1);
  EXPECT_EQ(0, device.Flush());
  reader.join();
  EXPECT_EQ(result, 0);

  SetMark(2);
  Advance(3.5 / kRateHz);
  fpga_->SetSampling(false);
  stream().SetDryTimeoutLimits(0.02, 0.02);
  const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(Drain(device, 4096)));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].markId(), 2);
}

}  // namespace
