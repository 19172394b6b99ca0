// The progress dialog the pages show while the store rebuilds a task's data points: a
// registered ZulProgressDialog over the page's window that the store's long work pulses
// (it is the current progress of both the GUI and the lower layers) for the object's lifetime.
// GUI thread only.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include "core/progress.h"
#include "gui/framework/dialogs.h"

class SyncProgress : public LoadProgress {
 public:
  SyncProgress(const wxString& title, const wxString& message, wxWindow* parent)
      : dialog_(title, message, kPulsedProgressMaximum, parent, wxPD_APP_MODAL | wxPD_AUTO_HIDE) {
    dialog_.Register();
    SetCurrentProgress(this);
  }
  ~SyncProgress() override { SetCurrentProgress(nullptr); }
  SyncProgress(const SyncProgress&) = delete;
  SyncProgress& operator=(const SyncProgress&) = delete;

  void Pulse(const wxString& message) override { dialog_.Pulse(message); }
  void Update(int value, const wxString& message) override { dialog_.Update(value, message); }

 private:
  ZulProgressDialog dialog_;
};
