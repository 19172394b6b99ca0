// GPS receiver thread. The fix is parsed into the thread's own record and published whole
// after every valid sentence, so readers never see half a sentence applied; a line that is
// cut, overlong or malformed is dropped without touching the record. The clock is set from
// GPS time as UTC, once, only behind its configuration key and through the platform seam.
#include "txswitch/gps.h"

#include <wx/config.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/config.h"
#include "core/status_value.h"
#include "core/thread_holder.h"
#include "core/ui_message_server.h"
#include "platform/device_provider.h"
#include "store/log.h"
#include "txswitch/serial_port.h"

namespace {

constexpr const char* kThreadName = "GPS";
constexpr int kDefaultStatusPeriodSec = 5;
constexpr const char* kDefaultDevice = "/dev/ttyS3";
constexpr int kDefaultBaud = 4800;
// The receiver ends sentences with CR LF or LF alone; a CR before the LF is the parser's.
constexpr const char* kLineEnd = "\n";
constexpr int kEventSourceGps = 11;
constexpr const char* kEventSourceId = "internal";
constexpr int kTextClockSet = 34;
// Any fix better than bad reports this value; without one the signal level scales by 100/3, so
// levels 1, 2 and 3 give about 33.3, 66.7 and 100.
constexpr double kFixStatusValue = 51.0;
constexpr double kQualityPercentPerStep = 100.0 / 3.0;
constexpr int kTmYearBase = 1900;  // the record's years count from 1900 as struct tm's do
// Years are checked as the record counts them, from 1900; years before 1970 are refused.
constexpr int kUnixEpochYear = 70;
constexpr int kMsPerHundredth = 10;
constexpr long kLargestClockSeconds = 2147483646L;
constexpr int kMaxHour = 23;
constexpr int kMaxMinute = 59;
// A second of 60 is admitted for a leap second.
constexpr int kMaxSecond = 60;
constexpr int kMaxDay = 31;
// Months count from 0, as in struct tm.
constexpr int kMaxMonth = 11;

ThreadHolder<GPS> gpsThread;

std::mutex powerMutex;
GpsPowerSwitch powerSwitch;

// The switch is copied under the lock and called outside it; with none installed, nothing happens.
void SwitchPower(int on) {
  GpsPowerSwitch current;
  {
    std::lock_guard<std::mutex> hold(powerMutex);
    current = powerSwitch;
  }
  if (current) current(on);
}

}  // namespace

// Reads the published fix, not the thread's own working record.
LogGpsFix ReadGpsFixForLog() {
  NmeaInfo info;
  GetGpsInfo(&info);
  LogGpsFix fix;
  NmeaInfoLatLon(info, &fix.latitudeDeg, &fix.longitudeDeg, &fix.fix);
  return fix;
}

void SetGpsPowerSwitch(GpsPowerSwitch power) {
  std::lock_guard<std::mutex> hold(powerMutex);
  powerSwitch = std::move(power);
}

bool HasGpsPowerSwitch() {
  std::lock_guard<std::mutex> hold(powerMutex);
  return static_cast<bool>(powerSwitch);
}

// The clock is set only when the configuration value is above 0; all settings are read once, here.
GPS::GPS(const GpsOptions& options)
    : ZulThread(kThreadName, 0), fix_(ZeroNmeaInfo()), options_(options) {
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase* config = wxConfigBase::Get();
  long period = kDefaultStatusPeriodSec;
  wxString device;
  long baud = kDefaultBaud;
  long setClock = 0;
  config->Read("/GPS/TraceAndUIUpdatePeriodSec", &period, kDefaultStatusPeriodSec);
  config->Read("/GPS/Device", &device, kDefaultDevice);
  config->Read("/GPS/Baudrate", &baud, kDefaultBaud);
  config->Read("/GPS/SetSystemSlock", &setClock, 0);
  config->Flush();
  statusPeriodSec_ = static_cast<int>(period);
  device_ = device.ToStdString();
  baud_ = static_cast<int>(baud);
  setClock_ = setClock > 0;
}

GPS::~GPS() = default;

bool GPS::Run() {
  SwitchPower(1);
  wxSerialPort port;
  port.SetSpeed(baud_);
  if (port.Open(device_) < 0) return false;

  StatusValue status;
  status.name = "GPS Signal";
  status.shortName = "GPS";
  GetStatusValues()->Define(STATUS_GPS_SIGNAL, status);
  // The epoch, so that the first round updates at once.
  time_t lastStatus = 0;

  while (IsRunning() && !TestDestroy()) {
    // A message that arrives is discarded, so posting only shortens the wait.
    GetMessage(static_cast<unsigned>(options_.messageWaitMs));  // only wakes the thread
    if (!IsRunning()) break;
    std::string line;
    // Only a return of 1 hands a line to the parser; a negative return is reported, and other
    // values are passed over.
    const int read = port.ReadUntil(line, kLineEnd, options_.lineTimeoutMs, '\0');
    if (read < 0) {
      fprintf(stderr, "Exception: gps:%d\n", __LINE__);
    } else if (read == 1) {
      HandleLine(line);
    }
    // The attempt is repeated each round until the clock has been set once.
    if (setClock_) SetClockOnce();
    const time_t now = std::time(nullptr);
    // lastStatus starts at the epoch, so the status is updated in the first round and then
    // whenever more than the period has passed.
    if (now - lastStatus > statusPeriodSec_) {
      lastStatus = now;
      UpdateStatus();
    }
  }
  return true;
}

