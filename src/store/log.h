// The event log: one row in the Log table of the active project for every event of any
// thread, stamped with position, supply, temperature, light, active task and last measure.
// Logging never fails towards the caller; every inserted row is announced to the GUI.
#pragma once

#include <wx/buffer.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <memory>

class Project;

// Event classes of the rows.
constexpr int kLogEventClassOrdinary = 1;
constexpr int kLogEventClassDataset = 2;

// Initial capacity of the byte buffers that travel with events and records.
constexpr size_t kLogDataInitialBytes = 1024;

// The classification of an event. Data is collected but never stored.
struct LogEventClass {
  int EventClass = 0;
  wxString EventClassId;
  wxMemoryBuffer Data{kLogDataInitialBytes};
};

// One row read back; an empty record has ID -1 and an invalid time.
struct LogRecord {
  int ID = -1;
  wxDateTime Time;
  wxString What;
  int MeasureID = -1;
  int SourceTypeID = 0;
  wxString SourceID;
  int EventClass = 0;
  wxString EventClassId;
  wxMemoryBuffer Data{kLogDataInitialBytes};
};

// The current GPS fix as rows are stamped with it: fix kind 1 (no fix) and no position
// while no GPS reader is installed.
struct LogGpsFix {
  double latitudeDeg = 0;
  double longitudeDeg = 0;
  int fix = 1;
};
using LogGpsReader = LogGpsFix (*)();
// Installed by the program at start-up (the GPS part's reader); null restores the empty fix.
void SetLogGpsReader(LogGpsReader reader);
LogGpsReader GetLogGpsReader();

// Gives the log its own project (null: none); the previous one is destroyed.
void SetLogProject(std::unique_ptr<Project> project);

// The rows' source type of what the instrument itself reports.
constexpr int kEventSourceInstrument = 1;

// Writes one row; English and current-language texts are stored as given, in UTF-8.
void WriteLogRecord(int sourceType, const wxString& sourceId, const wxString& englishText,
                    const wxString& text, const LogEventClass& eventClass);
void LogText(int sourceType, const wxString& sourceId, const wxString& text,
             const LogEventClass& eventClass);
void LogTextById(int sourceType, const wxString& sourceId, int textId,
                 const LogEventClass& eventClass);
// An ordinary event (class 1) whose text is already made.
void LogEvent(int sourceType, const wxString& sourceId, const wxString& text,
              const wxString& data);
// An ordinary event from the translation table; the class id is the text id.
void LogEventById(int sourceType, const wxString& sourceId, int textId, const wxString& data);
// An ordinary event (class 1, empty class id, like LogEvent) whose English and
// current-language texts are made apart, such as a table text filled with a value: each goes
// into its own column.
void LogEventTexts(int sourceType, const wxString& sourceId, const wxString& englishText,
                   const wxString& text, const wxString& data);

// The row with that id, or an empty record.
LogRecord ReadLogRecord(int id);
