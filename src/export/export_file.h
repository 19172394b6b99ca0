// What the task exports share: their result codes, an output file that formats numbers with a
// decimal point whatever the process locale, reports every failed write and leaves nothing
// behind when the export fails, the kinds of values a task holds and the electrode positions
// in metres. Texts always go out as UTF-8.
#pragma once

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "layout/data_types.h"
#include "store/position.h"

class Database;

// Results of the exporters, as the tasks page tells them apart.
constexpr int kExportWritten = 0;
constexpr int kExportNoData = 2;     // nothing to export; no file was created
constexpr int kExportNotOpened = 3;  // the file could not be opened for writing
constexpr int kExportDatabaseError = 4;
constexpr int kExportFailed = 6;  // any other error, a failed write or close among them

// The name the exporters' error lines carry.
constexpr const char* kExportSourceName = "data_export";

// Channel numbers of the transmitter's monitors as the value rows store them (counted from 1).
constexpr int kChannelTxVoltage = 13;
constexpr int kChannelTxCurrent = 14;

// Thrown when the output file refuses bytes (a full medium, a pulled stick).
class ExportWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An export's output file, opened with mode "w". Only a file that Close finished stays: one
// that the export created and left unfinished (an error, nothing to export) is removed when
// the object goes, so no reader ever meets a partial file. A file of the same name that was
// there before (a device such as /dev/full among them) is written over and never removed.
class ExportFile {
 public:
  ExportFile() = default;
  ~ExportFile();
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // False when the file cannot be opened for writing.
  bool Open(const wxString& fileName);
  // printf formatting in the "C" locale, so a number always has a point as its decimal
  // separator. Throws ExportWriteError when the bytes cannot be written.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Write(const std::string& bytes);
  // Flushes and closes; throws ExportWriteError when either fails.
  void Close();

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  bool created_ = false;   // Open made the file
  bool finished_ = false;  // Close wrote and closed it
};

// The path of a new export file in the directory: the file name as it is when nothing of that
// name exists there, else the name with "-2", "-3" ... before its extension, the first that is
// free, so that an export never replaces an earlier one (two exports of a task within the same
// second get the same time stamp). Empty when no name up to kMostExportNameSuffix is free.
wxString FreeExportPath(const wxString& directory, const wxString& fileName);
constexpr int kMostExportNameSuffix = 9999;

// The UTF-8 bytes of a text.
std::string Utf8(const wxString& text);
// A text for one cell of a tab-separated table: every tab and every line break (CR LF, CR or
// LF) becomes one blank, so the cell can never split its row.
std::string TableCell(const wxString& text);

// The kinds of values stored for a task (DPV rows of any readiness) on a receiver channel:
// the transmitter's own report on channel 0 keeps other quantities under the same data
// types (its output voltage as type 1) and makes no kind.
struct ValueKinds {
  bool sp = false;
  bool apparentResistivity = false;
  bool ip = false;
  bool resistance = false;
  bool voltageDifference = false;
};
// Throws the wrapper's exception on a database error.
ValueKinds ReadValueKinds(Database& db, int taskId);

// True when the column holds the text "R", the mark of a remote electrode in the grid
// coordinate columns.
bool IsRemoteMark(wxSQLite3ResultSet& rows, int column);

// Where a measure's electrodes are counted from: the task's base reference moved by the
// measure's stored position (type 6); a position id without a row moves nothing. Remote
// when the base reference or the position is. The position found is handed back.
WorldPoint MeasureOrigin(const WorldPoint& baseReference,
                         const std::map<int, PositionRecord>& positions, int positionId,
                         WorldPoint* position);
// An electrode in metres: its grid coordinates times the spacing, from the origin. Remote
// when it is marked so, or the spacing or the origin is remote.
WorldPoint ElectrodeInMetres(const WorldPoint& origin, bool markedRemote, double gridX,
                             double gridY, double gridZ, const WorldPoint& spacing);
