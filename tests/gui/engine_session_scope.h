// The application's session on the engine and the store, installed for the scope's lifetime:
// for tests that build pages or the frame over real engine objects without the whole program.
#pragma once

#include "app/engine_session.h"

class EngineSessionScope {
 public:
  EngineSessionScope() { InstallInstrumentSession(&session_); }
  ~EngineSessionScope() { InstallInstrumentSession(nullptr); }
  EngineSessionScope(const EngineSessionScope&) = delete;
  EngineSessionScope& operator=(const EngineSessionScope&) = delete;

 private:
  EngineSession session_;
};
