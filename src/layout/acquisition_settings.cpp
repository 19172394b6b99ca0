// Acquisition settings: defaults, derived phase timing and the settings file. Timing is rounded
// to whole mains periods; a mains frequency below 1 Hz is never loaded, so no count divides
// by zero.
#include "layout/acquisition_settings.h"

#include <algorithm>
#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "core/c_locale.h"
#include "core/settings.h"
#include "layout/nesting_depth.h"

namespace {

// Phase kinds whose durations the settings decide.
constexpr int kPhaseSp = 5;
constexpr int kPhaseSpIp = 6;
constexpr int kPhaseRes = 7;
constexpr int kPhaseIp = 8;
constexpr int kPhaseIpOff = 9;
constexpr int kPhaseAcqDelay = 15;
constexpr int kPhaseCheckSnr = 16;
constexpr int kPhaseAutoRange = 18;

// The nominal sample rates are those of 50 Hz mains; at exactly 60 Hz the receiver samples
// 6/5 faster so that a mains period holds the same number of samples.
constexpr double kSixtyHzMains = 60.0;
constexpr double kSixtyHzRateFactor = 6.0;
constexpr double kSixtyHzRateDivisor = 5.0;

// Below this the mains frequency is no frequency the instrument can run at.
constexpr double kMinMainsHz = 1.0;

// The largest values the settings pages offer. A settings file may not go beyond them: a
// longer phase or a deeper stack would make a run that no stop ends in time.
constexpr double kMaxSampleRateHz = 3750.0;  // the largest nominal rate of the page
constexpr double kMaxMainsHz = 60.0;         // 50 or 60 Hz
constexpr double kMaxAcqDelaySec = 4.1;      // "Delay Time"
constexpr double kMaxAcqTimeSec = 4.1;       // "Acq. Time"
constexpr double kMaxIpOffTimeSec = 8.0;     // "IP Minimum Off Time"
// The times no page offers are phase lengths too; none may exceed the longest phase a page
// offers, nor may the IP windows together.
constexpr double kMaxOtherTimeSec = kMaxIpOffTimeSec;
constexpr double kMaxIpWindowSumSec = kMaxIpOffTimeSec;
// The IP delay and at most 20 windows ("Number of IP Windows" offers 0 to 20).
constexpr size_t kMaxIpWindowEntries = 21;
constexpr double kSumSlackSec = 1e-9;
constexpr int kMinMeasureMode = 1;
constexpr int kMaxMeasureMode = 5;

// Upper limit of the power-loss lower limit in watts.
constexpr double kPowerLossLowMaxWatt = 10.0;

// Data-type codes that stand for every curve logged upward or downward.
constexpr int kLoggedUpCode = 14;
constexpr int kLoggedDownCode = 15;

// Property-tree values of doubles carry 16 significant digits.
constexpr int kFileDoubleDigits = 16;
// Indentation of the INFO settings file.
constexpr int kInfoIndent = 4;
// Format numbers of the settings file; any other number is XML.
constexpr int kFormatJson = 2;
constexpr int kFormatInfo = 3;

std::string FormatFileDouble(double value) {
  CLocaleScope classic;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", kFileDoubleDigits, value);
  return buffer;
}

bool IsValidMains(double hz) { return hz >= kMinMainsHz; }

void ReportRejectedMains(double hz) {
  std::fprintf(stderr, "**** AcqSettings: mains frequency %g Hz rejected\n", hz);
}

using boost::property_tree::ptree;

// Whether the whole of text (blanks around it aside) is a number that is not finite, as
// "nan", "inf" or "1e999" are: the stream conversion of the tree refuses such texts and would
// keep the field silently, strtod of the window list would take them.
bool IsNonFiniteNumberText(const std::string& text) {
  CLocaleScope classic;
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  return *end == '\0' && !std::isfinite(value);
}

std::string RefusalText(const char* field, double value, const char* reason) {
  CLocaleScope classic;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return std::string(field) + " = " + buffer + ": " + reason;
}

// Reads the file's whole text, at most limit bytes: a device such as /dev/zero never ends.
// False when there is more.
bool ReadLimited(std::ifstream& in, size_t limit, std::string& text) {
  text.assign(limit + 1, '\0');
  in.read(&text[0], static_cast<std::streamsize>(limit + 1));
  text.resize(static_cast<size_t>(in.gcount()));
  return text.size() <= limit;
}

void ReadSettingsFile(const std::string& fileName, int format, ptree& tree) {
  if (format == kFormatJson) {
    boost::property_tree::read_json(fileName, tree);
  } else if (format == kFormatInfo) {
    boost::property_tree::read_info(fileName, tree);
  } else {
    boost::property_tree::read_xml(fileName, tree);
  }
}

// Parses the text of a settings file. The three parsers recurse once per level (and so does
// the tree's destruction), so a text nested deeper than the limit is refused unparsed. Errors
// name the file as a parse of the file itself would.
void ReadSettingsText(const std::string& fileName, const std::string& text, int format,
                      ptree& tree) {
  const size_t depth = format == kFormatJson   ? JsonTextDepth(text)
                       : format == kFormatInfo ? InfoTextDepth(text)
                                               : XmlTextDepth(text);
  if (depth > kMaxNestingDepth) {
    throw boost::property_tree::file_parser_error(NestingTooDeepText(), fileName, 0);
  }
  std::istringstream stream(text);
  try {
    if (format == kFormatJson) {
      boost::property_tree::read_json(stream, tree);
    } else if (format == kFormatInfo) {
      boost::property_tree::read_info(stream, tree);
    } else {
      boost::property_tree::read_xml(stream, tree);
    }
  } catch (const boost::property_tree::file_parser_error& e) {
    throw boost::property_tree::file_parser_error(e.message(), fileName, e.line());
  }
}

template <class T>
void ReadPath(const ptree& tree, const char* path, T& field) {
  if (boost::optional<T> value = tree.get_optional<T>(path)) field = *value;
}

// Double fields of the settings file in write order, first and second block.
struct DoubleKey {
  const char* key;
  double AcqSettings::*field;
};

const DoubleKey kTimingKeys[] = {
    {"SampleRateHz", &AcqSettings::SampleRateHz},
    {"BaseFreqHz", &AcqSettings::BaseFreqHz},
    {"SP_TimeSec", &AcqSettings::SP_TimeSec},
    {"Acq_DelaySec", &AcqSettings::Acq_DelaySec},
    {"Acq_TimeSec", &AcqSettings::Acq_TimeSec},
    {"IPSP_TimeSec", &AcqSettings::IPSP_TimeSec},
    {"IP_OffTimeSec", &AcqSettings::IP_OffTimeSec},
    {"IP_MinOffTimeSec", &AcqSettings::IP_MinOffTimeSec},
    {"AGC_TimeSec", &AcqSettings::AGC_TimeSec},
    {"SNR_TimeSec", &AcqSettings::SNR_TimeSec},
    {"ErrorLimit", &AcqSettings::ErrorLimit},
};


const DoubleKey kLimitKeys[] = {
    {"CurrentLimitLowAmpere", &AcqSettings::CurrentLimitLowAmpere},
    {"CurrentLimitHighAmpere", &AcqSettings::CurrentLimitHighAmpere},
    {"VoltageLimitLowVolt", &AcqSettings::VoltageLimitLowVolt},
    {"VoltageLimitHighVolt", &AcqSettings::VoltageLimitHighVolt},
    {"PowerLimitLowWatt", &AcqSettings::PowerLimitLowWatt},
    {"PowerLimitHighWatt", &AcqSettings::PowerLimitHighWatt},
    {"PowerLossLimitHighWatt", &AcqSettings::PowerLossLimitHighWatt},
    {"MarginLimitHigh", &AcqSettings::MarginLimitHigh},
    {"ElectrodeResistanceBadLimitLowOhm", &AcqSettings::ElectrodeResistanceBadLimitLowOhm},
    {"ElectrodeResistanceBadLimitHighOhm", &AcqSettings::ElectrodeResistanceBadLimitHighOhm},
    {"ElectrodeTestCurrentAmpere", &AcqSettings::ElectrodeTestCurrentAmpere},
};

std::string SettingsPath(const char* key) { return std::string("Settings.") + key; }

// A loggable probe mode as the settings store it: its id, its key and its default direction.
struct ProbeCurveKey {
  int probeMode;
  std::string name;
  int defaultDirection;
};

// The loggable probe modes in table order.
const std::vector<ProbeCurveKey>& LoggableProbeCurveKeys() {
  static const std::vector<ProbeCurveKey> keys = [] {
    std::vector<LogCurveSetting> loggable;
    GetLoggableProbeModes(loggable);
    std::vector<ProbeCurveKey> out;
    for (const LogCurveSetting& curve : loggable) {
      out.push_back(
          {curve.probeModeId, GetProbeModeName(curve.probeModeId).ToStdString(), curve.direction});
    }
    return out;
  }();
  return keys;
}

}  // namespace

