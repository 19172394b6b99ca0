// NMEA 0183 sentences into the fix record. Each sentence is parsed into a copy of the record
// that replaces the record only when the whole sentence was valid; fields are views into the
// caller's line, bounded by its length, and numbers are read by hand so that neither the
// locale nor an overlong digit string can change a value.
#include "txswitch/nmea_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr char kStart = '$';
constexpr char kChecksumMark = '*';
constexpr size_t kChecksumDigits = 2;
constexpr size_t kLineEndLength = 2;  // CR LF, counted in the sentence's longest length
// A sentence id is this talker followed by three letters, such as GPGGA.
constexpr std::string_view kTalker = "GP";
// More fields than any handled sentence has, plus room for a receiver's extras.
constexpr size_t kMaxFields = 40;
// Digits a number may have: more than any field of the handled sentences needs.
constexpr size_t kMaxNumberLength = 16;
// Nine digits keep a value below 999,999,999, so ParseInt cannot overflow an int.
constexpr int kMaxIntegerDigits = 9;

constexpr double kKnotsToKmh = 1.852;
constexpr int kMaxQuality = 3;  // 3 and above: the record's "sensitive"
constexpr int kMaxLatitudeDeg = 90;
constexpr int kMaxLongitudeDeg = 180;
// NDEG 4807.038 reads as 48 degrees and 7.038 minutes.
constexpr double kNdegFactor = 100.0;
constexpr double kMinutesPerDegree = 60.0;
constexpr int kMaxElevationDeg = 90;
constexpr int kMaxAzimuthDeg = 359;
constexpr int kMaxSnrDb = 99;
constexpr int kMaxPrn = 999;
constexpr int kMaxSentencesPerGroup = 9;
constexpr int kSatellitesPerGsv = 4;
constexpr int kFieldsPerSatellite = 4;
// Two-digit years below this are in the 2000s (the record counts years from 1900).
constexpr int kCenturyPivot = 90;
constexpr int kYearsPerCentury = 100;

// Data fields (after the sentence id) each sentence must have at least.
constexpr size_t kGgaFields = 14;
constexpr size_t kGsaFields = 17;
constexpr size_t kGsvHeaderFields = 3;
constexpr size_t kRmcFields = 11;
constexpr size_t kVtgFields = 8;
// GSA data fields are: 1 mode, 2 fix, 3-14 the twelve PRNs, then 15-17 PDOP, HDOP and VDOP.
constexpr size_t kGsaFirstPrn = 3;
constexpr size_t kGsaPrnFields = 12;

using Fields = std::array<std::string_view, kMaxFields>;

// Hex digits of either case; anything else gives -1, which CheckedBody rejects.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A non-negative decimal integer of digits only.
bool ParseInt(std::string_view text, int* out) {
  // No sign is accepted, and an empty or overlong field fails rather than giving 0.
  if (text.empty() || text.size() > static_cast<size_t>(kMaxIntegerDigits)) return false;
  int value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  *out = value;
  return true;
}

// An optional integer field: empty gives 0.
bool ParseOptionalInt(std::string_view text, int maxValue, int* out) {
  if (text.empty()) {
    *out = 0;
    return true;
  }
  // A value above maxValue rejects the whole sentence.
  return ParseInt(text, out) && *out <= maxValue;
}

// [+-]digits[.digits] with at least one digit; empty gives 0.
bool ParseOptionalDecimal(std::string_view text, double* out) {
  *out = 0;
  if (text.empty()) return true;
  // A length cap keeps the digit loop and the value bounded.
  if (text.size() > kMaxNumberLength) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  double value = 0;
  double scale = 0;  // 0 before the point, then the weight of the next digit
  bool anyDigit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      // A second point fails. For example, "-12.5" builds 12, adds 5 x 0.1 and is negated to
      // -12.5, while "+" or "." alone fails because it has no digit.
      if (scale != 0) return false;
      scale = 0.1;
    } else if (IsDigit(c)) {
      anyDigit = true;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10;
      }
    } else {
      return false;
    }
  }
  if (!anyDigit) return false;
  *out = negative ? -value : value;
  return true;
}

