// The pages' way to the instrument (see instrument_session.h).
#include "gui/framework/instrument_session.h"

#include "export/export_file.h"
#include "store/task.h"

namespace {

// Stands in while the application has installed nothing: the base's idle answers.
InstrumentSession idleSession;
InstrumentSession* installed = nullptr;

}  // namespace

void InstallInstrumentSession(InstrumentSession* session) { installed = session; }
bool IsInstrumentSessionInstalled() { return installed != nullptr; }

InstrumentSession& GetSession() { return installed != nullptr ? *installed : idleSession; }

OperatorDialogScope::OperatorDialogScope() : session_(GetSession()) {
  session_.BeginOperatorDialog();
}

OperatorDialogScope::~OperatorDialogScope() { session_.EndOperatorDialog(); }

// ---- Projects, tasks and templates; the borehole log

std::vector<std::unique_ptr<Task>> InstrumentSession::OpenProjectTasks() { return {}; }

int InstrumentSession::ExportTask(const wxString&, int, TaskExport, const wxString&,
                                  wxString* path) {
  path->clear();
  return kExportFailed;
}

std::vector<std::unique_ptr<Task>> InstrumentSession::TemplateTasks() { return {}; }