AcqSettings::AcqSettings() {
  std::vector<LogCurveSetting> loggable;
  GetLoggableProbeModes(loggable);
  for (const LogCurveSetting& curve : loggable) {
    if (curve.probeModeId >= 0 && curve.probeModeId < kLogCurveCount) {
      LogCurves[curve.probeModeId] = curve;
    }
  }
}

double AcqSettings::GetEffectiveSampleRate() const {
  if (BaseFreqHz == kSixtyHzMains) return SampleRateHz * kSixtyHzRateFactor / kSixtyHzRateDivisor;
  return SampleRateHz;
}

double AcqSettings::GetPhaseTime(int phaseKind) const {
  switch (phaseKind) {
    case kPhaseSp:
    case kPhaseSpIp:
    case kPhaseRes:
      return Acq_TimeSec;
    case kPhaseIp:
    case kPhaseIpOff: {
      double sum = 0.0;
      for (double window : IP_WindowSecList) sum += window;
      return std::max(sum, IP_OffTimeSec);
    }
    case kPhaseAcqDelay:
      return Acq_DelaySec;
    case kPhaseCheckSnr:
      return SNR_TimeSec;
    case kPhaseAutoRange:
      return AGC_TimeSec;
    default:
      return 0.0;
  }
}

double AcqSettings::RoundToMainsPeriods(double seconds) const {
  if (!IsValidMains(BaseFreqHz)) return seconds;
  return std::round(seconds * BaseFreqHz) / BaseFreqHz;
}

