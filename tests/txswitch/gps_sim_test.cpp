// The GPS thread against the simulated receiver on a pseudo-terminal: cold start, 2D and 3D
// fixes and a moving receiver decoded into the published fix, broken sentences ignored, the
// clock set once from GPS time only when asked, and the receiver's power enable.
// Test label: threads
#include <gtest/gtest.h>
#include <wx/config.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/config.h"
#include "core/status_value.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_gps.h"
#include "support/temp_dir.h"
#include "txswitch/gps.h"

namespace {

constexpr const char* kDevice = "/dev/ttyS3";
// Generous waits for a loaded machine; a working thread needs a small part of them.
constexpr int kPatienceMs = 30000;
constexpr int kSimSecondMs = 50;
// Long enough for many simulated seconds to pass.
constexpr int kObserveMs = 600;
constexpr long long kSimStartUtc = 1718454919;  // 2024-06-15 12:35:19

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kPatienceMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

NmeaInfo Fix() {
  NmeaInfo info;
  GetGpsInfo(&info);
  return info;
}

class GpsThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    OpenConfig(wxString((dir_ / "quorvane.conf").string()));
    {
      wxMutexLocker lock(ConfigMutex);
      wxConfigBase::Get()->Write("/GPS/TraceAndUIUpdatePeriodSec", 0L);
    }
    SimOptions options;
    options.storageRoot = dir_.path();
    auto provider = std::make_unique<SimDeviceProvider>(options);
    sim_ = provider.get();
    InstallDeviceProvider(std::move(provider));
    std::string why;
    peer_ = sim_->Registry().AttachSerialPeer(kDevice, &why);
    ASSERT_TRUE(peer_) << why;
  }

  void TearDown() override {
    gps_.reset();
    StopGPSThread();
    SetGpsPowerSwitch(nullptr);
    JoinStoppedThreads();
    CloseConfig();
  }

  void SetClockKey(long value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/GPS/SetSystemSlock", value);
  }

  void Start(SimGpsOptions options) {
    options.secondMs = kSimSecondMs;
    gps_ = std::make_unique<SimGps>(peer_, options);
    ASSERT_TRUE(StartGPS(50));
    ASSERT_TRUE(WaitFor([] { return GetGpsThreadTaskId() != 0; }));
  }

  static SimGpsOptions Talking() {
    SimGpsOptions options;
    options.talkRegardless = true;
    options.acquireAfterSec = 2;
    return options;
  }

  TempDir dir_;
  SimDeviceProvider* sim_ = nullptr;
  std::shared_ptr<SimSerialPeer> peer_;
  std::unique_ptr<SimGps> gps_;
};

