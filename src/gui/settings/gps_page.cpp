// The GPS status page (see gps_page.h).
#include "gui/settings/gps_page.h"

#include <wx/artprov.h>
#include <wx/config.h>

#include <algorithm>

#include "core/config.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "txswitch/gps.h"

namespace {

constexpr int kGpsTitleText = 26;
// Where the text sits before the page's layout places it, and its first size.
const wxPoint kTextPosition(10, 10);
const wxSize kTextSize(600, 300);

}  // namespace

// GpsPositionText writes the fix quality into fix through its pointer. GpsDateTimeText reports
// whether it produced a time, and the placeholder text is used when it did not.
wxString GpsPageText(const NmeaInfo& info) {
  int fix = 0;
  const wxString position = GpsPositionText(info, &fix);
  wxString time;
  if (!GpsDateTimeText(info, time)) time = " -- no time --";
  wxString text = "GPS pos= " + position + "\n";
  // The satellite counts print as used/in view, with the second padded to two digits: 5 and 9 give
  // "5/09".
  text += wxString::Format("GPS fix=%d sig=%d %d/%02d\n", fix, info.sig, info.satinfo.inUse,
                           info.satinfo.inView);
  text += "UTC time= " + time + "\n";
  // The receiver may report more satellites in view than the record's table describes.
  const int lines = std::min(std::max(info.satinfo.inView, 0), kNmeaMaxSatellites);
  for (int i = 0; i < lines; ++i) {
    const NmeaSatellite& sat = info.satinfo.sat[i];
    // A star after the PRN marks a satellite in use.
    text += wxString::Format("PRN%02d:%c Elevation=%2d Azimuth=%3d Sig=%2d dB\n", sat.id,
                             sat.inUse != 0 ? '*' : ' ', sat.elevation, sat.azimuth, sat.signal);
  }
  return text;
}

GPSPage::GPSPage(wxWindow* parent)
    : ZulPage(parent, kGpsPageId, kGpsTitleText,
              wxArtProvider::GetBitmap("zulART_MAIN_MENU_GPS_GLOBE", wxART_OTHER),
              wxArtProvider::GetBitmap("zulART_TAB_ICONS_GPS_GLOBE", wxART_OTHER), true) {
  // The page owns the timer, whose ticks come to this page and are bound to OnTimer below.
  timer_ = new wxTimer(this, wxID_ANY);
  {
    wxMutexLocker lock(ConfigMutex);
    // A missing key is written back with the default, so it appears in the configuration.
    long period = kDefaultGpsPagePeriodMs;
    if (!wxConfigBase::Get()->Read(kGpsPagePeriodKey, &period)) {
      period = kDefaultGpsPagePeriodMs;
      wxConfigBase::Get()->Write(kGpsPagePeriodKey, period);
    }
    // A timer of no period would spin; the key keeps what it says.
    periodMs_ = period > 0 ? static_cast<int>(period) : kDefaultGpsPagePeriodMs;
  }
  Bind(wxEVT_TIMER, &GPSPage::OnTimer, this);
  BuildPage(true);
}

GPSPage::~GPSPage() {
  // Stopped before deletion, so the timer delivers no further ticks.
  timer_->Stop();
  delete timer_;
}

wxWindow* GPSPage::CreateContent() {
  text_ = new wxStaticText(this, wxID_ANY, wxEmptyString, kTextPosition, kTextSize, 0);
  // A fixed-width font keeps the padded fields of the satellite lines in columns.
  text_->SetFont(GuiFixedFont(kTextFontPx));
  return text_;
}

void GPSPage::OnActivate() {
  active_ = true;
  // The text is filled at once, so the page does not wait a full period for its first text.
  UpdateText();
  timer_->Start(periodMs_, wxTIMER_CONTINUOUS);
}

void GPSPage::OnDeactivate() {
  active_ = false;
  // With the timer stopped, no fix is read while the page is hidden.
  timer_->Stop();
}

void GPSPage::UpdateText() {
  // The record starts from EmptyNmeaInfo and the session's read then fills it in. The text is
  // rebuilt from it on activation and on each tick.
  NmeaInfo info = EmptyNmeaInfo();
  GetSession().ReadGpsFix(info);
  text_->SetLabel(GpsPageText(info));
}

void GPSPage::OnTimer(wxTimerEvent& /*event*/) { UpdateText(); }
