// One flag shared between threads, hence atomic.
#include "engine/unattended_mode.h"

#include <atomic>

namespace {
std::atomic<bool> unattendedMode{false};
}  // namespace

bool IsUnattendedMode() { return unattendedMode.load(); }
void SetUnattendedMode(bool on) { unattendedMode.store(on); }
