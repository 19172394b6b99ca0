// The settings record goes through the settings tables key by key; a missing key keeps the
// field and is added with its value.
#include "store/acquisition_settings_rows.h"

#include <wx/config.h>

#include "core/config.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/system.h"

namespace {

// This module name is passed to the exception printers along with the line that caught the
// exception.
constexpr const char* kModule = "acqsettings";
// Both keys of the defaults' group in the system database.
constexpr int kDefaultsKey = -1;

}  // namespace

void SaveAcqSettingsToProject(const AcqSettings& settings, Database* projectDb, int key1,
                              int key2) {
  try {
    // The table is addressed by the settings group and the two keys, so each task or session has
    // its own rows.
    SettingsTable table(projectDb, AcqSettings::kSettingsGroup, key1, key2);
    settings.ToSettingsGroup(table);
  } catch (const wxSQLite3Exception& e) {
    // Exceptions are printed and never rethrown. The caller goes on with whatever the record
    // holds.
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

void LoadAcqSettingsFromProject(AcqSettings& settings, Database* projectDb, int key1, int key2) {
  try {
    SettingsTable table(projectDb, AcqSettings::kSettingsGroup, key1, key2);
    settings.FromSettingsGroup(table);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
  // This runs even after a failed load. A record that ends with SaveDetails false takes the global
  // "/DB/SaveDetails" value, which defaults to false, while true is always kept. ConfigMutex
  // guards the shared wxConfigBase object.
  if (!settings.SaveDetails) {
    wxMutexLocker lock(ConfigMutex);
    bool saveDetails = false;
    wxConfigBase::Get()->Read("/DB/SaveDetails", &saveDetails, false);
    settings.SaveDetails = saveDetails;
  }
}

void SaveDefaultAcqSettings(const AcqSettings& settings) {
  try {
    // Each call opens its own SystemDatabase and uses group (-1, -1).
    SystemDatabase db;
    SettingsTable table(&db, AcqSettings::kSettingsGroup, kDefaultsKey, kDefaultsKey);
    settings.ToSettingsGroup(table);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

void LoadDefaultAcqSettings(AcqSettings& settings) {
  try {
    SystemDatabase db;
    SettingsTable table(&db, AcqSettings::kSettingsGroup, kDefaultsKey, kDefaultsKey);
    settings.FromSettingsGroup(table);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

AcqSettings StoredDefaultAcqSettings() {
  // The record starts default-constructed, so any field not read from the table keeps its built-in
  // default, and so does every field when loading fails.
  AcqSettings settings;
  LoadDefaultAcqSettings(settings);
  return settings;
}
