// The console's G command on a fix the GPS thread decoded from the simulated receiver: the
// position and time line and one line per satellite in view, the used ones starred.
// Test label: threads
#include <gtest/gtest.h>
#include <wx/config.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/console_input.h"
#include "core/config.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_gps.h"
#include "support/temp_dir.h"
#include "txswitch/gps.h"

namespace {

// Upper bound, 30 s, on waiting for the simulated receiver to deliver a complete fix.
constexpr int kPatienceMs = 30000;

// Flushes first so that buffered console output reaches the file, then rewinds and reads the whole
// file back in 512-byte chunks.
std::string ReadBack(FILE* file) {
  fflush(file);
  rewind(file);
  std::string text;
  char chunk[512];
  size_t count = 0;
  while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, count);
  return text;
}

TEST(ConsoleGpsSim, PrintsTheReceiversFixAndSatellites) {
  TempDir dir;
  OpenConfig(wxString((dir / "quorvane.conf").string()));
  SimOptions options;
  options.storageRoot = dir / "hda1";
  auto provider = std::make_unique<SimDeviceProvider>(options);
  SimDeviceProvider* sim = provider.get();
  // Installed before StartGPS, so every device the GPS thread opens comes from the simulation.
  InstallDeviceProvider(std::move(provider));
  std::string why;
  // On failure, why carries the reason, which the assertion prints.
  std::shared_ptr<SimSerialPeer> peer = sim->Registry().AttachSerialPeer("/dev/ttyS3", &why);
  ASSERT_TRUE(peer) << why;
  SimGpsOptions receiverOptions;
  receiverOptions.secondMs = 50;
  receiverOptions.acquireAfterSec = 1;
  receiverOptions.talkRegardless = true;
  auto receiver = std::make_unique<SimGps>(peer, receiverOptions);
  ASSERT_TRUE(StartGPS(50));

  // A whole second of fix sentences, the satellites' signals included.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  NmeaInfo info;
  // Polls every 5 ms until there is a 3D fix and the eighth satellite slot has a nonzero signal,
  // or until the deadline passes; after a timeout, the checks below fail and print the text they
  // got.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    GetGpsInfo(&info);
  } while ((info.fix != kNmeaFix3D || info.satinfo.sat[7].signal == 0) &&
           std::chrono::steady_clock::now() < end);
  receiver.reset();  // the fix stays as it was last published

  FILE* out = tmpfile();
  FILE* err = tmpfile();
  {
    // Scoped so the console is destroyed before its output file is read back and closed.
    ConsoleInput console(false, -1, out, err);
    console.HandleLine("G");
  }
  const std::string text = ReadBack(out);
  fclose(out);
  fclose(err);
  // A match at position 0 makes the position line the first output; the time is compared only up
  // to the hour.
  EXPECT_EQ(0u, text.find("GPS Position: Lat:  59.500000 Lon: 18.000000, fix=3, sig=1 8/8 "
                          "2024-06-15 12:"))
      << text;
  // The satellite listing starts right after the UTC suffix; all eight satellites are starred,
  // matching 8/8 above.
  EXPECT_NE(std::string::npos, text.find(" UTC\n"
                                         "PRN04:* Elevation=45 Azimuth=120 Sig=42 dB\n"
                                         "PRN05:* Elevation=30 Azimuth= 60 Sig=38 dB\n"
                                         "PRN09:* Elevation=15 Azimuth=300 Sig=35 dB\n"
                                         "PRN12:* Elevation=70 Azimuth=200 Sig=45 dB\n"
                                         "PRN17:* Elevation=10 Azimuth= 10 Sig=30 dB\n"
                                         "PRN21:* Elevation=20 Azimuth= 20 Sig=31 dB\n"
                                         "PRN24:* Elevation=25 Azimuth= 30 Sig=32 dB\n"
                                         "PRN29:* Elevation=35 Azimuth= 40 Sig=33 dB\n"))
      << text;

  // The GPS thread is stopped and joined before the configuration is closed.
  StopGPSThread();
  JoinStoppedThreads();
  CloseConfig();
}

}  // namespace
