// The relay router's placement strategies: a straight walk when the channels share no bus,
// a search over channel orders (chains of channels that share a bus) when they do, a
// cheapest-first fill for pairs with the own terminals, and the requested-channel and
// all-channels cases. The cost of a placement is the load of the free segments it takes:
// segments where other channel inputs sit are dear.

#include "txswitch/relay_router.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "layout/channel_assignment.h"
#include "layout/protocol_items.h"

namespace {

constexpr int kBoardSlots = 16;  // take-outs per relay board
constexpr int kLoadPerInput = 10;
constexpr int kAnyCode = -1;
constexpr int kNoTerminalCode = -2;
constexpr int kFree = -1;
constexpr int kJointAddressType = 8;
constexpr int kRankUnordered = 100;

int SlotOf(int code) { return std::min(code / kBoardSlots, RelayRouter::kInstrumentSlot); }
bool IsTerminalCode(int code) {
  return code == ElectrodeRef::kTerminalCodeM || code == ElectrodeRef::kTerminalCodeN;
}
bool IsExternalCode(int code) { return code > ElectrodeRef::kTerminalCodeN; }

// The tables, entry i for receiver channel i: {used, mSlot, mBus, nSlot, nBus, channel}.
const std::array<ChannelWiring, 12> kWiring4 = {
    {{true, 0, 2, 0, 3, 0}, {true, 0, 4, 0, 5, 1}, {true, 0, 6, 0, 7, 2}, {true, 0, 8, 0, 9, 3}}};
const std::array<ChannelWiring, 12> kWiring8 = {{{true, 0, 2, 0, 3, 0},
                                                 {true, 3, 3, 3, 4, 4},
                                                 {true, 0, 4, 0, 5, 1},
                                                 {true, 3, 5, 3, 6, 5},
                                                 {true, 0, 6, 0, 7, 2},
                                                 {true, 3, 7, 3, 8, 6},
                                                 {true, 0, 8, 0, 9, 3},
                                                 {true, 3, 9, 4, 2, 7}}};
const std::array<ChannelWiring, 12> kWiring12 = {{{true, 0, 2, 0, 3, 0},
                                                  {true, 3, 2, 3, 3, 8},
                                                  {true, 2, 3, 2, 4, 4},
                                                  {true, 0, 4, 0, 5, 1},
                                                  {true, 3, 4, 3, 5, 9},
                                                  {true, 2, 5, 2, 6, 5},
                                                  {true, 0, 6, 0, 7, 2},
                                                  {true, 3, 6, 3, 7, 10},
                                                  {true, 2, 7, 2, 8, 6},
                                                  {true, 0, 8, 0, 9, 3},
                                                  {true, 3, 8, 3, 9, 11},
                                                  {true, 2, 9, 3, 2, 7}}};

// The order in which the chain search tries channels, first and next alike.
constexpr int kChainSequence[12] = {0, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Two channels are neighbours when any of their four inputs share a bus, whichever side (M or N)
// each is on. The chain search and the isolated-wiring count in Allocate rely on this.
bool Neighbours(const ChannelWiring& a, const ChannelWiring& b) {
  return a.mBus == b.mBus || a.mBus == b.nBus || a.nBus == b.mBus || a.nBus == b.nBus;
}

// Every order of the channels in which each channel shares a bus with the one before it.
void AddChains(const std::array<ChannelWiring, 12>& table, int channels,
               std::vector<std::vector<int>>* orders) {
  // byChannel maps a logical channel number to its wiring entry, so the search can work in channel
  // numbers while testing buses. Unused table rows are left out.
  std::vector<const ChannelWiring*> byChannel(channels, nullptr);
  for (const ChannelWiring& w : table) {
    if (w.used && w.channel < channels) byChannel[w.channel] = &w;
  }
  std::vector<int> sequence;
  // Only the channels below the enabled count are kept from kChainSequence, in its order. For 8
  // channels the sequence becomes 0, 1, 2, …, 7, because 10 and 11 drop out.
  for (int c : kChainSequence) {
    if (c < channels) sequence.push_back(c);
  }
  std::vector<int> path;
  std::vector<bool> visited(channels, false);
  std::function<void()> extend;
  // Depth-first enumeration of every path that visits every channel exactly once. Each step may
  // only go to an unvisited channel that neighbours the previous one. Candidates are tried in
  // sequence order, so the chains come out in that order. The visited flag and the path are undone
  // after each recursion so sibling branches start clean.
  extend = [&] {
    if (static_cast<int>(path.size()) == channels) {
      orders->push_back(path);
      return;
    }
    for (int c : sequence) {
      if (visited[c]) continue;
      if (!path.empty() && !Neighbours(*byChannel[path.back()], *byChannel[c])) continue;
      visited[c] = true;
      path.push_back(c);
      extend();
      path.pop_back();
      visited[c] = false;
    }
  };
  extend();
}

}  // namespace

// Any count other than 8 or 12 falls back to the 4-channel table.
const std::array<ChannelWiring, 12>& ReceiverWiringTable(int channels) {
  if (channels == 12) return kWiring12;
  if (channels == 8) return kWiring8;
  return kWiring4;
}

// ---- Route table

void RouteTable::Select(int channels) {
  // The orders are cached by channel count, so calling Select again with the same count keeps the
  // list already built.
  if (channels == size_) return;
  size_ = channels;
  orders_.clear();
  // With 4 channels there is only the identity order; no chains are added.
  if (channels == 4) {
    orders_.push_back({0, 1, 2, 3});
    return;
  }
  // The fixed orders start with each block of four channels in turn. The chain orders from
  // AddChains are appended after them, so RouteSearch tries the block orders first.
  if (channels == 8) {
    orders_.push_back({0, 1, 2, 3, 4, 5, 6, 7});
    orders_.push_back({4, 5, 6, 7, 0, 1, 2, 3});
  } else {
    orders_.push_back({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    orders_.push_back({4, 5, 6, 7, 0, 1, 2, 3, 8, 9, 10, 11});
    orders_.push_back({8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3});
  }
  AddChains(ReceiverWiringTable(channels), channels, &orders_);
}

RouteTable& GetRouteTable() {
  static RouteTable table;
  return table;
}

// ---- Router

RelayRouter::RelayRouter() { Reset(); }

// Reset clears pairs, wirings and placements and rebuilds every segment. Each load goes back to
// zero. Ordinary slots admit any code. The instrument slot admits only non-terminal codes unless
// the pole mode below opens it.
void RelayRouter::Reset() {
  result_.clear();
  ordinary_.clear();
  terminal_.clear();
  wirings_.clear();
  externalBindings_.clear();
  for (int bus = 0; bus < kBuses; ++bus) {
    for (int slot = 0; slot < kSlots; ++slot) {
      owner_[bus][slot] = kFree;
      segments_[bus][slot] = {0, slot == kInstrumentSlot ? kNoTerminalCode : kAnyCode};
    }
  }
  const int m = ElectrodeRef::kTerminalCodeM;
  const int n = ElectrodeRef::kTerminalCodeN;
  // allow narrows a bus's instrument slot to one exact code. CanPlace then admits that terminal
  // code there and nothing else.
  auto allow = [this](int bus, int code) { segments_[bus][kInstrumentSlot].allowed = code; };
  // The enumerators run 0 to 8 in this order and are compared against the value SetPoleMode
  // stored.
  enum { NO_POL, P1, P2, P1P2, P1_HALF, P2_HALF, P1P2_HALF, P1_ALL, P2_ALL };
  switch (poleMode_) {
    case P1:
      allow(2, m);
      break;
    case P2:
      allow(3, n);
      break;
    case P1P2:
      allow(2, m);
      allow(3, n);
      break;
    case P1_HALF:
    case P2_HALF:
    case P1P2_HALF:
      // The half modes split buses 2 to 9 by parity: even buses take M and odd buses take N.
      // P1_HALF opens only the even buses and P2_HALF only the odd ones.
      for (int bus = 2; bus < kBuses; ++bus) {
        const bool even = bus % 2 == 0;
        if (even && poleMode_ != P2_HALF) allow(bus, m);
        if (!even && poleMode_ != P1_HALF) allow(bus, n);
      }
      break;
    case P1_ALL:
    case P2_ALL:
      for (int bus = 2; bus < kBuses; ++bus) allow(bus, poleMode_ == P1_ALL ? m : n);
      break;
    default:
      break;
  }
}

void RelayRouter::SelectRouteTable(int channels) { GetRouteTable().Select(channels); }

void RelayRouter::AddWiring(const ChannelWiring& wiring) {
  wirings_.push_back(wiring);
  // Each channel input makes its segment dear: it adds kLoadPerInput to that segment's load, and
  // any placement later crossing the free segment pays it. Inputs on the instrument slot add
  // nothing.
  if (wiring.mSlot != kInstrumentSlot) segments_[wiring.mBus][wiring.mSlot].load += kLoadPerInput;
  if (wiring.nSlot != kInstrumentSlot) segments_[wiring.nBus][wiring.nSlot].load += kLoadPerInput;
}

void RelayRouter::AddPair(const ExternalUnitConfig& m, const ExternalUnitConfig& n,
                          ElectrodePair* pair) {
  RoutePair route;
  // When both electrodes are on the probe switch, the pair becomes the two own terminals instead
  // of electrode codes.
  if (m.switchId == SWITCH_ID_PROBE && n.switchId == SWITCH_ID_PROBE) {
    route.code1 = ElectrodeRef::kTerminalCodeM;
    route.code2 = ElectrodeRef::kTerminalCodeN;
  } else {
    route.code1 = ElectrodeRef(m).Code();
    route.code2 = ElectrodeRef(n).Code();
  }
  for (int code : {route.code1, route.code2}) {
    // A pair with either code outside 0..kMaxCode is silently dropped and never routed.
    if (code < 0 || code > kMaxCode) return;
  }
  route.pair = pair;
  // A pair touching either own terminal goes to terminal_, and Allocate then places it with
  // PoleFill.
  if (IsTerminalCode(route.code1) || IsTerminalCode(route.code2)) {
    terminal_.push_back(route);
  } else {
    ordinary_.push_back(route);
  }
}

void RelayRouter::CopyRelays(ChannelAssignment& assignment) const {
  std::vector<ExternalUnitConfig>& list = assignment.RelayList();
  list.insert(list.end(), result_.begin(), result_.end());
}

// ---- Placing

bool RelayRouter::CanPlace(int bus, int a, int b, int code, int* cost) const {
  // An external code that is already bound to one bus may not be placed on any other bus.
  if (IsExternalCode(code)) {
    for (const ExternalBinding& binding : externalBindings_) {
      if (binding.code == code && binding.bus != bus) return false;
    }
  }
  // The run covers every segment from the input slot to the electrode's board slot, both ends
  // included. For example, input slot 0 and code 37 (SlotOf 2) checks slots 0, 1 and 2.
  for (int slot = std::min(a, b); slot <= std::max(a, b); ++slot) {
    const Segment& segment = segments_[bus][slot];
    // A segment admits a code when it allows any code, when it bars only terminals and the code is
    // not one, or when it allows exactly this code.
    const bool admits = segment.allowed == kAnyCode ||
                        (segment.allowed == kNoTerminalCode && !IsTerminalCode(code)) ||
                        segment.allowed == code;
    const int owner = owner_[bus][slot];
    // The load of each free segment is added before the admit and owner checks. A run that fails
    // may therefore leave a partial cost, which callers only use when the placement is possible.
    if (cost && owner == kFree) *cost += segment.load;
    // A segment already owned by the same code may be shared, so one electrode can feed several
    // channels along a common run.
    if (!admits || (owner != kFree && owner != code)) return false;
  }
  return true;
}

void RelayRouter::Bind(int bus, int a, int b, int code) {
  // Recording the external code's bus is what later makes CanPlace refuse it on any other bus.
  if (IsExternalCode(code)) externalBindings_.push_back({bus, code});
  for (int slot = std::min(a, b); slot <= std::max(a, b); ++slot) {
    int& owner = owner_[bus][slot];
    if (owner != kFree && owner != -2 && owner != code) {
      printf("Fail to allocate R%d B%d with E%d Contains %d", bus, slot, code, owner);
      fflush(stdout);
    }
    owner = code;
  }
}

void RelayRouter::AddRelays(int code, int bus, int a, int b) {
  ElectrodeRef ref;
  ref.FromCode(code);
  // The first relay connects the electrode itself to the bus.
  result_.push_back({ref.kind, ref.number, bus < 0 ? -1 : bus, 0, 0, true});
  // One joint relay is added per board boundary in the run, with the upper end excluded. Slots 0
  // to 3, for example, give joints on boards 0, 1 and 2.
  for (int board = std::min(a, b); board < std::max(a, b); ++board) {
    result_.push_back({SWITCH_ID_INTERNAL, board, bus, kJointAddressType, 0, true});
  }
}

// Commit binds and adds relays for both electrodes. It records the wiring in the pair's bindings
// and sets bus1 and bus2, which marks the pair as placed for FillFree and PoleFill. When reversed
// is set, code1 goes to the channel's N input and code2 to its M input.
void RelayRouter::Commit(RoutePair& pair, const ChannelWiring& wiring, bool reversed) {
  pair.bindings.push_back(wiring);
  auto place = [this, &wiring](int code, bool mSide) {
    const int bus = mSide ? wiring.mBus : wiring.nBus;
    const int slot = mSide ? wiring.mSlot : wiring.nSlot;
    Bind(bus, slot, SlotOf(code), code);
    AddRelays(code, bus, slot, SlotOf(code));
    return bus;
  };
  if (!reversed) {
    pair.bus1 = place(pair.code1, true);
    pair.bus2 = place(pair.code2, false);
  } else {
    pair.bus1 = place(pair.code1, false);
    pair.bus2 = place(pair.code2, true);
  }
}

RelayRouter::Fit RelayRouter::Straight(const RoutePair& pair, const ChannelWiring& w) const {
  Fit fit;
  // The && short-circuits, so the N side is neither checked nor costed once the M side fails.
  fit.possible = CanPlace(w.mBus, w.mSlot, SlotOf(pair.code1), pair.code1, &fit.cost) &&
                 CanPlace(w.nBus, w.nSlot, SlotOf(pair.code2), pair.code2, &fit.cost);
  return fit;
}

RelayRouter::Fit RelayRouter::Crossed(const RoutePair& pair, const ChannelWiring& w) const {
  Fit fit;
  // Crossed is the mirror of Straight: code2 goes on the M input and code1 on the N input.
  fit.possible = CanPlace(w.mBus, w.mSlot, SlotOf(pair.code2), pair.code2, &fit.cost) &&
                 CanPlace(w.nBus, w.nSlot, SlotOf(pair.code1), pair.code1, &fit.cost);
  return fit;
}

bool RelayRouter::TryPair(RoutePair& pair, const ChannelWiring& wiring) {
  // TryPair prefers the straight placement whenever it fits, regardless of cost, and tries crossed
  // only if straight fails.
  if (Straight(pair, wiring).possible) {
    Commit(pair, wiring, false);
  } else if (Crossed(pair, wiring).possible) {
    Commit(pair, wiring, true);
  } else {
    return false;
  }
  return true;
}

int RelayRouter::FillFree(std::vector<RoutePair>& pairs,
                          const std::vector<ChannelWiring>& wirings) {
  int placed = 0;
  for (RoutePair& pair : pairs) {
    // Pairs that are already placed are skipped. Each remaining pair takes the first wiring, in
    // the given order, on which it fits.
    if (pair.bus1 != -1 || pair.bus2 != -1) continue;
    for (const ChannelWiring& wiring : wirings) {
      if (TryPair(pair, wiring)) {
        ++placed;
        break;
      }
    }
  }
  return placed;
}

int RelayRouter::SimpleFill(std::vector<RoutePair>& pairs,
                            const std::vector<ChannelWiring>& wirings) {
  int placed = 0;
  size_t p = 0;
  // SimpleFill walks the wirings once. The current pair moves on only when it has been placed, so
  // a wiring it cannot take is passed over and the same pair tries the next one.
  for (size_t w = 0; w < wirings.size() && p < pairs.size(); ++w) {
    RoutePair& pair = pairs[p];
    const ChannelWiring& wiring = wirings[w];
    const int slot1 = SlotOf(pair.code1);
    const int slot2 = SlotOf(pair.code2);
    if (CanPlace(wiring.mBus, wiring.mSlot, slot1, pair.code1, nullptr)) {
      if (CanPlace(wiring.nBus, wiring.nSlot, slot2, pair.code2, nullptr)) {
        Commit(pair, wiring, false);
        ++placed;
        ++p;
      }
    } else if (CanPlace(wiring.mBus, wiring.mSlot, slot2, pair.code2, nullptr)) {
      if (CanPlace(wiring.nBus, wiring.nSlot, slot1, pair.code1, nullptr)) {
        Commit(pair, wiring, true);
        ++placed;
        ++p;
      }
    } else {
      pair.bindings.clear();
    }
  }
  return placed;
}

int RelayRouter::ChainFill(std::vector<RoutePair>& pairs, const std::vector<ChannelWiring>& wirings,
                           int* totalCost) {
  int placed = 0;
  size_t p = 0;
  // ChainFill is the same one-pass walk as SimpleFill, but it chooses between the two orientations
  // by cost. When the costs tie, it crosses only if that puts the lower code on the M input.
  for (size_t w = 0; w < wirings.size() && p < pairs.size(); ++w) {
    RoutePair& pair = pairs[p];
    const Fit straight = Straight(pair, wirings[w]);
    const Fit crossed = Crossed(pair, wirings[w]);
    if (!straight.possible && !crossed.possible) continue;
    bool reversed = !straight.possible;
    if (straight.possible && crossed.possible) {
      reversed = crossed.cost < straight.cost ||
                 (crossed.cost == straight.cost && pair.code1 > pair.code2);
    }
    Commit(pair, wirings[w], reversed);
    *totalCost += reversed ? crossed.cost : straight.cost;
    ++placed;
    ++p;
  }
  return placed;
}

// The one pair is tried on every wiring in turn. The result is the number of channels it fits on.
int RelayRouter::AllChannels(RoutePair& pair) {
  pair.bindings.clear();
  int channels = 0;
  for (const ChannelWiring& wiring : wirings_) {
    if (TryPair(pair, wiring)) ++channels;
  }
  return channels;
}

int RelayRouter::PoleFill(std::vector<RoutePair>& pairs) {
  struct Candidate {
    size_t pair;
    const ChannelWiring* wiring;
    bool crossed;
    int cost;
  };
  int placed = 0;
  // Each round collects every possible placement of every unplaced pair and commits only the
  // cheapest. It then recomputes, because costs and owners change after each commit. The loop
  // stops once a round finds no candidate.
  for (;;) {
    std::vector<Candidate> candidates;
    for (size_t p = 0; p < pairs.size(); ++p) {
      const RoutePair& pair = pairs[p];
      if (pair.bus1 != -1 || pair.bus2 != -1) continue;
      // A pair that requests a channel is considered only on wirings with that channel number.
      const int requested = pair.pair ? pair.pair->channel : -1;
      for (const ChannelWiring& wiring : wirings_) {
        if (requested >= 0 && wiring.channel != requested) continue;
        const Fit straight = Straight(pair, wiring);
        // A wiring gives at most one candidate per pair. The crossed placement is considered only
        // when straight does not fit.
        if (straight.possible) {
          candidates.push_back({p, &wiring, false, straight.cost});
          continue;
        }
        const Fit crossed = Crossed(pair, wiring);
        if (crossed.possible) candidates.push_back({p, &wiring, true, crossed.cost});
      }
    }
    if (candidates.empty()) return placed;
    // Ties on cost go to the earlier pair. The stable sort keeps wiring order among equal
    // candidates of one pair.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                       return a.cost != b.cost ? a.cost < b.cost : a.pair < b.pair;
                     });
    const Candidate& best = candidates.front();
    Commit(pairs[best.pair], *best.wiring, best.crossed);
    ++placed;
  }
}

void RelayRouter::ClearPlacement() {
  result_.clear();
  externalBindings_.clear();
  // Owners, results and the pairs' placements are reset. Segment loads and allowed codes stay as
  // Reset and AddWiring set them.
  for (auto& row : owner_) {
    for (int& owner : row) owner = kFree;
  }
  for (std::vector<RoutePair>* list : {&ordinary_, &terminal_}) {
    for (RoutePair& pair : *list) {
      pair.bindings.clear();
      pair.bus1 = -1;
      pair.bus2 = -1;
    }
  }
}

int RelayRouter::RouteSearch() {
  const std::vector<std::vector<int>>& orders = GetRouteTable().Orders();
  // tryOrder ranks the listed channels by their position in the order. Channels not in the order
  // get kRankUnordered plus their number, so they sort after the listed ones in channel order.
  // tryOrder then replays a placement from empty: ChainFill runs on the sorted wirings, and
  // FillFree places what is left in table order. The cost from FillFree is not counted.
  auto tryOrder = [this](const std::vector<int>& order, int* cost) {
    int rank[12];
    for (int c = 0; c < 12; ++c) rank[c] = kRankUnordered + c;
    for (size_t j = 0; j < order.size(); ++j) rank[order[j]] = static_cast<int>(j);
    std::vector<ChannelWiring> sorted = wirings_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&rank](const ChannelWiring& a, const ChannelWiring& b) {
                       return rank[a.channel] < rank[b.channel];
                     });
    ClearPlacement();
    *cost = 0;
    return ChainFill(ordinary_, sorted, cost) + FillFree(ordinary_, wirings_);
  };
  int bestCount = -1;
  int bestCost = 0;
  size_t best = 0;
  for (size_t k = 0; k < orders.size(); ++k) {
    int cost = 0;
    const int count = tryOrder(orders[k], &cost);
    // More placed pairs always wins. Among equal counts the lower chain cost wins, and on a full
    // tie the earlier order is kept.
    if (count > bestCount || (count == bestCount && cost < bestCost)) {
      bestCount = count;
      bestCost = cost;
      best = k;
    }
    // The search stops early once every wiring or every pair is used, since no later order can
    // place more.
    if (bestCount == static_cast<int>(wirings_.size()) ||
        bestCount == static_cast<int>(ordinary_.size())) {
      break;
    }
  }
  if (orders.empty()) return 0;
  int cost = 0;
  // The loop leaves the last order it tried in place, so the best order is replayed to make its
  // placement the current one.
  return tryOrder(orders[best], &cost);
}

