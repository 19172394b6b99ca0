// The shared GPS fix: written by the GPS thread and copied whole by readers, both under one
// mutex, so a reader never sees half of an update.
#include "store/gps_info.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace {

// NDEG keeps minutes in the two digits below the degrees.
constexpr double kNdegDegreeFactor = 100.0;
constexpr double kMinutesPerDegree = 60.0;
constexpr int kTmYearBase = 1900;
constexpr int kNmeaYearBase = 1900;

std::mutex gpsMutex;
bool gpsRegistered = false;
NmeaInfo latestFix;

double NdegToDegree(double ndeg) {
  const double degrees = std::trunc(ndeg / kNdegDegreeFactor);
  const double minutes = ndeg - degrees * kNdegDegreeFactor;
  return degrees + minutes / kMinutesPerDegree;
}

}  // namespace

NmeaInfo EmptyNmeaInfo() {
  NmeaInfo info;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  info.utc.year = utc.tm_year + kTmYearBase - kNmeaYearBase;
  info.utc.mon = utc.tm_mon;
  info.utc.day = utc.tm_mday;
  info.utc.hour = utc.tm_hour;
  info.utc.min = utc.tm_min;
  info.utc.sec = utc.tm_sec;
  return info;
}

void NmeaInfoLatLon(const NmeaInfo& info, double* latitudeDeg, double* longitudeDeg, int* fix) {
  *fix = info.fix;
  if (info.fix == 0) {
    *latitudeDeg = 0;
    *longitudeDeg = 0;
    return;
  }
  *latitudeDeg = NdegToDegree(info.lat);
  *longitudeDeg = NdegToDegree(info.lon);
}

void GetGpsInfo(NmeaInfo* out) {
  std::lock_guard<std::mutex> lock(gpsMutex);
  *out = gpsRegistered ? latestFix : EmptyNmeaInfo();
}

void PublishGpsInfo(const NmeaInfo& info) {
  std::lock_guard<std::mutex> lock(gpsMutex);
  latestFix = info;
  gpsRegistered = true;
}

void StopGps() {
  std::lock_guard<std::mutex> lock(gpsMutex);
  gpsRegistered = false;
}
