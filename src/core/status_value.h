// Status values of the instrument's own condition (GPS signal, supply voltages, temperature,
// light): one process-wide registry keyed by id, written by the producing threads and read
// as whole copies by everyone else, so a reader never sees a half-updated record.
#pragma once

#include <wx/string.h>

#include <map>

// Ids in use.
enum StatusValueId {
  STATUS_GPS_SIGNAL = 1,
  STATUS_INTERNAL_BATTERY = 2,
  STATUS_EXTERNAL_POWER = 3,
  STATUS_TEMPERATURE = 4,
  STATUS_LIGHT = 5,
};

struct StatusValue {
  double min = 0;
  double max = 0;
  double value = 0;
  bool minValid = false;
  bool maxValid = false;
  bool valueValid = false;
  const char* name = "";       // static text, not owned
  const char* shortName = "";  // static text, not owned
  int index = -1;              // number within a family of like values; -1 for a single value
  const char* unit = nullptr;  // static text, not owned; may be null

  // shortName or name, followed by ":%02d" of the index when there is one.
  wxString GetName(bool shortForm) const;
  // The unit text; only values with a unit are asked.
  wxString GetText() const;
};

class StatusValueRegistry {
 public:
  // Creates or replaces the record of the id, all fields, so a new definition also starts
  // min, max and value afresh.
  void Define(int id, const StatusValue& record);
  // Stores the value and widens min and max; false, nothing changed, for an undefined id.
  bool Set(int id, double value);
  // Copies the record of the id; false, *out untouched, for an undefined id.
  bool Get(int id, StatusValue* out) const;
  // Forgets every record: a new run in the same process (the next test) starts with none.
  void Clear();

 private:
  std::map<int, StatusValue> values_;
};

// The process-wide registry, created on first use; never null.
StatusValueRegistry* GetStatusValues();
