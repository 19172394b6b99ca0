// The acquisition-settings pages (see settings_ui.h): the layout they share, their rows with
// items, and how each row's stored field is converted to and from its item value.
#include "gui/settings/settings_ui.h"

#include <wx/artprov.h>
#include <wx/statline.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/locks.h"
#include "core/translation.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/settings_list.h"
#include "gui/settings/settings_conversions.h"
#include "layout/acquisition_settings.h"
#include "layout/probe_mode.h"

namespace {

// The source name the pages' locks carry.
constexpr const char* kLockSource = "settings_ui";

// Look of the list: row height, value width, room before and after a row's contents, and no
// gap between rows; the list's border and the page's spacers.
constexpr int kRowHeightPx = 32;
constexpr int kRowValueWidthPx = 120;
constexpr int kRowMarginPx = 20;
constexpr int kRowGapPx = 0;
constexpr int kListBorderPx = 8;
constexpr int kHeaderSpacerPx = 4;
constexpr int kContentSpacerPx = 10;
// The width a row takes from the list.
constexpr int kDefaultWidth = -1;

// Title texts.
constexpr int kReceiverTitleText = 135;
constexpr int kTransmitterTitleText = 29;
constexpr int kIpTitleText = 202;
constexpr int kBoreholeTitleText = 14;

// Scales of the stored fields: a count of 0.1 s, of 0.1 mA (in amperes) and of 0.01 %
// (as a fraction).
constexpr double kTenthsPerSecond = 10.0;
constexpr double kTenthMilliamperesPerAmpere = 10000.0;
constexpr double kHundredthPercentsPerFraction = 10000.0;
// Units the texts of stored values on no item use.
constexpr double kPercentPerFraction = 100.0;
constexpr double kMilliamperesPerAmpere = 1000.0;
constexpr double kOhmsPerKiloohm = 1000.0;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

struct Item {
  wxString text;
  int value;
};
using Items = std::vector<Item>;

ChoiceSetting* NewChoice(wxWindow* page, int id, const wxString& label, const Items& items) {
  auto* row = new ChoiceSetting(page, id, label, kDefaultWidth);
  for (const Item& item : items)
    row->Append(item.text, reinterpret_cast<void*>(intptr_t{item.value}));
  return row;
}

ChoiceSetting* FindChoice(wxWindow* page, int id) {
  return dynamic_cast<ChoiceSetting*>(page->FindWindow(id));
}
NumericSetting* FindNumeric(wxWindow* page, int id) {
  return dynamic_cast<NumericSetting*>(page->FindWindow(id));
}

// The row's value when the operator changed it; nothing for a row left as it was loaded (or
// one the page does not have): a field changes only when its row was changed, so a stored
// value that no item carries, or that an item shows rounded, is kept.
std::optional<int> ChangedValue(wxWindow* page, int id) {
  ChoiceSetting* row = FindChoice(page, id);
  if (row == nullptr || !row->IsChangedFromStored()) return std::nullopt;
  return row->GetValue();
}
// Shows the item carrying the value; a stored field that no item carries shows as an item of
// its own named `stored`, which keeps the field when the page is left.
void SetChoice(wxWindow* page, int id, int value, const wxString& stored) {
  if (ChoiceSetting* row = FindChoice(page, id)) row->ShowStoredValue(value, stored);
}
wxString Whole(int value) { return wxString::Format("%d", value); }
wxString Number(double value, const char* unit) { return wxString::Format("%g", value) + unit; }

// The list of a page, holding the rows in display order; focusIndex takes the focus first.
SettingsList* MakeList(wxWindow* page, std::vector<SettingsBase*>& rows, int focusIndex) {
  auto* list = new SettingsList(page, kSettingsListId, kRowHeightPx, kRowValueWidthPx, kRowMarginPx,
                                kRowMarginPx, kRowGapPx);
  list->SetRows(rows, focusIndex);
  list->SetScrollRate(0, 1);
  return list;
}

// Header, separator and the list centred between two equal stretchable gaps.
void LayOutPage(ZulPage* page, SettingsList* list, bool separator) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(kHeaderSpacerPx, kHeaderSpacerPx);
  sizer->Add(page->CreateHeader(), 0, wxEXPAND | wxALL, 0);
  sizer->Add(kHeaderSpacerPx, kHeaderSpacerPx);
  if (separator) {
    sizer->Add(new wxStaticLine(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL),
               0, wxEXPAND | wxLEFT | wxRIGHT, 0);
  }
  sizer->Add(kContentSpacerPx, kContentSpacerPx);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(0, 0, 1, wxEXPAND);
  row->Add(list, 1, wxEXPAND | wxALL, kListBorderPx);
  row->Add(0, 0, 1, wxEXPAND);
  sizer->Add(row, 1, wxEXPAND | wxALL, 0);
  sizer->Add(kContentSpacerPx, kContentSpacerPx);
  page->SetSizer(sizer, true);
}

