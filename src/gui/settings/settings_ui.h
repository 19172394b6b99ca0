// The four pages of the SETTINGS category that edit the Instrument's current acquisition
// settings: receiver, transmitter, IP windows and borehole logging. One page class serves them
// all, each page a table of rows (its id, label, items, and how it loads from and stores to
// the acquisition settings). A page loads its rows from a copy of the record when it is shown
// and, when it is left, stores the choice rows the operator changed and the record (as the
// stored defaults and, with a task loaded, as the task's settings) through the session. A page
// keeps no copy of the settings: between activation and deactivation the values live only in
// the row controls, which are found again by window id. GUI thread only.
#pragma once

#include <vector>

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

// A row of a page's table (settings_ui.cpp).
struct SettingsRowSpec;

class SettingsPage : public ZulPage {
 public:
  // The page of that window id, one of the four above. The transmitter page decides at
  // construction whether it has the transmitter's optional rows: a transmitter registered
  // later does not add them.
  explicit SettingsPage(wxWindow* parent, int pageId = kReceiverSettingsPageId);
  ~SettingsPage() override;

  void BuildPage(bool separator) override;
  void OnActivate() override;
  void OnDeactivate() override;

  void LoadSettings();
  void SaveSettings();

  bool HasRow(int id) const;

 private:
  std::vector<SettingsRowSpec> rows_;
};

// The transmitter, IP and borehole pages by the names the frame builds them with.
class SettingsPage2 : public SettingsPage {
 public:
  explicit SettingsPage2(wxWindow* parent) : SettingsPage(parent, kTransmitterSettingsPageId) {}

  // Whether the transmitter's load-variation margin and its allowed power loss are set from
  // here.
  bool HasMarginRow() const { return HasRow(kRowMarginId); }
  bool HasPowerLossRow() const { return HasRow(kRowPowerLossId); }
};

class IPSettingsPage : public SettingsPage {
 public:
  explicit IPSettingsPage(wxWindow* parent) : SettingsPage(parent, kIpSettingsPageId) {}
};

class BoreholelogSettingsPage : public SettingsPage {
 public:
  explicit BoreholelogSettingsPage(wxWindow* parent)
      : SettingsPage(parent, kBoreholelogSettingsPageId) {}
};
