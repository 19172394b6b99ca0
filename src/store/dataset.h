// Datasets: named sets of (measure, data point) pairs of a task that the operator excludes
// and restores by switching their Ready flags; nothing is deleted. The operations use the
// project's connection without a transaction of their own; every value reaches the SQL
// through bound parameters; errors are printed and answered with the results below.
#pragma once

#include <wx/string.h>

class Project;

struct DatasetRecord {
  wxString Name;
  int Id = -1;  // -1: no dataset

  bool IsValid() const { return Id != -1; }
};

// Sets record.Id to id and reads its name; false without a row (name unchanged) or on error.
bool GetDatasetName(DatasetRecord& record, Project& project, int id);
// Inserts a dataset named record.Name; on success record.Id is the new row. True when the
// record is valid afterwards.
bool CreateDataset(DatasetRecord& record, Project& project);
// Renames the record and its row; true when exactly one row changed.
bool RenameDataset(DatasetRecord& record, Project& project, const wxString& newName);
// Creates a dataset of the task's measured (measure, data point) pairs with a measure id
// above afterMeasureId, named after its measures; returns the number of pairs.
int CreateDatasetFromMeasures(DatasetRecord& record, Project& project, int taskId,
                              int afterMeasureId);
// Switches the Ready flags of the dataset's data points and pairs, and writes a dataset
// event into the event log when any data point matched. True when any pair matched.
bool SetDatasetReady(DatasetRecord& record, Project& project, bool ready);
bool MarkDatasetDeleted(DatasetRecord& record, Project& project);
bool MarkDatasetUndeleted(DatasetRecord& record, Project& project);

// The text in the current locale's character set, valid while the text is unchanged;
// an empty text when the locale cannot represent it.
const char* ToCString(const wxString& text);