// Decided at activation only: a measurement that starts or stops while the page stays shown
// leaves the rows as they are.
void ApplyEnabledState(wxWindow* page) {
  auto* list = dynamic_cast<SettingsList*>(page->FindWindow(kSettingsListId));
  if (list == nullptr) return;
  const bool enabled = !GetSession().IsMeasuring();
  list->Enable(enabled);
  if (enabled) list->SelectFirst();
}

// Tenths of a second from `first` to `last`, shown "%.1f s".
Items TenthSecondItems(int first, int last) {
  Items items;
  for (int v = first; v <= last; ++v) items.push_back({wxString::Format("%.1f s", v * 0.1), v});
  return items;
}

Items NumberItems(int first, int last, const char* format) {
  Items items;
  for (int v = first; v <= last; ++v) items.push_back({wxString::Format(format, v), v});
  return items;
}

// ---- Receiver ----

// The measure modes the row does not offer are named from the texts of those it does.
constexpr int kMeasureModeSpRes = 4;
constexpr int kMeasureModeSpResIp = 5;
constexpr int kSpText = 193;
constexpr int kResIpText = 194;
constexpr int kResText = 195;
wxString MeasureModeText(int mode) {
  if (mode == kMeasureModeSpRes) return wxString(Translate(kSpText)) + ", " + Translate(kResText);
  if (mode == kMeasureModeSpResIp)
    return wxString(Translate(kSpText)) + ", " + Translate(kResIpText);
  return Whole(mode);
}
// A sample rate and the rate the acquisition runs at with a 60 Hz power line (6/5 of it), as
// the items name them.
constexpr double kSixtyHertzRateFactor = 1.2;
wxString SampleRateText(double rateHz) {
  return wxString::Format("%g/%g", rateHz, rateHz * kSixtyHertzRateFactor) + "Hz";
}

constexpr int kMaxStackItems = AcqSettings::kMaxStackLimit;
constexpr int kMaxIpWindows = 20;
constexpr int kMaxDelayTenths = 41;
constexpr int kMaxAcqTenths = 41;

// Hundredths of a percent: finely up to 0.45 %, then in half percents up to 4.5 %.
Items ErrorLimitItems() {
  Items items;
  auto add = [&items](int v, const char* format) {
    items.push_back({wxString::Format(format, v / 100.0), v});
  };
  for (int v = 0; v <= 9; ++v) add(v, "%.2f %%");
  for (int v = 10; v <= 45; v += 5) add(v, "%.2f %%");
  for (int v = 50; v <= 450; v += 50) add(v, "%.1f %%");
  return items;
}

// ---- Transmitter ----