double AcqSettings::GetRoundedPhaseTime(int phaseKind) const {
  return RoundToMainsPeriods(GetPhaseTime(phaseKind));
}

int AcqSettings::GetSamplesPerPeriod() const {
  // Without a usable mains frequency a "period" is one second, so that the sample counts
  // below still come out as seconds times the rate.
  if (!IsValidMains(BaseFreqHz)) return static_cast<int>(std::lround(GetEffectiveSampleRate()));
  return static_cast<int>(std::lround(GetEffectiveSampleRate() / BaseFreqHz));
}

int AcqSettings::SecondsToSamples(double seconds) const {
  const double periodsPerSecond = IsValidMains(BaseFreqHz) ? BaseFreqHz : 1.0;
  const double n = (seconds * periodsPerSecond) * static_cast<double>(GetSamplesPerPeriod());
  // Rounding a count beyond int (or no number at all) is undefined; such a time is never
  // loaded, and a record set by hand gets the largest count rather than a wrapped one.
  if (!(n >= 1)) return 1;
  if (n >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(std::lround(n));
}

int AcqSettings::GetPhaseSamples(int phaseKind) const {
  return SecondsToSamples(GetRoundedPhaseTime(phaseKind));
}

double AcqSettings::GetIpWindow(unsigned index) const {
  return index < IP_WindowSecList.size() ? IP_WindowSecList[index] : 0.0;
}

int AcqSettings::GetIpWindowSamples(unsigned index) const {
  return index < IP_WindowSecList.size() ? SecondsToSamples(IP_WindowSecList[index]) : 0;
}

unsigned AcqSettings::GetIpWindowCount() const {
  return HasIp() ? static_cast<unsigned>(IP_WindowSecList.size()) : 0u;
}

bool AcqSettings::HasSp() const { return MeasureMode >= 3 && MeasureMode <= 5; }

bool AcqSettings::HasCurrent() const {
  return MeasureMode == 1 || MeasureMode == 2 || MeasureMode == 4 || MeasureMode == 5;
}

bool AcqSettings::HasIp() const { return MeasureMode == 1 || MeasureMode == 5; }

bool AcqSettings::AllowsElectrodeTest() const { return MeasureMode != 3; }

int AcqSettings::GetChannelMode(int probeMode) const {
  if (probeMode < 0 || probeMode >= kLogCurveCount) return -1;
  return LogCurves[probeMode].direction;
}

bool AcqSettings::SetChannelMode(int probeMode, int direction) {
  if (probeMode < 0 || probeMode >= kLogCurveCount) return false;
  LogCurves[probeMode].direction = direction;
  return true;
}

void AcqSettings::AddDataTypes(int code, std::vector<int>& codes) const {
  if (code != kLoggedUpCode && code != kLoggedDownCode) {
    codes.push_back(code);
    return;
  }
  for (const LogCurveSetting& curve : LogCurves) {
    if (!curve.enabled) continue;
    const bool up = curve.direction == kLogUp || curve.direction == kLogUpAndDown;
    const bool down = curve.direction == kLogDown || curve.direction == kLogUpAndDown;
    if ((code == kLoggedUpCode && up) || (code == kLoggedDownCode && down)) {
      codes.push_back(kLogCurveCodeBase + curve.probeModeId);
    }
  }
}

std::string AcqSettings::FormatIpWindows() const {
  CLocaleScope classic;  // the stored list is read back whatever the operator's language
  std::string text;
  for (size_t i = 0; i < IP_WindowSecList.size(); ++i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", IP_WindowSecList[i]);
    if (i > 0) text += ' ';
    text += buffer;
  }
  return text;
}

void AcqSettings::ParseIpWindows(const std::string& text) {
  IP_WindowSecList.clear();
  CLocaleScope classic;
  std::istringstream pieces(text);  // splits at blanks, tabs, carriage returns, line feeds
  std::string piece;
  while (pieces >> piece) {
    char* end = nullptr;
    const double value = std::strtod(piece.c_str(), &end);
    // "nan" and "inf" convert, but no window lasts so long: they count as no number.
    if (end != piece.c_str() && *end == '\0' && std::isfinite(value))
      IP_WindowSecList.push_back(value);
  }
}

void AcqSettings::ApplyLoadAdjustments() {
  StackLimitsHigh = std::min(StackLimitsHigh, kMaxStackLimit);
  PowerLossLimitLowWatt = std::min(kPowerLossLowMaxWatt, PowerLossLimitHighWatt);
  MarginLimitLow = 0.0;
}

void AcqSettings::WriteXml(const std::string& fileName, int format) const {
  try {
    ptree tree;
    for (const DoubleKey& k : kTimingKeys)
      tree.put(SettingsPath(k.key), FormatFileDouble(this->*k.field));
    tree.put("Settings.IP_WindowSecList", FormatIpWindows());
    tree.put("Settings.MeasureMode", MeasureMode);
    tree.put("Settings.Measure_SNR", Measure_SNR ? "true" : "false");
    tree.put("Settings.DoInitialAGC", DoInitialAGC ? "true" : "false");
    tree.put("Settings.AutoStack", AutoStack ? "true" : "false");
    tree.put("Settings.StackLimitsLow", StackLimitsLow);
    tree.put("Settings.StackLimitsHigh", StackLimitsHigh);
    tree.put("Settings.StackNorm", StackNorm);
    for (const DoubleKey& k : kLimitKeys)
      tree.put(SettingsPath(k.key), FormatFileDouble(this->*k.field));
    tree.put("Settings.ElectrodeTest", ElectrodeTest);
    tree.put("Settings.Fullwaveform", Fullwaveform ? 1 : 0);
    for (const ProbeCurveKey& mode : LoggableProbeCurveKeys()) {
      tree.put(SettingsPath(mode.name.c_str()), LogCurves[mode.probeMode].direction);
    }
    tree.put("BoreholeStepUp", BoreholeStepUp);
    tree.put("BoreholeStepDown", BoreholeStepDown);

    if (format == kFormatJson) {
      boost::property_tree::write_json(fileName, tree);
    } else if (format == kFormatInfo) {
      boost::property_tree::write_info(
          fileName, tree, std::locale(),
          boost::property_tree::info_writer_make_settings<char>(' ', kInfoIndent));
    } else {
      boost::property_tree::write_xml(
          fileName, tree, std::locale(),
          boost::property_tree::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    }
  } catch (const std::exception& e) {
    std::cerr << "Write settings error:" << e.what();
  }
}

// The file is read into a copy that replaces the record only when all of it can be measured
// with: a refused value leaves every setting as it was.
bool AcqSettings::ReadXml(const std::string& fileName, int format) {
  ptree tree;
  try {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
      // The parser's own open gives the usual "cannot open file" error.
      ReadSettingsFile(fileName, format, tree);
    } else {
      std::string text;
      if (!ReadLimited(in, kMaxSettingsFileBytes, text)) {
        std::cerr << "Read settings error:" << fileName << " is larger than "
                  << kMaxSettingsFileBytes << " bytes; settings unchanged\n";
        return false;
      }
      ReadSettingsText(fileName, text, format, tree);
    }
  } catch (const std::exception& e) {
    std::cerr << "Read settings error:" << e.what();
    return false;
  }

  AcqSettings read(*this);
  std::string refusal;
  const auto checkText = [&tree, &refusal](const char* key, const std::string& path) {
    if (!refusal.empty()) return;
    if (boost::optional<std::string> text = tree.get_optional<std::string>(path)) {
      if (IsNonFiniteNumberText(*text))
        refusal = std::string(key) + " = " + *text + ": no finite number";
    }
  };
  for (const DoubleKey& k : kTimingKeys) {
    checkText(k.key, SettingsPath(k.key));
    ReadPath(tree, SettingsPath(k.key).c_str(), read.*k.field);
  }
  const std::string windows = tree.get<std::string>("Settings.IP_WindowSecList", FormatIpWindows());
  {
    std::istringstream pieces(windows);
    std::string piece;
    while (refusal.empty() && pieces >> piece) {
      if (IsNonFiniteNumberText(piece))
        refusal = "IP_WindowSecList = " + piece + ": no finite number";
    }
  }
  read.ParseIpWindows(windows);
  ReadPath(tree, "Settings.MeasureMode", read.MeasureMode);
  ReadPath(tree, "Settings.Measure_SNR", read.Measure_SNR);
  ReadPath(tree, "Settings.DoInitialAGC", read.DoInitialAGC);
  ReadPath(tree, "Settings.AutoStack", read.AutoStack);
  ReadPath(tree, "Settings.StackLimitsLow", read.StackLimitsLow);
  ReadPath(tree, "Settings.StackLimitsHigh", read.StackLimitsHigh);
  ReadPath(tree, "Settings.StackNorm", read.StackNorm);
  for (const DoubleKey& k : kLimitKeys) {
    checkText(k.key, SettingsPath(k.key));
    ReadPath(tree, SettingsPath(k.key).c_str(), read.*k.field);
  }
  ReadPath(tree, "Settings.ElectrodeTest", read.ElectrodeTest);
  int fullWaveform = read.Fullwaveform ? 1 : 0;
  ReadPath(tree, "Settings.Fullwaveform", fullWaveform);
  read.Fullwaveform = fullWaveform != 0;
  for (const ProbeCurveKey& mode : LoggableProbeCurveKeys()) {
    int direction = mode.defaultDirection;
    ReadPath(tree, SettingsPath(mode.name.c_str()).c_str(), direction);
    read.LogCurves[mode.probeMode].direction = direction;
  }
  ReadPath(tree, "BoreholeStepDown", read.BoreholeStepDown);
  ReadPath(tree, "BoreholeStepUp", read.BoreholeStepUp);
  read.ApplyLoadAdjustments();

  if (refusal.empty()) refusal = read.RefusedValue();
  if (!refusal.empty()) {
    std::cerr << "Read settings error:" << refusal << "; settings unchanged\n";
    return false;
  }
  *this = read;
  return true;
}

std::string AcqSettings::RefusedValue() const {
  const auto finite = [](const char* field, double value) -> std::string {
    return std::isfinite(value) ? std::string() : RefusalText(field, value, "no finite number");
  };
  // A rate above 0 is checked first: every time below is measured in its sample periods.
  if (std::string r = finite("SampleRateHz", SampleRateHz); !r.empty()) return r;
  if (SampleRateHz <= 0 || SampleRateHz > kMaxSampleRateHz)
    return RefusalText("SampleRateHz", SampleRateHz, "no sample rate of the receiver");
  if (std::string r = finite("BaseFreqHz", BaseFreqHz); !r.empty()) return r;
  if (!IsValidMains(BaseFreqHz) || BaseFreqHz > kMaxMainsHz)
    return RefusalText("BaseFreqHz", BaseFreqHz, "no mains frequency");
  const double samplePeriodSec = 1.0 / GetEffectiveSampleRate();

  struct TimeLimit {
    const char* field;
    double value;
    double maxSec;
  };
  const TimeLimit times[] = {
      {"SP_TimeSec", SP_TimeSec, kMaxOtherTimeSec},
      {"Acq_DelaySec", Acq_DelaySec, kMaxAcqDelaySec},
      {"Acq_TimeSec", Acq_TimeSec, kMaxAcqTimeSec},
      {"IPSP_TimeSec", IPSP_TimeSec, kMaxOtherTimeSec},
      {"IP_OffTimeSec", IP_OffTimeSec, kMaxIpOffTimeSec},
      {"IP_MinOffTimeSec", IP_MinOffTimeSec, kMaxOtherTimeSec},
      {"AGC_TimeSec", AGC_TimeSec, kMaxOtherTimeSec},
      {"SNR_TimeSec", SNR_TimeSec, kMaxOtherTimeSec},
  };
  for (const TimeLimit& t : times) {
    if (std::string r = finite(t.field, t.value); !r.empty()) return r;
    if (t.value < 0) return RefusalText(t.field, t.value, "negative time");
    if (t.value > 0 && t.value < samplePeriodSec)
      return RefusalText(t.field, t.value, "shorter than one sample period");
    if (t.value > t.maxSec) return RefusalText(t.field, t.value, "longer than the settings offer");
  }
  // The SP, SPIP and RES phases last the acquisition time in whole mains periods: a time that
  // rounds to none would measure nothing and yet mark its points measured.
  if (RoundToMainsPeriods(Acq_TimeSec) < samplePeriodSec)
    return RefusalText("Acq_TimeSec", Acq_TimeSec, "shorter than one mains period");

  if (IP_WindowSecList.size() > kMaxIpWindowEntries) {
    return RefusalText("IP_WindowSecList", static_cast<double>(IP_WindowSecList.size()),
                       "more windows than the settings offer");
  }
  double windowSumSec = 0;
  for (size_t i = 0; i < IP_WindowSecList.size(); ++i) {
    const double w = IP_WindowSecList[i];
    if (std::string r = finite("IP_WindowSecList", w); !r.empty()) return r;
    if (w < 0) return RefusalText("IP_WindowSecList", w, "negative time");
    // Entry 0 is the delay, which may be 0; a window holds at least one sample.
    if ((i > 0 || w > 0) && w < samplePeriodSec)
      return RefusalText("IP_WindowSecList", w, "shorter than one sample period");
    windowSumSec += w;
  }
  // The sum of the windows a page can hold (twenty of 0.4 s) may carry a rounding error.
  if (windowSumSec > kMaxIpWindowSumSec + kSumSlackSec)
    return RefusalText("IP_WindowSecList", windowSumSec, "windows longer than the settings offer");

  if (MeasureMode < kMinMeasureMode || MeasureMode > kMaxMeasureMode)
    return RefusalText("MeasureMode", MeasureMode, "no measure mode");
  if (StackLimitsLow < 1 || StackLimitsLow > kMaxStackLimit)
    return RefusalText("StackLimitsLow", StackLimitsLow, "not between 1 and 300 stacks");
  if (StackLimitsHigh < 1 || StackLimitsHigh > kMaxStackLimit)
    return RefusalText("StackLimitsHigh", StackLimitsHigh, "not between 1 and 300 stacks");

  const DoubleKey* const limitEnd = std::end(kLimitKeys);
  for (const DoubleKey* k = std::begin(kLimitKeys); k != limitEnd; ++k) {
    const double value = this->*(k->field);
    if (std::string r = finite(k->key, value); !r.empty()) return r;
    if (value < 0) return RefusalText(k->key, value, "negative limit");
  }
  if (std::string r = finite("ErrorLimit", ErrorLimit); !r.empty()) return r;
  if (ErrorLimit < 0) return RefusalText("ErrorLimit", ErrorLimit, "negative limit");
  return std::string();
}

namespace {

void ReadDouble(SettingsTable& table, const char* key, double& field) {
  double value = field;
  table.GetDouble(key, &value, field);
  field = value;
}

void ReadInt(SettingsTable& table, const char* key, int& field) {
  long value = field;
  table.GetLong(key, &value, field);
  field = static_cast<int>(value);
}

void ReadFlag(SettingsTable& table, const char* key, bool& field) {
  bool value = field;
  table.GetBool(key, &value, field);
  field = value;
}

}  // namespace

void AcqSettings::ToSettingsGroup(SettingsTable& table) const {
  for (const DoubleKey& k : kTimingKeys) table.SetDouble(k.key, this->*k.field);
  table.SetString("IP_WindowSecList", wxString::FromUTF8(FormatIpWindows().c_str()));
  table.SetLong("MeasureMode", MeasureMode);
  table.SetInt("Measure_SNR", Measure_SNR ? 1 : 0);
  table.SetInt("DoInitialAGC", DoInitialAGC ? 1 : 0);
  table.SetInt("AutoStack", AutoStack ? 1 : 0);
  table.SetLong("StackLimitsLow", StackLimitsLow);
  table.SetLong("StackLimitsHigh", StackLimitsHigh);
  table.SetLong("StackNorm", StackNorm);
  for (const DoubleKey& k : kLimitKeys) table.SetDouble(k.key, this->*k.field);
  table.SetLong("ElectrodeTest", ElectrodeTest);
  table.SetLong("Fullwaveform", Fullwaveform ? 1 : 0);
  for (const ProbeCurveKey& mode : LoggableProbeCurveKeys()) {
    table.SetLong(wxString::FromUTF8(mode.name.c_str()), LogCurves[mode.probeMode].direction);
  }
  table.SetLong("BoreholeStepUp", BoreholeStepUp);
  table.SetLong("BoreholeStepDown", BoreholeStepDown);
}

void AcqSettings::FromSettingsGroup(SettingsTable& table) {
  for (const DoubleKey& k : kTimingKeys) {
    if (k.field != &AcqSettings::BaseFreqHz) {
      ReadDouble(table, k.key, this->*k.field);
      continue;
    }
    double mains = BaseFreqHz;
    ReadDouble(table, k.key, mains);
    if (IsValidMains(mains)) {
      BaseFreqHz = mains;
    } else {
      ReportRejectedMains(mains);
    }
  }
  wxString windows;
  table.GetString("IP_WindowSecList", &windows, wxString::FromUTF8(FormatIpWindows().c_str()));
  ParseIpWindows(windows.utf8_str().data());
  ReadInt(table, "MeasureMode", MeasureMode);
  ReadFlag(table, "Measure_SNR", Measure_SNR);
  ReadFlag(table, "DoInitialAGC", DoInitialAGC);
  ReadFlag(table, "AutoStack", AutoStack);
  ReadInt(table, "StackLimitsLow", StackLimitsLow);
  ReadInt(table, "StackLimitsHigh", StackLimitsHigh);
  ReadInt(table, "StackNorm", StackNorm);
  for (const DoubleKey& k : kLimitKeys) ReadDouble(table, k.key, this->*k.field);
  ReadInt(table, "ElectrodeTest", ElectrodeTest);
  int fullWaveform = Fullwaveform ? 1 : 0;
  ReadInt(table, "Fullwaveform", fullWaveform);
  Fullwaveform = fullWaveform != 0;
  for (const ProbeCurveKey& mode : LoggableProbeCurveKeys()) {
    long direction = mode.defaultDirection;
    table.GetLong(wxString::FromUTF8(mode.name.c_str()), &direction, mode.defaultDirection);
    LogCurves[mode.probeMode].direction = static_cast<int>(direction);
  }
  ReadInt(table, "BoreholeStepUp", BoreholeStepUp);
  ReadInt(table, "BoreholeStepDown", BoreholeStepDown);
  ApplyLoadAdjustments();
}
