// Pages that show a block of status text: a page whose content is a read-only monospace text
// field, renewed when the page becomes active and then periodically while it stays active. A
// subclass supplies the text. The storage page shows the free and total space of the data
// storage and of the system's root and the protocols directory. GUI thread only.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

#include "gui/framework/page.h"

// Timer id of the refresh.
constexpr int kTextPageTimerId = 8286;
// Refresh period when the configuration gives none (or one of 0 or below).
constexpr int kDefaultTextPagePeriodMs = 5000;
constexpr const char* kTextPagePeriodKey = "/UI/TextPage/UpdatePeriodMs";

class TextPage : public ZulPage {
 public:
  TextPage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
           const wxBitmap& tabIcon);
  ~TextPage() override;

  wxWindow* CreateContent() override;
  // Shows fresh text at once and starts the periodic refresh.
  void OnActivate() override;
  void OnDeactivate() override;
  // Builds the page's text and puts it into the field.
  virtual void UpdateText();

  wxTextCtrl* GetTextCtrl() const { return text_; }
  wxTimer& GetTimer() { return timer_; }
  int GetPeriodMs() const { return periodMs_; }

 protected:
  wxTextCtrl* text_ = nullptr;

 private:
  void OnTimer(wxTimerEvent& event);

  wxTimer timer_;
  int periodMs_ = kDefaultTextPagePeriodMs;
  wxEvtHandler* keyHandler_ = nullptr;
};

class StoragePage : public TextPage {
 public:
  explicit StoragePage(wxWindow* parent);

  void UpdateText() override;
};

// The storage text: the data storage's free and total size, those of the system's root, and
// the protocols directory, three lines each ending with a line feed. Sizes of 0 show "<?>".
wxString StorageText(uint64_t dataFree, uint64_t dataTotal, uint64_t rootFree, uint64_t rootTotal,
                     const wxString& protocolsDir);
