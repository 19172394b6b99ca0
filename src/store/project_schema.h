// The schema of "project.db": the statement list that creates a new file at the current
// version, the two upgrade lists that bring an older file to it, and the rebuild of the
// recalculation value table. Each list is run whole inside one transaction by its caller.
#pragma once

#include <vector>

class wxSQLite3Database;

// Highest `ProjectSchemaVersion` row of a file this program writes.
constexpr int kProjectSchemaVersion = 4;

// One statement per entry, UTF-8. The creation list ends with an empty statement (" ;").
using StatementList = std::vector<const char*>;

const StatementList& ProjectCreateStatements();    // a new file, whole, at version 4
const StatementList& ProjectUpgradeTo3Statements(); // from any version below 3
const StatementList& ProjectUpgradeTo4Statements(); // from any version below 4
const StatementList& RecalcRebuildStatements();     // drops and re-creates DPV_RECALC

// Runs every statement of the list on the connection, showing the progress text (a
// translation text id with the placeholder "percent") on the main thread whenever the whole
// percent changes, and clears the status text at the end. A database error propagates.
void RunStatementList(wxSQLite3Database& db, const StatementList& statements, int progressTextId);

// The schema version of an open file: the Version of the last row of ProjectSchemaVersion
// in version order, 0 when the table is empty. Throws when the table is missing.
int ReadProjectSchemaVersion(wxSQLite3Database& db);

// Brings an open file below version 4 to version 4 in one transaction; a file without any
// table gets the whole current schema, as a new one would; a newer or current file is left
// alone. Errors are printed and rolled back; the file keeps its old version and is never
// removed.
void UpgradeProjectSchema(wxSQLite3Database& db);

// Creates the whole schema on a new file in one transaction. Errors are printed and rolled
// back, and the result is false (running it on a file that already holds the schema fails
// and changes nothing).
bool CreateProjectSchema(wxSQLite3Database& db);

// Drops and re-creates DPV_RECALC with its index. False after a database error.
bool RebuildRecalcTable(wxSQLite3Database& db);

// Translation text of the progress shown while a statement list runs.
constexpr int kCreatingProjectTextId = 150;
