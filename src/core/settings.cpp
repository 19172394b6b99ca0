// Settings tables in SQLite. Values are always stored as text: integers in decimal,
// doubles read back with the C locale's point. Rows are never deleted here.
#include "core/settings.h"

#include <vector>

#include "core/database.h"

namespace {

const char kSource[] = "settings";

// The table name becomes part of SQL text, so only plain identifiers are accepted.
bool IsPlainIdentifier(const wxString& name) {
  if (name.empty()) {
    return false;
  }
  for (size_t i = 0; i < name.length(); ++i) {
    const wxUniChar c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) {
      return false;
    }
  }
  return true;
}

// Conversions of stored texts: only a number up to the end of the text counts (leading
// blanks allowed); anything else, also an empty text or a number out of range, is 0.
long TextToLong(const wxString& text) {
  long value = 0;
  return text.ToLong(&value, 10) ? value : 0;
}

double TextToDouble(const wxString& text) {
  double value = 0.0;
  return text.ToCDouble(&value) ? value : 0.0;
}

// Six digits after the point, as "%f", independent of the process locale.
constexpr int kSetDoubleDecimals = 6;

}  // namespace

SettingsTable::SettingsTable(Database* database, const wxString& table, int32_t key1, int32_t key2)
    : database_(database), table_(table), key1_(key1), key2_(key2) {
  if (!IsPlainIdentifier(table_)) {
    throw wxSQLite3Exception(WXSQLITE_ERROR, "invalid settings table name: " + table_);
  }

  wxSQLite3Statement count = database_->PrepareStatement(
      "select count(*) from sqlite_master where type='table' and name = ?;");
  count.Bind(1, table_);
  const int tables = count.ExecuteScalar();
  count.Finalize();

  if (tables < 1) {
    try {
      // Only a transaction begun here is rolled back: on a shared connection another user's
      // transaction may be open.
      DbTransaction transaction(*database_, kSource);
      database_->ExecuteUpdate(wxString::Format(
          "CREATE TABLE %s ( key1 INTEGER NOT NULL, key2 INTEGER NOT NULL, Setting TEXT NOT "
          "NULL, Value TEXT, Auto INTEGER DEFAULT 0, CONSTRAINT %s_primary_key PRIMARY KEY "
          "(key1,key2,Setting) );",
          table_, table_));
      transaction.Commit();
    } catch (const wxSQLite3Exception& e) {
      PrintDbException(e, kSource, __LINE__);
    } catch (...) {
      PrintCaughtException(kSource, __LINE__);
    }
  }

  insert_ = database_->PrepareStatement(wxString::Format(
      "INSERT INTO %s (key1, key2, Setting, Value, Auto) VALUES (?,?,?,?,?);", table_));
  Load();
}

SettingsTable::~SettingsTable() {
  Save(true);
  try {
    insert_.Finalize();
  } catch (...) {
    PrintCaughtException(kSource, __LINE__);
  }
}

void SettingsTable::Load() {
  values_.clear();
  try {
    wxSQLite3Statement select = database_->PrepareStatement(
        wxString::Format("SELECT Setting,Value,Auto FROM %s WHERE key1=? AND key2=?", table_));
    select.Bind(1, key1_);
    select.Bind(2, key2_);
    wxSQLite3ResultSet rows = select.ExecuteQuery();
    while (rows.NextRow()) {
      SettingValue value;
      value.name = rows.GetAsString(0);
      value.text = rows.IsNull(1) ? wxString() : rows.GetAsString(1);
      value.isAuto = rows.GetInt(2, 0) != 0;
      value.changed = false;
      values_[value.name] = value;
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSource, __LINE__);
  } catch (...) {
    PrintCaughtException(kSource, __LINE__);
  }
}

bool SettingsTable::AddIfMissing(const wxString& name, const wxString& defaultText) {
  if (values_.count(name) != 0) {
    return false;
  }
  SettingValue value;
  value.name = name;
  value.text = defaultText;
  value.isAuto = false;
  value.changed = true;
  values_.emplace(name, value);
  return true;
}

