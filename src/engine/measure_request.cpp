// Asking for a measurement: the same steps for the measuring pages, the borehole-log page and
// the console, decided and posted under one hold of the Instrument lock.
#include "engine/measure_request.h"

#include "core/locks.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "store/project.h"
#include "store/task.h"

std::unique_ptr<MeasureRequest> BuildMeasureRequestLocked(MeasureRequestSource source) {
  LockedInstrument(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Project* project = instrument ? instrument->GetProject() : nullptr;
  if (project == nullptr) return nullptr;
  Task* task = instrument->GetTask();

  // The borehole page takes the loaded task's id; any other source, or a borehole page with no
  // task loaded, takes the project's active task id.
  const int taskId = source == MeasureRequestSource::kBoreholePage && task != nullptr
                         ? task->ID
                         : project->GetActiveTaskId();
  // Without a loaded task the station is -1, even though a task id from the project is still used.
  const int stationId = task != nullptr ? task->GetCurrentStationId(false) : -1;

  auto request = std::make_unique<MeasureRequest>();
  request->Set(taskId, stationId);
  return request;
}

MeasureStart PostMeasureStartLocked(MeasureRequestSource source) {
  LockedInstrument(__FILE__, __LINE__);
  MeasureStart start;
  // Checked before the hold, so a start while a run is going is reported as measuring even when a
  // hold also lives.
  if (IsMeasuring()) {
    start.outcome = MeasureStart::Outcome::kMeasuring;
    return start;
  }
  if (const char* held = MeasureStartHoldReason()) {
    start.outcome = MeasureStart::Outcome::kHeld;
    start.heldReason = held;
    return start;
  }
  std::unique_ptr<MeasureRequest> request = BuildMeasureRequestLocked(source);
  // No open project: the outcome stays at MeasureStart's default, kNoProject, and nothing is
  // posted.
  if (!request) return start;
  start.outcome = MeasureStart::Outcome::kPosted;
  // The request moves to the manager; the answer kept here later tells whether the run started,
  // was refused or was dropped.
  start.answer = PostMeasureRequest(std::move(request));
  return start;
}
