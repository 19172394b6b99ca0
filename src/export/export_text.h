// Export of everything the project holds on one task as a readable text file: a header, the
// acquisition settings of each session, the tab-separated data table, the electrode test
// results and the measurement log. Text cells never split their table row.
#pragma once

#include <wx/string.h>

class Project;

// Writes the file (CR LF line ends). Returns kExportWritten, kExportNoData (no SP, apparent
// resistivity, resistance or voltage-difference values; no file created), kExportNotOpened,
// kExportDatabaseError or kExportFailed (see export_file.h). Runs on the GUI thread while the
// caller holds the Instrument lock.
int ExportText(Project& project, int taskId, const wxString& fileName);
