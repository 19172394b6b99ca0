// Progress of long work as the operator sees it: a dialog that is pulsed with a new text or
// moved to a value within its range. The GUI installs the opener; without one (tests, the
// console-only program) no progress is shown. Dialogs are opened on the main thread only.
#pragma once

#include <wx/string.h>

#include <memory>

// A progress dialog as the instrument, the store and the exports drive it: pulsed with a new
// text, or moved to a value between 0 and the maximum it was opened with.
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual void Pulse(const wxString& message) = 0;
  // value lies within 0..maximum; an empty message keeps the text shown.
  virtual void Update(int value, const wxString& message) = 0;
};

// The range of a dialog that is only pulsed.
constexpr int kPulsedProgressMaximum = 100;

// Opens a modal progress dialog whose bar runs from 0 to maximum (at least 1; GUI thread
// only); installed by the GUI at start-up.
using ProgressOpener = std::unique_ptr<LoadProgress> (*)(const wxString& title,
                                                         const wxString& message, int maximum);
void SetProgressOpener(ProgressOpener opener);
ProgressOpener GetProgressOpener();
// A new progress dialog; null on a thread other than the main one or with no opener installed.
std::unique_ptr<LoadProgress> OpenProgress(const wxString& title, const wxString& message,
                                           int maximum = kPulsedProgressMaximum);

// A progress dialog opened through the installed opener for the lifetime of the object. Off
// the GUI thread or without an opener nothing is shown and every call does nothing. A value
// outside 0..maximum is shown as the nearer end, so a caller whose count overshoots its
// estimate never fails.
class ProgressDisplay {
 public:
  ProgressDisplay(const wxString& title, const wxString& message, int maximum);
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Pulse(const wxString& message);
  void Update(int value, const wxString& message);
  bool IsShown() const { return dialog_ != nullptr; }
  int GetMaximum() const { return maximum_; }

 private:
  int maximum_;
  std::unique_ptr<LoadProgress> dialog_;
};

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
