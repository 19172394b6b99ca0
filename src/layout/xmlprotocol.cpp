// The protocol of a protocol file: reading it and selecting measures. Items are rebuilt for
// the task before any count or selection; a reload drops the items of the old measures so
// that no item ever points at a destroyed pair.
#include "layout/xmlprotocol.h"

#include <cstdio>

#include "engine/ca.h"

XMLProtocol::XMLProtocol(const wxFileName& file) : file_(file) {}

XMLProtocol::~XMLProtocol() = default;

int XMLProtocol::Load() {
  // The items link the pairs of the measures about to go: they go first. Until the next
  // UpdateForTask the protocol counts as not prepared.
  items_.Clear();
  total_ = 0;
  remaining_ = 0;
  measures_.clear();
  cursor_ = 0;
  scratch_ = ProtocolMeasure();
  return 1;
}

int XMLProtocol::UpdateForTask(ProtocolTask* task) {
  task_ = task;
  ResolveItems(task);
  if (task) task->CreateDatapoints(this);
  Rewind(task, false);
  restart_ = true;
  return 1;
}

void XMLProtocol::ResolveItems(ProtocolTask* task) {
  items_.Clear();
  for (auto& measure : measures_) BuildDatapoints(*measure, items_, task);
}

void XMLProtocol::ResetItems(ProtocolTask* task) {
  for (const auto& item : items_.Items()) item->ResetStatus(task);
}

void XMLProtocol::Rewind(ProtocolTask* task, bool resetItems) {
  if (resetItems) ResetItems(task);
  total_ = Recount(task);
  remaining_ = total_;
}

int XMLProtocol::CountPending(ProtocolTask* task) const {
  int pending = 0;
  for (const auto& item : items_.Items()) {
    if (item->IsPending(task)) ++pending;
  }
  return pending;
}

int XMLProtocol::Recount(ProtocolTask* task) {
  if (task) task->ClearUsage();
  for (auto& measure : measures_) measure->Reserve(task);
  remaining_ = CountPending(task);
  return remaining_;
}

int XMLProtocol::NextMeasure(ChannelAssignment* assignment) {
  ProtocolTask* task = task_;
  if (restart_) {
    assignment->ResetCounters();
    restart_ = false;
    Rewind(task, false);
    cursor_ = 0;
  } else {
    if (cursor_ < measures_.size() && assignment->GetMeasure() == measures_[cursor_].get()) {
      measures_[cursor_]->ReleaseTx(task);
    }
    remaining_ = CountPending(task);
    if (cursor_ < measures_.size()) ++cursor_;
  }

  assignment->Clear();
  assignment->SetAcqSettings(acqSettings_);
  assignment->SetMode(0);
  assignment->SetTask(task);
  for (; cursor_ < measures_.size(); ++cursor_) {
    if (measures_[cursor_]->HasPendingRx(task)) {
      assignment->SetMeasure(measures_[cursor_].get());
      return 1;
    }
  }
  return 0;
}

void XMLProtocol::Dump(ProtocolTask* task) {
  std::printf("XML Protocol:%sMeasures=%zu\n", file_.GetFullPath().utf8_str().data(),
              measures_.size());
  std::printf("------------Spread:\n");
  if (task) task->DumpSpread();
  std::printf("------------Measures:%zu\n", measures_.size());
  for (const auto& measure : measures_) measure->Dump(task);
  std::printf("------------Datapoints:\n");
  for (const auto& item : items_.Items()) item->Dump(task);
  std::printf("------------\n------------\n");
}
