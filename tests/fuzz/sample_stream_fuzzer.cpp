// Fuzzes the simulated sample stream and its two devices with any sequence of sampling
// changes, clock steps, commands, faults and reads of any size. A read never answers more
// than asked, and the DMA device's reads of whole words give whole words. Built as a
// libFuzzer harness: link with qv_sim and -fsanitize=fuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sim/sim_adc_bus.h"
#include "sim/sim_fpga_board.h"
#include "sim/sim_sample_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr double kMaxSeconds = 0.02;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto fpga = std::make_shared<SimFpgaBoard>();
  auto bus = std::make_shared<SimAdcBus>();
  for (int group = 0; group < SimAdcBus::kGroupCount; ++group) bus->PowerGroupSettled(group);
  auto stream = std::make_shared<SimSampleStream>(fpga, bus);
  double now = 0;
  stream->SetClock([&now] { return now; });
  stream->SetDryTimeoutLimits(0, 0);
  std::unique_ptr<SampleStreamDevice> dma = stream->OpenDevice(SampleStreamKind::kDmaCommands);
  std::unique_ptr<SampleStreamDevice> plain;
  SimSamplingState state;
  Input in{data, size};
  std::vector<uint8_t> buffer(1 << 16);
  while (in.More()) {
    const uint8_t op = in.Next();
    switch (op % 14) {
      case 0:
        // Simulated time is bounded so that one input costs at most 20 ms of frames.
        now = std::min(now + in.Next() / 1000.0, kMaxSeconds);
        break;
      case 1:
        state.sampling = !state.sampling;
        stream->OnSamplingState(state);
        break;
      case 2:
        state.mask = static_cast<uint16_t>(in.Next() | in.Next() << 8);
        stream->OnSamplingState(state);
        break;
      case 3:
        state.markId = in.Next();
        stream->OnSamplingState(state);
        break;
      case 4:
        ++state.strobes;
        stream->OnSamplingState(state);
        break;
      case 5:
        dma->Start();
        break;
      case 6:
        dma->Stop();
        break;
      case 7:
        dma->Flush();
        break;
      case 8:
        dma->Reset();
        break;
      case 9:
        dma->Configure(in.Next() % 8, (in.Next() % 64) * 4);
        break;
      case 10: {
        const size_t want = (in.Next() % 64) * 4;
        const int n = dma->Read(buffer.data(), want);
        Check(n <= static_cast<int>(want));
        Check(n < 0 || n % 4 == 0);
        break;
      }
      case 11:
        if (plain) {
          plain.reset();
        } else {
          plain = stream->OpenDevice(SampleStreamKind::kPlainStream);
        }
        break;
      case 12:
        if (plain) {
          const size_t want = in.Next();
          const int n = plain->Read(buffer.data(), want);
          Check(n <= static_cast<int>(want));
          if (in.Next() & 1) plain->Flush();
        }
        break;
      case 13:
        stream->InjectFault(static_cast<SimSampleStream::Fault>(in.Next() % 4));
        break;
    }
  }
  return 0;
}