void GPS::HandleLine(const std::string& line) {
  // fix_ is published only when Parse accepts the line.
  if (parser_.Parse(line, &fix_)) PublishGpsInfo(fix_);
}

void GPS::SetClockOnce() {
  // A failed conversion or clock call keeps setClock_ set, so the next round tries again; the
  // logged text is in local time.
  if (fix_.fix <= kNmeaFixBad || fix_.sig <= 0) return;
  wxDateTime utc;
  if (!NmeaInfoToDateTime(fix_, utc) || !SetSystemClock(utc)) return;
  setClock_ = false;
  LogEventById(kEventSourceGps, kEventSourceId, kTextClockSet,
               utc.Format("%Y-%m-%d %H:%M:%S", wxDateTime::Local));
}

void GPS::UpdateStatus() {
  GetStatusValues()->Set(STATUS_GPS_SIGNAL, GpsStatusValue(fix_));
  PostToUI(new Message(MSG_GPS_STATUS, 0, 0));
}

bool StartGPS(int priority, const GpsOptions& options) {
  return gpsThread.Start(static_cast<unsigned>(priority),
                         [&options] { return std::make_unique<GPS>(options); });
}

void StopGPSThread() {
  gpsThread.Stop();
  StopGps();
}

int GetGpsThreadTaskId() { return gpsThread.TaskId(); }

void PostToGps(Message* message) { gpsThread.Post(message); }

bool WaitGpsState(int state, int timeoutMs) { return gpsThread.WaitState(state, timeoutMs); }

bool NmeaInfoToDateTime(const NmeaInfo& info, wxDateTime& utc) {
  // The fields are range-checked first. A date of 31 June (mon 5, day 31) comes back from timegm
  // as 1 July, tm_mon 6, and is refused. A hundredths value of 42 becomes 420 ms.
  if (info.sig == 0 || info.fix <= kNmeaFixBad) return false;
  const NmeaTime& t = info.utc;
  if (t.year < kUnixEpochYear || t.mon < 0 || t.mon > kMaxMonth || t.day < 1 || t.day > kMaxDay ||
      t.hour < 0 || t.hour > kMaxHour || t.min < 0 || t.min > kMaxMinute || t.sec < 0 ||
      t.sec > kMaxSecond || t.hsec < 0 || t.hsec > 99) {
    return false;
  }
  std::tm fields{};
  fields.tm_year = t.year;
  fields.tm_mon = t.mon;
  fields.tm_mday = t.day;
  fields.tm_hour = t.hour;
  fields.tm_min = t.min;
  fields.tm_sec = t.sec;
  // GPS time is UTC whatever the system's time zone.
  const time_t seconds = timegm(&fields);
  // timegm normalises 31 June into 1 July: such a date is not one.
  if (seconds == static_cast<time_t>(-1) || fields.tm_mday != t.day || fields.tm_mon != t.mon) {
    return false;
  }
  utc = wxDateTime(seconds);
  utc.SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(t.hsec * kMsPerHundredth));
  return utc.IsValid();
}

// Only whole seconds reach the clock, so the milliseconds are dropped; without a device provider
// it fails.
bool SetSystemClock(const wxDateTime& time) {
  if (!time.IsValid()) return false;
  const time_t seconds = time.GetTicks();
  if (seconds < 0 || seconds > kLargestClockSeconds || !HasDeviceProvider()) return false;
  timespec stamp{};
  stamp.tv_sec = seconds;
  return GetDeviceProvider().Clock().SetTime(stamp) == 0;
}

wxString GpsPositionText(const NmeaInfo& info, int* fix) {
  double latitude = 0;
  double longitude = 0;
  int kind = 0;
  NmeaInfoLatLon(info, &latitude, &longitude, &kind);
  // fix may be null when the caller needs only the text.
  if (fix != nullptr) *fix = kind;
  return wxString::Format("Lat: %10.6f Lon:%10.6f", latitude, longitude);
}

// The year counts from 1900 and the month from 0, so both are shifted for display.
bool GpsDateTimeText(const NmeaInfo& info, wxString& text) {
  if (info.sig == 0 || info.fix <= kNmeaFixBad) return false;
  text =
      wxString::Format("%d-%02d-%02d %02d:%02d:%02d", info.utc.year + kTmYearBase, info.utc.mon + 1,
                       info.utc.day, info.utc.hour, info.utc.min, info.utc.sec);
  return true;
}

double GpsStatusValue(const NmeaInfo& info) {
  return info.fix > kNmeaFixBad ? kFixStatusValue : info.sig * kQualityPercentPerStep;
}