TEST_F(GpsThreadTest, ColdStartThenThreeDimensionalFix) {
  SimGpsOptions options = Talking();
  options.acquireAfterSec = 1000000;  // the test says when the fix comes
  Start(options);
  ASSERT_TRUE(WaitFor([] {
    const int cold = kNmeaSentenceGGA | kNmeaSentenceGSA | kNmeaSentenceGSV | kNmeaSentenceRMC;
    return (Fix().smask & cold) == cold;
  }));
  NmeaInfo info = Fix();
  EXPECT_EQ(kNmeaFixBad, info.fix);
  EXPECT_EQ(0, info.sig);
  EXPECT_DOUBLE_EQ(0, info.lat);
  EXPECT_EQ(8, info.satinfo.inView);
  EXPECT_EQ(0, info.satinfo.sat[0].signal);
  wxString text;
  EXPECT_FALSE(GpsDateTimeText(info, text));
  gps_->SetAcquireAfter(0);

  // A whole second of fix sentences: the satellites' signals come after GGA and GSA.
  ASSERT_TRUE(WaitFor([] {
    const NmeaInfo now = Fix();
    return now.fix == kNmeaFix3D && now.sig == 1 && now.satinfo.sat[0].signal > 0;
  }));
  info = Fix();
  int fix = 0;
  EXPECT_EQ("Lat:  59.500000 Lon: 18.000000", GpsPositionText(info, &fix));
  EXPECT_EQ(kNmeaFix3D, fix);
  ASSERT_TRUE(GpsDateTimeText(info, text));
  EXPECT_TRUE(text.StartsWith("2024-06-15 12:3")) << text;
  EXPECT_DOUBLE_EQ(25.0, info.elv);
  EXPECT_EQ(8, info.satinfo.inUse);
  EXPECT_EQ(8, info.satinfo.inView);
  EXPECT_EQ(4, info.satinfo.sat[0].id);
  EXPECT_EQ(1, info.satinfo.sat[0].inUse);
  EXPECT_EQ(42, info.satinfo.sat[0].signal);

  // The status value follows the fix once a status period has passed.
  ASSERT_TRUE(WaitFor([] {
    StatusValue value;
    return GetStatusValues()->Get(STATUS_GPS_SIGNAL, &value) && value.value == 51.0;
  }));

  // Losing the fix, and sentences with every field empty, both leave no fix and no position.
  for (const bool lose : {true, false}) {
    SCOPED_TRACE(lose ? "fix lost" : "empty fields");
    gps_->SetAcquireAfter(0);
    ASSERT_TRUE(WaitFor([] { return Fix().fix == kNmeaFix3D; }));
    if (lose) {
      gps_->SetAcquireAfter(1000000);
      gps_->LostFix();
    } else {
      gps_->EmptyFields();
    }
    ASSERT_TRUE(WaitFor([] { return Fix().fix == kNmeaFixBad && Fix().sig == 0; }));
    EXPECT_DOUBLE_EQ(0, Fix().lat);
    EXPECT_DOUBLE_EQ(0, Fix().lon);
  }
}

TEST_F(GpsThreadTest, TwoDimensionalDifferentialAndMovingFixes) {
  SimGpsOptions options = Talking();
  options.twoDimensional = true;
  options.differential = true;
  Start(options);
  ASSERT_TRUE(WaitFor([] { return Fix().fix == kNmeaFix2D && Fix().sig == 2; }));

  gps_->Moving(36.0, 0.0);  // due north: the latitude grows by 0.01 minute per second
  const double before = Fix().lat;
  ASSERT_TRUE(WaitFor([&] { return Fix().lat > before + 0.05; }));
  EXPECT_NEAR(36.0 * 1.852, Fix().speed, 0.1);  // km/h; VTG gives one decimal
  EXPECT_DOUBLE_EQ(0.0, Fix().direction);
}

TEST_F(GpsThreadTest, BrokenSentencesChangeNothing) {
  Start(Talking());
  ASSERT_TRUE(WaitFor([] { return Fix().fix == kNmeaFix3D; }));
  struct Case {
    const char* legend;
    std::function<void(SimGps&, int)> fault;
  };
  const Case cases[] = {
      {"bad checksums", [](SimGps& gps, int next) { gps.BadChecksum(next); }},
      {"sentences over 82 characters", [](SimGps& gps, int next) { gps.Overlong(next); }},
      {"sentences without line end", [](SimGps& gps, int next) { gps.Truncate(next); }},
  };
  constexpr int kEveryNextSentence = 1000000;
  bool southWest = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    c.fault(*gps_, kEveryNextSentence);
    southWest = !southWest;
    gps_->SouthWest(southWest);
    // Only broken sentences tell of the other hemisphere: the fix must stay where it was.
    const int sentBefore = gps_->SecondsSent();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kObserveMs);
    while (std::chrono::steady_clock::now() < deadline) {
      ASSERT_EQ(southWest, Fix().lat > 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WaitFor([&] { return gps_->SecondsSent() > sentBefore + 2; }));
    ASSERT_EQ(southWest, Fix().lat > 0);
    c.fault(*gps_, 0);
    ASSERT_TRUE(WaitFor([&] { return southWest == (Fix().lat < 0); }));
  }

  // Garbage, a lone CR and a silent receiver leave the thread reading on.
  gps_->Garbage(std::string("\x00\xff$GPGGA,1\r\n\n\n$$$*00\r\n", 22));
  gps_->LoneCr();
  gps_->Silence(5);
  gps_->SouthWest(!southWest);
  ASSERT_TRUE(WaitFor([&] { return southWest == (Fix().lat > 0); }));
  EXPECT_EQ(kNmeaFix3D, Fix().fix);
}

