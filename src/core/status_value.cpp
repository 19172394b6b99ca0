// The status-value registry: one mutex guards its creation and every operation, each of
// which holds it for one lookup and copy and calls nothing outside.
#include "core/status_value.h"

#include <mutex>

namespace {
std::mutex registryMutex;
}

wxString StatusValue::GetName(bool shortForm) const {
  const char* text = shortForm ? shortName : name;
  if (index < 0) return wxString::Format("%s", text ? text : "");
  return wxString::Format("%s:%02d", text ? text : "", index);
}

wxString StatusValue::GetText() const { return wxString::Format("%s", unit ? unit : ""); }

void StatusValueRegistry::Define(int id, const StatusValue& record) {
  std::lock_guard<std::mutex> hold(registryMutex);
  values_[id] = record;
}

void StatusValueRegistry::Clear() {
  std::lock_guard<std::mutex> hold(registryMutex);
  values_.clear();
}

bool StatusValueRegistry::Set(int id, double value) {
  std::lock_guard<std::mutex> hold(registryMutex);
  auto found = values_.find(id);
  if (found == values_.end()) return false;
  StatusValue& v = found->second;
  v.value = value;
  v.valueValid = true;
  // Comparisons with NaN are false, so a NaN never replaces a valid min or max.
  if (!v.maxValid) {
    v.max = value;
    v.maxValid = true;
  } else if (value > v.max) {
    v.max = value;
  }
  if (!v.minValid) {
    v.min = value;
    v.minValid = true;
  } else if (value < v.min) {
    v.min = value;
  }
  return true;
}

bool StatusValueRegistry::Get(int id, StatusValue* out) const {
  std::lock_guard<std::mutex> hold(registryMutex);
  auto found = values_.find(id);
  if (found == values_.end()) return false;
  *out = found->second;
  return true;
}

StatusValueRegistry* GetStatusValues() {
  std::lock_guard<std::mutex> hold(registryMutex);
  static StatusValueRegistry* registry = new StatusValueRegistry;  // lives until the process ends
  return registry;
}
