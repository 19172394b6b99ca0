// The NMEA reader: fixes of the handled sentences into the record, and every malformed line
// (bad checksum, foreign talker, out-of-range field, overlong or cut sentence) leaving the
// record exactly as it was.
#include "txswitch/nmea_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// "$" + body + "*hh" + line end, with the checksum the receiver would send.
std::string Sentence(const std::string& body, const char* lineEnd = "\r\n") {
  // The checksum XORs every body character between "$" and "*", so it always fits in one byte and
  // prints as exactly two uppercase hex digits; hex[3] leaves room for the terminator.
  unsigned checksum = 0;
  for (char c : body) checksum ^= static_cast<unsigned char>(c);
  char hex[3];
  std::snprintf(hex, sizeof(hex), "%02X", checksum);
  return "$" + body + "*" + hex + lineEnd;
}

// Byte-for-byte comparison of the whole record, so a change to any field, including one nested
// satellite entry, makes the records differ.
bool SameRecord(const NmeaInfo& a, const NmeaInfo& b) {
  return std::memcmp(&a, &b, sizeof(NmeaInfo)) == 0;
}

// Bodies only: Sentence() adds the "$", the checksum and the line end.
constexpr const char* kGga = "GPGGA,123519.00,5930.0000,N,01800.0000,E,1,08,0.9,25.0,M,23.0,M,,";
constexpr const char* kGsa = "GPGSA,A,3,04,05,09,12,17,21,24,29,,,,,1.8,0.9,1.5";
constexpr const char* kGsv1 = "GPGSV,2,1,08,04,45,120,42,05,30,060,38,09,15,300,35,12,70,200,45";
constexpr const char* kGsv2 = "GPGSV,2,2,08,17,10,010,30,21,20,020,31,24,25,030,32,30,35,040,33";
// The date field 150624 is day 15, month 06, year 24; the record stores it as year 124 and month
// 5, as the first test checks.
constexpr const char* kRmc = "GPRMC,123519.00,A,5930.0000,N,01800.0000,E,10.0,45.5,150624,,,A";
constexpr const char* kVtg = "GPVTG,45.5,T,,M,10.0,N,18.5,K,A";

// All five sentences go into one record, so each one's fields and its bit in smask accumulate.
TEST(NmeaParser, ThreeDimensionalFixFillsTheRecord) {
  NmeaParser parser;
  NmeaInfo info = ZeroNmeaInfo();
  for (const char* body : {kGga, kGsa, kGsv1, kGsv2, kRmc}) {
    SCOPED_TRACE(body);
    ASSERT_TRUE(parser.Parse(Sentence(body), &info));
  }
  EXPECT_EQ(1, info.sig);
  EXPECT_EQ(kNmeaFix3D, info.fix);
  EXPECT_DOUBLE_EQ(5930.0, info.lat);
  EXPECT_DOUBLE_EQ(1800.0, info.lon);
  EXPECT_DOUBLE_EQ(25.0, info.elv);
  // The time 123519.00 splits into 12, 35 and 19.
  EXPECT_EQ(124, info.utc.year);
  EXPECT_EQ(5, info.utc.mon);
  EXPECT_EQ(15, info.utc.day);
  EXPECT_EQ(12, info.utc.hour);
  EXPECT_EQ(35, info.utc.min);
  EXPECT_EQ(19, info.utc.sec);
  // The RMC speed of 10.0 knots times 1.852 gives 18.52 km/h.
  EXPECT_NEAR(18.52, info.speed, 1e-9);  // RMC gives knots, the record km/h
  EXPECT_DOUBLE_EQ(45.5, info.direction);
  EXPECT_EQ(8, info.satinfo.inUse);
  EXPECT_EQ(8, info.satinfo.inView);
  EXPECT_EQ(4, info.satinfo.sat[0].id);
  EXPECT_EQ(45, info.satinfo.sat[0].elevation);
  EXPECT_EQ(120, info.satinfo.sat[0].azimuth);
  EXPECT_EQ(42, info.satinfo.sat[0].signal);
  EXPECT_EQ(1, info.satinfo.sat[0].inUse);
  EXPECT_EQ(30, info.satinfo.sat[7].id);
  // Each of the eight satellites from the two GSV parts is in view; only those whose PRN appears
  // in the GSA list are marked as in use.
  EXPECT_EQ(0, info.satinfo.sat[7].inUse);  // PRN 30 is not among the GSA's
  // VTG has not been parsed yet, so its bit is absent here.
  EXPECT_EQ(kNmeaSentenceGGA | kNmeaSentenceGSA | kNmeaSentenceGSV | kNmeaSentenceRMC, info.smask);

  ASSERT_TRUE(parser.Parse(Sentence(kVtg), &info));
  // VTG's K field is already km/h and replaces the value that RMC derived.
  EXPECT_DOUBLE_EQ(18.5, info.speed);
}

