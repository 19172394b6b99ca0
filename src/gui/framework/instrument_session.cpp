// The pages' way to the instrument (see instrument_session.h).
#include "gui/framework/instrument_session.h"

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
