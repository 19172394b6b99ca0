// The internal switch. Board jobs run on work threads awaited through a WaitCounter with its
// time limit and always joined, at the latest before the boards are used again or destroyed;
// a board whose thread could not be created gives its count back at once, so it never makes
// the wait run into its time-out.

#include "txswitch/switch.h"

#include <wx/log.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/locks.h"
#include "core/zul_thread.h"
#include "layout/electrode.h"
#include "layout/protocol.h"
#include "layout/spread.h"
#include "store/task.h"

namespace {

// Passed as the source of the SwitchError thrown when a current electrode of the measure is not in
// the spread.
constexpr int kSourceSwitch = 8;
// Standard internal addresses number the take-outs across the boards from 1. For example, address
// 20 gives board (20 - 1) / 16 = 1 and group 19 % 16 + 1 = 4.
constexpr int kTakeOutsPerBoard = 16;
// ListRelayStates splits a position index i into row i % 10 and group i / 10. For example,
// position 23 gives row 3 and group 2.
constexpr int kRowsPerGroup = 10;
// Group 0 holds the bus joints. ClearWanted closes them by default, and the TE0 and TE-no-current
// types open them again.
constexpr int kJointGroup = 0;
// The load relays live in this group on board 0, at fixed rows that do not depend on the address's
// bus row.
constexpr int kLoadGroup = 17;
constexpr int kTestLoadRow = 3;
constexpr int kLoad1Row = 4;
constexpr int kLoad3Row = 5;
// The TE+ and TE- relays are on board 0 at the address's own bus row.
constexpr int kTePlusGroup = 16;
constexpr int kTeMinusGroup = 15;
// Bus rows of the current pair. Board rows are these plus one, so buses 0 and 1 are rows 1 and 2.
constexpr int kCurrentBusA = 0;
constexpr int kCurrentBusB = 1;
// Upper bound of the board index derived from a take-out address in the electrode test.
constexpr int kInstrumentSlot = 4;
// SetupSwitching looks at receiver channels 0 to 11.
constexpr int kReceiverChannels = 12;
// The error code of a switching that cannot be built.
constexpr int kSwitchingError = 1;

// The texts follow the order of RelayAddressType, so RELAY_BOARD_ADDRESS (9) is the last index.
// Negative or larger types give "Unknown mode".
const char* AddressTypeText(int type) {
  static const char* const kTexts[] = {
      "Standard",      "Test load connect", "Load1",       "Load3", "TE+", "TE-", "TE0",
      "TE no current", "BoardInterconnect", "BoardAddress"};
  return type >= 0 && type <= RELAY_BOARD_ADDRESS ? kTexts[type] : "Unknown mode";
}

// Picks the smallest wiring table that holds the enabled count: 0 to 4 gives 4, 5 to 8 gives 8,
// and 9 or more gives 12.
int WiringTableFor(int enabledChannels) {
  if (enabledChannels <= 4) return 4;
  if (enabledChannels <= 8) return 8;
  return 12;
}

}  // namespace

// Only the board-address form prints the board number (value) as "B%d". C and R are padded to two
// places.
wxString RelayAddressText(const ExternalUnitConfig& a) {
  const char* state = a.state ? "ON" : "OFF";
  if (a.addressType == RELAY_BOARD_ADDRESS) {
    return wxString::Format("Adress: Sw=%d B%d C%2d R%2d Type=%s state=%s", a.switchId, a.value,
                            a.address, a.busRow, AddressTypeText(a.addressType), state);
  }
  return wxString::Format("Adress: Sw=%d C%2d R%2d Type=%s state=%s", a.switchId, a.address,
                          a.busRow, AddressTypeText(a.addressType), state);
}

void PrintRelayAddress(const ExternalUnitConfig& address) {
  printf("%s %d\n", static_cast<const char*>(RelayAddressText(address).utf8_str()),
         ElectrodeRef(address).Code());
  // The flush makes the line appear at once even when standard output is buffered.
  fflush(stdout);
}

// ---- Work threads

// The threads of one operation wait at a common gate until all are created, so the caller can
// command the external units between creating and starting them. A gate that is cancelled
// (the caller's part failed) lets them end without running their jobs.
struct S2Switch::JobGate {
  // Guards both flags; cancelled is read only after open was seen under this mutex.
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  bool cancelled = false;

