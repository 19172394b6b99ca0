// The acquisition settings of one measurement: what is measured, how the receiver samples, how
// long each phase lasts, when stacking ends and the limits handed to the transmitter. A plain
// value record: copies never share a list, and the derived timing always lasts whole periods.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "layout/probe_mode.h"

class SettingsTable;

class AcqSettings {
 public:
  // Log curves, one per probe mode id.
  static constexpr int kLogCurveCount = kProbeModeCount;
  // The deepest stack that stacking may ask for.
  static constexpr int kMaxStackLimit = 300;

  // The name of the settings group that stores the record.
  static constexpr const char* kSettingsGroup = "AcqSettings";

  // Every built-in default (the stored defaults are read by the store).
  AcqSettings();

  double GetEffectiveSampleRate() const;
  double GetPhaseTime(int phaseKind) const;
  double RoundToMainsPeriods(double seconds) const;
  double GetRoundedPhaseTime(int phaseKind) const;
  int GetSamplesPerPeriod() const;
  int SecondsToSamples(double seconds) const;
  int GetPhaseSamples(int phaseKind) const;
  double GetIpWindow(unsigned index) const;
  int GetIpWindowSamples(unsigned index) const;
  unsigned GetIpWindowCount() const;

  bool HasSp() const;
  bool HasCurrent() const;
  bool HasIp() const;
  bool AllowsElectrodeTest() const;
  int GetMeasureMode() const { return MeasureMode; }
  void SetMeasureMode(int mode) { MeasureMode = mode; }

  // Direction of the log curve of a probe mode; -1 for an id outside 0..15.
  int GetChannelMode(int probeMode) const;
  // Sets that direction; an id outside 0..15 is refused (false, nothing changes).
  bool SetChannelMode(int probeMode, int direction);

  // Appends a data-type code, or for 14 (logged upward) and 15 (logged downward) the codes
  // 1000 + probe mode of every enabled curve logged in that direction.
  void AddDataTypes(int code, std::vector<int>& codes) const;

  // The settings group "AcqSettings" of a settings table, key by key; a missing key keeps the
  // field and is added with its value.
  void ToSettingsGroup(SettingsTable& table) const;
  void FromSettingsGroup(SettingsTable& table);

  // The settings file (console): XML, or JSON (format 2) or INFO (format 3). Errors are
  // printed; a file that cannot be parsed leaves the record unchanged.
  void WriteXml(const std::string& fileName, int format) const;
  // False, with the record unchanged and the reason printed, when the file cannot be parsed,
  // is larger than kMaxSettingsFileBytes or holds a value the instrument cannot measure with
  // (see RefusedValue); the message names the field.
  bool ReadXml(const std::string& fileName, int format);
  // Why the record cannot be measured with, naming the first field at fault ("Acq_TimeSec =
  // 0.001: ..."); empty when it can. A value must be finite, a time not negative nor shorter
  // than one sample period (a phase time not shorter after rounding to mains periods) and no
  // value beyond the largest the settings pages offer.
  std::string RefusedValue() const;

  // A settings file is a few kilobytes; anything this large is no settings file.
  static constexpr size_t kMaxSettingsFileBytes = 1 << 20;

  // The window list as stored: each window "%g", one space between them.
  std::string FormatIpWindows() const;
  // Replaces the window list by the finite numbers of a blank-separated text; other pieces
  // skipped.
  void ParseIpWindows(const std::string& text);

  int ElectrodeTest = 0;
  double CurrentLimitLowAmpere = 0.001;
  double CurrentLimitHighAmpere = 0.2;
  double ErrorLimit = 0.01;
  double PowerLimitLowWatt = 0.0;
  double PowerLimitHighWatt = 250.0;
  double PowerLossLimitLowWatt = 10.0;
  double PowerLossLimitHighWatt = 25.0;
  double VoltageLimitLowVolt = 0.0;
  double VoltageLimitHighVolt = 600.0;
  double MarginLimitLow = 1.01;
  double MarginLimitHigh = 1.2;
  double ElectrodeResistanceBadLimitLowOhm = 20000.0;
  double ElectrodeResistanceBadLimitHighOhm = 300000.0;
  double ElectrodeTestCurrentAmpere = 0.02;
  double SampleRateHz = 1000.0;
  double BaseFreqHz = 50.0;
  double SP_TimeSec = 1.0;
  double Acq_DelaySec = 0.3;
  double Acq_TimeSec = 0.5;
  double IPSP_TimeSec = 0.5;
  double IP_OffTimeSec = 0.5;
  double IP_MinOffTimeSec = 0.5;
  std::vector<double> IP_WindowSecList{0.01, 0.02, 0.02};
  double AGC_TimeSec = 0.06;
  double SNR_TimeSec = 0.02;
  int MeasureMode = 2;
  bool Measure_SNR = false;
  bool DoInitialAGC = false;
  bool AutoStack = true;
  int StackLimitsLow = 1;
  int StackLimitsHigh = 1;
  int StackNorm = 0;
  bool SaveDetails = false;
  bool Fullwaveform = false;
  std::array<LogCurveSetting, kLogCurveCount> LogCurves{};
  int BoreholeStepUp = 1;
  int BoreholeStepDown = 1;

 private:
  // The derived limits that every load recomputes.
  void ApplyLoadAdjustments();
};
