// Datasets: named sets of (measure, data point) pairs of a task that the operator excludes
// and restores by switching their Ready flags; nothing is deleted. Every value reaches the
// SQL through bound parameters; errors are printed and answered with the documented result.
#pragma once

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <functional>

struct DatasetRecord {
  wxString Name;
  int Id = -1;  // -1: no dataset

  bool IsValid() const { return Id != -1; }
};

// A dataset event for the event log: exclusion or restoration of a dataset.
struct DatasetLogEvent {
  int sourceType;         // EventSources id of the operator
  wxString sourceId;      // empty
  wxString text;          // "Deleted '<name>'" or "Undeleted '<name>'"
  int eventClass;         // dataset events
  wxString eventClassId;  // the dataset id in decimal
};
using DatasetEventSink = std::function<void(const DatasetLogEvent&)>;

// Sets record.Id to id and reads its name; false without a row (name unchanged) or on error.
bool GetDatasetName(DatasetRecord& record, wxSQLite3Database& db, int id);
// Inserts a dataset named record.Name; on success record.Id is the new row. True when the
// record is valid afterwards.
bool CreateDataset(DatasetRecord& record, wxSQLite3Database& db);
// Renames the record and its row; true when exactly one row changed.
bool RenameDataset(DatasetRecord& record, wxSQLite3Database& db, const wxString& newName);
// Creates a dataset of the task's measured (measure, data point) pairs with a measure id
// above afterMeasureId, named after its measures; returns the number of pairs.
int CreateDatasetFromMeasures(DatasetRecord& record, wxSQLite3Database& db, int taskId,
                              int afterMeasureId);
// Switches the Ready flags of the dataset's data points and pairs, telling log when any
// data point matched. True when any pair matched.
bool SetDatasetReady(DatasetRecord& record, wxSQLite3Database& db, bool ready,
                     const DatasetEventSink& log);
bool MarkDatasetDeleted(DatasetRecord& record, wxSQLite3Database& db, const DatasetEventSink& log);
bool MarkDatasetUndeleted(DatasetRecord& record, wxSQLite3Database& db,
                          const DatasetEventSink& log);

// The text in the current locale's character set, valid while the text is unchanged;
// an empty text when the locale cannot represent it.
const char* ToCString(const wxString& text);