  // Sets both flags under the lock and notifies after releasing it. RunJobs calls this exactly
  // once per operation, on every path that has started threads.
  void Open(bool cancel) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
      cancelled = cancel;
    }
    opened.notify_all();
  }
  // Waits for the gate; whether the job may run.
  bool Pass() {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers spurious wake-ups. A thread that reaches the gate after it opened
    // passes without waiting.
    opened.wait(lock, [this] { return open; });
    return !cancelled;
  }
};

// ---- Construction

S2Switch::S2Switch(const SwitchPeers& peers, const SwitchOptions& options)
    : Switch("QVSwitch", nullptr), peers_(peers), options_(options) {
  // Board names count from 1, and indices from 0. Each board gets its own device path.
  for (int b = 0; b < kBoards; ++b) {
    boards_[b] = std::make_unique<RelayBoard>(wxString::Format("Relayboard%d", b + 1), this,
                                              kBoardPaths[b], b, options_.timing);
  }
  // InitBoards does not use router_, so creating the router afterwards is harmless.
  InitBoards();
  router_ = std::make_unique<RelayRouter>();
}

// Joins late jobs so that no thread outlives the boards it points into.
S2Switch::~S2Switch() { JoinLateJobs(); }

// Reset and self test run on every board, and identity only on the present ones. The coil tests
// then run in parallel with no step before start.
void S2Switch::InitBoards() {
  for (auto& board : boards_) {
    board->Reset();
    board->SelfTest();
    if (board->IsPresent()) {
      board->ReadIdentity();
      board->PrintIdentity();
    }
  }
  RunJobs([](RelayBoard& board) { board.CoilTest(); }, "Can't create thread!", nullptr);
}

// Blocks until each leftover thread ends, however long its job still takes.
void S2Switch::JoinLateJobs() {
  for (std::thread& late : lateJobs_) late.join();
  lateJobs_.clear();
}

void S2Switch::RunJobs(const BoardJob& job, const char* creationError,
                       const std::function<void()>& beforeStart) {
  // A job that outlived an earlier wait still works on its board: no second job may join it.
  JoinLateJobs();
  // Shared pointers keep the gate and counter alive for threads that outlive this call.
  auto gate = std::make_shared<JobGate>();
  auto counter = std::make_shared<WaitCounter>();
  std::vector<std::thread> jobs;
  for (auto& board : boards_) {
    if (!board->IsPresent()) continue;
    // Counted before the thread exists, and given back when it cannot be created.
    counter->Add(options_.jobTimeoutMs);
    // Without a threadAllowed callback every board may get a thread. A refused board is handled
    // like one whose thread failed to start.
    const bool allowed = !options_.threadAllowed || options_.threadAllowed(board->Index());
    bool launched = false;
    if (allowed) {
      try {
        RelayBoard* target = board.get();
        // The job is captured by copy and the board by raw pointer. The board outlives the thread
        // because it is joined here, in JoinLateJobs or in the destructor.
        jobs.emplace_back([target, job, gate, counter] {
          if (gate->Pass()) job(*target);
          // The count is released whether or not the job ran, so a cancelled gate still balances
          // every Add.
          counter->Release();
        });
        launched = true;
      } catch (const std::system_error&) {
      }
    }
    // With no thread, the error is logged and the count given back at once, so WaitAll does not
    // wait on this board.
    if (!launched) {
      wxLogError("%s", creationError);
      counter->Release();
    }
  }
  try {
    // Runs while every created thread is parked at the gate, so external units are commanded
    // before any board job starts.
    if (beforeStart) beforeStart();
  } catch (...) {
    // A failing beforeStart cancels the gate. The threads then release their counts without
    // running, are joined, and the exception goes on to the caller.
    gate->Open(true);
    for (std::thread& thread : jobs) thread.join();
    throw;
  }
  gate->Open(false);
  // When every count came back, each thread is past its job and the joins end quickly.
  if (counter->WaitAll()) {
    for (std::thread& thread : jobs) thread.join();
  } else {
    // The wait's limit passed: the caller goes on, and the jobs still running are joined
    // before the boards are used again or go.
    for (std::thread& thread : jobs) lateJobs_.push_back(std::move(thread));
  }
}