void RelayRouter::OrderPairs() {
  std::map<int, int> uses;
  for (size_t k = 0; k < ordinary_.size(); ++k) {
    RoutePair& pair = ordinary_[k];
    // Ids start at 1 so that -1 (root) and -2 (unvisited) stay free as parent markers.
    pair.id = static_cast<int>(k) + 1;
    pair.parent = -2;
    pair.reached1 = pair.reached2 = false;
    ++uses[pair.code1];
    ++uses[pair.code2];
  }
  std::vector<int> codes;
  for (const auto& entry : uses) codes.push_back(entry.first);
  // Traversal roots are chosen from the least-used codes first, with ties broken by the lower
  // code. For pairs (A,B), (B,C), (D,E), code B is used twice and sorts last.
  std::stable_sort(codes.begin(), codes.end(), [&uses](int a, int b) {
    return uses[a] != uses[b] ? uses[a] < uses[b] : a < b;
  });
  struct Pending {
    int id;
    int code;
  };
  std::vector<Pending> stack;
  // visit gives every unvisited pair that contains the code the given parent. It pushes the pair's
  // other electrode onto the stack to be explored. It returns how many pairs are still unvisited.
  auto visit = [&](int code, int parent) {
    int unvisited = 0;
    for (RoutePair& pair : ordinary_) {
      if (pair.parent != -2) continue;
      const bool first = pair.code1 == code;
      const bool second = pair.code2 == code;
      if (!first && !second) {
        ++unvisited;
        continue;
      }
      pair.parent = parent;
      if (first) pair.reached1 = true;
      if (second) pair.reached2 = true;
      if (first && !pair.reached2) stack.push_back({pair.id, pair.code2});
      if (second && !pair.reached1) stack.push_back({pair.id, pair.code1});
    }
    return unvisited;
  };
  if (codes.empty()) return;
  int code = codes.front();
  int unvisited = visit(code, -1);
  // The next code is taken from the top of the stack, which makes the walk depth-first. When the
  // stack is empty, the next unused code from the sorted list starts a new root. With (A,B),
  // (B,C), (D,E) the walk goes from A to pair 1, from B to pair 2, C reaches nothing new, and D
  // becomes a new root for pair 3.
  while (unvisited != 0) {
    codes.erase(std::remove(codes.begin(), codes.end(), code), codes.end());
    int parent = -1;
    if (stack.empty()) {
      if (codes.empty()) break;
      code = codes.front();
    } else {
      code = stack.back().code;
      parent = stack.back().id;
      stack.pop_back();
    }
    unvisited = visit(code, parent);
  }
  // Depth-first pre-order: each root followed by the pairs reached from it.
  std::vector<RoutePair> ordered;
  // Emitting children right after their parent puts pairs that share an electrode next to each
  // other. Pairs that were never reached keep their old relative order at the end.
  std::vector<bool> taken(ordinary_.size(), false);
  std::function<void(int)> addChildren = [&](int id) {
    for (size_t k = 0; k < ordinary_.size(); ++k) {
      if (!taken[k] && ordinary_[k].parent == id) {
        taken[k] = true;
        ordered.push_back(ordinary_[k]);
        addChildren(ordinary_[k].id);
      }
    }
  };
  for (size_t k = 0; k < ordinary_.size(); ++k) {
    if (!taken[k] && ordinary_[k].parent == -1) {
      taken[k] = true;
      ordered.push_back(ordinary_[k]);
      addChildren(ordinary_[k].id);
    }
  }
  for (size_t k = 0; k < ordinary_.size(); ++k) {
    if (!taken[k]) ordered.push_back(ordinary_[k]);
  }
  ordinary_ = std::move(ordered);
}

