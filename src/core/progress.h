// Progress of long work as the operator sees it: a dialog that is pulsed with a new text.
// The GUI installs the opener; without one (tests, the console-only program) no progress is
// shown. Dialogs are opened on the main thread only.
#pragma once

#include <wx/string.h>

#include <memory>

// A progress dialog as the instrument and the store drive it: pulsed with a new text.
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual void Pulse(const wxString& message) = 0;
};

// Opens a modal progress dialog (GUI thread only); installed by the GUI at start-up.
using ProgressOpener = std::unique_ptr<LoadProgress> (*)(const wxString& title,
                                                         const wxString& message);
void SetProgressOpener(ProgressOpener opener);
// A new progress dialog; null on a thread other than the main one or with no opener installed.
std::unique_ptr<LoadProgress> OpenProgress(const wxString& title, const wxString& message);

// The progress dialog that long database work pulses; null when none is shown.
void SetCurrentProgress(LoadProgress* progress);
LoadProgress* GetCurrentProgress();

// The current progress dialog for the lifetime of a scope.
class ProgressRegistration {
 public:
  explicit ProgressRegistration(LoadProgress* progress) { SetCurrentProgress(progress); }
  ~ProgressRegistration() { SetCurrentProgress(nullptr); }
  ProgressRegistration(const ProgressRegistration&) = delete;
  ProgressRegistration& operator=(const ProgressRegistration&) = delete;
};