RelayBoard* S2Switch::BoardAt(int index) {
  // Out-of-range indices give null, so the set helper in ApplyAddress silently drops addresses
  // with a bad board number.
  return index >= 0 && index < kBoards ? boards_[index].get() : nullptr;
}

ExternalSwitch* S2Switch::External() const {
  // Null when no external-switch peer is installed or it answers null.
  return peers_.externalSwitch ? peers_.externalSwitch() : nullptr;
}

Spread* S2Switch::SpreadOf(ChannelAssignment* assignment) const {
  // The peer's spread takes precedence. Otherwise the spread comes from the assignment's task when
  // that is a Task, and it is null when neither exists.
  if (peers_.spread) return peers_.spread();
  Task* task = assignment ? dynamic_cast<Task*>(assignment->GetTask()) : nullptr;
  return task ? task->GetSpread() : nullptr;
}

wxString S2Switch::StatusText() const {
  wxString text;
  for (const auto& board : boards_) text += board->StatusText();
  return text;
}

// ---- Applying relay lists

void S2Switch::ClearWanted() {
  // Absent boards keep their wanted state. On present ones everything goes off, then the joints of
  // rows 1 and 2 (or of every bus while joinAllBuses_ holds) are closed.
  for (auto& board : boards_) {
    if (!board->IsPresent()) continue;
    board->SetAllWanted(false);
    const int joinedBuses = joinAllBuses_ ? RelayRouter::kBuses : 2;
    for (int row = 1; row <= joinedBuses; ++row) board->SetWanted(row, kJointGroup, true);
  }
  // Emptied so that only the addresses applied after this point reach the external units.
  external_.clear();
}

void S2Switch::ApplyAddress(const ExternalUnitConfig& a) {
  // Board rows count from 1. For example, bus row 0 is row 1.
  const int row = a.busRow + 1;
  auto set = [this](int board, int row, int group, bool on) {
    if (RelayBoard* target = BoardAt(board)) target->SetWanted(row, group, on);
  };
  switch (a.addressType) {
    case RELAY_STANDARD:
      // Standard addresses of external units or the probe are not set here; they are collected for
      // the external bus.
      if (a.switchId == SWITCH_ID_INTERNAL) {
        // Take-outs count from 1; anything below names no relay.
        if (a.address >= 1) {
          set((a.address - 1) / kTakeOutsPerBoard, row, (a.address - 1) % kTakeOutsPerBoard + 1,
              true);
        }
      } else if (a.switchId == SWITCH_ID_EXTERNAL || a.switchId == SWITCH_ID_PROBE) {
        external_.push_back(a);
      }
      break;
    case RELAY_TEST_LOAD_CONNECT:
      set(0, kTestLoadRow, kLoadGroup, true);
      break;
    case RELAY_LOAD1:
      set(0, kLoad1Row, kLoadGroup, true);
      break;
    case RELAY_LOAD3:
      set(0, kLoad3Row, kLoadGroup, true);
      break;
    case RELAY_TE_PLUS:
      set(0, row, kTePlusGroup, true);
      break;
    case RELAY_TE_MINUS:
      set(0, row, kTeMinusGroup, true);
      break;
    // Closes TE- and opens the joint of the same row on board 0.
    case RELAY_TE0:
      set(0, row, kTeMinusGroup, true);
      set(0, row, kJointGroup, false);
      break;
    case RELAY_TE_NO_CURRENT:
      set(0, row, kJointGroup, false);
      break;
    case RELAY_BOARD_INTERCONNECT:
      // Here the address field names the board, and the joint of the given row is closed there.
      if (a.switchId == SWITCH_ID_INTERNAL) set(a.address, row, kJointGroup, true);
      break;
    // Value names the board, address the group, and state is applied as given, so this type can
    // also switch a relay off.
    case RELAY_BOARD_ADDRESS:
      if (a.switchId == SWITCH_ID_INTERNAL) {
        set(a.value, row, a.address, a.state);
      } else if (a.switchId == SWITCH_ID_PROBE) {
        external_.push_back(a);
      }
      break;
    // Unknown address types change nothing.
    default:
      break;
  }
}

// Clearing first makes the relay list the whole wanted state of the boards.
void S2Switch::ApplyRelayList(ChannelAssignment* assignment, bool skipExternal) {
  ClearWanted();
  for (const ExternalUnitConfig& address : assignment->RelayList()) ApplyAddress(address);
  RunOnBoards(skipExternal);
}

