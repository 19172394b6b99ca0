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
  const long n =
      std::lround((seconds * periodsPerSecond) * static_cast<double>(GetSamplesPerPeriod()));
  return n < 1 ? 1 : static_cast<int>(n);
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
    if (end != piece.c_str() && *end == '\0') IP_WindowSecList.push_back(value);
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

void AcqSettings::ReadXml(const std::string& fileName, int format) {
  ptree tree;
  try {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
      // The parser's own open gives the usual "cannot open file" error.
      ReadSettingsFile(fileName, format, tree);
    } else {
      std::stringstream whole;
      whole << in.rdbuf();
      ReadSettingsText(fileName, whole.str(), format, tree);
    }
  } catch (const std::exception& e) {
    std::cerr << "Read settings error:" << e.what();
    return;
  }

  for (const DoubleKey& k : kTimingKeys) {
    if (k.field == &AcqSettings::BaseFreqHz) {
      double mains = BaseFreqHz;
      ReadPath(tree, SettingsPath(k.key).c_str(), mains);
      if (IsValidMains(mains)) {
        BaseFreqHz = mains;
      } else {
        ReportRejectedMains(mains);
      }
      continue;
    }
    ReadPath(tree, SettingsPath(k.key).c_str(), this->*k.field);
  }
  ParseIpWindows(tree.get<std::string>("Settings.IP_WindowSecList", FormatIpWindows()));
  ReadPath(tree, "Settings.MeasureMode", MeasureMode);
  ReadPath(tree, "Settings.Measure_SNR", Measure_SNR);
  ReadPath(tree, "Settings.DoInitialAGC", DoInitialAGC);
  ReadPath(tree, "Settings.AutoStack", AutoStack);
  ReadPath(tree, "Settings.StackLimitsLow", StackLimitsLow);
  ReadPath(tree, "Settings.StackLimitsHigh", StackLimitsHigh);
  ReadPath(tree, "Settings.StackNorm", StackNorm);
  for (const DoubleKey& k : kLimitKeys) ReadPath(tree, SettingsPath(k.key).c_str(), this->*k.field);
  ReadPath(tree, "Settings.ElectrodeTest", ElectrodeTest);
  int fullWaveform = Fullwaveform ? 1 : 0;
  ReadPath(tree, "Settings.Fullwaveform", fullWaveform);
  Fullwaveform = fullWaveform != 0;
  for (const ProbeCurveKey& mode : LoggableProbeCurveKeys()) {
    int direction = mode.defaultDirection;
    ReadPath(tree, SettingsPath(mode.name.c_str()).c_str(), direction);
    LogCurves[mode.probeMode].direction = direction;
  }
  ReadPath(tree, "BoreholeStepDown", BoreholeStepDown);
  ReadPath(tree, "BoreholeStepUp", BoreholeStepUp);
  ApplyLoadAdjustments();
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