// Callers guarantee that at + 1 lies inside text: ParseTime checks for at least six characters and
// ParseDate for exactly six.
bool TwoDigits(std::string_view text, size_t at, int* out) {
  if (!IsDigit(text[at]) || !IsDigit(text[at + 1])) return false;
  *out = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

constexpr int kMaxHour = 23;
constexpr int kMaxMinute = 59;
constexpr int kMaxSecond = 60;  // a leap second
constexpr size_t kTimeDigits = 6;

// "hhmmss" with an optional fraction; hundredths from its first two digits.
bool ParseTime(std::string_view text, NmeaTime* time) {
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (text.size() < kTimeDigits || !TwoDigits(text, 0, &hour) || !TwoDigits(text, 2, &minute) ||
      !TwoDigits(text, 4, &second) || hour > kMaxHour || minute > kMaxMinute ||
      second > kMaxSecond) {
    return false;
  }
  int hundredths = 0;
  // The fraction digits carry weights of 10, 1 and then 0, so ".57" gives 57, ".5" gives 50, and
  // digits after the second only have to be digits. "hhmmss." with nothing after the point gives
  // 0.
  if (text.size() > kTimeDigits) {
    if (text[kTimeDigits] != '.') return false;
    const std::string_view fraction = text.substr(kTimeDigits + 1);
    if (fraction.size() > kMaxNumberLength) return false;
    int weight = 10;
    for (char c : fraction) {
      if (!IsDigit(c)) return false;
      hundredths += (c - '0') * weight;
      weight /= 10;
    }
  }
  // The time is written only after every check, so a rejected field leaves it unchanged.
  time->hour = hour;
  time->min = minute;
  time->sec = second;
  time->hsec = hundredths;
  return true;
}

constexpr size_t kDateDigits = 6;
constexpr int kMaxDay = 31;
constexpr int kMonthsPerYear = 12;

// "ddmmyy".
bool ParseDate(std::string_view text, NmeaTime* time) {
  int day = 0;
  int month = 0;
  int year = 0;
  if (text.size() != kDateDigits || !TwoDigits(text, 0, &day) || !TwoDigits(text, 2, &month) ||
      !TwoDigits(text, 4, &year) || day < 1 || day > kMaxDay || month < 1 ||
      month > kMonthsPerYear) {
    return false;
  }
  // Months are stored from 0. Day 31 is accepted for any month.
  time->day = day;
  time->mon = month - 1;
  // A year of 24 becomes 124 and a year of 95 stays 95.
  time->year = year < kCenturyPivot ? year + kYearsPerCentury : year;
  return true;
}

// One coordinate in the NDEG form (degrees x 100 + minutes) with its hemisphere letter; both
// fields empty mean no position (0).
bool ParseCoordinate(std::string_view value, std::string_view hemisphere, char positive,
                     char negative, int maxDegrees, double* out) {
  if (value.empty() && hemisphere.empty()) {
    *out = 0;
    return true;
  }
  // Signs are refused, since the hemisphere letter carries the sign, and the letter must be one of
  // the two given.
  if (value.empty() || hemisphere.size() != 1 ||
      (hemisphere[0] != positive && hemisphere[0] != negative) || value[0] == '-' ||
      value[0] == '+') {
    return false;
  }
  double ndeg = 0;
  if (!ParseOptionalDecimal(value, &ndeg)) return false;
  // For 4807.038, degrees is 48 and minutes is 7.038. The stored value stays in NDEG form, negated
  // for S or W. 4860 fails because of its 60 minutes, and latitude 9000.5 fails because of the
  // minutes above 90 degrees.
  const double degrees = static_cast<double>(static_cast<int64_t>(ndeg / kNdegFactor));
  const double minutes = ndeg - degrees * kNdegFactor;
  if (degrees > maxDegrees || minutes >= kMinutesPerDegree ||
      (degrees == maxDegrees && minutes > 0)) {
    return false;
  }
  *out = hemisphere[0] == negative ? -ndeg : ndeg;
  return true;
}

bool ParsePosition(const Fields& f, size_t first, NmeaInfo* info) {
  // Latitude and hemisphere are in fields first and first + 1, longitude and hemisphere in first +
  // 2 and first + 3.
  return ParseCoordinate(f[first], f[first + 1], 'N', 'S', kMaxLatitudeDeg, &info->lat) &&
         ParseCoordinate(f[first + 2], f[first + 3], 'E', 'W', kMaxLongitudeDeg, &info->lon);
}

bool ParseOptionalTime(std::string_view text, NmeaTime* time) {
  return text.empty() || ParseTime(text, time);
}

bool ParseGga(const Fields& f, size_t count, NmeaInfo* info) {
  if (count < kGgaFields) return false;
  int quality = 0;
  int inUse = 0;
  int qualityRaw = 0;
  // GGA fields: 1 time, 2-5 position, 6 quality, 7 satellites in use, 8 HDOP, 9 elevation. Fields
  // written here before a later field fails land only in the caller's copy.
  if (!ParseOptionalTime(f[1], &info->utc) || !ParsePosition(f, 2, info) ||
      !ParseOptionalInt(f[6], kMaxIntegerDigits, &qualityRaw) ||
      !ParseOptionalInt(f[7], kMaxPrn, &inUse) || !ParseOptionalDecimal(f[8], &info->HDOP) ||
      !ParseOptionalDecimal(f[9], &info->elv)) {
    return false;
  }
  // A quality of 6 is stored as 3.
  quality = std::min(qualityRaw, kMaxQuality);
  info->sig = quality;
  info->satinfo.inUse = inUse;
  info->smask |= kNmeaSentenceGGA;
  return true;
}

void MarkUsedSatellites(const int* prns, int count, NmeaSatInfo* satinfo) {
  // Every slot loses its in-use mark first. Empty slots (id 0) are never marked, and the others
  // are marked only when their id is in the list.
  for (NmeaSatellite& satellite : satinfo->sat) {
    satellite.inUse = 0;
    if (satellite.id == 0) continue;
    for (int i = 0; i < count; ++i) {
      if (prns[i] == satellite.id) satellite.inUse = 1;
    }
  }
}

bool ParseGsa(const Fields& f, size_t count, NmeaInfo* info, int* prns, int* prnCount) {
  if (count < kGsaFields) return false;
  // The mode must be A, M or empty.
  if (!(f[1].empty() || f[1] == "A" || f[1] == "M")) return false;
  int fix = kNmeaFixBad;
  // An empty fix field means kNmeaFixBad.
  if (!f[2].empty() && (!ParseInt(f[2], &fix) || fix < kNmeaFixBad || fix > kNmeaFix3D)) {
    return false;
  }
  // The PRNs are gathered locally and are copied out only after the DOP fields have parsed.
  int used[kNmeaMaxSatellites] = {};
  int usedCount = 0;
  for (size_t i = kGsaFirstPrn; i < kGsaFirstPrn + kGsaPrnFields; ++i) {
    if (f[i].empty()) continue;
    int prn = 0;
    if (!ParseInt(f[i], &prn) || prn > kMaxPrn) return false;
    used[usedCount++] = prn;
  }
  const size_t dop = kGsaFirstPrn + kGsaPrnFields;
  if (!ParseOptionalDecimal(f[dop], &info->PDOP) ||
      !ParseOptionalDecimal(f[dop + 1], &info->HDOP) ||
      !ParseOptionalDecimal(f[dop + 2], &info->VDOP)) {
    return false;
  }
  info->fix = fix;
  info->satinfo.inUse = usedCount;
  std::copy(used, used + kNmeaMaxSatellites, prns);
  *prnCount = usedCount;
  MarkUsedSatellites(prns, usedCount, &info->satinfo);
  info->smask |= kNmeaSentenceGSA;
  return true;
}

bool ParseGsv(const Fields& f, size_t count, NmeaInfo* info, const int* prns, int prnCount) {
  if (count < kGsvHeaderFields) return false;
  const size_t satelliteFields = count - kGsvHeaderFields;
  // A receiver may close the group of four with empty fields or leave them out.
  if (satelliteFields % kFieldsPerSatellite != 0 ||
      satelliteFields / kFieldsPerSatellite > static_cast<size_t>(kSatellitesPerGsv)) {
    return false;
  }
  int total = 0;
  int number = 0;
  int inView = 0;
  if (!ParseInt(f[1], &total) || !ParseInt(f[2], &number) || total < 1 ||
      total > kMaxSentencesPerGroup || number < 1 || number > total ||
      !ParseOptionalInt(f[3], kMaxPrn, &inView)) {
    return false;
  }
  // A copy of the table is filled, so a bad satellite field changes nothing. The first sentence of
  // a group clears every slot.
  NmeaSatInfo satinfo = info->satinfo;
  if (number == 1) std::fill(std::begin(satinfo.sat), std::end(satinfo.sat), NmeaSatellite{});
  const size_t satellites = satelliteFields / kFieldsPerSatellite;
  for (size_t k = 0; k < satellites; ++k) {
    const size_t at = kGsvHeaderFields + 1 + k * kFieldsPerSatellite;
    NmeaSatellite satellite;
    if (!ParseOptionalInt(f[at], kMaxPrn, &satellite.id) ||
        !ParseOptionalInt(f[at + 1], kMaxElevationDeg, &satellite.elevation) ||
        !ParseOptionalInt(f[at + 2], kMaxAzimuthDeg, &satellite.azimuth) ||
        !ParseOptionalInt(f[at + 3], kMaxSnrDb, &satellite.signal)) {
      return false;
    }
    // Sentence 2 with k = 1 fills slot 5. Slots beyond the table are dropped without failing.
    const size_t index = static_cast<size_t>(number - 1) * kSatellitesPerGsv + k;
    if (index < static_cast<size_t>(kNmeaMaxSatellites)) satinfo.sat[index] = satellite;
  }
  satinfo.inView = inView;
  // The in-use marks are set again, because this sentence replaced the entries they were on.
  MarkUsedSatellites(prns, prnCount, &satinfo);
  info->satinfo = satinfo;
  info->smask |= kNmeaSentenceGSV;
  return true;
}

bool ParseRmc(const Fields& f, size_t count, NmeaInfo* info) {
  if (count < kRmcFields) return false;
  // The status must be A (valid) or V.
  if (f[2] != "A" && f[2] != "V") return false;
  double knots = 0;
  if (!ParseOptionalTime(f[1], &info->utc) || !ParsePosition(f, 3, info) ||
      !ParseOptionalDecimal(f[7], &knots) || !ParseOptionalDecimal(f[8], &info->direction) ||
      !(f[9].empty() || ParseDate(f[9], &info->utc))) {
    return false;
  }
  info->speed = knots * kKnotsToKmh;
  // A valid RMC raises sig and fix only when they are not already set, so a GGA quality or a GSA
  // 3D fix is kept. V clears both.
  if (f[2] == "A") {
    // A valid RMC is a fix even when no GGA or GSA said so yet.
    if (info->sig == 0) info->sig = 1;
    if (info->fix == kNmeaFixBad) info->fix = kNmeaFix2D;
  } else {
    info->sig = 0;
    info->fix = kNmeaFixBad;
  }
  info->smask |= kNmeaSentenceRMC;
  return true;
}

bool ParseVtg(const Fields& f, size_t count, NmeaInfo* info) {
  if (count < kVtgFields) return false;
  double direction = 0;
  double speedKmh = 0;
  double unused = 0;
  // VTG fields: 1 true track, 3 magnetic track, 5 knots, 7 km/h. Fields 3 and 5 must be numbers
  // but are not stored.
  if (!ParseOptionalDecimal(f[1], &direction) || !ParseOptionalDecimal(f[3], &unused) ||
      !ParseOptionalDecimal(f[5], &unused) || !ParseOptionalDecimal(f[7], &speedKmh)) {
    return false;
  }
  info->direction = direction;
  info->speed = speedKmh;
  info->smask |= kNmeaSentenceVTG;
  return true;
}

// The text between "$" and "*" when the line is one well-formed sentence with a matching
// checksum; empty otherwise.
std::string_view CheckedBody(std::string_view line) {
  // A trailing LF and then a CR are removed, so both "\r\n" and a bare "\n" end a line.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The line plus CR LF must fit the longest sentence length. The shortest accepted line, "$*hh",
  // yields an empty body, which Parse still rejects.
  if (line.size() + kLineEndLength > kNmeaMaxSentenceLength ||
      line.size() < 1 + 1 + kChecksumDigits || line[0] != kStart ||
      line[line.size() - kChecksumDigits - 1] != kChecksumMark) {
    return {};
  }
  const std::string_view body = line.substr(1, line.size() - 1 - kChecksumDigits - 1);
  unsigned checksum = 0;
  for (char c : body) {
    // Printable ASCII only; "$" and "*" never occur inside a sentence.
    if (c < ' ' || c > '~' || c == kStart || c == kChecksumMark) return {};
    // The checksum is the XOR of the body's bytes; a body of "A" gives 0x41, written as "41".
    checksum ^= static_cast<unsigned char>(c);
  }
  const int high = HexValue(line[line.size() - 2]);
  const int low = HexValue(line[line.size() - 1]);
  if (high < 0 || low < 0 || static_cast<unsigned>(high * 16 + low) != checksum) return {};
  return body;
}

}  // namespace