bool SettingsTable::GetString(const wxString& name, wxString* out, const wxString& defaultValue) {
  const bool added = AddIfMissing(name, defaultValue);
  *out = values_[name].text;
  return !added;
}

bool SettingsTable::GetBool(const wxString& name, bool* out, bool defaultValue) {
  const bool added = AddIfMissing(name, wxString::Format("%d", defaultValue ? 1 : 0));
  *out = TextToLong(values_[name].text) != 0;
  return !added;
}

bool SettingsTable::GetLong(const wxString& name, long* out, long defaultValue) {
  const bool added = AddIfMissing(name, wxString::Format("%ld", defaultValue));
  *out = TextToLong(values_[name].text);
  return !added;
}

bool SettingsTable::GetDouble(const wxString& name, double* out, double defaultValue) {
  // FromCDouble without a precision writes what "%g" writes, with a point in any locale.
  const bool added = AddIfMissing(name, wxString::FromCDouble(defaultValue));
  *out = TextToDouble(values_[name].text);
  return !added;
}

wxString SettingsTable::GetValue(const wxString& name, const wxString& defaultValue) {
  AddIfMissing(name, defaultValue);
  return values_[name].text;
}

bool SettingsTable::Set(const wxString& name, const wxString& text) {
  AddIfMissing(name, wxString());
  SettingValue& value = values_[name];
  value.text = text;
  value.isAuto = false;
  value.changed = true;
  return true;
}

bool SettingsTable::SetInt(const wxString& name, int value) {
  return Set(name, wxString::Format("%d", value));
}

bool SettingsTable::SetLong(const wxString& name, long value) {
  return Set(name, wxString::Format("%ld", value));
}

bool SettingsTable::SetDouble(const wxString& name, double value) {
  return Set(name, wxString::FromCDouble(value, kSetDoubleDecimals));
}

bool SettingsTable::SetString(const wxString& name, const wxString& value) {
  return Set(name, value);
}

bool SettingsTable::WriteRow(const SettingValue& value) {
  try {
    wxSQLite3StatementBuffer sql;
    sql.Format("INSERT OR REPLACE INTO %s (key1,key2,Setting,Value,Auto) VALUES(%d,%d,%Q,%Q,%d);",
               static_cast<const char*>(table_.utf8_str()), static_cast<int>(key1_),
               static_cast<int>(key2_), static_cast<const char*>(value.name.utf8_str()),
               static_cast<const char*>(value.text.utf8_str()), value.isAuto ? 1 : 0);
    return database_->ExecuteUpdate(sql) > 0;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSource, __LINE__);
  } catch (...) {
    PrintCaughtException(kSource, __LINE__);
  }
  return false;
}

int SettingsTable::Save(bool onlyChanged) {
  // Marks are cleared only after the commit, so a failed transaction leaves every value
  // to be written again by the next save.
  std::vector<SettingValue*> written;
  bool anyToWrite = !onlyChanged && !values_.empty();
  for (const auto& entry : values_) {
    anyToWrite = anyToWrite || entry.second.changed;
  }
  if (!anyToWrite) {
    return 0;  // no transaction, so a table that was only read takes no write lock
  }
  try {
    // Immediate: takes the write lock up front, so a lock held by another connection is
    // waited for once (busy timeout) instead of once per row.
    DbTransaction transaction(*database_, kSource, WXSQLITE_TRANSACTION_IMMEDIATE);
    for (auto& entry : values_) {
      SettingValue& value = entry.second;
      if ((!onlyChanged || value.changed) && WriteRow(value)) {
        written.push_back(&value);
      }
    }
    transaction.Commit();
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSource, __LINE__);
    return 0;
  } catch (...) {
    PrintCaughtException(kSource, __LINE__);
    return 0;
  }
  for (SettingValue* value : written) {
    value->changed = false;
  }
  return static_cast<int>(written.size());
}

bool SettingsTable::CopyFrom(const SettingsTable& other) {
  values_ = other.values_;
  for (auto& entry : values_) {
    entry.second.changed = true;
  }
  return true;
}
