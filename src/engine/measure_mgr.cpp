// The measurement manager's shared state. The phase and stack fields live under one leaf
// mutex; the progress counters are atomics, since the protocol sets the total on the GUI
// thread while the measuring thread counts down.
#include "engine/measure_mgr.h"

#include <atomic>
#include <mutex>

#include "core/message.h"
#include "core/ui_message_server.h"

namespace {

std::mutex stateMutex;
int currentPhase = 0;
bool phaseRead = true;
int stackNumber = 0;
std::atomic<int> datapointTotal{0};
std::atomic<int> remaining{0};

void PostProgress(int left) {
  PostToUI(new Message(MSG_PROGRESS, left, static_cast<double>(datapointTotal.load())));
}

}  // namespace

bool ReportPhase(int kind) {
  bool wasRead;
  {
    std::lock_guard<std::mutex> hold(stateMutex);
    currentPhase = kind;
    wasRead = phaseRead;
    phaseRead = false;
  }
  if (wasRead) PostToUI(new Message(MSG_PHASE_CHANGED, kind));
  return wasRead;
}

int GetCurrentPhase() {
  std::lock_guard<std::mutex> hold(stateMutex);
  phaseRead = true;
  return currentPhase;
}

int SetDatapointTotal(int n) {
  datapointTotal = n;
  return 1;
}

int ReportProgress(int n) {
  remaining = n;
  PostProgress(n);
  return 1;
}

int ReportProgressDelta(int n) {
  PostProgress(remaining -= n);
  return 1;
}

void SetStackNumber(int n) {
  std::lock_guard<std::mutex> hold(stateMutex);
  stackNumber = n;
}

int GetStackNumber() {
  std::lock_guard<std::mutex> hold(stateMutex);
  return stackNumber;
}
