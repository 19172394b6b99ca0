// Sample-stream benchmark: the simulated instrument samples all 14 channels at the highest
// effective rate (1000 samples per second at 60 Hz mains: 1200 frames per second) over a
// half-space with current flowing, and the DMA driver reads everything. Prints how many
// seconds of stream one CPU second generates and reads; the goal is at least 200. Asserts
// nothing.
#include <wx/config.h>
#include <wx/init.h>

#include <cstdio>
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
constexpr double kStreamSeconds = 20;
constexpr double kStepSeconds = 0.05;  // the stream's clock moves on by this between reads
constexpr int kBlockBytes = 4096;
constexpr double kGoal = 200;

}  // namespace

int main() {
  wxInitializer init;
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
    const double factor = cpu > 0 ? kStreamSeconds / cpu : 0;
    std::printf("stream: %.0f times real time (goal %.0f)\n", factor, kGoal);
  }
  InstallDeviceProvider(nullptr);
  CloseConfig();
  fs::remove_all(dir);
  return 0;
}