// The pairs are ordered and placements cleared before anything is placed. Pairs that request a
// channel are tried first, each on the first wiring with that number only.
int RelayRouter::Allocate() {
  OrderPairs();
  ClearPlacement();
  int count = 0;
  bool requested = false;
  RoutePair* allPair = nullptr;
  for (RoutePair& pair : ordinary_) {
    const int channel = pair.pair ? pair.pair->channel : kChannelNotGiven;
    // The first pair asking for every channel stops the scan. Later ordinary pairs are then not
    // tried on their requested channels.
    if (channel == kChannelAll) {
      allPair = &pair;
      break;
    }
    if (channel < 0) continue;
    requested = true;
    for (const ChannelWiring& wiring : wirings_) {
      if (wiring.channel != channel) continue;
      if (TryPair(pair, wiring)) ++count;
      break;
    }
  }
  // Precedence: terminal pairs first, then the all-channels pair, then requested channels. With
  // terminal pairs present, PoleFill handles the terminal pairs and then the still-unplaced
  // ordinary pairs. When an all-channels pair exists, only its own channel count is returned.
  if (!terminal_.empty()) return count + PoleFill(terminal_) + PoleFill(ordinary_);
  if (allPair) return AllChannels(*allPair);
  if (requested) return count;

  int isolated = 0;
  std::set<int> buses;
  // A wiring is isolated when it shares no bus with any other wiring.
  for (const ChannelWiring& w : wirings_) {
    buses.insert(w.mBus);
    buses.insert(w.nBus);
    bool alone = true;
    for (const ChannelWiring& other : wirings_) {
      if (&other != &w && Neighbours(w, other)) alone = false;
    }
    if (alone) ++isolated;
  }
  // When all buses of all wirings are distinct, no two channels share a bus, so the plain walk is
  // used instead of the order search.
  if (buses.size() == 2 * wirings_.size()) {
    count = SimpleFill(ordinary_, wirings_) + FillFree(ordinary_, wirings_);
  } else {
    count = RouteSearch();
  }
  // If the search leaves pairs unplaced and placed none, or fewer than the number of isolated
  // wirings, its placement is thrown away and replaced by the plain walk.
  if (count < static_cast<int>(ordinary_.size()) && (count == 0 || count < isolated)) {
    ClearPlacement();
    count = SimpleFill(ordinary_, wirings_) + FillFree(ordinary_, wirings_);
  }
  return count;
}

