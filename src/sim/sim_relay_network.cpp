// The bus network behind the simulated relay boards. Segments of one bus meet through the
// joint relays (group 0 of each board); an electrode meets the segment of its board through
// its take-out relay, and an electrode on two buses joins them. Every contact change
// recomputes the nets and hands the receiver channels' electrodes to the ground model.

#include "sim/sim_relay_network.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "sim/sim_device_registry.h"
#include "sim/sim_sample_stream.h"

namespace {

// Board positions count from 1 in runs of ten, one per bus: position p has row (p - 1) % 10 and
// group (p - 1) / 10. For example, position 23 is row 2 (bus R2) in group 2.
constexpr int kRows = 10;
// Groups 1 to 16 are take-out relays, and a take-out's address is 16 * board + group. So group 3
// on board 1 is take-out 19.
constexpr int kTakeOutsPerBoard = 16;
// A closed joint relay on board b joins that bus's segment on slot b with the one on slot b + 1.
constexpr int kJointGroup = 0;
// The test load closes at group 17, row index 2 of board 0, which is position 17 * 10 + 2 + 1 =
// 173.
constexpr int kSpecialGroup = 17;
constexpr int kTestLoadRow = 3;
constexpr uint8_t kSpiMode = 1;
constexpr uint32_t kSpiDefaultHz = 1000000;

// The own terminals: A and B are wired to R0 and R1 on the instrument side.
constexpr SimElectrodeId kTerminalA{0, 1};
constexpr SimElectrodeId kTerminalB{0, 2};
constexpr SimElectrodeId kTerminalM{0, 3};
constexpr SimElectrodeId kTerminalN{0, 4};

// Where the inputs of each logical channel sit: (slot, bus) of M and of N.
struct Wiring {
  // The M input lies on segment (mBus, mSlot) and the N input on (nBus, nSlot). These feed the
  // measuring channel numbered channel.
  int mSlot, mBus, nSlot, nBus, channel;
};
// With up to four channels, all inputs take adjacent bus pairs R2/R3 to R8/R9 on slot 0.
const std::vector<Wiring> kWiring4 = {
    {0, 2, 0, 3, 0}, {0, 4, 0, 5, 1}, {0, 6, 0, 7, 2}, {0, 8, 0, 9, 3}};
// Channels 4 to 7 take the same bus pairs on slot 3, shifted by one bus. Channel 7 takes M from
// slot 3 of R9 and N from slot 4 of R2.
const std::vector<Wiring> kWiring8 = {{0, 2, 0, 3, 0}, {3, 3, 3, 4, 4}, {0, 4, 0, 5, 1},
                                      {3, 5, 3, 6, 5}, {0, 6, 0, 7, 2}, {3, 7, 3, 8, 6},
                                      {0, 8, 0, 9, 3}, {3, 9, 4, 2, 7}};
// Channels 8 to 11 use slot 3 and channels 4 to 7 use slot 2. Channel 7 takes N from slot 3 of R2.
const std::vector<Wiring> kWiring12 = {{0, 2, 0, 3, 0}, {3, 2, 3, 3, 8},  {2, 3, 2, 4, 4},
                                       {0, 4, 0, 5, 1}, {3, 4, 3, 5, 9},  {2, 5, 2, 6, 5},
                                       {0, 6, 0, 7, 2}, {3, 6, 3, 7, 10}, {2, 7, 2, 8, 6},
                                       {0, 8, 0, 9, 3}, {3, 8, 3, 9, 11}, {2, 9, 3, 2, 7}};

// Any value other than 12 or 8 selects the four-channel table.
const std::vector<Wiring>& WiringFor(int table) {
  if (table == 12) return kWiring12;
  if (table == 8) return kWiring8;
  return kWiring4;
}

// Buses on which the pole mode puts the own terminals M and N (slot 4).
void TerminalBuses(int poleMode, std::vector<int>* m, std::vector<int>* n) {
  // The enumerators number 0 to 8 in order, so an integer pole mode compares against them
  // directly. Any other value gives no buses.
  enum { NO_POL, P1, P2, P1P2, P1_HALF, P2_HALF, P1P2_HALF, P1_ALL, P2_ALL };
  // For example, P1P2 puts M on R2 and N on R3. P1P2_HALF puts M on R2, R4, R6, R8 and N on R3,
  // R5, R7, R9. P1_ALL puts M on R2 to R9 and leaves N empty.
  const bool mFirst = poleMode == P1 || poleMode == P1P2;
  const bool nFirst = poleMode == P2 || poleMode == P1P2;
  const bool mHalf = poleMode == P1_HALF || poleMode == P1P2_HALF;
  const bool nHalf = poleMode == P2_HALF || poleMode == P1P2_HALF;
  if (mFirst) m->push_back(2);
  if (nFirst) n->push_back(3);
  // The loop starts at R2 because R0 and R1 are the transmitter buses, which M and N never reach.
  for (int bus = 2; bus < SimRelayNetwork::kBuses; ++bus) {
    if ((mHalf && bus % 2 == 0) || poleMode == P1_ALL) m->push_back(bus);
    if ((nHalf && bus % 2 == 1) || poleMode == P2_ALL) n->push_back(bus);
  }
}

// Take-outs print as "take-out 19", and other electrodes as switch and address, e.g. "electrode
// 0:3".
std::string Name(SimElectrodeId id) {
  return (id.switchId == 1 ? "take-out " : "electrode " + std::to_string(id.switchId) + ":") +
         std::to_string(id.address);
}

// A disjoint-set forest over node indexes. Add makes a new singleton and returns its index; Join
// hangs a's root under b's root without ranking.
class UnionFind {
 public:
  int Add() {
    parent_.push_back(static_cast<int>(parent_.size()));
    return parent_.back();
  }
  int Find(int x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }
  void Join(int a, int b) { parent_[Find(a)] = Find(b); }

