// Sample-stream benchmark: the simulated instrument samples all 14 channels at the highest
// effective rate (1000 samples per second at 60 Hz mains: 1200 frames per second) over a
// half-space with current flowing, and the DMA driver reads everything. Prints how many
// seconds of stream one CPU second generates and reads; the goal is at least 200. Asserts
// nothing. Meaningful in a Release build.
//
// One command, from the build directory:
//   bench/bench_frontend [--before BENCH]
// --before runs another build of this benchmark (the figures before a change: a Release build
// of the commit before it, e.g.
//   git worktree add /tmp/before <commit> && cmake -S /tmp/before -B /tmp/before/build -G Ninja
//   -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF && cmake --build /tmp/before/build -t bench_frontend
// and BENCH = /tmp/before/build/bench/bench_frontend) in turn with this one, three times each,
// and prints the median of each beside the other.
#include <sys/wait.h>
#include <unistd.h>
#include <wx/config.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "frontend/adc1256.h"
#include "frontend/fpga_reg.h"
#include "frontend/spi1.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_sample_stream.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 14;
constexpr double kSampleRateHz = 1000;
constexpr double kStreamSeconds = 200;  // long enough that a run takes a good part of a CPU second
constexpr double kStepSeconds = 0.05;  // the stream's clock moves on by this between reads
constexpr int kBlockBytes = 4096;
constexpr double kGoal = 200;
constexpr int kRounds = 3;
constexpr const char* kFactorText = "times real time";

// Runs another build of this benchmark and answers its factor; 0 when it printed none.
double RunOther(const std::string& bench) {
  int out[2];
  if (pipe(out) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(bench.c_str(), bench.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  // "stream: <factor> times real time (goal 200)"
  const size_t at = text.find(kFactorText);
  if (at == std::string::npos) return 0;
  const size_t start = text.rfind("stream: ", at);
  return start == std::string::npos ? 0 : std::atof(text.c_str() + start + 8);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Streams kStreamSeconds and answers how many times real time one CPU second made and read.
double MeasureStream() {
  double factor = 0;
  const fs::path dir =
      fs::temp_directory_path() / ("qv_stream_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  OpenConfig(wxString((dir / "bench.conf").string()), wxString((dir / "none.conf").string()));
  {
    std::ofstream(dir / "fpga.rbf") << std::string(3000, 'Z');
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/FPGA/rbfFilePath", wxString((dir / "fpga.rbf").string()));
  }
  SimOptions options;
  options.storageRoot = dir / "hda1";
  InstallDeviceProvider(MakeSimDeviceProvider(options));
  auto& sim = static_cast<SimDeviceProvider&>(GetDeviceProvider());
  double now = 0;
  sim.SampleStream().SetClock([&now] { return now; });

  {
    FPGARegTiming timing;
    timing.afterLoad = std::chrono::milliseconds(0);
    FPGAReg fpga(kFpgaRegisterDevicePath, timing);
    fpga.Init(true);
    fpga.SetDcdcCtrl(1, true, true, true);
    fpga.SetAdcCtrlHigh(true, true, true, true);
    fpga.SetAdcCtrlLow(1, true, true, true);
    fpga.SetMains60Hz();
    for (int group = 0; group < SimAdcBus::kGroupCount; ++group) {
      sim.AdcBus().PowerGroupSettled(group);
    }
    std::vector<std::unique_ptr<Adc1256>> channels;
    for (int i = 0; i < kChannels; ++i) {
      auto adc = std::make_unique<Adc1256>(kAdcBusDevicePath, i);
      adc->SelectRange(adc->GetDefaultRangeId(), true, false);
      adc->SetSampleRate(kSampleRateHz * 6 / 5);
      adc->ReadAllRegs();
      adc->ConfigFromRange();
      adc->WriteAdcConfig(true);
      channels.push_back(std::move(adc));
    }
    sim.SampleStream().ChangeGround([](SimGroundModel& ground) {
      ground.SetResistivity(100);
      for (int takeOut = 1; takeOut <= 26; ++takeOut) {
        SimElectrode electrode;
        electrode.x = takeOut - 1;
        ground.SetElectrode({1, takeOut}, electrode);
      }
      ground.SetPolarisation(0.05, 0.5);
      ground.SetHum(1e-3, 60);
      ground.SetTerminalNoise(2e-6);
      for (int channel = 0; channel < SimGroundModel::kMeasuringChannels; ++channel) {
        ground.ConnectChannel(channel, {1, channel + 2}, {1, channel + 3});
      }
    });
    sim.SampleStream().SetTransmitterCurrent({1, 1}, {1, 26}, 0.1);
    fpga.SetAdcEnable(0x3FFF);
    fpga.SetCtrlBit1(true);
    fpga.WriteReg(12, 1);
    fpga.WriteReg(13, 0x20);  // current on

    Spi1DMA device;
    device.Configure(64, kBlockBytes);
    device.Start();
    fpga.SetSampling(true);
    std::vector<uint8_t> buffer(kBlockBytes);
    long long bytes = 0;
    const std::clock_t start = std::clock();
    while (now < kStreamSeconds) {
      now += kStepSeconds;
      // Everything readable: a read that finds nothing returns after the dry time-out, so
      // read only while whole blocks wait.
      while (sim.SampleStream().Status().readableBytes > 0) {
        const int n = device.Read(buffer.data(), kBlockBytes, 0);
        if (n <= 0) break;
        bytes += n;
      }
    }
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    fpga.SetSampling(false);
    const double frames = static_cast<double>(bytes) / (4.0 * (kChannels + 1));
    std::printf("stream: %.0f frames of %d channels (%.1f s at %.0f frames/s) in %.3f s CPU\n",
                frames, kChannels, kStreamSeconds, kSampleRateHz * 6 / 5, cpu);
    factor = cpu > 0 ? kStreamSeconds / cpu : 0;
    std::printf("stream: %.0f %s (goal %.0f)\n", factor, kFactorText, kGoal);
  }
  InstallDeviceProvider(nullptr);
  CloseConfig();
  fs::remove_all(dir);
  return factor;
}

}  // namespace

int main(int argc, char** argv) {
  wxInitializer init;
  if (argc < 3 || std::string(argv[1]) != "--before") {
    MeasureStream();
    return 0;
  }
  const std::string before = fs::absolute(argv[2]).string();
  std::vector<double> beforeFactors, afterFactors;
  for (int round = 0; round < kRounds; ++round) {
    beforeFactors.push_back(RunOther(before));
    afterFactors.push_back(MeasureStream());
  }
  std::printf("\nstream, median of %d runs each, in turn: before %.0f, after %.0f %s (goal %.0f)\n",
              kRounds, Median(beforeFactors), Median(afterFactors), kFactorText, kGoal);
  std::printf("  before: %s\n", before.c_str());
  return 0;
}
