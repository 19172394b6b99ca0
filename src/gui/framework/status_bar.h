// The status bar of the main window: a free text field, the battery level, the network and
// GPS signal levels, a clock icon and the local time. Once a second it reads the supply
// voltages and the GPS signal from the status-value registry and renews its icons and the
// time. GUI thread only.
#pragma once

#include <wx/imaglist.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <array>
#include <vector>

// Height of the bar.
constexpr int kStatusBarHeight = 32;
// Period of the update.
constexpr int kStatusBarUpdateMs = 1000;
// Field of the time of day.
constexpr int kStatusTimeField = 5;

// The image index a level shows in a list of `count` images: 0 below 0 per cent, then
// percent x count / 100, and count x 99 / 100 from 100 per cent on.
int LevelImageIndex(int percent, int count);
// The battery level in per cent from the internal and the external supply voltage.
int BatteryPercent(double internalV, double externalV);

class StatusBar : public wxStatusBar {
 public:
  explicit StatusBar(wxWindow* parent);
  ~StatusBar() override;

  void SetBatteryLevel(int percent);
  void SetNetworkLevel(int percent);
  void SetGpsLevel(int percent);
  // The periodic update: time of day, battery, network and GPS levels.
  void UpdateFields();

  // What the tests look at.
  wxStaticBitmap* GetBatteryIcon() const { return battery_; }
  wxStaticBitmap* GetGpsLevelIcon() const { return gpsLevel_; }
  wxStaticBitmap* GetNetworkLevelIcon() const { return networkLevel_; }
  // Every icon of fields 1 to 4 (separators included), in field order.
  std::vector<wxStaticBitmap*> GetIcons() const;
  const wxImageList& GetBatteryImages() const { return batteryImages_; }
  const wxImageList& GetLevelImages() const { return levelImages_; }
  int GetBatteryImageCount() const { return batteryImageCount_; }
  int GetLevelImageCount() const { return levelImageCount_; }
  wxTimer& GetTimer() { return timer_; }

 private:
  // Shows the level's image on the icon; `shown` keeps the index on show (-1: none yet).
  void SetLevel(wxStaticBitmap* icon, const wxImageList& images, int count, int percent,
                int& shown);
  void OnSize(wxSizeEvent& event);
  void OnTimer(wxTimerEvent& event);

  wxTimer timer_;
  wxImageList batteryImages_;
  wxImageList levelImages_;
  int batteryImageCount_ = 0;
  int levelImageCount_ = 0;
  std::array<wxStaticBitmap*, 4> separators_{};
  wxStaticBitmap* battery_ = nullptr;
  wxStaticBitmap* network_ = nullptr;
  wxStaticBitmap* networkLevel_ = nullptr;
  wxStaticBitmap* globe_ = nullptr;
  wxStaticBitmap* gpsLevel_ = nullptr;
  wxStaticBitmap* clock_ = nullptr;
  int batteryShown_ = -1;
  int networkShown_ = -1;
  int gpsShown_ = -1;
};