// Each case starts from a fresh parser and a zeroed record; the expectations hold after all of its
// bodies are parsed in order.
TEST(NmeaParser, FixKindsAndSignalQuality) {
  struct Case {
    const char* legend;
    std::vector<std::string> bodies;
    int sig;
    int fix;
    double lat;
    double lon;
  };
  // GGA quality 0 gives sig 0, and GSA fix kind 1 gives the bad fix. Quality 6 is reported as sig
  // 3 with no GSA, so the fix stays bad. An RMC with status A alone gives sig 1 and a 2D fix, and
  // a later status V clears sig, fix and position.
  const Case cases[] = {
      {"cold start: no fix, empty position",
       {"GPGGA,123519.00,,,,,0,00,99.99,,,,,,", "GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99",
        "GPRMC,123519.00,V,,,,,,,150624,,,N"},
       0,
       kNmeaFixBad,
       0,
       0},
      {"2D fix",
       {"GPGGA,123519.00,5930.0000,N,01800.0000,E,1,03,2.0,,M,,M,,",
        "GPGSA,A,2,04,05,09,,,,,,,,,,2.5,2.0,1.5"},
       1,
       kNmeaFix2D,
       5930,
       1800},
      {"differential 3D",
       {"GPGGA,123519.00,5930.0000,N,01800.0000,E,2,08,0.9,25.0,M,23.0,M,,",
        "GPGSA,A,3,04,05,09,12,,,,,,,,,1.8,0.9,1.5"},
       2,
       kNmeaFix3D,
       5930,
       1800},
      {"quality above 3 reads as sensitive",
       {"GPGGA,123519.00,5930.0000,N,01800.0000,E,6,08,0.9,25.0,M,23.0,M,,"},
       3,
       kNmeaFixBad,
       5930,
       1800},
      {"south and west are negative",
       {"GPRMC,123519.00,A,3352.1000,S,15112.5000,W,0.0,0.0,150624,,,A"},
       1,
       kNmeaFix2D,
       -3352.1,
       -15112.5},
      {"RMC status V after a fix drops it",
       {"GPRMC,123519.00,A,5930.0000,N,01800.0000,E,0.0,0.0,150624,,,A",
        "GPRMC,123520.00,V,,,,,,,150624,,,N"},
       0,
       kNmeaFixBad,
       0,
       0},
  };
  // The latitude and longitude stay in the sentence's ddmm.mmmm form, e.g. 5930.0000 N reads as
  // 5930.0 rather than degrees, and S or W turns it negative.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    NmeaParser parser;
    NmeaInfo info = ZeroNmeaInfo();
    for (const std::string& body : c.bodies)
      ASSERT_TRUE(parser.Parse(Sentence(body), &info)) << body;
    EXPECT_EQ(c.sig, info.sig);
    EXPECT_EQ(c.fix, info.fix);
    EXPECT_DOUBLE_EQ(c.lat, info.lat);
    EXPECT_DOUBLE_EQ(c.lon, info.lon);
  }
}

TEST(NmeaParser, LineEndsAndChecksumCase) {
  NmeaParser parser;
  NmeaInfo info = ZeroNmeaInfo();
  // The sentence is accepted with CRLF, with LF, with no line end, and with a lone CR left where
  // the LF was cut off.
  EXPECT_TRUE(parser.Parse(Sentence(kGga, "\r\n"), &info));
  EXPECT_TRUE(parser.Parse(Sentence(kGga, "\n"), &info));
  EXPECT_TRUE(parser.Parse(Sentence(kGga, ""), &info));
  EXPECT_TRUE(parser.Parse(Sentence(kGga, "\r"), &info));  // a line cut at its LF
  // Receivers differ in the case of the checksum's hex digits.
  for (const char* body : {kGga, kGsa, kRmc, kVtg}) {
    // With an empty line end, the last two characters are the checksum's hex digits, so the loop
    // lowers exactly those.
    std::string lower = Sentence(body, "");
    for (size_t i = lower.size() - 2; i < lower.size(); ++i) {
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    }
    EXPECT_TRUE(parser.Parse(lower, &info)) << lower;
  }
}

