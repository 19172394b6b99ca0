// Simulated GPS receiver. Its clock and its state advance once per simulated second on a
// thread of its own; everything a test changes is taken under one mutex and applies from the
// next second on. Checksums are computed here, as the receiver's firmware would.
#include "sim/sim_gps.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/zul_thread.h"

namespace {

// NMEA positions are written as degrees times 100 plus minutes, for example 4807.5 meaning 48
// degrees 7.5 minutes.
constexpr double kNdegFactor = 100.0;
constexpr double kMinutesPerDegree = 60.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kKnotsToKmh = 1.852;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// Ninety extra characters push any sentence past the 82-character NMEA limit.
constexpr size_t kPaddingForOverlong = 90;
// Every sentence here starts with "$GP" plus a three-letter id and a comma, which is seven
// characters, so the lone CR lands right after the first comma.
constexpr size_t kLoneCrPosition = 7;
constexpr int kGsvPerSentence = 4;

struct Satellite {
  int prn;
  int elevationDeg;
  int azimuthDeg;
  int snrDb;
};
// Eight satellites at four per sentence give two GSV sentences each second.
const Satellite kSatellites[] = {{4, 45, 120, 42},  {5, 30, 60, 38},  {9, 15, 300, 35},
                                 {12, 70, 200, 45}, {17, 10, 10, 30}, {21, 20, 20, 31},
                                 {24, 25, 30, 32},  {29, 35, 40, 33}};
constexpr int kSatelliteCount = sizeof(kSatellites) / sizeof(kSatellites[0]);

// Output longer than 255 characters is cut off by vsnprintf; the format attribute lets the
// compiler check each call's arguments.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// The body with every field emptied, keeping the sentence id and the number of fields.
std::string EmptyFieldsOf(const std::string& body) {
  // For example, "GPGSA,A,3,,04" becomes "GPGSA,,,,". A body without a comma is returned
  // unchanged, since find gives npos and the loop starts at the end.
  std::string empty = body.substr(0, body.find(','));
  for (size_t i = empty.size(); i < body.size(); ++i) {
    if (body[i] == ',') empty += ',';
  }
  return empty;
}

// For example, 4859.9 plus 0.2 minutes gives a rest of 60.1, which carries to 4900.1. Negative
// minutes borrow a degree the same way.
double AddMinutes(double ndeg, double minutes) {
  double degrees = std::trunc(ndeg / kNdegFactor);
  double rest = ndeg - degrees * kNdegFactor + minutes;
  while (rest >= kMinutesPerDegree) {
    rest -= kMinutesPerDegree;
    degrees += 1;
  }
  while (rest < 0) {
    rest += kMinutesPerDegree;
    degrees -= 1;
  }
  return degrees * kNdegFactor + rest;
}

}  // namespace

SimGps::SimGps(std::shared_ptr<SimSerialPeer> peer, const SimGpsOptions& options)
    : peer_(std::move(peer)),
      options_(options),
      utc_(options.startUtc),
      acquireAfterSec_(options.acquireAfterSec),
      latitudeNdeg_(options.latitudeNdeg) {
  // The thread starts last, after every member it reads has been initialised.
  thread_ = std::thread(&SimGps::Loop, this);
}

// A second that is being written finishes before join returns, since the write runs unlocked and
// the stop flag is checked only between seconds.
SimGps::~SimGps() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Only a rising edge resets the powered seconds, which forces a cold start; switching on twice
// keeps the running count.
void SimGps::SetPowered(bool on) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (on && !powered_) poweredSeconds_ = 0;
  powered_ = on;
}

// This count, like those of Truncate and Overlong, is decremented per sentence, not per second.
void SimGps::BadChecksum(int next) {
  std::lock_guard<std::mutex> hold(mutex_);
  badChecksum_ = next;
}

void SimGps::Truncate(int next) {
  std::lock_guard<std::mutex> hold(mutex_);
  truncate_ = next;
}

void SimGps::Overlong(int next) {
  std::lock_guard<std::mutex> hold(mutex_);
  overlong_ = next;
}

