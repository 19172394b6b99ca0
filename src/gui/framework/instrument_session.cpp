// The pages' way to the instrument (see instrument_session.h).
#include "gui/framework/instrument_session.h"

#include "export/export_file.h"
#include "layout/electrode.h"
#include "store/chart_dataset.h"
#include "store/task.h"

namespace {

// Stands in while the application has installed nothing.
IdleInstrumentSession idleSession;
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

std::vector<std::unique_ptr<Task>> IdleInstrumentSession::OpenProjectTasks() { return {}; }

int IdleInstrumentSession::ExportTask(const wxString&, int, TaskExport, const wxString&,
                                      wxString* path) {
  path->clear();
  return kExportFailed;
}

std::vector<std::unique_ptr<Task>> IdleInstrumentSession::TemplateTasks() { return {}; }

namespace {

// What the borehole-log chart shows without an instrument: no series.
class NoBoreholeDataset : public XYDataset {
 public:
  unsigned GetSerieCount() const override { return 0; }
  unsigned GetCount(unsigned) const override { return 0; }
  wxString GetSerieName(unsigned) const override { return wxString(); }
  double GetX(unsigned, unsigned) const override { return 0.0; }
  double GetY(unsigned, unsigned) const override { return 0.0; }
};

}  // namespace

XYDataset* IdleInstrumentSession::BoreholeLogDataset() {
  // Holds a reference of its own, so that no chart's release destroys it.
  static XYDataset* const none = [] {
    auto* dataset = new NoBoreholeDataset;
    dataset->AddRef();
    return dataset;
  }();
  return none;
}

int IdleInstrumentSession::TestProbeContact() { return TEST_NOT_TESTED; }

InstrumentSession::ProbeProcedureScope::ProbeProcedureScope()
    : session_(GetSession()), began_(session_.BeginProbeProcedure()) {}

InstrumentSession::ProbeProcedureScope::~ProbeProcedureScope() {
  if (began_) session_.EndProbeProcedure();
}
