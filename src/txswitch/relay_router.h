// Relay routing: places a measure's receiver pairs on the enabled receiver channels. The
// channel inputs sit at fixed points of the buses R2 to R9; an electrode reaches a bus
// through the relay on its board's slot, and the bus segments between that slot and the
// channel input are joined by joint relays. The router never puts two electrodes on one
// bus segment; it yields the relays to switch and, per channel, the pair measured and
// whether M and N arrive exchanged. Nothing is thrown: a pair that does not fit stays
// unplaced and no channel measures it.
#pragma once

#include <array>
#include <vector>

#include "layout/switch_address.h"

class ChannelAssignment;
class ElectrodePair;

// Where the M and N inputs of one receiver channel sit, and the channel's logical number.
struct ChannelWiring {
  bool used = false;
  int mSlot = 0;
  int mBus = 0;
  int nSlot = 0;
  int nBus = 0;
  int channel = 0;
};

// The receiver wiring table for 4, 8 or 12 enabled channels (others: the 4-channel table);
// entry i belongs to receiver channel i.
const std::array<ChannelWiring, 12>& ReceiverWiringTable(int channels);

// The channel orders the route search tries, one list per order; built for 4, 8 or 12
// channels and kept until another size is asked for.
class RouteTable {
 public:
  void Select(int channels);
  int Size() const { return size_; }
  const std::vector<std::vector<int>>& Orders() const { return orders_; }

 private:
  int size_ = 0;
  std::vector<std::vector<int>> orders_;
};

RouteTable& GetRouteTable();

struct RoutePair {
  int code1 = 0;  // the M electrode's code
  int code2 = 0;  // the N electrode's code
  int bus1 = -1;  // bus given to code1, -1 while unplaced
  int bus2 = -1;
  ElectrodePair* pair = nullptr;
  std::vector<ChannelWiring> bindings;  // the channels it was placed on
  int id = -2;
  int parent = -2;  // -2 unvisited, -1 root, else the id of the pair it was reached from
  bool reached1 = false;
  bool reached2 = false;
};

class RelayRouter {
 public:
  static constexpr int kBuses = 10;
  static constexpr int kSlots = 5;
  static constexpr int kInstrumentSlot = 4;
  static constexpr int kMaxCode = 705;

  RelayRouter();

  // Takes effect at the next Reset.
  void SetPoleMode(int mode) { poleMode_ = mode; }
  void Reset();
  void SelectRouteTable(int channels);
  void AddWiring(const ChannelWiring& wiring);
  void AddPair(const ExternalUnitConfig& m, const ExternalUnitConfig& n, ElectrodePair* pair);
  // Places the pairs; the number of placements made.
  int Allocate();
  // Appends the relays to switch to the assignment's relay list.
  void CopyRelays(ChannelAssignment& assignment) const;
  ElectrodePair* PairForChannel(int channel) const;
  bool IsReversed(int channel) const;
  void PrintTable() const;

  const std::vector<ExternalUnitConfig>& Result() const { return result_; }
  const std::vector<RoutePair>& OrdinaryPairs() const { return ordinary_; }
  const std::vector<RoutePair>& TerminalPairs() const { return terminal_; }
  int Owner(int bus, int slot) const { return owner_[bus][slot]; }
  int Allowed(int bus, int slot) const { return segments_[bus][slot].allowed; }
  int Load(int bus, int slot) const { return segments_[bus][slot].load; }

 private:
  struct Segment {
    int load = 0;
    int allowed = -1;
  };
  struct ExternalBinding {
    int bus;
    int code;
  };
  // Placement of a pair's two electrodes on one wiring.
  struct Fit {
    bool possible = false;
    int cost = 0;
  };

  bool CanPlace(int bus, int a, int b, int code, int* cost) const;
  void Bind(int bus, int a, int b, int code);
  void AddRelays(int code, int bus, int a, int b);
  void Commit(RoutePair& pair, const ChannelWiring& wiring, bool reversed);
  Fit Straight(const RoutePair& pair, const ChannelWiring& wiring) const;
  Fit Crossed(const RoutePair& pair, const ChannelWiring& wiring) const;
  bool TryPair(RoutePair& pair, const ChannelWiring& wiring);
  int FillFree(std::vector<RoutePair>& pairs, const std::vector<ChannelWiring>& wirings);
  int SimpleFill(std::vector<RoutePair>& pairs, const std::vector<ChannelWiring>& wirings);
  int ChainFill(std::vector<RoutePair>& pairs, const std::vector<ChannelWiring>& wirings,
                int* totalCost);
  int AllChannels(RoutePair& pair);
  int PoleFill(std::vector<RoutePair>& pairs);
  int RouteSearch();
  void OrderPairs();
  // Forgets every placement: result, owners, external bindings, the pairs' bindings.
  void ClearPlacement();
  const RoutePair* FirstBound(int channel, bool needPair) const;

  std::vector<ExternalUnitConfig> result_;
  std::vector<RoutePair> ordinary_;
  std::vector<RoutePair> terminal_;
  std::vector<ChannelWiring> wirings_;
  int poleMode_ = 0;
  int owner_[kBuses][kSlots];
  Segment segments_[kBuses][kSlots];
  std::vector<ExternalBinding> externalBindings_;
};