void SimGps::LoneCr() {
  std::lock_guard<std::mutex> hold(mutex_);
  loneCr_ = true;
}

void SimGps::Garbage(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  garbage_ += bytes;
}

// Silent seconds still count as powered, so a fix can be acquired during the silence.
void SimGps::Silence(int seconds) {
  std::lock_guard<std::mutex> hold(mutex_);
  silence_ = seconds;
}

// The fix returns once acquireAfterSec_ powered seconds have passed again.
void SimGps::LostFix() {
  std::lock_guard<std::mutex> hold(mutex_);
  poweredSeconds_ = 0;
}

void SimGps::SetAcquireAfter(int seconds) {
  std::lock_guard<std::mutex> hold(mutex_);
  acquireAfterSec_ = seconds;
}

void SimGps::SouthWest(bool on) {
  std::lock_guard<std::mutex> hold(mutex_);
  southWest_ = on;
}

void SimGps::EmptyFields() {
  std::lock_guard<std::mutex> hold(mutex_);
  emptyFields_ = true;
}

void SimGps::NoDate() {
  std::lock_guard<std::mutex> hold(mutex_);
  noDate_ = true;
}

void SimGps::Moving(double knots, double courseDeg) {
  std::lock_guard<std::mutex> hold(mutex_);
  knots_ = knots;
  courseDeg_ = courseDeg;
}

// Counts the seconds whose sentences were built; silent and unsupplied seconds are not counted.
int SimGps::SecondsSent() {
  std::lock_guard<std::mutex> hold(mutex_);
  return secondsSent_;
}

// The checksum is the XOR of every body character. For example, "AB" gives 0x41^0x42 = 0x03, so
// the sentence is "$AB*03\r\n".
std::string SimGps::Sentence(const std::string& body) {
  unsigned checksum = 0;
  for (char c : body) checksum ^= static_cast<unsigned char>(c);
  return "$" + body + Format("*%02X\r\n", checksum);
}

void SimGps::Loop() {
  pthread_setname_np(pthread_self(), "SimGps");  // as the system's tools show it
  // The program's quit is the main thread's.
  BlockTerminatingSignals();
  std::unique_lock<std::mutex> hold(mutex_);
  auto next = std::chrono::steady_clock::now();
  while (!stop_) {
    // Each deadline follows the previous one rather than now, so a slow send does not shift the
    // one-second cadence.
    next += std::chrono::milliseconds(options_.secondMs);
    if (wake_.wait_until(hold, next, [this] { return stop_; })) break;
    SendSecond(hold);
    ++utc_;
  }
}

// The steps run in order: checksum flip, overlong, lone CR, truncation. Overlong rebuilds the
// checksum, so it overrides a flip made just before. The flip changes the last hex digit, three
// characters from the end, to '0', or to '1' if it was '0'.
std::string SimGps::Mangle(std::string sentence) {
  if (badChecksum_ > 0) {
    --badChecksum_;
    const size_t digit = sentence.size() - 3;  // last hex digit before CR LF
    sentence[digit] = sentence[digit] == '0' ? '1' : '0';
  }
  if (overlong_ > 0) {
    --overlong_;
    // The padding goes in as one more field before '*', and the sentence is rebuilt from the text
    // between '$' and '*', so its checksum is valid.
    sentence.insert(sentence.find('*'), "," + std::string(kPaddingForOverlong, '0'));
    sentence = Sentence(sentence.substr(1, sentence.find('*') - 1));
  }
  if (loneCr_) {
    loneCr_ = false;
    sentence.insert(kLoneCrPosition, "\r");
  }
  if (truncate_ > 0) {
    --truncate_;
    // Drops the CR LF, so this sentence runs straight into the next.
    sentence.resize(sentence.size() - 2);
  }
  return sentence;
}