 private:
  std::vector<int> parent_;
};

}  // namespace

// Each board gets the base serial plus its index, and each SPI bus wraps its own board.
SimRelayNetwork::SimRelayNetwork(const SimRelayNetworkOptions& options) : options_(options) {
  for (int b = 0; b < kBoards; ++b) {
    SimRelayBoardOptions board = options.board;
    board.serial = static_cast<uint16_t>(options.board.serial + b);
    boards_[b] = std::make_shared<SimRelayBoard>(board);
    buses_[b] = std::make_shared<SimSpiBus>(boards_[b], kSpiMode, kSpiDefaultHz);
  }
}

// This must run on a network owned by a shared_ptr, because shared_from_this is used. The
// listeners hold only a weak pointer, so the boards do not keep the network alive, and a contact
// change after the network is gone does nothing.
void SimRelayNetwork::AttachTo(SimDeviceRegistry& registry,
                               std::shared_ptr<SimSampleStream> stream) {
  registry_ = &registry;
  stream_ = stream;
  std::weak_ptr<SimRelayNetwork> weak = shared_from_this();
  for (int b = 0; b < kBoards; ++b) {
    buses_[b]->AttachTo(registry, kBoardPaths[b]);
    boards_[b]->SetContactListener([weak] {
      if (auto network = weak.lock()) network->OnContactsChanged();
    });
  }
}

void SimRelayNetwork::SetEnabledChannelSource(std::function<int()> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  enabledChannels_ = std::move(source);
}

void SimRelayNetwork::SetOutputListener(OutputListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputListener_ = std::move(listener);
}

// The mode is stored under mutex_, and the nets are recomputed after the lock is released, because
// OnContactsChanged takes mutex_ itself.
void SimRelayNetwork::SetPoleMode(int mode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    poleMode_ = mode;
  }
  OnContactsChanged();
}

// Nothing happens before AttachTo or for a board index outside 0 to 3.
void SimRelayNetwork::RemoveBoard(int board) {
  if (registry_ && board >= 0 && board < kBoards) registry_->Detach(kBoardPaths[board]);
}

// Callers hold mutex_. For example, 5 enabled channels select the 8-channel table, 13 select the
// 12-channel table, and no source selects the 4-channel table.
int SimRelayNetwork::WiringTable() const {
  const int enabled = enabledChannels_ ? enabledChannels_() : 0;
  if (enabled <= 4) return 4;
  if (enabled <= 8) return 8;
  return 12;
}

