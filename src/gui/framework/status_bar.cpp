// The status bar (see status_bar.h).
#include "gui/framework/status_bar.h"

#include <wx/artprov.h>
#include <wx/datetime.h>

#include "core/status_value.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/fonts.h"

namespace {

// Image sizes of the lists.
const wxSize kBatteryImageSize(88, 32);
const wxSize kLevelImageSize(21, 32);
constexpr int kFieldCount = 6;
// Free text, battery, network, GPS, clock icon, time. The network field is as wide as the GPS
// field (separator, icon and level bars alike): with no room of its own its icons would lie on
// top of the GPS field's.
constexpr int kFieldWidths[kFieldCount] = {-1, 100, 65, 65, 34, 68};
enum Field { kBatteryField = 1, kNetworkField = 2, kGpsField = 3, kClockField = 4 };
// Gaps between a field's separator and its icons.
constexpr int kIconGap = 4;
constexpr int kLevelGap = 8;

// Supply rules: above this external voltage (or with the internal voltage below the
// external one) the level follows the external supply, else the internal battery.
constexpr double kExternalSupplyThresholdV = 9.5;
constexpr double kExternalEmptyV = 10.7;
constexpr double kExternalFullV = 12.72;
constexpr double kInternalEmptyV = 8.64;
constexpr double kInternalFullV = 11.2;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// Fills the list and answers the number of images it holds.
int FillImages(wxImageList& list, const char* prefix) {
  for (int i = 1; i <= 5; ++i) {
    AddImageIfValid(list, Art(wxString::Format("%s%d", prefix, i).mb_str()));
  }
  return list.GetImageCount();
}

double StatusValueOf(int id) {
  StatusValue record;
  return GetStatusValues()->Get(id, &record) ? record.value : 0.0;
}

}  // namespace

int LevelImageIndex(int percent, int count) {
  if (percent < 0) return 0;
  if (percent < 100) return percent * count / 100;
  return count * 99 / 100;
}

int BatteryPercent(double internalV, double externalV) {
  double level;
  if (externalV > kExternalSupplyThresholdV || internalV < externalV) {
    level = (externalV - kExternalEmptyV) / (kExternalFullV - kExternalEmptyV);
  } else {
    level = (internalV - kInternalEmptyV) / (kInternalFullV - kInternalEmptyV);
  }
  return static_cast<int>(level * 100);
}

StatusBar::StatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxBORDER_NONE | wxSTB_ELLIPSIZE_END),
      timer_(this),
      batteryImages_(kBatteryImageSize.x, kBatteryImageSize.y, true),
      levelImages_(kLevelImageSize.x, kLevelImageSize.y, true) {
  batteryImageCount_ = FillImages(batteryImages_, "zulART_STATUSBAR_BATTERY_");
  levelImageCount_ = FillImages(levelImages_, "zulART_STATUSBAR_METER_");

  const wxBitmap separator = Art("zulART_STATUSBAR_SEPARATOR_4x32");
  for (wxStaticBitmap*& icon : separators_) icon = new wxStaticBitmap(this, wxID_ANY, separator);
  battery_ = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
  SetBatteryLevel(0);
  network_ = new wxStaticBitmap(this, wxID_ANY, Art("zulART_STATUSBAR_NETWORK"));
  networkLevel_ = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
  SetNetworkLevel(0);
  globe_ = new wxStaticBitmap(this, wxID_ANY, Art("zulART_STATUSBAR_GLOBE"));
  gpsLevel_ = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
  SetGpsLevel(0);
  clock_ = new wxStaticBitmap(this, wxID_ANY, Art("zulART_STATUSBAR_CLOCK"));

  // The bar's own look, not inherited by its icons.
  SetOwnBackgroundColour(wxColour("#0055a0"));
  SetOwnForegroundColour(wxColour(255, 255, 255, 255));
  SetOwnFont(GuiFont(kStatusFontPx));

  int styles[kFieldCount];
  for (int& style : styles) style = wxSB_FLAT;
  SetFieldsCount(kFieldCount, kFieldWidths);
  SetStatusStyles(kFieldCount, styles);

  Bind(wxEVT_SIZE, &StatusBar::OnSize, this);
  Bind(wxEVT_TIMER, &StatusBar::OnTimer, this, timer_.GetId());
  timer_.Start(kStatusBarUpdateMs);

  SetMinHeight(kStatusBarHeight);
  SetSize(wxDefaultCoord, wxDefaultCoord, wxDefaultCoord, kStatusBarHeight, wxSIZE_USE_EXISTING);
  UpdateFields();
}

StatusBar::~StatusBar() {
  if (timer_.IsRunning()) timer_.Stop();
}

std::vector<wxStaticBitmap*> StatusBar::GetIcons() const {
  return {separators_[0], battery_, separators_[1], network_,       networkLevel_,
          separators_[2], globe_,   gpsLevel_,      separators_[3], clock_};
}

void StatusBar::SetLevel(wxStaticBitmap* icon, const wxImageList& images, int count, int percent,
                         int& shown) {
  const int index = LevelImageIndex(percent, count);
  // The update renews every level each second; an unchanged image set again would still be
  // drawn again.
  if (index == shown) return;
  shown = index;
  // An empty list leaves the icon empty.
  icon->SetBitmap(index < images.GetImageCount() ? images.GetBitmap(index) : wxNullBitmap);
}

void StatusBar::SetBatteryLevel(int percent) {
  SetLevel(battery_, batteryImages_, batteryImageCount_, percent, batteryShown_);
}

void StatusBar::SetNetworkLevel(int percent) {
  SetLevel(networkLevel_, levelImages_, levelImageCount_, percent, networkShown_);
}

void StatusBar::SetGpsLevel(int percent) {
  SetLevel(gpsLevel_, levelImages_, levelImageCount_, percent, gpsShown_);
}

void StatusBar::UpdateFields() {
  SetStatusText(wxDateTime::Now().Format("%H:%M"), kStatusTimeField);
  SetBatteryLevel(
      BatteryPercent(StatusValueOf(STATUS_INTERNAL_BATTERY), StatusValueOf(STATUS_EXTERNAL_POWER)));
  SetNetworkLevel(0);
  SetGpsLevel(static_cast<int>(StatusValueOf(STATUS_GPS_SIGNAL)));
}

void StatusBar::OnSize(wxSizeEvent& event) {
  for (int field = kBatteryField; field <= kClockField; ++field) {
    wxRect rect;
    if (!GetFieldRect(field, rect)) continue;
    wxStaticBitmap* separator = separators_[field - kBatteryField];
    const int left = rect.x;
    const int separatorWidth = separator->GetSize().x;
    separator->Move(left, 0);
    const int iconX = left + separatorWidth + kIconGap;
    switch (field) {
      case kBatteryField:
        battery_->Move(iconX, 0);
        break;
      case kNetworkField:
        network_->Move(iconX, 0);
        networkLevel_->Move(left + separatorWidth + kLevelGap + network_->GetSize().x, 0);
        break;
      case kGpsField:
        globe_->Move(iconX, 0);
        gpsLevel_->Move(left + separatorWidth + kLevelGap + globe_->GetSize().x, 0);
        break;
      case kClockField:
        clock_->Move(left + separatorWidth, 0);
        break;
    }
  }
  event.Skip();
}

void StatusBar::OnTimer(wxTimerEvent& /*event*/) { UpdateFields(); }