// Every board applies its wanted relays and reads them back in parallel. The external selection is
// sent first in beforeStart; if it throws, no board switches.
void S2Switch::RunOnBoards(bool skipExternal) {
  LockedPO(__FILE__, __LINE__);
  ExternalSwitch* external = skipExternal ? nullptr : External();
  RunJobs(
      [](RelayBoard& board) {
        board.ApplyAll();
        board.ReadBackAll();
      },
      "*** Can't create thread!",
      [this, external] {
        if (external) external->ApplySelection(external_);
      });
}

// ---- Measure set-up

void S2Switch::SetupSwitching(ChannelAssignment* assignment) {
  // Both locks are only checked here, not taken.
  LockedPO(__FILE__, __LINE__);
  LockedInstrument(__FILE__, __LINE__);
  ProtocolMeasure* measure = assignment->GetMeasure();
  ProtocolTask* task = assignment->GetTask();
  std::vector<ExternalUnitConfig>& relays = assignment->RelayList();
  const int mode = assignment->GetMode();
  // Mode 0 builds the list from the measure, and modes 1 to 3 just empty it. Other modes keep the
  // list as it is; all of them then get the extra set-up appended.
  if (mode == 0) {
    relays.clear();
    for (ChannelConnection& entry : assignment->Channels()) entry = ChannelConnection();
    if (!measure) return;

    // The current pair goes to the transmitter outputs on buses 0 and 1.
    for (ElectrodePair& pair : measure->pairs) {
      if (!pair.IsTx()) continue;
      Electrode* a = pair.GetElectrode(task, true);
      Electrode* b = pair.GetElectrode(task, false);
      if (!a || !b) {
        throw SwitchError(kSourceSwitch, kSwitchingError,
                          wxString::Format("Measure %d: a current electrode is not in the spread",
                                           assignment->GetMeasureId()),
                          SWITCH_ID_INTERNAL, -1, -1);
      }
      if (peers_.setTransmitterConnection) {
        ChannelConnection connection;
        connection.channel = 0;
        connection.pair = &pair;
        peers_.setTransmitterConnection(connection);
      }
      // The current electrodes go on bus rows 0 and 1, whatever bus row their own address had.
      ExternalUnitConfig first = a->GetSwitchAddress();
      first.busRow = kCurrentBusA;
      ExternalUnitConfig second = b->GetSwitchAddress();
      second.busRow = kCurrentBusB;
      relays.push_back(first);
      relays.push_back(second);
      break;
    }

    // The enabled receiver channels' inputs. An entry of a wiring table is taken when the
    // channel that would measure through it (its logical channel) exists and is enabled.
    auto exists = [this](int c) { return !peers_.channelExists || peers_.channelExists(c); };
    // An absent channelEnabled peer enables no channel, whereas an absent channelExists peer lets
    // every channel exist.
    auto enabled = [this](int c) { return peers_.channelEnabled && peers_.channelEnabled(c); };
    const int enabledCount = peers_.enabledChannels ? peers_.enabledChannels() : 0;
    Spread* spread = SpreadOf(assignment);
    // Without a spread the pole mode is 0.
    router_->SetPoleMode(spread ? spread->GetFixedRxTerminals() : 0);
    router_->Reset();
    const int table = WiringTableFor(enabledCount);
    router_->SelectRouteTable(table);
    for (const ChannelWiring& wiring : ReceiverWiringTable(table)) {
      if (wiring.used && exists(wiring.channel) && enabled(wiring.channel)) {
        router_->AddWiring(wiring);
      }
    }

    // Pairs whose electrodes are not both found are skipped and not counted.
    bool anyReceiverPair = false;
    for (ElectrodePair& pair : measure->pairs) {
      if (!pair.IsMeasurable(task)) continue;
      Electrode* m = pair.GetElectrode(task, true);
      Electrode* n = pair.GetElectrode(task, false);
      if (!m || !n) continue;
      router_->AddPair(m->GetSwitchAddress(), n->GetSwitchAddress(), &pair);
      anyReceiverPair = true;
    }
    // Without any receiver pair this returns before allocation and before the extra set-up, and
    // joinAllBuses_ is left unchanged.
    if (!anyReceiverPair) return;

    router_->Allocate();
    router_->CopyRelays(*assignment);
    // From here on ClearWanted closes only the joints of the two current buses.
    joinAllBuses_ = false;

    std::vector<ChannelConnection>& channels = assignment->Channels();
    // Each existing channel is first cleared at the receiver, then connected only when it is
    // enabled and the router gave it a pair.
    for (int g = 0; g < kReceiverChannels; ++g) {
      if (!exists(g)) continue;
      if (peers_.setReceiverConnection) peers_.setReceiverConnection(g, ChannelConnection());
      ElectrodePair* pair = enabled(g) ? router_->PairForChannel(g) : nullptr;
      if (!pair) continue;
      ChannelConnection connection;
      connection.channel = g;
      connection.pair = pair;
      connection.flag = router_->IsReversed(g) ? 1 : 0;
      // Grows the channel list to hold index g. For example, size 4 and g = 6 give size 7.
      if (static_cast<int>(channels.size()) < g + 1) channels.resize(g + 1);
      channels[g] = connection;
      if (peers_.setReceiverConnection) peers_.setReceiverConnection(g, connection);
    }
  } else if (mode >= 1 && mode <= 3) {
    relays.clear();
  }
  // Appended for every mode, including ones whose list was kept.
  if (measure && measure->GetExtraSetup()) {
    const std::vector<ExternalUnitConfig>& extra = measure->GetExtraSetup()->switchEntries;
    relays.insert(relays.end(), extra.begin(), extra.end());
  }
}

