// The GPS receiver thread: reads NMEA sentences from the GPS serial port, keeps the latest
// fix (published whole to the rest of the system), sets the GPS signal status value and can
// set the system clock once from GPS time. Also the helpers that turn a fix into text and time.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <functional>
#include <string>

#include "core/zul_thread.h"
#include "store/gps_info.h"
#include "store/log.h"
#include "txswitch/nmea_parser.h"

// Waits the thread keeps; tests shorten them, the defaults are the instrument's.
struct GpsOptions {
  int lineTimeoutMs = 1000;  // a sentence must be complete this long after its first byte
  int messageWaitMs = 10;    // the queue wait of each round
};

// Switches the GPS unit's supply (the FPGA register bit that enables it). The FPGA part
// installs it at start-up; while none is installed nothing is switched.
using GpsPowerSwitch = std::function<void(int on)>;
void SetGpsPowerSwitch(GpsPowerSwitch powerSwitch);
bool HasGpsPowerSwitch();

class GPS : public ZulThread {
 public:
  explicit GPS(const GpsOptions& options = GpsOptions());
  ~GPS() override;

  // False when the port cannot be opened (the thread then ends at once).
  bool Run() override;

 private:
  void HandleLine(const std::string& line);
  void SetClockOnce();
  void UpdateStatus();

  bool setClock_ = false;
  NmeaInfo fix_;
  NmeaParser parser_;
  int statusPeriodSec_ = 0;
  std::string device_;
  int baud_ = 0;
  GpsOptions options_;
};

// Starts the one GPS thread (nothing when it runs already); false when it cannot be started.
bool StartGPS(int priority, const GpsOptions& options = GpsOptions());
// Shut-down: the thread leaves its loop within one round and the fix is no longer published.
void StopGPSThread();
// The kernel id of the GPS thread once its body has begun; 0 before and when none runs.
int GetGpsThreadTaskId();
// Posts to the GPS thread, or deletes the message when none runs.
void PostToGps(Message* message);
// Waits for the GPS thread's state; false when no GPS thread runs.
bool WaitGpsState(int state, int timeoutMs);

// The latest published fix as the event log stamps its rows with it (the log's GPS reader).
LogGpsFix ReadGpsFixForLog();

// The fix's UTC time; false without signal or fix, or when the fields are no valid date.
bool NmeaInfoToDateTime(const NmeaInfo& info, wxDateTime& utc);
// Sets the system clock to the whole seconds of the time; true on success.
bool SetSystemClock(const wxDateTime& time);
// "Lat: %10.6f Lon:%10.6f" in degrees; fix receives the fix kind.
wxString GpsPositionText(const NmeaInfo& info, int* fix);
// "%d-%02d-%02d %02d:%02d:%02d" of the fix's UTC time; false without signal or fix.
bool GpsDateTimeText(const NmeaInfo& info, wxString& text);
// The GPS signal status value: 51 with a 2D or 3D fix, else the signal quality x 100 / 3.
double GpsStatusValue(const NmeaInfo& info);
