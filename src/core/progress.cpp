// The progress opener and the current dialog are replaced from the main thread and read from
// any thread, hence atomic.
#include "core/progress.h"

#include <wx/thread.h>

#include <atomic>

namespace {
std::atomic<ProgressOpener> progressOpener{nullptr};
std::atomic<LoadProgress*> currentProgress{nullptr};
}  // namespace

void SetProgressOpener(ProgressOpener opener) { progressOpener.store(opener); }

std::unique_ptr<LoadProgress> OpenProgress(const wxString& title, const wxString& message) {
  const ProgressOpener opener = progressOpener.load();
  if (!wxThread::IsMain() || opener == nullptr) return nullptr;
  return opener(title, message);
}

void SetCurrentProgress(LoadProgress* progress) { currentProgress.store(progress); }
LoadProgress* GetCurrentProgress() { return currentProgress.load(); }
