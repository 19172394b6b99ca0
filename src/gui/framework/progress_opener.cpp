// The progress opener over ZulProgressDialog (see progress_opener.h).
#include "gui/framework/progress_opener.h"

#include <wx/app.h>

#include "gui/framework/dialogs.h"

namespace {

class ZulLoadProgress : public LoadProgress {
 public:
  ZulLoadProgress(const wxString& title, const wxString& message, int maximum)
      : dialog_(new ZulProgressDialog(title, message, maximum,
                                      wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr)) {
    dialog_->Register();
  }
  // At once, as a progress dialog on the stack would go: the windows it disabled come back.
  ~ZulLoadProgress() override { delete dialog_; }

  void Pulse(const wxString& message) override { dialog_->Pulse(message); }
  void Update(int value, const wxString& message) override { dialog_->Update(value, message); }

 private:
  ZulProgressDialog* dialog_;
};

}  // namespace

std::unique_ptr<LoadProgress> OpenZulProgress(const wxString& title, const wxString& message,
                                              int maximum) {
  return std::make_unique<ZulLoadProgress>(title, message, maximum);
}
