// Export of a task as one sounding in the Universal Sounding Format: a keyword header, then one
// data line per data point and measure with the spacing columns of the task's array, the
// apparent resistivity with its error bar and the integral chargeability.
#pragma once

#include <wx/string.h>

class Project;

// Writes the file (CR LF line ends). Returns kExportWritten, kExportNoData (neither apparent
// resistivity nor resistance values; no file created), kExportNotOpened, kExportDatabaseError
// or kExportFailed (see export_file.h). Runs on the GUI thread while the caller holds the
// Instrument lock.
int ExportUSF(Project& project, int taskId, const wxString& fileName);
