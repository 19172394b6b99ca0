// The event log's writer and reader. One plain mutex is held for every whole write, read and
// project replacement; under it the log takes, one at a time, the active-task cache, the
// GPS reader, the status-value registry and its connection's own mutex, and never the
// Instrument or PO lock, so every thread can log. Text columns are stored as UTF-8.
#include "store/log.h"

#include <wx/wxsqlite3.h>

#include <atomic>
#include <mutex>

#include "core/database.h"
#include "core/exception.h"
#include "core/message.h"
#include "core/status_value.h"
#include "core/ui_message_server.h"
#include "core/translation.h"
#include "store/project.h"

namespace {

// The row's columns in the order the file format has always used; '%q' doubles quotes.
constexpr const char* kInsertLogRow =
    "INSERT INTO Log (PosLatitude,PosLongitude,PosQuality,intPowerVolt,extPowerVolt,Temp,Light,"
    "SourceTypeID,SourceID,TaskID,MeasureID,WhatEnglish,What,EventClass,EventClassId)VALUES "
    "(%.06lf,%.06lf,%d,'%s','%s','%s',%s,%d,'%q',%d,%d,'%q','%q',%d,'%q');";

constexpr const char* kLogRecordColumns =
    "ID,datetime(Time,'localtime'), What,MeasureID,SourceTypeID,SourceID,eventclass,eventclassid";

// A GPS fix value of 0 carries no usable coordinates.
constexpr int kGpsFixInvalid = 0;

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unique_ptr<Project>& LogProject() {
  static std::unique_ptr<Project> project;
  return project;
}
std::atomic<LogGpsReader> gpsReader{nullptr};

// The stamp of a row from the status values: the current value of each one the registry
// knows, whatever its validity flags say; the text null for the others.
struct LogStatusTexts {
  wxString temperature = "null";
  wxString internalVolt = "null";
  wxString externalVolt = "null";
  wxString light = "null";
};

LogStatusTexts ReadLogStatusTexts() {
  LogStatusTexts texts;
  StatusValueRegistry* registry = GetStatusValues();
  StatusValue value;
  if (registry->Get(STATUS_TEMPERATURE, &value)) texts.temperature.Printf("%f", value.value);
  if (registry->Get(STATUS_INTERNAL_BATTERY, &value)) texts.internalVolt.Printf("%f", value.value);
  if (registry->Get(STATUS_EXTERNAL_POWER, &value)) texts.externalVolt.Printf("%f", value.value);
  // Stored as a whole number, truncated toward zero.
  if (registry->Get(STATUS_LIGHT, &value)) texts.light.Printf("%d", static_cast<int>(value.value));
  return texts;
}

// Tells the GUI that a row was inserted (message 47, no data).
void AnnounceLogRecord() { PostToUI(new Message(MSG_LOG_RECORD, 0, 0)); }

}  // namespace

void SetLogGpsReader(LogGpsReader reader) { gpsReader.store(reader); }
LogGpsReader GetLogGpsReader() { return gpsReader.load(); }

void SetLogProject(std::unique_ptr<Project> project) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogProject() = std::move(project);
}

void WriteLogRecord(int sourceType, const wxString& sourceId, const wxString& englishText,
                    const wxString& text, const LogEventClass& eventClass) {
  std::lock_guard<std::mutex> lock(LogMutex());
  Project* project = LogProject().get();
  if (!project) return;
  int changed = 0;
  try {
    Database& db = project->GetDatabase();
    const int taskId = project->GetActiveTaskId();
    const int measureId = project->GetLastMeasureId();

    const LogGpsReader reader = gpsReader.load();
    LogGpsFix fix = reader ? reader() : LogGpsFix();
    if (fix.fix == kGpsFixInvalid) fix.latitudeDeg = fix.longitudeDeg = 0;

    const LogStatusTexts status = ReadLogStatusTexts();

    const wxScopedCharBuffer intVolt = status.internalVolt.utf8_str();
    const wxScopedCharBuffer extVolt = status.externalVolt.utf8_str();
    const wxScopedCharBuffer temp = status.temperature.utf8_str();
    const wxScopedCharBuffer light = status.light.utf8_str();
    const wxScopedCharBuffer source = sourceId.utf8_str();
    const wxScopedCharBuffer english = englishText.utf8_str();
    const wxScopedCharBuffer what = text.utf8_str();
    const wxScopedCharBuffer classId = eventClass.EventClassId.utf8_str();

    wxSQLite3StatementBuffer sql;
    sql.Format(kInsertLogRow, fix.latitudeDeg, fix.longitudeDeg, fix.fix, intVolt.data(),
               extVolt.data(), temp.data(), light.data(), sourceType, source.data(), taskId,
               measureId, english.data(), what.data(), eventClass.EventClass, classId.data());
    changed = db.ExecuteUpdate(sql);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "log", __LINE__);
    changed = 0;
  } catch (...) {
    PrintCaughtException("log", __LINE__);
    changed = 0;
  }
  if (changed > 0) AnnounceLogRecord();
}

void LogText(int sourceType, const wxString& sourceId, const wxString& text,
             const LogEventClass& eventClass) {
  WriteLogRecord(sourceType, sourceId, text, text, eventClass);
}

void LogTextById(int sourceType, const wxString& sourceId, int textId,
                 const LogEventClass& eventClass) {
  WriteLogRecord(sourceType, sourceId, GetEnglishText(textId), Translate(textId), eventClass);
}

namespace {
LogEventClass OrdinaryEvent(const wxString& classId, const wxString& data) {
  LogEventClass eventClass;
  eventClass.EventClass = kLogEventClassOrdinary;
  eventClass.EventClassId = classId;
  if (!data.empty()) {
    const wxScopedCharBuffer bytes = data.utf8_str();
    eventClass.Data.AppendData(bytes.data(), bytes.length());
    eventClass.Data.AppendByte('\0');
  }
  return eventClass;
}
}  // namespace

void LogEvent(int sourceType, const wxString& sourceId, const wxString& text,
              const wxString& data) {
  WriteLogRecord(sourceType, sourceId, text, text, OrdinaryEvent(wxString(), data));
}

void LogEventById(int sourceType, const wxString& sourceId, int textId, const wxString& data) {
  WriteLogRecord(sourceType, sourceId, GetEnglishText(textId), Translate(textId),
                 OrdinaryEvent(wxString::Format("%d", textId), data));
}

void LogEventTexts(int sourceType, const wxString& sourceId, const wxString& englishText,
                   const wxString& text, const wxString& data) {
  WriteLogRecord(sourceType, sourceId, englishText, text, OrdinaryEvent(wxString(), data));
}

LogRecord ReadLogRecord(int id) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogRecord record;
  Project* project = LogProject().get();
  if (!project) return record;
  try {
    wxSQLite3ResultSet rows = project->GetDatabase().ExecuteQuery(
        wxString::Format("SELECT %s FROM Log WHERE ID=%d", kLogRecordColumns, id));
    if (rows.NextRow()) {
      record.ID = rows.GetInt(0);
      record.Time = rows.GetDateTime(1);
      record.What = rows.GetString(2);
      record.MeasureID = rows.GetInt(3);
      record.SourceTypeID = rows.GetInt(4);
      record.SourceID = rows.GetString(5);
      record.EventClass = rows.GetInt(6);
      record.EventClassId = rows.GetString(7);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "log", __LINE__);
    return LogRecord();
  } catch (...) {
    PrintCaughtException("log", __LINE__);
    return LogRecord();
  }
  return record;
}
