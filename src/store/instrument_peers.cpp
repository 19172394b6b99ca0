// The installed peers, guarded by one mutex for replacement and reading.
#include "store/instrument_peers.h"

#include <mutex>

namespace {
std::mutex peersMutex;
InstrumentPeers instrumentPeers;  // guarded by peersMutex
}  // namespace

void SetInstrumentPeers(const InstrumentPeers& peers) {
  std::lock_guard<std::mutex> lock(peersMutex);
  instrumentPeers = peers;
}

InstrumentPeers GetInstrumentPeers() {
  std::lock_guard<std::mutex> lock(peersMutex);
  return instrumentPeers;
}
