// The four pages of the SETTINGS category that edit the Instrument's current acquisition
// settings: receiver, transmitter, IP windows and borehole logging. Each page loads its rows
// from the record when it is shown and, when it is left, stores the choice rows the operator
// changed and the record (as the stored defaults and, with a task loaded, as the task's
// settings), holding the Instrument lock for the whole of each load and store. A page keeps no copy of the settings: between activation and
// deactivation the values live only in the row controls, which are found again by window id.
// GUI thread only.
#pragma once

#include "gui/framework/page.h"

class SettingsList;

// Window ids of the pages and of the one settings list every page holds.
constexpr int kReceiverSettingsPageId = 7024;
constexpr int kTransmitterSettingsPageId = 7025;
constexpr int kIpSettingsPageId = 7026;
constexpr int kBoreholelogSettingsPageId = 7030;
constexpr int kSettingsListId = 8686;

// Receiver page rows.
constexpr int kRowStackLimitsLowId = 8690;
constexpr int kRowStackLimitsHighId = 8691;
constexpr int kRowMeasureModeId = 8692;
constexpr int kRowDelayTimeId = 8694;
constexpr int kRowAcqTimeId = 8695;
constexpr int kRowFullWaveformId = 8701;
constexpr int kRowBaseFreqId = 8702;
constexpr int kRowSampleRateId = 8703;
constexpr int kRowErrorLimitId = 8707;
constexpr int kRowIpWindowCountId = 8708;
// Transmitter page rows.
constexpr int kRowElectrodeTestId = 8687;
constexpr int kRowCurrentLowId = 8688;
constexpr int kRowCurrentHighId = 8689;
constexpr int kRowMaxPowerId = 8696;
constexpr int kRowPowerLossId = 8698;
constexpr int kRowMarginId = 8699;
constexpr int kRowMaxVoltageId = 8700;
constexpr int kRowBadElectrodeId = 8704;
constexpr int kRowFailElectrodeId = 8705;
constexpr int kRowTestCurrentId = 8706;
// IP page rows: the off time, the delay, then window n (1 to kIpWindowRows) at delay id + n.
constexpr int kRowIpOffTimeId = 8709;
constexpr int kRowIpDelayId = 8710;
constexpr int kIpWindowRows = 21;
// Borehole page rows: the two steps, then one direction row per loggable probe mode at
// kRowProbeModeBaseId + the probe mode id.
constexpr int kRowStepUpId = 8762;
constexpr int kRowStepDownId = 8763;
constexpr int kRowProbeModeBaseId = 8764;

class SettingsPage : public ZulPage {
 public:
  explicit SettingsPage(wxWindow* parent);

  void BuildPage(bool separator) override;
  void OnActivate() override;
  void OnDeactivate() override;

  SettingsList* BuildContent(wxWindow* parent);
  void LoadSettings();
  void SaveSettings();
};

class SettingsPage2 : public ZulPage {
 public:
  explicit SettingsPage2(wxWindow* parent);

  void BuildPage(bool separator) override;
  void OnActivate() override;
  void OnDeactivate() override;

  SettingsList* BuildContent(wxWindow* parent);
  void LoadSettings();
  void SaveSettings();

  // Copies of the transmitter's flags taken at construction: whether its load-variation
  // margin and its allowed power loss are set from here.
  bool HasMarginRow() const { return useMargin_; }
  bool HasPowerLossRow() const { return usePowerLoss_; }

 private:
  bool useMargin_ = false;
  bool usePowerLoss_ = false;
};

class IPSettingsPage : public ZulPage {
 public:
  explicit IPSettingsPage(wxWindow* parent);

  void BuildPage(bool separator) override;
  void OnActivate() override;
  void OnDeactivate() override;

  SettingsList* BuildContent(wxWindow* parent);
  void LoadSettings();
  void SaveSettings();
};

class BoreholelogSettingsPage : public ZulPage {
 public:
  explicit BoreholelogSettingsPage(wxWindow* parent);

  void BuildPage(bool separator) override;
  void OnActivate() override;
  void OnDeactivate() override;

  SettingsList* BuildContent(wxWindow* parent);
  void LoadSettings();
  void SaveSettings();
};
