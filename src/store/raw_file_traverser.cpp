// The installed raw-data hooks and the traverser's hand-over to them.
#include "store/raw_file_traverser.h"

#include <mutex>

namespace {

std::mutex hooksMutex;
RawDataHooks installed;

}  // namespace

void SetRawDataHooks(const RawDataHooks& hooks) {
  std::lock_guard<std::mutex> hold(hooksMutex);
  installed = hooks;
}

RawDataHooks GetRawDataHooks() {
  std::lock_guard<std::mutex> hold(hooksMutex);
  return installed;
}

void RawFileTraverser::OnFile(const wxString& path) {
  const RawDataHooks hooks = GetRawDataHooks();
  if (hooks.handleFile != nullptr) hooks.handleFile(*this, path);
}