void SimGps::SendSecond(std::unique_lock<std::mutex>& hold) {
  // Without supply the receiver still talks when talkRegardless is set, and its powered seconds
  // then keep counting.
  const bool supplied = powered_ || (options_.powerLine && options_.powerLine());
  if (!supplied && !options_.talkRegardless) {
    // Without supply the receiver starts cold again when it comes back.
    poweredSeconds_ = 0;
    return;
  }
  ++poweredSeconds_;
  if (silence_ > 0) {
    --silence_;
    return;
  }
  const time_t now = static_cast<time_t>(utc_);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const std::string time = Format("%02d%02d%02d.00", utc.tm_hour, utc.tm_min, utc.tm_sec);
  const std::string date = Format("%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
  // For example, with acquireAfterSec_ at 5 the sixth powered second is the first with a fix.
  const bool fixed = poweredSeconds_ > acquireAfterSec_;
  // A knot is one arcminute of latitude per hour, so for example 36 knots on course 0 adds 0.01
  // minutes per second; only latitude moves.
  if (fixed && knots_ > 0) {
    latitudeNdeg_ = AddMinutes(latitudeNdeg_,
                               knots_ / kSecondsPerHour * std::cos(courseDeg_ * kDegreesToRadians));
  }
  // Widths 9 and 10 with four decimals keep the leading zeros of ddmm.mmmm and dddmm.mmmm. The
  // hemisphere letters flip, but the numbers stay the same.
  const std::string position = Format("%09.4f,%c,%010.4f,%c", latitudeNdeg_, southWest_ ? 'S' : 'N',
                                      options_.longitudeNdeg, southWest_ ? 'W' : 'E');

  std::vector<std::string> bodies;
  if (fixed) {
    bodies.push_back(Format("GPGGA,%s,%s,%d,08,0.9,25.0,M,23.0,M,,", time.c_str(), position.c_str(),
                            options_.differential ? 2 : 1));
    bodies.push_back(Format("GPGSA,A,%d,04,05,09,12,17,21,24,29,,,,,1.8,0.9,1.5",
                            options_.twoDimensional ? 2 : 3));
  } else {
    bodies.push_back(Format("GPGGA,%s,,,,,0,00,99.99,,,,,,", time.c_str()));
    bodies.push_back("GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99");
  }
  // Rounds up: (8 + 3) / 4 = 2 sentences.
  const int gsvCount = (kSatelliteCount + kGsvPerSentence - 1) / kGsvPerSentence;
  for (int n = 0; n < gsvCount; ++n) {
    std::string body = Format("GPGSV,%d,%d,%02d", gsvCount, n + 1, kSatelliteCount);
    for (int k = n * kGsvPerSentence; k < (n + 1) * kGsvPerSentence && k < kSatelliteCount; ++k) {
      const Satellite& s = kSatellites[k];
      body += Format(",%02d,%02d,%03d,", s.prn, s.elevationDeg, s.azimuthDeg);
      // Without a fix the SNR field stays empty after its comma.
      if (fixed) body += Format("%02d", s.snrDb);
    }
    bodies.push_back(body);
  }
  if (!noDate_) {
    if (fixed) {
      bodies.push_back(Format("GPRMC,%s,A,%s,%.1f,%.1f,%s,,,A", time.c_str(), position.c_str(),
                              knots_, courseDeg_, date.c_str()));
    } else {
      bodies.push_back(Format("GPRMC,%s,V,,,,,,,%s,,,N", time.c_str(), date.c_str()));
    }
  }
  bodies.push_back(
      fixed ? Format("GPVTG,%.1f,T,,M,%.1f,N,%.1f,K,A", courseDeg_, knots_, knots_ * kKnotsToKmh)
            : std::string("GPVTG,,T,,M,,N,,K,N"));

  std::string bytes;
  // Queued garbage goes out once, ahead of this second's sentences, and the queue is left empty.
  bytes.swap(garbage_);
  for (const std::string& body : bodies) {
    bytes += Mangle(Sentence(emptyFields_ ? EmptyFieldsOf(body) : body));
  }
  ++secondsSent_;
  // Written without the lock: a full line must not hold up the test's calls.
  std::shared_ptr<SimSerialPeer> peer = peer_;
  hold.unlock();
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int count = peer->Write(bytes.data() + sent, bytes.size() - sent);
    if (count <= 0) break;
    sent += static_cast<size_t>(count);
  }
  // Loop's wait_until needs the lock held again when control returns.
  hold.lock();
}
