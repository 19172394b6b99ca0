// Export of a borehole-log task as a LAS 1.20 file: one depth-sorted table of the depth and
// nine curves (temperature, SP, the normal and lateral resistivities with their integral
// chargeabilities, fluid resistivity), -999.25 where a curve has no value at a depth.
#pragma once

#include <wx/string.h>

class Project;

// Result of ExportLAS when the task is not a borehole-log task; no file is created.
constexpr int kExportNotBoreholeLog = 5;

// Writes the file (CR LF line ends). Returns kExportWritten; kExportNoData when the task has no
// ready borehole-log values (no file is created); kExportNotOpened, kExportDatabaseError or
// kExportFailed (see export_file.h; a failed export leaves no file); or kExportNotBoreholeLog.
// Runs on the GUI thread while the caller holds the Instrument lock.
int ExportLAS(Project& project, int taskId, const wxString& fileName);