NmeaInfo ZeroNmeaInfo() {
  NmeaInfo info;
  // The time is explicitly value-initialized, so every field of utc starts at zero.
  info.utc = NmeaTime{};
  return info;
}

bool NmeaParser::Parse(std::string_view line, NmeaInfo* info) {
  const std::string_view body = CheckedBody(line);
  if (body.empty()) return false;
  Fields fields;
  size_t count = 0;
  size_t start = 0;
  while (true) {
    // Forty fields are accepted; a sentence that would need a forty-first fails.
    if (count == kMaxFields) return false;
    const size_t comma = body.find(',', start);
    // Adjacent commas give empty fields, and a trailing comma gives a final empty one.
    fields[count++] =
        body.substr(start, comma == std::string_view::npos ? body.npos : comma - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const std::string_view id = fields[0];
  // Ids from any other talker, or of another length, fail.
  if (id.size() != kTalker.size() + 3 || id.substr(0, kTalker.size()) != kTalker) return false;
  const std::string_view kind = id.substr(kTalker.size());
  const size_t dataFields = count - 1;
  // The sentence is parsed into a copy of the record and of the used PRNs. An unknown sentence
  // kind, or any failure, returns false and leaves both the caller's record and the parser's list
  // as they were.
  NmeaInfo next = *info;
  int prns[kNmeaMaxSatellites] = {};
  std::copy(std::begin(usedPrns_), std::end(usedPrns_), prns);
  int prnCount = usedPrnCount_;
  bool ok = false;
  if (kind == "GGA") {
    ok = ParseGga(fields, dataFields, &next);
  } else if (kind == "GSA") {
    ok = ParseGsa(fields, dataFields, &next, prns, &prnCount);
  } else if (kind == "GSV") {
    ok = ParseGsv(fields, dataFields, &next, prns, prnCount);
  } else if (kind == "RMC") {
    ok = ParseRmc(fields, dataFields, &next);
  } else if (kind == "VTG") {
    ok = ParseVtg(fields, dataFields, &next);
  }
  if (!ok) return false;
  *info = next;
  std::copy(std::begin(prns), std::end(prns), usedPrns_);
  usedPrnCount_ = prnCount;
  return true;
}
