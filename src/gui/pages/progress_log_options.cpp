// The "Log options" menu of the progress list's log rows: measurements after the entry's
// measure (or all of the task's) become a new dataset that is deleted; an entry about a
// dataset offers to undelete or delete it again. A change synchronises the task's data points
// with the data. Nothing is offered while measuring, and a run that starts while the menu is
// open voids the choice.
#include "gui/framework/instrument_session.h"
#include "gui/framework/opt_menu.h"
#include "gui/pages/progress_page.h"
#include "gui/pages/sync_progress.h"

namespace {

constexpr const char* kMenuTitle = "Log options";
constexpr const char* kSyncTitle = "Syncronize task";
constexpr const char* kSyncMessage = "Update data points";

}  // namespace

void ProgressList::ShowOptions(const wxPoint& point) {
  OptMenu menu(this, kMenuTitle);
  const int logId = GetRowLogId(GetFirstSelected());
  if (logId < 0 || GetSession().IsMeasuring()) return;

  // A row that cannot be read back would otherwise offer to delete every measurement.
  // An entry may name a dataset that is not (or no longer) there: its items still show, but
  // choosing one must neither touch the data nor log a deletion of nothing.
  const std::optional<InstrumentSession::TaskLogEntry> entry = GetSession().ReadTaskLogEntry(logId);
  if (!entry) return;
  if (entry->aboutDataset) {
    menu.AddItem(LOG_OPTION_UNDELETE_DATASET,
                 wxString::Format("Undelete '%s'", entry->datasetName));
    menu.AddItem(LOG_OPTION_DELETE_DATASET, wxString::Format("Delete '%s'", entry->datasetName));
  } else if (entry->measureId >= 1) {
    menu.AddItem(LOG_OPTION_DELETE_MEASUREMENTS,
                 wxString::Format("Delete measurements after M%d", entry->measureId));
  } else {
    menu.AddItem(LOG_OPTION_DELETE_MEASUREMENTS, "Delete all measurements in task");
  }

  if (point != wxDefaultPosition) menu.Move(ClientToScreen(point));
  const int choice = menu.ShowMenu();
  if (GetSession().IsMeasuring()) return;

  bool changed = false;
  switch (choice) {
    case LOG_OPTION_UNDELETE_DATASET:
    case LOG_OPTION_DELETE_DATASET:
      if (entry->datasetExists) {
        changed =
            GetSession().MarkLoggedDataset(entry->datasetId, choice == LOG_OPTION_DELETE_DATASET);
      }
      break;
    case LOG_OPTION_DELETE_MEASUREMENTS:
      changed = GetSession().DeleteLoadedTaskMeasurementsAfter(entry->measureId);
      break;
    default:
      break;
  }
  // The rows follow through the Log row that the dataset change writes.
  if (changed) {
    SyncProgress progress(kSyncTitle, kSyncMessage, this);
    GetSession().SynchroniseLoadedTask();
  }
  SetFocus();
}