// ---- Electrode test

void S2Switch::ElectrodeTestSwitching(ChannelAssignment* assignment, Electrode* tested) {
  LockedInstrument(__FILE__, __LINE__);
  std::vector<ExternalUnitConfig>& relays = assignment->RelayList();
  relays.clear();
  Spread* spread = SpreadOf(assignment);
  // Without a spread or a tested electrode the list stays empty and the external switch is not
  // told.
  if (!spread || !tested) return;

  bool haveTerminalA = false;
  bool haveTerminalB = false;
  for (size_t i = 0; i < spread->GetElectrodeTableSize(); ++i) {
    const Electrode* e = spread->GetElectrode(i);
    if (!e) continue;
    haveTerminalA = haveTerminalA || e->IsFixedTerminalA();
    haveTerminalB = haveTerminalB || e->IsFixedTerminalB();
  }
  // The tested electrode on bus 0 as A and the others on bus 1 as B, or the other way round
  // for the fixed terminal B or an electrode that cannot take role A.
  bool testedOnA = !tested->IsFixedTerminalB();
  if (!tested->CanTakeRole(testedOnA ? ROLE_A : ROLE_B)) testedOnA = !testedOnA;
  const int testedRole = testedOnA ? ROLE_A : ROLE_B;
  const int othersRole = testedOnA ? ROLE_B : ROLE_A;
  const int testedBus = testedOnA ? kCurrentBusA : kCurrentBusB;
  const int othersBus = testedOnA ? kCurrentBusB : kCurrentBusA;
  const bool testedPlaced = tested->CanTakeRole(testedRole);

  ExternalUnitConfig testedAddress = tested->GetSwitchAddress();
  testedAddress.busRow = testedBus;
  // The tested electrode goes on its bus when placeable, and every other electrode on the other
  // bus when it can take the other role. Addresses of the external switch stay out of this list.
  for (size_t i = 0; i < spread->GetElectrodeTableSize(); ++i) {
    Electrode* e = spread->GetElectrode(i);
    if (!e) continue;
    ExternalUnitConfig address = e->GetSwitchAddress();
    if (e == tested) {
      if (!testedPlaced) continue;
      address.busRow = testedBus;
    } else {
      if (!e->CanTakeRole(othersRole)) continue;
      address.busRow = othersBus;
    }
    if (address.switchId != SWITCH_ID_EXTERNAL) relays.push_back(address);
  }

  LockedPO(__FILE__, __LINE__);
  if (ExternalSwitch* external = External()) {
    // When the tested electrode cannot be placed, the external switch gets an address made of -1
    // values instead.
    external->Connect(testedBus,
                      testedPlaced ? testedAddress : ExternalUnitConfig{-1, -1, -1, 0, 0, true});
  }
  // The joint is opened only when the spread has both fixed terminals.
  if (haveTerminalA && haveTerminalB) {
    // Opens the joint of the tested electrode's bus on its own board.
    const int board =
        testedAddress.addressType == RELAY_BOARD_ADDRESS
            ? testedAddress.value
            : std::min((testedAddress.address - 1) / kTakeOutsPerBoard, kInstrumentSlot);
    // For example, take-out address 40 gives board 39 / 16 = 2. Board addresses give their value
    // directly.
    if (testedBus == kCurrentBusA && !tested->IsFixedTerminalA()) {
      relays.push_back({SWITCH_ID_INTERNAL, 0, kCurrentBusA, RELAY_BOARD_ADDRESS, board, false});
    }
    if (testedBus == kCurrentBusB && !tested->IsFixedTerminalB()) {
      relays.push_back({SWITCH_ID_INTERNAL, 0, kCurrentBusB, RELAY_BOARD_ADDRESS, board, false});
    }
  }
}

