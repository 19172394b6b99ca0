// The ElectrodeTestData rows: one row per electrode and contact test, written under the
// Instrument lock held by the caller. Database errors are printed and give false.
#pragma once

class Electrode;
class Project;
class Task;
class wxSQLite3Database;

// Writes one ElectrodeTestData row for the electrode's last test.
bool SaveElectrodeTestResult(const Electrode& electrode, wxSQLite3Database& db, int taskId,
                             int stationId);
// The same on the project's database.
bool SaveElectrodeTestResult(const Electrode& electrode, Project& project, int taskId,
                             int stationId);
// The same for the task's current station in the task's own project; false when the task has
// no project.
bool SaveElectrodeTestResult(const Electrode& electrode, Task& task);
