// The GPS status page: the latest fix of the GPS receiver as a block of plain text (position,
// fix and signal, satellites used and in view, UTC time, one line per satellite), rebuilt at
// activation and then periodically while the page is shown. It only reads copies of the fix.
#pragma once

#include <wx/stattext.h>
#include <wx/timer.h>

#include "gui/framework/page.h"
#include "store/gps_info.h"

constexpr int kGpsPageId = 7059;
constexpr const char* kGpsPagePeriodKey = "/UI/GPSPage/UpdatePeriodMs";
constexpr int kDefaultGpsPagePeriodMs = 5000;

// The page's text of one fix record. At most the record's satellite table is listed, however
// many satellites the receiver reports in view.
wxString GpsPageText(const NmeaInfo& info);

class GPSPage : public ZulPage {
 public:
  explicit GPSPage(wxWindow* parent);
  ~GPSPage() override;

  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;
  // Shows the text of the latest fix.
  void UpdateText();

  wxStaticText* GetText() const { return text_; }
  wxTimer* GetTimer() const { return timer_; }
  int GetPeriodMs() const { return periodMs_; }

 private:
  void OnTimer(wxTimerEvent& event);

  wxStaticText* text_ = nullptr;
  wxTimer* timer_ = nullptr;
  int periodMs_ = kDefaultGpsPagePeriodMs;
};