// ---- Results

const RoutePair* RelayRouter::FirstBound(int channel, bool needPair) const {
  // Terminal pairs are searched before ordinary ones. The first pair with a binding on the channel
  // wins.
  for (const std::vector<RoutePair>* list : {&terminal_, &ordinary_}) {
    for (const RoutePair& pair : *list) {
      if (needPair && !pair.pair) continue;
      for (const ChannelWiring& binding : pair.bindings) {
        if (binding.channel == channel) return &pair;
      }
    }
  }
  return nullptr;
}

ElectrodePair* RelayRouter::PairForChannel(int channel) const {
  const RoutePair* pair = FirstBound(channel, true);
  return pair ? pair->pair : nullptr;
}

bool RelayRouter::IsReversed(int channel) const {
  const RoutePair* pair = FirstBound(channel, false);
  if (!pair) return false;
  for (const ChannelWiring& binding : pair->bindings) {
    // The channel is reversed when its N input segment is owned by code1, which is what a crossed
    // Commit leaves behind.
    if (binding.channel == channel) return pair->code1 == owner_[binding.nBus][binding.nSlot];
  }
  return false;
}

void RelayRouter::PrintTable() const {
  auto print = [](int value) {
    // kAnyCode has the same value as kFree, so in the allowed columns "any code" also prints as
    // "-".
    if (value == kFree) {
      printf("   -");
    } else {
      printf("%4d", value);
    }
  };
  for (int bus = 0; bus < kBuses; ++bus) {
    printf("R%d: ", bus);
    for (int slot = 0; slot < kSlots; ++slot) print(owner_[bus][slot]);
    printf("  R%d: ", bus);
    for (int slot = 0; slot < kSlots; ++slot) print(segments_[bus][slot].allowed);
    printf("\n");
  }
  fflush(stdout);
}
