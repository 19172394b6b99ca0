// The simulated GPS receiver: a unit on a pseudo-terminal that sends, once per simulated
// second, the sentences GGA, GSA, GSV, RMC and VTG of its state (cold start without fix, then
// a 3D fix at its position), time from a UTC clock of its own. It speaks only once its power
// is enabled, unless told to speak regardless. Faults are injected on demand.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/sim_serial_peer.h"

struct SimGpsOptions {
  int secondMs = 1000;            // real time of one simulated second
  int acquireAfterSec = 3;        // seconds without fix after power-up
  bool differential = false;      // fix quality 2 instead of 1
  bool twoDimensional = false;    // a 2D fix (GSA mode 2) instead of 3D
  bool talkRegardless = false;    // send without the power enable
  double latitudeNdeg = 5930.0;   // ddmm.mmmm, north positive
  double longitudeNdeg = 1800.0;  // dddmm.mmmm, east positive
  // Simulated UTC at power-up, seconds since 1970 (default 2024-06-15 12:35:19).
  long long startUtc = 1718454919;
  // The supply line as a board drives it (an FPGA register bit); when given, the receiver is
  // also powered while it reads true.
  std::function<bool()> powerLine;
};

class SimGps {
 public:
  SimGps(std::shared_ptr<SimSerialPeer> peer, const SimGpsOptions& options);
  ~SimGps();
  SimGps(const SimGps&) = delete;
  SimGps& operator=(const SimGps&) = delete;

  // The power enable the receiver's supply line carries.
  void SetPowered(bool on);

  // Faults. The counted ones apply to the next `next` sentences.
  void BadChecksum(int next);
  void Truncate(int next);                 // no line end
  void Overlong(int next);                 // padded beyond 82 characters
  void LoneCr();                           // a CR inside the next sentence
  void Garbage(const std::string& bytes);  // sent before the next second's sentences
  void Silence(int seconds);
  void LostFix();  // back to the cold-start state
  // The fix comes once the receiver has been powered this many seconds.
  void SetAcquireAfter(int seconds);
  // The position in the southern and western hemispheres (false: back north and east).
  void SouthWest(bool on = true);
  void EmptyFields();  // every field empty from now on
  void NoDate();       // no RMC from now on
  // Moving: speed over ground in knots and course in degrees; the latitude changes with it.
  void Moving(double knots, double courseDeg);

  // Seconds for which sentences were sent.
  int SecondsSent();

  // One sentence: "$", the body, "*", its checksum and CR LF.
  static std::string Sentence(const std::string& body);

 private:
  void Loop();
  void SendSecond(std::unique_lock<std::mutex>& hold);
  std::string Mangle(std::string sentence);

  std::shared_ptr<SimSerialPeer> peer_;
  SimGpsOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool powered_ = false;
  long long utc_;
  int poweredSeconds_ = 0;
  int acquireAfterSec_;
  int secondsSent_ = 0;
  int badChecksum_ = 0;
  int truncate_ = 0;
  int overlong_ = 0;
  bool loneCr_ = false;
  std::string garbage_;
  int silence_ = 0;
  bool southWest_ = false;
  bool emptyFields_ = false;
  bool noDate_ = false;
  double knots_ = 0;
  double courseDeg_ = 0;
  double latitudeNdeg_;
  std::thread thread_;
};
