// The acquisition-settings pages (see settings_ui.h): the layout they share, one table of rows
// per page, and how each row's stored field is converted to and from its item value.
#include "gui/settings/settings_ui.h"

#include <wx/artprov.h>
#include <wx/statline.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/translation.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/settings_list.h"
#include "gui/settings/settings_conversions.h"
#include "layout/acquisition_settings.h"
#include "layout/probe_mode.h"

// An item of a choice row: its text and the int value it carries.
struct SettingsRowItem {
  wxString text;
  int value;
};
using SettingsRowItems = std::vector<SettingsRowItem>;

// What a choice row shows for a record: the value of the item to show, and the text that
// names the field when no item carries that value.
struct ShownItem {
  int value;
  wxString stored;
};

struct SettingsRowSpec {
  int id;
  wxString label;
  // A choice row's items, how it shows a record and how it stores its value into one.
  SettingsRowItems items;
  std::function<ShownItem(const AcqSettings&)> load;
  std::function<void(AcqSettings&, int)> store;
  // A number row instead: the entry of the IP window list it shows and stores (0 is the
  // delay); -1 for a choice row.
  int windowEntry = -1;
};

namespace {

using Item = SettingsRowItem;
using Items = SettingsRowItems;
using Rows = std::vector<SettingsRowSpec>;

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

wxString Whole(int value) { return wxString::Format("%d", value); }
wxString Number(double value, const char* unit) { return wxString::Format("%g", value) + unit; }

// ---- How a row loads and stores its field

struct Field {
  std::function<ShownItem(const AcqSettings&)> load;
  std::function<void(AcqSettings&, int)> store;
};

SettingsRowSpec Row(int id, const wxString& label, Items items, Field field) {
  return {id, label, std::move(items), std::move(field.load), std::move(field.store)};
}

// A whole-number field that the items carry as it is.
Field WholeField(int AcqSettings::*field) {
  return {[field](const AcqSettings& s) {
            return ShownItem{s.*field, Whole(s.*field)};
          },
          [field](AcqSettings& s, int value) { s.*field = value; }};
}
// A field holding a whole number of the row's unit, shown divided by `shownDivisor`.
Field TruncatedField(double AcqSettings::*field, const char* unit, double shownDivisor = 1.0) {
  return {[=](const AcqSettings& s) {
            return ShownItem{TruncatedItemValue(s.*field), Number(s.*field / shownDivisor, unit)};
          },
          [field](AcqSettings& s, int value) { s.*field = value; }};
}
// Seconds that the items carry in tenths.
Field TenthSecondsField(double AcqSettings::*field) {
  return {[field](const AcqSettings& s) {
            return ShownItem{NearestItemValue(s.*field, kTenthsPerSecond), Number(s.*field, " s")};
          },
          [field](AcqSettings& s, int tenths) { s.*field = tenths * 0.1; }};
}
// A field that the items carry as `itemsPerField` of their value each, shown multiplied by
// `shownPerField`.
Field ScaledField(double AcqSettings::*field, double itemsPerField, double shownPerField,
                  const char* unit) {
  return {[=](const AcqSettings& s) {
            return ShownItem{NearestItemValue(s.*field, itemsPerField),
                             Number(s.*field * shownPerField, unit)};
          },
          [=](AcqSettings& s, int value) { s.*field = value / itemsPerField; }};
}

// ---- Layout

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

// ---- Items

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

const Field kMeasureModeField = {
    [](const AcqSettings& s) {
      return ShownItem{s.GetMeasureMode(), MeasureModeText(s.GetMeasureMode())};
    },
    [](AcqSettings& s, int mode) { s.SetMeasureMode(mode); }};
// More stackings than the items offer are never stored.
const Field kStackLimitsHighField = {
    [](const AcqSettings& s) {
      return ShownItem{s.StackLimitsHigh, Whole(s.StackLimitsHigh)};
    },
    [](AcqSettings& s, int stacks) { s.StackLimitsHigh = std::min(stacks, kMaxStackItems); }};
// The window list holds the IP delay first.
const Field kIpWindowCountField = {
    [](const AcqSettings& s) {
      const int windows = static_cast<int>(s.IP_WindowSecList.size()) - 1;
      return ShownItem{windows, Whole(windows)};
    },
    [](AcqSettings& s, int windows) {
      ResizeIpWindowList(s.IP_WindowSecList, static_cast<unsigned>(std::max(windows, 0)));
    }};
const Field kFullWaveformField = {
    [](const AcqSettings& s) {
      return ShownItem{s.Fullwaveform ? 1 : 0, Whole(s.Fullwaveform ? 1 : 0)};
    },
    [](AcqSettings& s, int on) { s.Fullwaveform = on != 0; }};
const Field kSampleRateField = {
    [](const AcqSettings& s) {
      return ShownItem{TruncatedItemValue(s.SampleRateHz), SampleRateText(s.SampleRateHz)};
    },
    [](AcqSettings& s, int rateHz) { s.SampleRateHz = rateHz; }};

Rows ReceiverRows() {
  const Items stacks = NumberItems(1, kMaxStackItems, "%d");
  return {
      Row(kRowMeasureModeId, Translate(192),
          {{Translate(194), 1}, {Translate(195), 2}, {Translate(193), 3}}, kMeasureModeField),
      Row(kRowStackLimitsLowId, Translate(141), stacks, WholeField(&AcqSettings::StackLimitsLow)),
      Row(kRowStackLimitsHighId, Translate(142), stacks, kStackLimitsHighField),
      Row(kRowErrorLimitId, "Error limit", ErrorLimitItems(),
          ScaledField(&AcqSettings::ErrorLimit, kHundredthPercentsPerFraction, kPercentPerFraction,
                      " %")),
      Row(kRowDelayTimeId, Translate(198), TenthSecondItems(0, kMaxDelayTenths),
          TenthSecondsField(&AcqSettings::Acq_DelaySec)),
      Row(kRowAcqTimeId, Translate(199), TenthSecondItems(1, kMaxAcqTenths),
          TenthSecondsField(&AcqSettings::Acq_TimeSec)),
      Row(kRowIpWindowCountId, Translate(203), NumberItems(0, kMaxIpWindows, "%u"),
          kIpWindowCountField),
      Row(kRowFullWaveformId, Translate(230), {{Translate(100), 0}, {Translate(169), 1}},
          kFullWaveformField),
      Row(kRowBaseFreqId, "Power line frequency", {{"50Hz", 50}, {"60Hz", 60}},
          TruncatedField(&AcqSettings::BaseFreqHz, "Hz")),
      Row(kRowSampleRateId, "Sample rate",
          {{"1000/1200Hz", 1000}, {"2000/2400Hz", 2000}, {"3750/4500Hz", 3750}}, kSampleRateField),
  };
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
Items PowerLossItems() {
  Items watts;
  for (int w = 5; w <= 50; w += 5) watts.push_back({wxString::Format("%dW", w), w});
  return watts;
}

Field CurrentField(double AcqSettings::*field) {
  return ScaledField(field, kTenthMilliamperesPerAmpere, kMilliamperesPerAmpere, " mA");
}
// The transmitter takes the margin as a factor, the items carry it in percent above 1.
const Field kMarginField = {
    [](const AcqSettings& s) {
      return ShownItem{MarginFactorToPercent(s.MarginLimitHigh),
                       Number((s.MarginLimitHigh - 1.0) * kPercentPerFraction, "%")};
    },
    [](AcqSettings& s, int percent) { s.MarginLimitHigh = MarginPercentToFactor(percent); }};

Rows TransmitterRows() {
  Rows rows = {
      Row(kRowCurrentLowId, Translate(139), CurrentItems(),
          CurrentField(&AcqSettings::CurrentLimitLowAmpere)),
      Row(kRowCurrentHighId, Translate(140), CurrentItems(),
          CurrentField(&AcqSettings::CurrentLimitHighAmpere)),
      Row(kRowMaxPowerId, "Max Power",
          {{"10W", 10},
           {"20W", 20},
           {"50W", 50},
           {"100W", 100},
           {"150W", 150},
           {"200W", 200},
           {"250W", 250}},
          TruncatedField(&AcqSettings::PowerLimitHighWatt, "W")),
      Row(kRowMaxVoltageId, "Max output voltage",
          {{"50 V", 50},
           {"100 V", 100},
           {"200 V", 200},
           {"300 V", 300},
           {"400 V", 400},
           {"500 V", 500},
           {"600 V", 600}},
          TruncatedField(&AcqSettings::VoltageLimitHighVolt, " V")),
      Row(kRowElectrodeTestId, Translate(136), {{Translate(143), 0}, {Translate(138), 1}},
          WholeField(&AcqSettings::ElectrodeTest)),
      Row(kRowBadElectrodeId, "Bad electrode", ResistanceItems(),
          TruncatedField(&AcqSettings::ElectrodeResistanceBadLimitLowOhm, "KOhm", kOhmsPerKiloohm)),
      Row(kRowFailElectrodeId, "Fail electrode", ResistanceItems(),
          TruncatedField(&AcqSettings::ElectrodeResistanceBadLimitHighOhm, "KOhm",
                         kOhmsPerKiloohm)),
      Row(kRowTestCurrentId, "Electrode test current", TestCurrentItems(),
          CurrentField(&AcqSettings::ElectrodeTestCurrentAmpere)),
  };
  // Only a transmitter that takes them has the optional rows; without them both fields stay.
  const InstrumentSession::TransmitterSettingRows optional =
      GetSession().TransmitterOptionalSettingRows();
  if (optional.margin)
    rows.push_back(Row(kRowMarginId, "Load variation margin (10%)", MarginItems(), kMarginField));
  if (optional.powerLoss) {
    rows.push_back(Row(kRowPowerLossId, "Advanced: Allowed power loss (25W)", PowerLossItems(),
                       TruncatedField(&AcqSettings::PowerLossLimitHighWatt, "W")));
  }
  return rows;
}

// ---- IP windows ----

constexpr int kMaxOffTimeTenths = 80;
constexpr int kIpDelayText = 200;
constexpr int kIpWindowText = 201;
constexpr const char* kSecondsSuffix = " [s]:";

// A number row on an entry of the window list: it stores what it reads as, for the page sets
// no bounds on the times.
SettingsRowSpec WindowRow(int entry, const wxString& label) {
  SettingsRowSpec row{kRowIpDelayId + entry, label, {}, nullptr, nullptr};
  row.windowEntry = entry;
  return row;
}

Rows IpRows() {
  Rows rows = {
      Row(kRowIpOffTimeId, Translate(204), TenthSecondItems(0, kMaxOffTimeTenths),
          TenthSecondsField(&AcqSettings::IP_OffTimeSec)),
      WindowRow(0, wxString(Translate(kIpDelayText)) + kSecondsSuffix),
  };
  for (int n = 1; n <= kIpWindowRows; ++n) {
    rows.push_back(
        WindowRow(n, TranslateFormat(kIpWindowText, "window_number", wxString::Format("%u", n)) +
                         kSecondsSuffix));
  }
  return rows;
}

// ---- Borehole logging ----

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

// Only a curve's direction: its enabled flag stays what it was.
Field DirectionField(int probeModeId) {
  return {
      [probeModeId](const AcqSettings& s) {
        const int direction = s.GetChannelMode(probeModeId);
        return ShownItem{direction, Whole(direction)};
      },
      [probeModeId](AcqSettings& s, int direction) { s.SetChannelMode(probeModeId, direction); }};
}

Rows BoreholeRows() {
  Items directions;
  for (int d = 0; d < kLogDirections; ++d) directions.push_back({GetLogDirectionText(d), d});
  std::vector<LogCurveSetting> modes;
  GetLoggableProbeModes(modes);
  Rows rows;
  for (const LogCurveSetting& mode : modes) {
    rows.push_back(Row(kRowProbeModeBaseId + mode.probeModeId, GetProbeModeText(mode.probeModeId),
                       directions, DirectionField(mode.probeModeId)));
  }
  rows.push_back(Row(kRowStepUpId, "Step up: electrode space *", StepItems(),
                     WholeField(&AcqSettings::BoreholeStepUp)));
  rows.push_back(Row(kRowStepDownId, "Step down: electrode space *", StepItems(),
                     WholeField(&AcqSettings::BoreholeStepDown)));
  return rows;
}

// ---- The pages

struct PageTable {
  int pageId;
  int titleText;
  const char* menuArt;
  const char* tabArt;
  // The row that takes the focus first.
  int focusRow;
  Rows (*rows)();
};

const PageTable kPages[] = {
    {kReceiverSettingsPageId, 135, "zulART_MAIN_MENU_RECEIVER", "zulART_TAB_ICONS_RECEIVER",
     2 /* the maximum stackings */, ReceiverRows},
    {kTransmitterSettingsPageId, 29, "zulART_MAIN_MENU_TRANSMITTER", "zulART_TAB_ICONS_TRANSMITTER",
     2 /* the maximum power */, TransmitterRows},
    {kIpSettingsPageId, 202, "zulART_MAIN_MENU_SETTINGS_IP", "zulART_TAB_ICONS_SETTINGS_IP", 0,
     IpRows},
    {kBoreholelogSettingsPageId, 14, "zulART_MAIN_MENU_BOREHOLELOG_SETTINGS",
     "zulART_TAB_ICONS_BOREHOLELOG_SETTINGS", 0, BoreholeRows},
};

// The table of the page; an id of no page has the receiver's.
const PageTable& TableOf(int pageId) {
  for (const PageTable& table : kPages)
    if (table.pageId == pageId) return table;
  return kPages[0];
}

}  // namespace

SettingsPage::SettingsPage(wxWindow* parent, int pageId)
    : ZulPage(parent, pageId, TableOf(pageId).titleText, Art(TableOf(pageId).menuArt),
              Art(TableOf(pageId).tabArt), false),
      rows_(TableOf(pageId).rows()) {
  BuildPage(true);
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::BuildPage(bool separator) {
  std::vector<SettingsBase*> rows;
  for (const SettingsRowSpec& row : rows_) {
    if (row.windowEntry >= 0) {
      rows.push_back(new NumericSetting(this, row.id, row.label, kDefaultWidth));
    } else {
      rows.push_back(NewChoice(this, row.id, row.label, row.items));
    }
  }
  SettingsList* list = MakeList(this, rows, TableOf(GetId()).focusRow);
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

bool SettingsPage::HasRow(int id) const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [id](const SettingsRowSpec& row) { return row.id == id; });
}

void SettingsPage::LoadSettings() {
  AcqSettings s;
  if (!GetSession().ReadAcquisitionSettings(s)) return;
  const std::vector<double>& list = s.IP_WindowSecList;
  for (const SettingsRowSpec& row : rows_) {
    if (row.windowEntry < 0) {
      if (ChoiceSetting* choice = FindChoice(this, row.id)) {
        const ShownItem shown = row.load(s);
        choice->ShowStoredValue(shown.value, shown.stored);
      }
    } else if (NumericSetting* number = FindNumeric(this, row.id)) {
      // Entries the list does not have show 0, disabled.
      const bool inList = static_cast<size_t>(row.windowEntry) < list.size();
      number->Enable(inList);
      if (inList) {
        number->SetDouble(list[row.windowEntry]);
      } else {
        number->SetInt(0);
      }
    }
  }
  ApplyEnabledState(this);
}

void SettingsPage::SaveSettings() {
  // What the rows hold is read before the session is asked, so that nothing of the page runs
  // while the record is locked but the stores of the rows.
  std::vector<std::pair<const SettingsRowSpec*, int>> changed;
  std::vector<std::pair<size_t, double>> entries;
  for (const SettingsRowSpec& row : rows_) {
    if (row.windowEntry < 0) {
      if (const std::optional<int> value = ChangedValue(this, row.id))
        changed.emplace_back(&row, *value);
    } else if (NumericSetting* number = FindNumeric(this, row.id)) {
      entries.emplace_back(static_cast<size_t>(row.windowEntry), number->GetDouble());
    }
  }
  GetSession().StoreAcquisitionSettings([&changed, &entries](AcqSettings& s) {
    for (const auto& [row, value] : changed) row->store(s, value);
    std::vector<double>& list = s.IP_WindowSecList;
    for (const auto& [entry, seconds] : entries)
      if (entry < list.size()) list[entry] = seconds;
  });
}