// Callers hold mutex_, since poleMode_ is read. Nodes 0 to 49 are the bus segments. Every
// electrode gets one further node, so an electrode attached to two segments merges their nets.
// Nets are numbered in the order of their first segment, scanning bus by bus.
SimRelayNetwork::State SimRelayNetwork::Compute() const {
  UnionFind sets;
  for (int k = 0; k < kBuses * kSlots; ++k) sets.Add();
  // For example, bus R3 on slot 2 is node 3 * 5 + 2 = 17.
  auto segment = [](int bus, int slot) { return bus * kSlots + slot; };
  std::map<SimElectrodeId, int> electrodeNode;
  std::vector<std::pair<SimElectrodeId, int>> attachments;  // electrode, segment
  // Repeat attachments of one electrode reuse its node. Each attachment is also recorded, so the
  // electrode can be placed in its net after all joins are done.
  auto attach = [&](SimElectrodeId id, int bus, int slot) {
    auto found = electrodeNode.find(id);
    if (found == electrodeNode.end()) found = electrodeNode.emplace(id, sets.Add()).first;
    sets.Join(found->second, segment(bus, slot));
    attachments.emplace_back(id, segment(bus, slot));
  };

  State state;
  for (int b = 0; b < kBoards; ++b) {
    for (int position : boards_[b]->ClosedPositions()) {
      const int row = (position - 1) % kRows;  // bus
      const int group = (position - 1) / kRows;
      if (group == kJointGroup) {
        // On board 3 this joins slot 3 to the instrument slot 4.
        sets.Join(segment(row, b), segment(row, b + 1));
      } else if (group <= kTakeOutsPerBoard) {
        attach({1, kTakeOutsPerBoard * b + group}, row, b);
      } else if (group == kSpecialGroup && b == 0 && row + 1 == kTestLoadRow) {
        state.testLoad = true;
      }
    }
  }
  // The own terminals count only with an electrode plugged in: one the ground knows.
  const std::shared_ptr<SimSampleStream> stream = stream_.lock();
  // An electrode counts as plugged only when a stream exists and the ground model gives it a
  // finite contact resistance.
  auto plugged = [&stream](SimElectrodeId id) {
    return stream && std::isfinite(stream->GroundValue([id](const SimGroundModel& ground) {
             return ground.ContactResistance(id);
           }));
  };
  if (plugged(kTerminalA)) attach(kTerminalA, 0, kInstrumentSlot);
  if (plugged(kTerminalB)) attach(kTerminalB, 1, kInstrumentSlot);
  std::vector<int> mBuses;
  std::vector<int> nBuses;
  TerminalBuses(poleMode_, &mBuses, &nBuses);
  if (plugged(kTerminalM)) {
    for (int bus : mBuses) attach(kTerminalM, bus, kInstrumentSlot);
  }
  if (plugged(kTerminalN)) {
    for (int bus : nBuses) attach(kTerminalN, bus, kInstrumentSlot);
  }

  // Every segment gets a net index, so netOf is filled for all 50 entries and each net knows all
  // of its buses.
  std::map<int, int> netOfRoot;
  for (int bus = 0; bus < kBuses; ++bus) {
    for (int slot = 0; slot < kSlots; ++slot) {
      const int root = sets.Find(segment(bus, slot));
      auto found = netOfRoot.find(root);
      if (found == netOfRoot.end()) {
        found = netOfRoot.emplace(root, static_cast<int>(state.nets.size())).first;
        state.nets.emplace_back();
      }
      state.netOf[bus][slot] = found->second;
      state.nets[found->second].buses.insert(bus);
    }
  }
  // An electrode attached to several segments of one net appears once, because electrodes is a
  // set.
  for (const auto& [id, seg] : attachments) {
    state.nets[netOfRoot[sets.Find(seg)]].electrodes.insert(id);
  }
  return state;
}

// A channel is connected only when M and N lie on different nets and each of those nets has
// exactly one electrode. A channel not in the current table stays open.
SimChannelPair SimRelayNetwork::ChannelPair(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const State state = Compute();
  SimChannelPair pair;
  for (const Wiring& w : WiringFor(WiringTable())) {
    if (w.channel != channel) continue;
    const Net& m = state.nets[state.netOf[w.mBus][w.mSlot]];
    const Net& n = state.nets[state.netOf[w.nBus][w.nSlot]];
    if (&m != &n && m.electrodes.size() == 1 && n.electrodes.size() == 1) {
      pair.connected = true;
      pair.m = *m.electrodes.begin();
      pair.n = *n.electrodes.begin();
    }
  }
  return pair;
}