TEST_F(GpsThreadTest, ClockIsSetOnceFromGpsTimeWhenAsked) {
  struct Case {
    const char* legend;
    long key;
    bool noDate;
    size_t settings;
  };
  const Case cases[] = {
      {"key 1: set once at the first fix", 1, false, 1},
      {"key 0: never set", 0, false, 0},
      {"no RMC, so no date: never set", 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SetClockKey(c.key);
    const size_t before = sim_->HostRecord().ClockSettings().size();
    // A fresh line: what the last receiver sent and nobody read must not reach this thread.
    std::string why;
    peer_ = sim_->Registry().AttachSerialPeer(kDevice, &why);
    ASSERT_TRUE(peer_) << why;
    SimGpsOptions options = Talking();
    options.secondMs = kSimSecondMs;
    options.acquireAfterSec = 2;
    gps_ = std::make_unique<SimGps>(peer_, options);
    if (c.noDate) gps_->NoDate();
    ASSERT_TRUE(StartGPS(50));
    ASSERT_TRUE(WaitFor([] { return Fix().fix == kNmeaFix3D; }));
    const int sent = gps_->SecondsSent();
    ASSERT_TRUE(WaitFor([&] { return gps_->SecondsSent() > sent + 5; }));
    const auto& settings = sim_->HostRecord().ClockSettings();
    ASSERT_EQ(c.settings, settings.size() - before);
    if (c.settings == 1) {
      // UTC seconds of a simulated second after the fix came (cold start: two seconds).
      EXPECT_GT(settings.back().tv_sec, kSimStartUtc);
      EXPECT_LT(settings.back().tv_sec, kSimStartUtc + 60);
      EXPECT_EQ(0, settings.back().tv_nsec);
    }
    gps_.reset();
    StopGPSThread();
    JoinStoppedThreads();
  }
}

TEST_F(GpsThreadTest, ReceiverSpeaksOnlyOncePoweredByTheThread) {
  SimGpsOptions strict;
  strict.secondMs = kSimSecondMs;
  gps_ = std::make_unique<SimGps>(peer_, strict);
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * kSimSecondMs));
  EXPECT_EQ(0, gps_->SecondsSent());
  SimGps* receiver = gps_.get();
  SetGpsPowerSwitch([receiver](int on) { receiver->SetPowered(on != 0); });
  ASSERT_TRUE(StartGPS(50));
  ASSERT_TRUE(WaitFor([] { return Fix().fix == kNmeaFix3D; }));
}

TEST(GpsHelpers, StatusValueAndDateTime) {
  NmeaInfo info = ZeroNmeaInfo();
  info.fix = kNmeaFixBad;
  info.sig = 2;
  EXPECT_NEAR(66.6666667, GpsStatusValue(info), 1e-6);
  info.fix = kNmeaFix3D;
  info.sig = 0;
  EXPECT_DOUBLE_EQ(51.0, GpsStatusValue(info));

  info.sig = 1;
  info.utc = {124, 5, 31, 12, 0, 0, 0};  // 31 June is no date
  wxDateTime time;
  EXPECT_FALSE(NmeaInfoToDateTime(info, time));
  info.utc = {124, 5, 15, 12, 35, 19, 50};
  ASSERT_TRUE(NmeaInfoToDateTime(info, time));
  EXPECT_EQ(kSimStartUtc, static_cast<long long>(time.GetTicks()));  // UTC, not local time
  EXPECT_EQ(500, time.GetMillisecond());
}

}  // namespace
