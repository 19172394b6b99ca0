// Defaults of the protocol interface: a protocol that has nothing to measure.
#include "layout/protocol.h"

#include <cstdio>

#include "engine/ca.h"

Protocol::Protocol() = default;

Protocol::~Protocol() = default;

int Protocol::NextMeasure(ChannelAssignment* assignment) {
  if (assignment) assignment->Clear();
  return 1;
}

void Protocol::Dump(ProtocolTask*) { std::printf("Protocol\n"); }
