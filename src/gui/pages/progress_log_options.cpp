// The "Log options" menu of the progress list's log rows: measurements after the entry's
// measure (or all of the task's) become a new dataset that is deleted; an entry about a
// dataset offers to undelete or delete it again. A change synchronises the task's data points
// with the data. Nothing is offered while measuring, and a run that starts while the menu is
// open voids the choice.
#include <wx/log.h>

#include <cstdlib>

#include "core/locks.h"
#include "engine/instrument.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/opt_menu.h"
#include "gui/pages/progress_page.h"
#include "gui/pages/sync_progress.h"
#include "layout/xmlprotocol.h"
#include "store/dataset.h"
#include "store/log.h"
#include "store/project.h"
#include "store/task.h"

namespace {

constexpr const char* kMenuTitle = "Log options";
constexpr const char* kSyncTitle = "Syncronize task";
constexpr const char* kSyncMessage = "Update data points";

// The dataset id an entry of the dataset class names: its leading decimal number, 0 for a
// text that is none.
int DatasetIdOf(const wxString& eventClassId) {
  const wxScopedCharBuffer text = eventClassId.utf8_str();
  return static_cast<int>(std::strtol(text.data(), nullptr, 10));
}

// Rebuilds the task's data points from the data and recounts what is left to measure.
void SynchroniseTask(wxWindow* parent) {
  SyncProgress progress(kSyncTitle, kSyncMessage, parent);
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  if (task == nullptr) return;
  if (XMLProtocol* protocol = task->GetProtocol()) protocol->UpdateForTask(task);
}

}  // namespace

void ProgressList::ShowOptions(const wxPoint& point) {
  OptMenu menu(this, kMenuTitle);
  const int logId = GetRowLogId(GetFirstSelected());
  if (logId < 0 || GetSession().IsMeasuring()) return;

  const LogRecord entry = ReadLogRecord(logId);
  // A row that cannot be read back would otherwise offer to delete every measurement.
  if (entry.ID < 0) return;
  DatasetRecord dataset;
  // An entry may name a dataset that is not (or no longer) there: its items still show, but
  // choosing one must neither touch the data nor log a deletion of nothing.
  bool datasetExists = false;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    Instrument* instrument = GetInstrument();
    Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
    if (project == nullptr || instrument->GetTask() == nullptr) return;
    if (entry.EventClass == kLogEventClassDataset) {
      datasetExists = GetDatasetName(dataset, *project, DatasetIdOf(entry.EventClassId));
      menu.AddItem(LOG_OPTION_UNDELETE_DATASET, wxString::Format("Undelete '%s'", dataset.Name));
      menu.AddItem(LOG_OPTION_DELETE_DATASET, wxString::Format("Delete '%s'", dataset.Name));
    } else if (entry.MeasureID >= 1) {
      menu.AddItem(LOG_OPTION_DELETE_MEASUREMENTS,
                   wxString::Format("Delete measurements after M%d", entry.MeasureID));
    } else {
      menu.AddItem(LOG_OPTION_DELETE_MEASUREMENTS, "Delete all measurements in task");
    }
  }

  if (point != wxDefaultPosition) menu.Move(ClientToScreen(point));
  const int choice = menu.ShowMenu();
  if (GetSession().IsMeasuring()) return;

  bool changed = false;
  switch (choice) {
    case LOG_OPTION_UNDELETE_DATASET:
    case LOG_OPTION_DELETE_DATASET: {
      if (!datasetExists) break;
      InstrumentLocker lock(__FILE__, __LINE__);
      Instrument* instrument = GetInstrument();
      Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
      if (project == nullptr) break;
      if (choice == LOG_OPTION_UNDELETE_DATASET) {
        MarkDatasetUndeleted(dataset, *project);
      } else {
        MarkDatasetDeleted(dataset, *project);
      }
      changed = true;
      break;
    }
    case LOG_OPTION_DELETE_MEASUREMENTS: {
      InstrumentLocker lock(__FILE__, __LINE__);
      Instrument* instrument = GetInstrument();
      Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
      Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
      if (project == nullptr || task == nullptr) break;
      DatasetRecord created;
      CreateDatasetFromMeasures(created, *project, task->ID, entry.MeasureID);
      MarkDatasetDeleted(created, *project);
      changed = true;
      break;
    }
    default:
      break;
  }
  // The rows follow through the Log row that the dataset change writes.
  if (changed) SynchroniseTask(this);
  SetFocus();
}
