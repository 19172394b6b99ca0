// Settings tables: named settings rows (key1, key2, Setting, Value, Auto) inside an SQLite
// database. A SettingsTable is the in-memory view of one scope (key1, key2) of one table:
// getters supply and record defaults, setters mark values changed, and saving writes the
// changed rows in one transaction, at the latest when the object is destroyed. An object
// belongs to one thread and takes no lock of its own.
#pragma once

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>
#include <map>

class Database;

// One setting of a scope.
struct SettingValue {
  wxString name;         // the Setting column
  wxString text;         // the Value column; empty for NULL
  bool isAuto = false;   // the Auto column; cleared by every setter
  bool changed = false;  // added or set since loaded or last stored
};

class SettingsTable {
 public:
  // Creates the table when the database lacks it, prepares the insert statement and loads
  // the scope. Throws wxSQLite3Exception when the table cannot be checked or is still
  // missing, the connection is not open, or `table` is not a plain SQL identifier.
  // `database` is not owned and must outlive the object.
  SettingsTable(Database* database, const wxString& table, int32_t key1, int32_t key2);
  // Saves the changed values; never throws.
  ~SettingsTable();
  SettingsTable(const SettingsTable&) = delete;
  SettingsTable& operator=(const SettingsTable&) = delete;

  // Reloads the scope's rows, dropping unsaved values; errors are printed, rows read so far
  // stay.
  void Load();

  // Getters: true when the setting existed; false when it was added with the default
  // (which is then stored by the next save). A stored text that is not a number up to its
  // end gives 0 (false), not the default.
  bool GetString(const wxString& name, wxString* out, const wxString& defaultValue);
  bool GetBool(const wxString& name, bool* out, bool defaultValue);
  bool GetLong(const wxString& name, long* out, long defaultValue);
  bool GetDouble(const wxString& name, double* out, double defaultValue);
  wxString GetValue(const wxString& name, const wxString& defaultValue);

  // Setters: store the formatted value, clear Auto, mark changed; always true.
  bool SetInt(const wxString& name, int value);        // "%d"
  bool SetLong(const wxString& name, long value);      // "%ld"
  bool SetDouble(const wxString& name, double value);  // "%f": six decimals
  bool SetString(const wxString& name, const wxString& value);

  // Writes the changed values (every value when onlyChanged is false) in one transaction
  // and returns the number of rows stored. When the transaction cannot be begun or
  // committed nothing is stored: it returns 0 and the values stay marked changed.
  int Save(bool onlyChanged);

  // Replaces this scope's values by copies of the other object's, all marked changed, so
  // the next save writes them under this object's keys. Always true.
  bool CopyFrom(const SettingsTable& other);

 private:
  // Adds the setting with the given text, marked changed, when the scope lacks it.
  // Returns true when it was added.
  bool AddIfMissing(const wxString& name, const wxString& defaultText);
  bool Set(const wxString& name, const wxString& text);
  bool WriteRow(const SettingValue& value);

  Database* database_;
  wxString table_;
  int32_t key1_;
  int32_t key2_;
  // Prepared by the constructor; kept so that a table that cannot take rows is reported to
  // the constructor's caller. Saving uses INSERT OR REPLACE instead.
  wxSQLite3Statement insert_;
  std::map<wxString, SettingValue> values_;
};