// ---- Probe modes and external units

void S2Switch::SetProbeMode(ChannelAssignment* assignment, int mode) {
  // One probe board-address entry carries the mode as its value. ApplyAddress later routes it to
  // the external list.
  ClearWanted();
  assignment->RelayList().clear();
  for (ChannelConnection& entry : assignment->Channels()) entry = ChannelConnection();
  assignment->RelayList().push_back({SWITCH_ID_PROBE, 0, 0, RELAY_BOARD_ADDRESS, mode, false});
}

bool S2Switch::CheckExternalReady() {
  LockedPO(__FILE__, __LINE__);
  if (ExternalSwitch* external = External()) external->CheckReady();
  // Answers true whatever the external check found.
  return true;
}

void S2Switch::BeginElectrodeTest() {
  LockedPO(__FILE__, __LINE__);
  if (ExternalSwitch* external = External()) external->PrepareElectrodeTest();
}

void S2Switch::EndElectrodeTest() {
  LockedPO(__FILE__, __LINE__);
  if (ExternalSwitch* external = External()) external->Release();
}

// ---- Service operations

void S2Switch::SetDriverMode(bool on) {
  // Reaches every board, present or not.
  for (auto& board : boards_) board->SetDriverMode(on);
}

// The wanted state is not cleared first, so these addresses add to the current state and external
// list. The extra settle time holds only for this run.
void S2Switch::ApplyAddresses(const std::vector<ExternalUnitConfig>& list, int settleUs) {
  for (const ExternalUnitConfig& address : list) ApplyAddress(address);
  for (auto& board : boards_) board->SetExtraSettle(settleUs);
  RunOnBoards(false);
  for (auto& board : boards_) board->SetExtraSettle(0);
}

// Only present boards change, and the result is applied at once, external selection included.
void S2Switch::SetAllRelays(bool on) {
  for (auto& board : boards_) {
    if (board->IsPresent()) board->SetAllWanted(on);
  }
  RunOnBoards(false);
}

void S2Switch::ReadRelays(const std::vector<ExternalUnitConfig>& in,
                          std::vector<RelayStateEntry>& out) {
  for (const ExternalUnitConfig& address : in) {
    // Only internal board addresses are read; value names the board and busRow + 1 the row.
    if (address.addressType != RELAY_BOARD_ADDRESS || address.switchId != SWITCH_ID_INTERNAL) {
      continue;
    }
    RelayBoard* board = BoardAt(address.value);
    uint8_t state = 0;
    // Entries whose board is absent or whose check fails are left out of the result.
    if (board && board->CheckRelay(address.busRow + 1, address.address, &state)) {
      out.push_back({address.value, address.busRow, address.address, state});
    }
  }
}

void S2Switch::ListRelayStates(std::vector<RelayStateEntry>& out) {
  for (auto& board : boards_) {
    if (!board->IsPresent()) continue;
    // Reads the board back first, so the states listed are the ones just read.
    board->ReadBackAll();
    for (int i = 0; i < RelayBoard::kPositions; ++i) {
      // Positions are passed to State counting from 1, while i counts from 0.
      out.push_back({board->Index(), i % kRowsPerGroup, i / kRowsPerGroup, board->State(i + 1)});
    }
  }
}

void S2Switch::ReinitBoards(std::vector<RelayStateEntry>& out) {
  // Repeats the full start-up test, then lists every present board's relays.
  InitBoards();
  ListRelayStates(out);
}
