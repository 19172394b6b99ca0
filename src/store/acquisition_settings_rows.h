// Where acquisition settings are stored: the settings group of a task or session in the
// project database, and the defaults in the system database. Errors are printed and leave
// the record as it was.
#pragma once

#include "layout/acquisition_settings.h"

class Database;

// The project database's group (task id, -1 or a session id). Loading also takes
// "/DB/SaveDetails" unless SaveDetails is set.
void SaveAcqSettingsToProject(const AcqSettings& settings, Database* projectDb, int key1,
                              int key2);
void LoadAcqSettingsFromProject(AcqSettings& settings, Database* projectDb, int key1, int key2);

// The stored defaults: group (-1, -1) of the system database.
void SaveDefaultAcqSettings(const AcqSettings& settings);
void LoadDefaultAcqSettings(AcqSettings& settings);
// Every built-in default with the stored defaults on top.
AcqSettings StoredDefaultAcqSettings();
