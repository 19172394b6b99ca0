// Defaults of the protocol interface: a protocol that has nothing to measure.
#include "layout/protocol.h"

#include <cstdio>
#include <mutex>

#include "layout/channel_assignment.h"
#include "layout/actions.h"

namespace {
// The sink is copied in and out under the mutex, so a reader always gets both function pointers of
// one installed sink even while another thread replaces it.
std::mutex sinkMutex;
ProtocolProgressSink progressSink;
}  // namespace

void SetProtocolProgressSink(const ProtocolProgressSink& sink) {
  std::lock_guard<std::mutex> hold(sinkMutex);
  progressSink = sink;
}

ProtocolProgressSink GetProtocolProgressSink() {
  std::lock_guard<std::mutex> hold(sinkMutex);
  return progressSink;
}

Protocol::Protocol() = default;

Protocol::~Protocol() = default;

// Default for a protocol with nothing to measure: the assignment, when given, is emptied and 1
// comes back every time.
int Protocol::NextMeasure(ChannelAssignment* assignment) {
  if (assignment) assignment->Clear();
  return 1;
}

void Protocol::SetUserSelect(std::unique_ptr<ActionList> list,
                             std::vector<std::unique_ptr<SelectEntry>> entries) {
  // The list points at the entries: it goes first.
  userSelect_ = std::move(list);
  userSelectEntries_ = std::move(entries);
}

// The entries vector owns the entry; the list only gets the raw pointer, which stays valid while
// userSelectEntries_ holds it.
SelectEntry* Protocol::PrependUserSelectEntry(std::unique_ptr<SelectEntry> entry) {
  if (!userSelect_ || !entry) return nullptr;
  SelectEntry* kept = entry.get();
  userSelectEntries_.push_back(std::move(entry));
  userSelect_->Prepend(kept);
  return kept;
}

void Protocol::Dump(ProtocolTask*) { std::printf("Protocol\n"); }
