// Reader of the NMEA 0183 sentences a GPS receiver sends (GGA, GSA, GSV, RMC and VTG of the
// "GP" talker) into the fix record. A sentence is taken only whole: its checksum must match,
// every field must be well formed and in range, and nothing past the line is ever read; a
// sentence that fails any check changes nothing in the record.
#pragma once

#include <string_view>

#include "store/gps_info.h"

// Which sentences have filled the record (bits of NmeaInfo::smask).
constexpr int kNmeaSentenceGGA = 0x01;
constexpr int kNmeaSentenceGSA = 0x02;
constexpr int kNmeaSentenceGSV = 0x04;
constexpr int kNmeaSentenceRMC = 0x08;
constexpr int kNmeaSentenceVTG = 0x10;

// Longest sentence the standard allows, "$" and the closing CR LF included.
constexpr size_t kNmeaMaxSentenceLength = 82;

// The satellites used for the fix (GSA) are remembered between sentences, so that the
// satellites in view (GSV) can be marked as in use whichever of the two comes first.
class NmeaParser {
 public:
  // Parses one sentence, with or without its line end (CR LF, LF alone, or the CR that is left
  // when a reader cut the line at its LF). True when the
  // sentence was valid and the record was updated; false leaves the record untouched.
  bool Parse(std::string_view line, NmeaInfo* info);

 private:
  int usedPrns_[kNmeaMaxSatellites] = {};
  int usedPrnCount_ = 0;
};

// The record's state before any sentence: no signal, no fix, no position and no date (the day
// is 0), so that no clock is ever set from a date the receiver never sent.
NmeaInfo ZeroNmeaInfo();