TEST(NmeaParser, MalformedSentencesChangeNothing) {
  const std::string good = Sentence(kGga);
  std::string badChecksum = good;
  // good ends in "*hh\r\n", so size() - 3 is the checksum's low digit; swapping it between '0' and
  // '1' always changes it.
  badChecksum[good.size() - 3] = badChecksum[good.size() - 3] == '0' ? '1' : '0';
  std::string loneCr = Sentence(kGga);
  // Index 10 falls inside the body, well before the checksum.
  loneCr.insert(10, "\r");
  // Thirty zeros appended to the last field push the sentence past 82 characters, and Sentence()
  // still gives it a valid checksum.
  const std::string overlong = Sentence(std::string(kGga) + std::string(30, '0'));
  struct Case {
    const char* legend;
    std::string line;
  };
  const Case cases[] = {
      {"bad checksum", badChecksum},
      {"no checksum", "$" + std::string(kGga) + "\r\n"},
      {"cut before the checksum", good.substr(0, 40)},
      {"a CR inside the sentence", loneCr},
      {"leading garbage", "xx" + good},
      {"longer than 82 characters", overlong},
      {"empty line", ""},
      {"only the start mark", "$"},
      {"foreign talker",
       Sentence("GNGGA,123519.00,5930.0000,N,01800.0000,E,1,08,0.9,25.0,M,23.0,M,,")},
      {"unknown sentence", Sentence("GPZDA,123519.00,15,06,2024,00,00")},
      {"too few GGA fields", Sentence("GPGGA,123519.00,5930.0000,N,01800.0000,E,1")},
      {"hour 24", Sentence("GPGGA,243519.00,5930.0000,N,01800.0000,E,1,08,0.9,25.0,M,23.0,M,,")},
      {"minutes of latitude 60",
       Sentence("GPGGA,123519.00,5960.0000,N,01800.0000,E,1,08,0.9,25.0,M,23.0,M,,")},
      {"latitude beyond the pole",
       Sentence("GPGGA,123519.00,9100.0000,N,01800.0000,E,1,08,0.9,25.0,M,23.0,M,,")},
      {"hemisphere missing",
       Sentence("GPGGA,123519.00,5930.0000,,01800.0000,E,1,08,0.9,25.0,M,23.0,M,,")},
      {"hemisphere wrong",
       Sentence("GPGGA,123519.00,5930.0000,E,01800.0000,E,1,08,0.9,25.0,M,23.0,M,,")},
      {"letters in a number",
       Sentence("GPGGA,123519.00,5930.0000,N,01800.0000,E,1,08,0.9,2x.0,M,23.0,M,,")},
      {"two decimal points",
       Sentence("GPGGA,123519.00,5930.00.00,N,01800.0000,E,1,08,0.9,25.0,M,23.0,M,,")},
      {"GSA fix kind 4", Sentence("GPGSA,A,4,04,05,,,,,,,,,,,1.8,0.9,1.5")},
      {"GSV sentence number above the total", Sentence("GPGSV,2,3,08,04,45,120,42")},
      {"GSV partial satellite group", Sentence("GPGSV,1,1,01,04,45,120")},
      {"GSV elevation 91", Sentence("GPGSV,1,1,01,04,91,120,42")},
      {"RMC without status",
       Sentence("GPRMC,123519.00,,5930.0000,N,01800.0000,E,0.0,0.0,150624,,,A")},
      {"RMC month 13", Sentence("GPRMC,123519.00,A,5930.0000,N,01800.0000,E,0.0,0.0,151324,,,A")},
      {"RMC day 0", Sentence("GPRMC,123519.00,A,5930.0000,N,01800.0000,E,0.0,0.0,000624,,,A")},
  };
  NmeaParser parser;
  NmeaInfo info = ZeroNmeaInfo();
  // A filled record is used so that an unwanted change to any of its fields would be visible;
  // every case must fail and leave it byte-identical.
  ASSERT_TRUE(parser.Parse(Sentence(kRmc), &info));
  const NmeaInfo before = info;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_FALSE(parser.Parse(c.line, &info));
    EXPECT_TRUE(SameRecord(before, info));
  }
}

// An all-empty GGA is still accepted: it clears sig and the position but keeps the time, and it
// keeps the day, which only RMC had set.
TEST(NmeaParser, EmptyFieldsLeaveTimeAndDateAndClearTheRest) {
  NmeaParser parser;
  NmeaInfo info = ZeroNmeaInfo();
  ASSERT_TRUE(parser.Parse(Sentence(kRmc), &info));
  ASSERT_TRUE(parser.Parse(Sentence(kGga), &info));
  ASSERT_TRUE(parser.Parse(Sentence("GPGGA,,,,,,,,,,,,,,"), &info));
  EXPECT_EQ(0, info.sig);
  EXPECT_DOUBLE_EQ(0, info.lat);
  EXPECT_EQ(12, info.utc.hour);
  EXPECT_EQ(15, info.utc.day);
}

TEST(NmeaParser, GsaMarksSatellitesSeenBeforeIt) {
  NmeaParser parser;
  NmeaInfo info = ZeroNmeaInfo();
  // GSV alone lists the satellites without marking them in use, and the GSA that follows marks
  // them, so the marking works in both orders.
  ASSERT_TRUE(parser.Parse(Sentence(kGsv1), &info));
  EXPECT_EQ(0, info.satinfo.sat[0].inUse);
  ASSERT_TRUE(parser.Parse(Sentence(kGsa), &info));
  EXPECT_EQ(1, info.satinfo.sat[0].inUse);
  // A new group replaces the satellites of the last one.
  ASSERT_TRUE(parser.Parse(Sentence("GPGSV,1,1,01,07,10,100,20"), &info));
  // The new group's total of one satellite replaces the eight, and the entry behind it is zeroed.
  EXPECT_EQ(1, info.satinfo.inView);
  EXPECT_EQ(7, info.satinfo.sat[0].id);
  EXPECT_EQ(0, info.satinfo.sat[1].id);
}

}  // namespace
