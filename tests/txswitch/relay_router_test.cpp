// The relay router: the route tables' orders, the placements of the straight walk, the route
// search, the own terminals, external electrodes, requested channels and channel "all".
#include "txswitch/relay_router.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "layout/protocol_items.h"

namespace {

// The six values are filled in the order that Same compares them: switch, address, bus row,
// address type, value, state. Input codes carry bus row -1, and expected relays set state true.
ExternalUnitConfig TakeOut(int n) { return {SWITCH_ID_INTERNAL, n, -1, 0, 0, true}; }
ExternalUnitConfig Terminal(int n) { return {SWITCH_ID_TERMINALS, n, -1, 0, 0, true}; }
ExternalUnitConfig External(int n) { return {SWITCH_ID_EXTERNAL, n, -1, 0, 0, true}; }
ExternalUnitConfig Relay(int sw, int address, int bus, int type = 0) {
  return {sw, address, bus, type, 0, true};
}

// Compares each of the six fields that the helpers above fill.
bool Same(const ExternalUnitConfig& a, const ExternalUnitConfig& b) {
  return a.switchId == b.switchId && a.address == b.address && a.busRow == b.busRow &&
         a.addressType == b.addressType && a.value == b.value && a.state == b.state;
}

void ExpectRelays(const std::vector<ExternalUnitConfig>& expected,
                  const std::vector<ExternalUnitConfig>& actual) {
  // Sizes are asserted first so the indexed loop never reads past the end of either vector.
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(Same(expected[k], actual[k]))
        << actual[k].switchId << "," << actual[k].address << "," << actual[k].busRow << ","
        << actual[k].addressType;
  }
}

// A router with every wiring of the table for `channels` enabled.
class RouterTest : public ::testing::Test {
 protected:
  // Only the wirings marked used are added, so the router gets the full wiring for that channel
  // count.
  void Start(int channels, int poleMode = 0) {
    router_.SetPoleMode(poleMode);
    router_.Reset();
    router_.SelectRouteTable(channels);
    for (const ChannelWiring& w : ReceiverWiringTable(channels)) {
      if (w.used) router_.AddWiring(w);
    }
  }
  // A deque keeps existing elements in place on emplace_back, so pointers already given to the
  // router stay valid as more pairs are created.
  ElectrodePair* Pair(int channel = kChannelNotGiven) {
    pairs_.emplace_back();
    pairs_.back().channel = channel;
    return &pairs_.back();
  }

  RelayRouter router_;
  std::deque<ElectrodePair> pairs_;
};

TEST(RouteTable, OrdersForEachChannelCount) {
  // The table is a shared one returned by reference, and Select replaces the order lists it
  // exposes.
  RouteTable& table = GetRouteTable();
  table.Select(4);
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2, 3}}), table.Orders());

  table.Select(8);
  const auto& eight = table.Orders();
  // Eight channels give 18 orders, with the identity order first.
  ASSERT_EQ(18u, eight.size());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), eight[0]);
  EXPECT_EQ((std::vector<int>{4, 5, 6, 7, 0, 1, 2, 3}), eight[1]);
  EXPECT_EQ((std::vector<int>{0, 4, 1, 5, 2, 6, 3, 7}), eight[2]);
  EXPECT_EQ((std::vector<int>{0, 7, 3, 6, 2, 5, 1, 4}), eight[3]);
  EXPECT_EQ((std::vector<int>{1, 4, 0, 7, 3, 6, 2, 5}), eight[4]);
  EXPECT_EQ((std::vector<int>{7, 3, 6, 2, 5, 1, 4, 0}), eight.back());

  table.Select(12);
  const auto& twelve = table.Orders();
  // There are 643 orders: three block orders plus 640 chain orders, from eight groups of 64 and
  // four of 32.
  ASSERT_EQ(643u, twelve.size());
  EXPECT_EQ((std::vector<int>{8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}), twelve[2]);
  EXPECT_EQ((std::vector<int>{0, 4, 1, 9, 5, 10, 2, 6, 11, 3, 7, 8}), twelve[3]);
  EXPECT_EQ((std::vector<int>{0, 4, 1, 9, 5, 10, 2, 6, 3, 11, 7, 8}), twelve[4]);
  EXPECT_EQ((std::vector<int>{9, 5, 2, 10, 6, 3, 11, 7, 8, 0, 4, 1}), twelve.back());
  // Chain orders grouped by their first channel: 0, 10, 11, 1, 2, ... 9.
  std::vector<std::pair<int, int>> groups;  // first channel, count
  // Starting at index 3 skips the block orders. A new group opens each time the first channel
  // changes, so runs are counted in the order they appear.
  for (size_t k = 3; k < twelve.size(); ++k) {
    if (groups.empty() || groups.back().first != twelve[k][0]) groups.push_back({twelve[k][0], 0});
    ++groups.back().second;
  }
  const std::vector<std::pair<int, int>> expected = {{0, 64}, {10, 64}, {11, 64}, {1, 64},
                                                     {2, 64}, {3, 64},  {4, 32},  {5, 32},
                                                     {6, 32}, {7, 32},  {8, 64},  {9, 64}};
  EXPECT_EQ(expected, groups);
}

