// Building a measurement request: the same steps for the measuring pages, the borehole-log
// page and the console, all under one hold of the Instrument lock.
#include "engine/measure_request.h"

#include "engine/instrument.h"
#include "core/locks.h"
#include "store/project.h"
#include "store/task.h"

std::unique_ptr<MeasureRequest> BuildMeasureRequest(MeasureRequestSource source) {
  InstrumentLocker lock(__FILE__, __LINE__);
  return BuildMeasureRequestLocked(source);
}

std::unique_ptr<MeasureRequest> BuildMeasureRequestLocked(MeasureRequestSource source) {
  LockedInstrument(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Project* project = instrument ? instrument->GetProject() : nullptr;
  if (project == nullptr) return nullptr;
  Task* task = instrument->GetTask();

  const int taskId = source == MeasureRequestSource::kBoreholePage && task != nullptr
                         ? task->ID
                         : project->GetActiveTaskId();
  const int stationId = task != nullptr ? task->GetCurrentStationId(false) : -1;
  const int sessionId = project->StartSession(taskId);

  auto request = std::make_unique<MeasureRequest>();
  request->Set(taskId, stationId);
  if (source == MeasureRequestSource::kConsole) {
    const AcqSettings defaults = StoredDefaultAcqSettings();
    try {
      SaveAcqSettingsToProject(defaults, &project->GetDatabase(), taskId, sessionId);
    } catch (const wxSQLite3Exception& e) {
      PrintDbException(e, "measure_request", __LINE__);
    }
    request->SetAcqSettings(defaults);
  } else {
    instrument->SaveAcqSettings(sessionId);
  }
  return request;
}
