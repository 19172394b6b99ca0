// The progress opener and the current dialog are replaced from the main thread and read from
// any thread, hence atomic.
#include "core/progress.h"

#include <wx/thread.h>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<ProgressOpener> progressOpener{nullptr};
std::atomic<LoadProgress*> currentProgress{nullptr};
}  // namespace

void SetProgressOpener(ProgressOpener opener) { progressOpener.store(opener); }
ProgressOpener GetProgressOpener() { return progressOpener.load(); }

std::unique_ptr<LoadProgress> OpenProgress(const wxString& title, const wxString& message,
                                           int maximum) {
  const ProgressOpener opener = progressOpener.load();
  if (!wxThread::IsMain() || opener == nullptr) return nullptr;
  // A bar needs a range: an empty job still gets one step.
  return opener(title, message, std::max(maximum, 1));
}

ProgressDisplay::ProgressDisplay(const wxString& title, const wxString& message, int maximum)
    : maximum_(std::max(maximum, 1)), dialog_(OpenProgress(title, message, maximum_)) {}

void ProgressDisplay::Pulse(const wxString& message) {
  if (dialog_) dialog_->Pulse(message);
}

void ProgressDisplay::Update(int value, const wxString& message) {
  if (dialog_) dialog_->Update(std::clamp(value, 0, maximum_), message);
}

void SetCurrentProgress(LoadProgress* progress) { currentProgress.store(progress); }
LoadProgress* GetCurrentProgress() { return currentProgress.load(); }
