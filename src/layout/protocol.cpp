// Defaults of the protocol interface: a protocol that has nothing to measure.
#include "layout/protocol.h"

#include <cstdio>

#include "layout/channel_assignment.h"
#include "layout/actions.h"

Protocol::Protocol() = default;

Protocol::~Protocol() = default;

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

void Protocol::Dump(ProtocolTask*) { std::printf("Protocol\n"); }