// Tenths of a milliampere.
const Items& CurrentItems() {
  static const Items items = {
      {"0.1 mA", 1},      {"0.2 mA", 2},     {"0.3 mA", 3},    {"0.4 mA", 4},    {"0.5 mA", 5},
      {"1 mA", 10},       {"2 mA", 20},      {"5 mA", 50},     {"10 mA", 100},   {"20 mA", 200},
      {"50 mA", 500},     {"100 mA", 1000},  {"200 mA", 2000}, {"500 mA", 5000}, {"1000 mA", 10000},
      {"2000 mA", 20000}, {"2500 mA", 25000}};
  return items;
}
// The test current starts at 0.5 mA.
Items TestCurrentItems() {
  const Items& all = CurrentItems();
  Items items;
  std::copy_if(all.begin(), all.end(), std::back_inserter(items),
               [](const Item& item) { return item.value >= 5; });
  return items;
}
const Items& ResistanceItems() {
  static const Items items = {{"1KOhm", 1000},     {"5KOhm", 5000},     {"10KOhm", 10000},
                              {"20KOhm", 20000},   {"50KOhm", 50000},   {"100KOhm", 100000},
                              {"200KOhm", 200000}, {"300KOhm", 300000}, {"400KOhm", 400000},
                              {"500KOhm", 500000}, {"600KOhm", 600000}};
  return items;
}
Items MarginItems() {
  Items items;
  for (int p = 10; p <= 25; ++p) items.push_back({wxString::Format("%d%%", p), p});
  for (int p : {30, 40, 50, 100, 200, 500}) items.push_back({wxString::Format("%d%%", p), p});
  return items;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Receiver settings

SettingsPage::SettingsPage(wxWindow* parent)
    : ZulPage(parent, kReceiverSettingsPageId, kReceiverTitleText, Art("zulART_MAIN_MENU_RECEIVER"),
              Art("zulART_TAB_ICONS_RECEIVER"), false) {
  BuildPage(true);
}

void SettingsPage::BuildPage(bool separator) {
  SettingsList* list = BuildContent(this);
  content_ = list;
  LayOutPage(this, list, separator);
}

void SettingsPage::OnActivate() {
  active_ = true;
  LoadSettings();
}

void SettingsPage::OnDeactivate() {
  active_ = false;
  SaveSettings();
}

SettingsList* SettingsPage::BuildContent(wxWindow* parent) {
  constexpr int kFocusRow = 2;  // the maximum stackings
  const Items stacks = NumberItems(1, kMaxStackItems, "%d");
  std::vector<SettingsBase*> rows = {
      NewChoice(parent, kRowMeasureModeId, Translate(192),
                {{Translate(194), 1}, {Translate(195), 2}, {Translate(193), 3}}),
      NewChoice(parent, kRowStackLimitsLowId, Translate(141), stacks),
      NewChoice(parent, kRowStackLimitsHighId, Translate(142), stacks),
      NewChoice(parent, kRowErrorLimitId, "Error limit", ErrorLimitItems()),
      NewChoice(parent, kRowDelayTimeId, Translate(198), TenthSecondItems(0, kMaxDelayTenths)),
      NewChoice(parent, kRowAcqTimeId, Translate(199), TenthSecondItems(1, kMaxAcqTenths)),
      NewChoice(parent, kRowIpWindowCountId, Translate(203), NumberItems(0, kMaxIpWindows, "%u")),
      NewChoice(parent, kRowFullWaveformId, Translate(230),
                {{Translate(100), 0}, {Translate(169), 1}}),
      NewChoice(parent, kRowBaseFreqId, "Power line frequency", {{"50Hz", 50}, {"60Hz", 60}}),
      NewChoice(parent, kRowSampleRateId, "Sample rate",
                {{"1000/1200Hz", 1000}, {"2000/2400Hz", 2000}, {"3750/4500Hz", 3750}}),
  };
  return MakeList(parent, rows, kFocusRow);
}

void SettingsPage::LoadSettings() {
  InstrumentLocker lock(kLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  const AcqSettings& s = *instrument->GetAcqSettings();
  SetChoice(this, kRowMeasureModeId, s.GetMeasureMode(), MeasureModeText(s.GetMeasureMode()));
  SetChoice(this, kRowStackLimitsLowId, s.StackLimitsLow, Whole(s.StackLimitsLow));
  SetChoice(this, kRowStackLimitsHighId, s.StackLimitsHigh, Whole(s.StackLimitsHigh));
  SetChoice(this, kRowErrorLimitId, NearestItemValue(s.ErrorLimit, kHundredthPercentsPerFraction),
            Number(s.ErrorLimit * kPercentPerFraction, " %"));
  SetChoice(this, kRowDelayTimeId, NearestItemValue(s.Acq_DelaySec, kTenthsPerSecond),
            Number(s.Acq_DelaySec, " s"));
  SetChoice(this, kRowAcqTimeId, NearestItemValue(s.Acq_TimeSec, kTenthsPerSecond),
            Number(s.Acq_TimeSec, " s"));
  const int windows = static_cast<int>(s.IP_WindowSecList.size()) - 1;
  SetChoice(this, kRowIpWindowCountId, windows, Whole(windows));
  SetChoice(this, kRowFullWaveformId, s.Fullwaveform ? 1 : 0, Whole(s.Fullwaveform ? 1 : 0));
  SetChoice(this, kRowBaseFreqId, TruncatedItemValue(s.BaseFreqHz), Number(s.BaseFreqHz, "Hz"));
  SetChoice(this, kRowSampleRateId, TruncatedItemValue(s.SampleRateHz),
            SampleRateText(s.SampleRateHz));
  ApplyEnabledState(this);
}

void SettingsPage::SaveSettings() {
  const std::optional<int> stacksLow = ChangedValue(this, kRowStackLimitsLowId);
  const std::optional<int> stacksHigh = ChangedValue(this, kRowStackLimitsHighId);
  const std::optional<int> measureMode = ChangedValue(this, kRowMeasureModeId);
  const std::optional<int> delayTenths = ChangedValue(this, kRowDelayTimeId);
  const std::optional<int> acqTenths = ChangedValue(this, kRowAcqTimeId);
  const std::optional<int> errorLimit = ChangedValue(this, kRowErrorLimitId);
  const std::optional<int> windows = ChangedValue(this, kRowIpWindowCountId);
  InstrumentLocker lock(kLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  const std::optional<int> fullWaveform = ChangedValue(this, kRowFullWaveformId);
  const std::optional<int> baseFreq = ChangedValue(this, kRowBaseFreqId);
  const std::optional<int> sampleRate = ChangedValue(this, kRowSampleRateId);
  AcqSettings& s = *instrument->GetAcqSettings();
  if (fullWaveform) s.Fullwaveform = *fullWaveform != 0;
  if (baseFreq) s.BaseFreqHz = *baseFreq;
  if (sampleRate) s.SampleRateHz = *sampleRate;
  if (stacksLow) s.StackLimitsLow = *stacksLow;
  if (stacksHigh) s.StackLimitsHigh = std::min(*stacksHigh, kMaxStackItems);
  if (measureMode) s.SetMeasureMode(*measureMode);
  if (delayTenths) s.Acq_DelaySec = *delayTenths * 0.1;
  if (acqTenths) s.Acq_TimeSec = *acqTenths * 0.1;
  if (errorLimit) s.ErrorLimit = *errorLimit / kHundredthPercentsPerFraction;
  if (windows) ResizeIpWindowList(s.IP_WindowSecList, static_cast<unsigned>(std::max(*windows, 0)));
  instrument->SaveAcqSettings(-1);
}

// ---------------------------------------------------------------------------------------
// Transmitter settings

SettingsPage2::SettingsPage2(wxWindow* parent)
    : ZulPage(parent, kTransmitterSettingsPageId, kTransmitterTitleText,
              Art("zulART_MAIN_MENU_TRANSMITTER"), Art("zulART_TAB_ICONS_TRANSMITTER"), false) {
  {
    // Decided once: a transmitter registered later does not add the rows.
    POLocker lock(kLockSource, __LINE__);
    PhaseObjects* objects = GetPhaseObjects();
    if (S2Transmitter* transmitter = objects != nullptr ? objects->GetTransmitter() : nullptr) {
      useMargin_ = transmitter->UsesMarginSetting();
      usePowerLoss_ = transmitter->UsesPowerLossSetting();
    }
  }
  BuildPage(true);
}

void SettingsPage2::BuildPage(bool separator) {
  SettingsList* list = BuildContent(this);
  content_ = list;
  LayOutPage(this, list, separator);
}

void SettingsPage2::OnActivate() {
  active_ = true;
  LoadSettings();
}

void SettingsPage2::OnDeactivate() {
  active_ = false;
  SaveSettings();
}

SettingsList* SettingsPage2::BuildContent(wxWindow* parent) {
  constexpr int kFocusRow = 2;  // the maximum power
  std::vector<SettingsBase*> rows = {
      NewChoice(parent, kRowCurrentLowId, Translate(139), CurrentItems()),
      NewChoice(parent, kRowCurrentHighId, Translate(140), CurrentItems()),
      NewChoice(parent, kRowMaxPowerId, "Max Power",
                {{"10W", 10},
                 {"20W", 20},
                 {"50W", 50},
                 {"100W", 100},
                 {"150W", 150},
                 {"200W", 200},
                 {"250W", 250}}),
      NewChoice(parent, kRowMaxVoltageId, "Max output voltage",
                {{"50 V", 50},
                 {"100 V", 100},
                 {"200 V", 200},
                 {"300 V", 300},
                 {"400 V", 400},
                 {"500 V", 500},
                 {"600 V", 600}}),
      NewChoice(parent, kRowElectrodeTestId, Translate(136),
                {{Translate(143), 0}, {Translate(138), 1}}),
      NewChoice(parent, kRowBadElectrodeId, "Bad electrode", ResistanceItems()),
      NewChoice(parent, kRowFailElectrodeId, "Fail electrode", ResistanceItems()),
      NewChoice(parent, kRowTestCurrentId, "Electrode test current", TestCurrentItems()),
  };
  if (useMargin_)
    rows.push_back(NewChoice(parent, kRowMarginId, "Load variation margin (10%)", MarginItems()));
  if (usePowerLoss_) {
    Items watts;
    for (int w = 5; w <= 50; w += 5) watts.push_back({wxString::Format("%dW", w), w});
    rows.push_back(NewChoice(parent, kRowPowerLossId, "Advanced: Allowed power loss (25W)", watts));
  }
  return MakeList(parent, rows, kFocusRow);
}

void SettingsPage2::LoadSettings() {
  InstrumentLocker lock(kLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  const AcqSettings& s = *instrument->GetAcqSettings();
  SetChoice(this, kRowElectrodeTestId, s.ElectrodeTest, Whole(s.ElectrodeTest));
  SetChoice(this, kRowCurrentLowId,
            NearestItemValue(s.CurrentLimitLowAmpere, kTenthMilliamperesPerAmpere),
            Number(s.CurrentLimitLowAmpere * kMilliamperesPerAmpere, " mA"));
  SetChoice(this, kRowCurrentHighId,
            NearestItemValue(s.CurrentLimitHighAmpere, kTenthMilliamperesPerAmpere),
            Number(s.CurrentLimitHighAmpere * kMilliamperesPerAmpere, " mA"));
  SetChoice(this, kRowMaxPowerId, TruncatedItemValue(s.PowerLimitHighWatt),
            Number(s.PowerLimitHighWatt, "W"));
  if (useMargin_) {
    SetChoice(this, kRowMarginId, MarginFactorToPercent(s.MarginLimitHigh),
              Number((s.MarginLimitHigh - 1.0) * kPercentPerFraction, "%"));
  }
  if (usePowerLoss_) {
    SetChoice(this, kRowPowerLossId, TruncatedItemValue(s.PowerLossLimitHighWatt),
              Number(s.PowerLossLimitHighWatt, "W"));
  }
  SetChoice(this, kRowMaxVoltageId, TruncatedItemValue(s.VoltageLimitHighVolt),
            Number(s.VoltageLimitHighVolt, " V"));
  SetChoice(this, kRowBadElectrodeId, TruncatedItemValue(s.ElectrodeResistanceBadLimitLowOhm),
            Number(s.ElectrodeResistanceBadLimitLowOhm / kOhmsPerKiloohm, "KOhm"));
  SetChoice(this, kRowFailElectrodeId, TruncatedItemValue(s.ElectrodeResistanceBadLimitHighOhm),
            Number(s.ElectrodeResistanceBadLimitHighOhm / kOhmsPerKiloohm, "KOhm"));
  SetChoice(this, kRowTestCurrentId,
            NearestItemValue(s.ElectrodeTestCurrentAmpere, kTenthMilliamperesPerAmpere),
            Number(s.ElectrodeTestCurrentAmpere * kMilliamperesPerAmpere, " mA"));
  ApplyEnabledState(this);
}

void SettingsPage2::SaveSettings() {
  const std::optional<int> electrodeTest = ChangedValue(this, kRowElectrodeTestId);
  const std::optional<int> currentLow = ChangedValue(this, kRowCurrentLowId);
  const std::optional<int> currentHigh = ChangedValue(this, kRowCurrentHighId);
  InstrumentLocker lock(kLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  AcqSettings& s = *instrument->GetAcqSettings();
  if (const auto watts = ChangedValue(this, kRowMaxPowerId)) s.PowerLimitHighWatt = *watts;
  if (const auto percent = useMargin_ ? ChangedValue(this, kRowMarginId) : std::nullopt)
    s.MarginLimitHigh = MarginPercentToFactor(*percent);
  if (const auto watts = usePowerLoss_ ? ChangedValue(this, kRowPowerLossId) : std::nullopt)
    s.PowerLossLimitHighWatt = *watts;
  if (const auto volts = ChangedValue(this, kRowMaxVoltageId)) s.VoltageLimitHighVolt = *volts;
  if (const auto ohms = ChangedValue(this, kRowBadElectrodeId))
    s.ElectrodeResistanceBadLimitLowOhm = *ohms;
  if (const auto ohms = ChangedValue(this, kRowFailElectrodeId))
    s.ElectrodeResistanceBadLimitHighOhm = *ohms;
  if (const auto tenths = ChangedValue(this, kRowTestCurrentId))
    s.ElectrodeTestCurrentAmpere = *tenths / kTenthMilliamperesPerAmpere;
  if (electrodeTest) s.ElectrodeTest = *electrodeTest;
  if (currentLow) s.CurrentLimitLowAmpere = *currentLow / kTenthMilliamperesPerAmpere;
  if (currentHigh) s.CurrentLimitHighAmpere = *currentHigh / kTenthMilliamperesPerAmpere;
  instrument->SaveAcqSettings(-1);
}

// ---------------------------------------------------------------------------------------
// IP window settings

namespace {
constexpr int kMaxOffTimeTenths = 80;
constexpr int kIpDelayText = 200;
constexpr int kIpWindowText = 201;
constexpr const char* kSecondsSuffix = " [s]:";
}  // namespace

IPSettingsPage::IPSettingsPage(wxWindow* parent)
    : ZulPage(parent, kIpSettingsPageId, kIpTitleText, Art("zulART_MAIN_MENU_SETTINGS_IP"),
              Art("zulART_TAB_ICONS_SETTINGS_IP"), false) {
  BuildPage(true);
}

void IPSettingsPage::BuildPage(bool separator) {
  SettingsList* list = BuildContent(this);
  content_ = list;
  LayOutPage(this, list, separator);
}

void IPSettingsPage::OnActivate() {
  active_ = true;
  LoadSettings();
}

void IPSettingsPage::OnDeactivate() {
  active_ = false;
  SaveSettings();
}

SettingsList* IPSettingsPage::BuildContent(wxWindow* parent) {
  std::vector<SettingsBase*> rows = {
      NewChoice(parent, kRowIpOffTimeId, Translate(204), TenthSecondItems(0, kMaxOffTimeTenths)),
      new NumericSetting(parent, kRowIpDelayId, wxString(Translate(kIpDelayText)) + kSecondsSuffix,
                         kDefaultWidth),
  };
  for (unsigned n = 1; n <= kIpWindowRows; ++n) {
    const wxString label =
        TranslateFormat(kIpWindowText, "window_number", wxString::Format("%u", n)) + kSecondsSuffix;
    rows.push_back(
        new NumericSetting(parent, kRowIpDelayId + static_cast<int>(n), label, kDefaultWidth));
  }
  return MakeList(parent, rows, 0);
}

void IPSettingsPage::LoadSettings() {
  InstrumentLocker lock(kLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  const AcqSettings& s = *instrument->GetAcqSettings();
  const std::vector<double>& list = s.IP_WindowSecList;
  SetChoice(this, kRowIpOffTimeId, NearestItemValue(s.IP_OffTimeSec, kTenthsPerSecond),
            Number(s.IP_OffTimeSec, " s"));
  if (NumericSetting* delay = FindNumeric(this, kRowIpDelayId)) {
    delay->Enable(!list.empty());
    if (list.empty()) {
      delay->SetInt(0);
    } else {
      delay->SetDouble(list[0]);
    }
  }
  for (size_t n = 1; n <= kIpWindowRows; ++n) {
    NumericSetting* row = FindNumeric(this, kRowIpDelayId + static_cast<int>(n));
    if (row == nullptr) continue;
    const bool inList = n < list.size();
    row->Enable(inList);
    if (inList) {
      row->SetDouble(list[n]);
    } else {
      row->SetInt(0);
    }
  }
  ApplyEnabledState(this);
}

void IPSettingsPage::SaveSettings() {
  InstrumentLocker lock(kLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  AcqSettings& s = *instrument->GetAcqSettings();
  std::vector<double>& list = s.IP_WindowSecList;
  if (const auto tenths = ChangedValue(this, kRowIpOffTimeId)) s.IP_OffTimeSec = *tenths * 0.1;
  // The rows store what they read as: the page sets no bounds on the times.
  if (NumericSetting* delay = FindNumeric(this, kRowIpDelayId)) {
    const double seconds = delay->GetDouble();
    if (!list.empty()) list[0] = seconds;
  }
  for (size_t n = 1; n <= kIpWindowRows; ++n) {
    NumericSetting* row = FindNumeric(this, kRowIpDelayId + static_cast<int>(n));
    if (row != nullptr && n < list.size()) list[n] = row->GetDouble();
  }
  instrument->SaveAcqSettings(-1);
}

// ---------------------------------------------------------------------------------------
// Borehole logging settings

namespace {
constexpr int kLogDirections = 4;
// The probe moves by 1, 2 or 4 electrode spacings.
constexpr int kStepChoices = 3;
Items StepItems() {
  Items items;
  for (int power = 0; power < kStepChoices; ++power) {
    const int step = 1 << power;
    items.push_back({wxString::Format("%d", step), step});
  }
  return items;
}
std::vector<LogCurveSetting> LoggableModes() {
  std::vector<LogCurveSetting> modes;
  GetLoggableProbeModes(modes);
  return modes;
}
}  // namespace

BoreholelogSettingsPage::BoreholelogSettingsPage(wxWindow* parent)
    : ZulPage(parent, kBoreholelogSettingsPageId, kBoreholeTitleText,
              Art("zulART_MAIN_MENU_BOREHOLELOG_SETTINGS"),
              Art("zulART_TAB_ICONS_BOREHOLELOG_SETTINGS"), false) {
  BuildPage(true);
}

void BoreholelogSettingsPage::BuildPage(bool separator) {
  SettingsList* list = BuildContent(this);
  content_ = list;
  LayOutPage(this, list, separator);
}

void BoreholelogSettingsPage::OnActivate() {
  active_ = true;
  LoadSettings();
}

void BoreholelogSettingsPage::OnDeactivate() {
  active_ = false;
  SaveSettings();
}

SettingsList* BoreholelogSettingsPage::BuildContent(wxWindow* parent) {
  Items directions;
  for (int d = 0; d < kLogDirections; ++d) directions.push_back({GetLogDirectionText(d), d});
  std::vector<SettingsBase*> rows;
  for (const LogCurveSetting& mode : LoggableModes()) {
    rows.push_back(NewChoice(parent, kRowProbeModeBaseId + mode.probeModeId,
                             GetProbeModeText(mode.probeModeId), directions));
  }
  rows.push_back(NewChoice(parent, kRowStepUpId, "Step up: electrode space *", StepItems()));
  rows.push_back(NewChoice(parent, kRowStepDownId, "Step down: electrode space *", StepItems()));
  return MakeList(parent, rows, 0);
}

void BoreholelogSettingsPage::LoadSettings() {
  InstrumentLocker lock(kLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  const AcqSettings& s = *instrument->GetAcqSettings();
  for (const LogCurveSetting& mode : LoggableModes()) {
    const int direction = s.GetChannelMode(mode.probeModeId);
    SetChoice(this, kRowProbeModeBaseId + mode.probeModeId, direction, Whole(direction));
  }
  SetChoice(this, kRowStepUpId, s.BoreholeStepUp, Whole(s.BoreholeStepUp));
  SetChoice(this, kRowStepDownId, s.BoreholeStepDown, Whole(s.BoreholeStepDown));
  ApplyEnabledState(this);
}

void BoreholelogSettingsPage::SaveSettings() {
  InstrumentLocker lock(kLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  AcqSettings& s = *instrument->GetAcqSettings();
  for (const LogCurveSetting& mode : LoggableModes()) {
    if (const auto direction = ChangedValue(this, kRowProbeModeBaseId + mode.probeModeId))
      s.SetChannelMode(mode.probeModeId, *direction);
  }
  if (const auto step = ChangedValue(this, kRowStepUpId)) s.BoreholeStepUp = *step;
  if (const auto step = ChangedValue(this, kRowStepDownId)) s.BoreholeStepDown = *step;
  instrument->SaveAcqSettings(-1);
}
