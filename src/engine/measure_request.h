// The order to start measuring that the operator's side hands to the measurement manager:
// the task and station it was started for and acquisition settings. A request belongs to one
// thread at a time (builder, message, manager) and needs no lock; the manager keeps only the
// latest one.
#pragma once

#include <memory>

#include "layout/acquisition_settings.h"
#include "store/acquisition_settings_rows.h"

class MeasureRequest {
 public:
  // Task 0, station 0, the settings' built-in defaults.
  MeasureRequest() = default;

  void Set(int taskId, int stationId) {
    taskId_ = taskId;
    stationId_ = stationId;
  }
  // Copies every field of the record, lists included.
  void SetAcqSettings(const AcqSettings& settings) { settings_ = settings; }

  int GetTaskId() const { return taskId_; }
  int GetStationId() const { return stationId_; }
  const AcqSettings& GetAcqSettings() const { return settings_; }

 private:
  int taskId_ = 0;
  int stationId_ = 0;
  AcqSettings settings_;
};

// The one request the measurement manager keeps: a newer one replaces (and deletes) the one
// kept before; a restart measures again only while one is kept.
class KeptMeasureRequest {
 public:
  void Keep(std::unique_ptr<MeasureRequest> request) { request_ = std::move(request); }
  bool HasRequest() const { return request_ != nullptr; }
  const MeasureRequest* Get() const { return request_.get(); }

 private:
  std::unique_ptr<MeasureRequest> request_;
};

// Who starts a measurement: the task id comes from the active task, except on the
// borehole-log page (the instrument's task); the console stores the system database's
// default settings for the session, the pages the instrument's settings in force.
enum class MeasureRequestSource { kPage, kBoreholePage, kConsole };

// Steps of every start of measuring under the Instrument lock, which this takes: the task,
// its current station (-1 without a loaded task), a new session and the settings stored for
// it; then the request. Posting it is the caller's. Null without an open project.
std::unique_ptr<MeasureRequest> BuildMeasureRequest(MeasureRequestSource source);
// The same for a caller that holds the Instrument lock across the start.
std::unique_ptr<MeasureRequest> BuildMeasureRequestLocked(MeasureRequestSource source);