TEST_F(RouterTest, WorkedExampleOnTheFirstBoardAndAcrossBoards) {
  Start(4);
  ElectrodePair* pair = Pair();
  router_.AddPair(TakeOut(3), TakeOut(4), pair);
  // Allocate returns the number of channels placed; take-out 3 goes on bus 2 and take-out 4 on bus
  // 3, with no joints.
  EXPECT_EQ(1, router_.Allocate());
  ExpectRelays({Relay(1, 3, 2), Relay(1, 4, 3)}, router_.Result());
  EXPECT_EQ(pair, router_.PairForChannel(0));
  EXPECT_FALSE(router_.IsReversed(0));
  EXPECT_EQ(nullptr, router_.PairForChannel(1));

  // M = take-out 40 enters on slot 2: bus 2 is joined on boards 0 and 1.
  Start(4);
  // Start resets the router, so the same pair object can be added again.
  router_.AddPair(TakeOut(40), TakeOut(4), pair);
  EXPECT_EQ(1, router_.Allocate());
  // Relays with address type 8 are the bus joints; both are on bus 2.
  ExpectRelays({Relay(1, 40, 2), Relay(1, 0, 2, 8), Relay(1, 1, 2, 8), Relay(1, 4, 3)},
               router_.Result());
  // Bus 2 is held on slots 0 to 2 for this electrode, and slot 3 stays free (-1).
  for (int slot = 0; slot <= 2; ++slot) EXPECT_EQ(39, router_.Owner(2, slot));
  EXPECT_EQ(-1, router_.Owner(2, 3));
}

// Pairs without common electrodes are all roots of the ordering and keep the measure's order.
TEST_F(RouterTest, SeparateChannelsTakeUnrelatedPairsInTheMeasuresOrder) {
  Start(4);
  ElectrodePair* p9 = Pair();
  ElectrodePair* p1 = Pair();
  ElectrodePair* p5 = Pair();
  ElectrodePair* p13 = Pair();
  router_.AddPair(TakeOut(9), TakeOut(10), p9);
  router_.AddPair(TakeOut(1), TakeOut(2), p1);
  router_.AddPair(TakeOut(5), TakeOut(6), p5);
  router_.AddPair(TakeOut(13), TakeOut(14), p13);
  // Four independent pairs fill the four channels in the order they were added.
  EXPECT_EQ(4, router_.Allocate());
  EXPECT_EQ(p9, router_.PairForChannel(0));
  EXPECT_EQ(p1, router_.PairForChannel(1));
  EXPECT_EQ(p5, router_.PairForChannel(2));
  EXPECT_EQ(p13, router_.PairForChannel(3));
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(router_.IsReversed(c));
  // No joints: every electrode is on the first board.
  for (const ExternalUnitConfig& relay : router_.Result()) EXPECT_EQ(0, relay.addressType);
}

// The pairs share electrodes 2 and 3, so they form one chain that OrdinaryPairs lists as 1-2, 2-3,
// 3-4, whatever order they were added in.
TEST_F(RouterTest, GradientPairsAreChainedAndAllPlacedBySearch) {
  Start(8);
  ElectrodePair* p23 = Pair();
  ElectrodePair* p34 = Pair();
  ElectrodePair* p12 = Pair();
  router_.AddPair(TakeOut(2), TakeOut(3), p23);
  router_.AddPair(TakeOut(3), TakeOut(4), p34);
  router_.AddPair(TakeOut(1), TakeOut(2), p12);
  EXPECT_EQ(3, router_.Allocate());
  const auto& ordered = router_.OrdinaryPairs();
  ASSERT_EQ(3u, ordered.size());
  EXPECT_EQ(p12, ordered[0].pair);
  EXPECT_EQ(p23, ordered[1].pair);
  EXPECT_EQ(p34, ordered[2].pair);
  int measured = 0;
  // The channels themselves come from the search, so only the count of channels used is checked.
  for (int c = 0; c < 8; ++c) {
    if (router_.PairForChannel(c)) ++measured;
  }
  EXPECT_EQ(3, measured);
}