// The lock order is updateMutex_ first, then mutex_. The listener and the ground model are called
// after mutex_ is released, so they can use the network's locked getters.
void SimRelayNetwork::OnContactsChanged() {
  // Boards switch in parallel: without this a slower update could overwrite a later one.
  std::lock_guard<std::mutex> update(updateMutex_);
  std::array<SimChannelPair, SimGroundModel::kMeasuringChannels> pairs{};
  OutputListener outputListener;
  std::vector<SimElectrodeId> outputs[2];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const State state = Compute();
    for (int output = 0; output < 2; ++output) {
      const Net& net = state.nets[state.netOf[output][kInstrumentSlot]];
      outputs[output].assign(net.electrodes.begin(), net.electrodes.end());
    }
    // The listener is copied, and so called, only when either output's electrode list differs from
    // the last one sent.
    if (outputs[0] != outputs_[0] || outputs[1] != outputs_[1]) {
      outputs_[0] = outputs[0];
      outputs_[1] = outputs[1];
      outputListener = outputListener_;
    }
    // The pairs start disconnected, so channels with no entry in the current table, or with a
    // short or open input, are disconnected below.
    for (const Wiring& w : WiringFor(WiringTable())) {
      const Net& m = state.nets[state.netOf[w.mBus][w.mSlot]];
      const Net& n = state.nets[state.netOf[w.nBus][w.nSlot]];
      if (&m != &n && m.electrodes.size() == 1 && n.electrodes.size() == 1) {
        pairs[w.channel] = {true, *m.electrodes.begin(), *n.electrodes.begin()};
      }
    }
  }
  if (outputListener) outputListener(outputs[0], outputs[1]);
  const std::shared_ptr<SimSampleStream> stream = stream_.lock();
  if (!stream) return;
  // Every measuring channel is set on each change. ChangeGround first makes the frames due up to
  // now, so the new connections count only from this instant.
  stream->ChangeGround([&pairs](SimGroundModel& ground) {
    for (int c = 0; c < SimGroundModel::kMeasuringChannels; ++c) {
      if (pairs[c].connected) {
        ground.ConnectChannel(c, pairs[c].m, pairs[c].n);
      } else {
        ground.DisconnectChannel(c);
      }
    }
  });
}

// Any output other than 0 is treated as output 1 (R0 or R1 on the instrument slot).
std::vector<SimElectrodeId> SimRelayNetwork::OutputElectrodes(int output) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const State state = Compute();
  const Net& net = state.nets[state.netOf[output == 0 ? 0 : 1][kInstrumentSlot]];
  return std::vector<SimElectrodeId>(net.electrodes.begin(), net.electrodes.end());
}

bool SimRelayNetwork::TestLoadConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Compute().testLoad;
}

// Checks each net for three forbidden connections, then each channel for a shared net. New texts
// are recorded once, in first-seen order, and persist. Board violations are asked for afresh on
// each call and are not recorded.
std::vector<std::string> SimRelayNetwork::Violations() {
  std::lock_guard<std::mutex> lock(mutex_);
  const State state = Compute();
  std::vector<std::string> found;
  for (const Net& net : state.nets) {
    const bool r0 = net.buses.count(0) != 0;
    const bool r1 = net.buses.count(1) != 0;
    // This is the lowest receiver bus on the net, because buses is an ordered set; it is -1 when
    // the net has none.
    const int firstReceiverBus = [&] {
      for (int bus : net.buses) {
        if (bus >= 2) return bus;
      }
      return -1;
    }();
    if (r0 && r1) found.push_back("R0 joined with R1: the transmitter output is shorted");
    if ((r0 || r1) && firstReceiverBus >= 0) {
      found.push_back("receiver bus R" + std::to_string(firstReceiverBus) +
                      " on a transmitter net");
    }
    // A short is reported only on receiver nets not already flagged as transmitter nets. It names
    // the two lowest electrodes.
    if (firstReceiverBus >= 0 && !r0 && !r1 && net.electrodes.size() > 1) {
      auto it = net.electrodes.begin();
      const SimElectrodeId first = *it++;
      found.push_back("short: " + Name(first) + " and " + Name(*it) + " on one net of R" +
                      std::to_string(firstReceiverBus));
    }
  }
  for (const Wiring& w : WiringFor(WiringTable())) {
    const int m = state.netOf[w.mBus][w.mSlot];
    // A shared net with no electrode on it is not reported.
    if (m == state.netOf[w.nBus][w.nSlot] && !state.nets[m].electrodes.empty()) {
      found.push_back("both inputs of channel " + std::to_string(w.channel) + " on one net");
    }
  }
  for (const std::string& text : found) {
    if (violations_.insert(text).second) violationOrder_.push_back(text);
  }
  std::vector<std::string> all = violationOrder_;
  for (int b = 0; b < kBoards; ++b) {
    for (const std::string& text : boards_[b]->Violations()) {
      all.push_back("board " + std::to_string(b) + ": " + text);
    }
  }
  return all;
}
