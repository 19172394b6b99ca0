// The GPS receiver's latest fix as the rest of the system reads it: one record with the fields
// of an NMEA fix (time, signal and fix kind, position, speed, direction, satellites), handed
// out as a whole copy under the GPS mutex, and an empty fix while no GPS source publishes.
#pragma once

// Fix kinds of the record's `fix` field.
constexpr int kNmeaFixBad = 1;  // no fix: the empty record's kind
constexpr int kNmeaFix2D = 2;
constexpr int kNmeaFix3D = 3;

// Satellites the record can describe.
constexpr int kNmeaMaxSatellites = 12;

struct NmeaTime {
  int year = 0;  // years since 1900
  int mon = 0;   // months since January, 0-11
  int day = 0;   // 1-31
  int hour = 0;
  int min = 0;
  int sec = 0;
  int hsec = 0;  // hundredths of a second
};

struct NmeaSatellite {
  int id = 0;
  int inUse = 0;
  int elevation = 0;  // degrees
  int azimuth = 0;    // degrees
  int signal = 0;     // dB
};

struct NmeaSatInfo {
  int inUse = 0;
  int inView = 0;
  NmeaSatellite sat[kNmeaMaxSatellites];
};

// Latitude and longitude are kept as the sentences give them: degrees times 100 plus minutes
// (NDEG), south and west negative; NmeaInfoLatLon gives degrees.
struct NmeaInfo {
  int smask = 0;  // which sentences filled the record
  NmeaTime utc;
  int sig = 0;            // signal quality: 0 invalid, 1 fix, 2 differential, ...
  int fix = kNmeaFixBad;  // fix kind: kNmeaFixBad, kNmeaFix2D or kNmeaFix3D
  double PDOP = 0;
  double HDOP = 0;
  double VDOP = 0;
  double lat = 0;
  double lon = 0;
  double elv = 0;        // metres above sea level
  double speed = 0;      // km/h
  double direction = 0;  // degrees
  double declination = 0;
  NmeaSatInfo satinfo;
};

// The empty fix: every field zero except the fix kind (no fix) and the time, which is now (UTC).
NmeaInfo EmptyNmeaInfo();

// Latitude and longitude in degrees and the fix kind of a record; with fix kind 0 the position
// reads as 0.
void NmeaInfoLatLon(const NmeaInfo& info, double* latitudeDeg, double* longitudeDeg, int* fix);

// A copy of the latest published fix, taken under the GPS mutex; the empty fix while no GPS
// source is registered. Never fails.
void GetGpsInfo(NmeaInfo* out);

// The GPS thread registers itself by publishing its fixes (under the GPS mutex).
void PublishGpsInfo(const NmeaInfo& info);

// Clears the registration, so that every later GetGpsInfo answers the empty fix until a new
// fix is published.
void StopGps();
