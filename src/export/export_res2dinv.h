// Export of one task as a Res2DInv data file in the general-array layout: every electrode by
// its x and y in metres, the resistance of each data point and measure and, when the task
// has them, its IP window values. The header's count always equals the data lines written.
#pragma once

#include <wx/string.h>

class Project;

// Writes the file (CR LF line ends). Returns kExportWritten, kExportNoData (no resistance
// values; no file created), kExportNotOpened, kExportDatabaseError or kExportFailed (see
// export_file.h). Runs on the GUI thread while the caller holds the Instrument lock.
int ExportRes2DInv(Project& project, int taskId, const wxString& fileName);