TEST_F(RouterTest, EqualCostGoesStraightOnlyWhenTheFirstCodeIsLower) {
  struct Case {
    const char* legend;
    int m, n;
    bool reversed;
  };
  const Case cases[] = {{"M below N: straight", 3, 5, false}, {"M above N: crossed", 5, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Old pairs are dropped once Start has reset the router, so the new pair is the only one.
    pairs_.clear();
    Start(8);
    ElectrodePair* pair = Pair();
    // The straight and crossed routes cost the same here, and the tie is decided only by which
    // code is lower.
    router_.AddPair(TakeOut(c.m), TakeOut(c.n), pair);
    EXPECT_EQ(1, router_.Allocate());
    EXPECT_EQ(pair, router_.PairForChannel(0));
    EXPECT_EQ(c.reversed, router_.IsReversed(0));
  }
}

TEST_F(RouterTest, ChannelAllIsPlacedOnEveryChannel) {
  Start(4);
  // kChannelAll asks for the pair on every channel, so Allocate counts all four.
  ElectrodePair* pair = Pair(kChannelAll);
  router_.AddPair(TakeOut(7), TakeOut(8), pair);
  EXPECT_EQ(4, router_.Allocate());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(pair, router_.PairForChannel(c));
}

TEST_F(RouterTest, RequestedChannelsPlaceOnlyThosePairs) {
  Start(4);
  ElectrodePair* fixed = Pair(2);
  ElectrodePair* free = Pair();
  router_.AddPair(TakeOut(7), TakeOut(8), fixed);
  router_.AddPair(TakeOut(1), TakeOut(2), free);
  // Once a channel is requested, only requested pairs are placed, and the free pair gets no
  // channel.
  EXPECT_EQ(1, router_.Allocate());
  EXPECT_EQ(fixed, router_.PairForChannel(2));
  for (int c : {0, 1, 3}) EXPECT_EQ(nullptr, router_.PairForChannel(c));
}

TEST_F(RouterTest, OwnTerminalOnlyWhereThePoleModeOpensTheBus) {
  struct Case {
    const char* legend;
    int poleMode;
    int placed;
  };
  // Only pole mode 1 opens bus R2 for the own terminal's M. Mode 2 opens R3 for N only, so the
  // terminal cannot be placed.
  const Case cases[] = {
      {"no pole mode: nowhere", 0, 0}, {"P1: bus R2 only", 1, 1}, {"P2 opens R3 for N only", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    pairs_.clear();
    Start(4, c.poleMode);
    ElectrodePair* pair = Pair();
    // A terminal code makes the pair a terminal pair rather than an ordinary one.
    router_.AddPair(Terminal(3), TakeOut(5), pair);
    ASSERT_EQ(1u, router_.TerminalPairs().size());
    EXPECT_EQ(c.placed, router_.Allocate());
    if (c.placed) {
      EXPECT_EQ(pair, router_.PairForChannel(0));
      // Own M enters on slot 4: bus R2 is joined on all four boards.
      ExpectRelays({Relay(0, 3, 2), Relay(1, 0, 2, 8), Relay(1, 1, 2, 8), Relay(1, 2, 2, 8),
                    Relay(1, 3, 2, 8), Relay(1, 5, 3)},
                   router_.Result());
    }
  }
}

TEST_F(RouterTest, ExternalElectrodeStaysOnTheBusItWasBoundTo) {
  Start(4);
  ElectrodePair* first = Pair(0);
  ElectrodePair* second = Pair(1);
  router_.AddPair(External(1), TakeOut(2), first);
  router_.AddPair(External(1), TakeOut(3), second);
  // External 1 is bound to the bus it got on channel 0, so the second pair cannot have it on
  // channel 1 and stays unplaced.
  EXPECT_EQ(1, router_.Allocate());
  EXPECT_EQ(first, router_.PairForChannel(0));
  EXPECT_EQ(nullptr, router_.PairForChannel(1));
}

TEST_F(RouterTest, PairsWithInvalidCodesAreIgnored) {
  Start(4);
  // Take-out 0 and external 700 are refused when added, so nothing is queued or placed.
  router_.AddPair(TakeOut(0), TakeOut(2), Pair());
  router_.AddPair(External(700), TakeOut(2), Pair());
  EXPECT_TRUE(router_.OrdinaryPairs().empty());
  EXPECT_EQ(0, router_.Allocate());
  EXPECT_TRUE(router_.Result().empty());
}

}  // namespace
