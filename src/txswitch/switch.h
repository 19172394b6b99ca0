// The instrument's electrode switch: four relay-matrix boards and the relay router. It turns
// a measure's set-up into a list of relay addresses, applies a list on the boards (each board
// on a work thread of its own, all in parallel) and hands the part for external units to the
// external-unit bus. It also builds the switching of the electrode contact test and of the
// borehole-probe modes. Callers hold the PO lock around every operation (and the Instrument
// lock around the set-up); the switch only checks this.
#pragma once

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/device.h"
#include "layout/channel_assignment.h"
#include "layout/switch_address.h"
#include "txswitch/external_switch.h"
#include "txswitch/relay_board.h"
#include "txswitch/relay_router.h"

class Electrode;
class Spread;
class WaitCounter;

// Relay address types.
enum RelayAddressType : int {
  RELAY_STANDARD = 0,
  RELAY_TEST_LOAD_CONNECT = 1,
  RELAY_LOAD1 = 2,
  RELAY_LOAD3 = 3,
  RELAY_TE_PLUS = 4,
  RELAY_TE_MINUS = 5,
  RELAY_TE0 = 6,
  RELAY_TE_NO_CURRENT = 7,
  RELAY_BOARD_INTERCONNECT = 8,
  RELAY_BOARD_ADDRESS = 9,
};

// "Adress: Sw=… C… R… Type=… state=…", the text of a relay address.
wxString RelayAddressText(const ExternalUnitConfig& address);
// The relay-address text, a blank and the electrode code, as one line on standard output.
void PrintRelayAddress(const ExternalUnitConfig& address);

// One relay's state as the service operations list it.
struct RelayStateEntry {
  int board = 0;
  int row = 0;    // bus row (read relays) or position row index (list)
  int group = 0;  // address (read relays) or group
  uint8_t state = 0;
};

// What the switch asks of the receiver, the transmitter, the task and the external units.
// The engine installs them; an absent one means there is nothing of that kind.
struct SwitchPeers {
  // Number of enabled measuring channels (the transmitter monitors do not count).
  std::function<int()> enabledChannels;
  std::function<bool(int channel)> channelExists;
  std::function<bool(int channel)> channelEnabled;
  std::function<void(int channel, const ChannelConnection&)> setReceiverConnection;
  std::function<void(const ChannelConnection&)> setTransmitterConnection;
  // The spread being measured; without one, the spread of the assignment's task.
  std::function<Spread*()> spread;
  // The external-unit bus, or null.
  std::function<ExternalSwitch*()> externalSwitch;
};

// Parameters of the switch; tests shorten them, the defaults are the instrument's.
struct SwitchOptions {
  RelayBoardTiming timing;
  // The longest wait for the boards' jobs of one operation.
  unsigned jobTimeoutMs = 100000;
  // Answers whether a board's work thread may be created; only tests refuse.
  std::function<bool(int board)> threadAllowed;
};

// The abstract switch; most operations do nothing here.
class Switch : public Device {
 public:
  Switch(const wxString& name, Device* parent) : Device(name, parent) {}

  virtual void SetupSwitching(ChannelAssignment*) {}
  virtual void ApplyRelayList(ChannelAssignment* assignment, bool skipExternal) = 0;
  virtual bool CheckExternalReady() { return true; }
  virtual void SetDriverMode(bool) {}
  virtual void ApplyAddresses(const std::vector<ExternalUnitConfig>&, int) {}
  virtual void SetAllRelays(bool) {}
  virtual void ReadRelays(const std::vector<ExternalUnitConfig>&, std::vector<RelayStateEntry>&) {}
  virtual void ListRelayStates(std::vector<RelayStateEntry>&) {}
  virtual void ReinitBoards(std::vector<RelayStateEntry>&) {}
  virtual void BeginElectrodeTest() {}
  virtual void ElectrodeTestSwitching(ChannelAssignment*, Electrode*) {}
  virtual void EndElectrodeTest() {}
  virtual void SetProbeMode(ChannelAssignment*, int) {}
  virtual bool IsReady() { return true; }
};

class S2Switch : public Switch {
 public:
  static constexpr int kBoards = 4;
  static constexpr const char* kBoardPaths[kBoards] = {"/dev/spidev0.4", "/dev/spidev0.5",
                                                       "/dev/spidev0.6", "/dev/spidev0.7"};

  // Creates the boards, tests them, runs the coil tests of the present ones in parallel and
  // returns when all have ended.
  explicit S2Switch(const SwitchPeers& peers = SwitchPeers(),
                    const SwitchOptions& options = SwitchOptions());
  ~S2Switch() override;

  void SetPeers(const SwitchPeers& peers) { peers_ = peers; }

  wxString GetDescription() const override { return StatusText(); }
  void SetupSwitching(ChannelAssignment* assignment) override;
  void ApplyRelayList(ChannelAssignment* assignment, bool skipExternal) override;
  bool CheckExternalReady() override;
  void SetDriverMode(bool on) override;
  void ApplyAddresses(const std::vector<ExternalUnitConfig>& list, int settleUs) override;
  void SetAllRelays(bool on) override;
  void ReadRelays(const std::vector<ExternalUnitConfig>& in,
                  std::vector<RelayStateEntry>& out) override;
  void ListRelayStates(std::vector<RelayStateEntry>& out) override;
  void ReinitBoards(std::vector<RelayStateEntry>& out) override;
  void BeginElectrodeTest() override;
  void ElectrodeTestSwitching(ChannelAssignment* assignment, Electrode* tested) override;
  void EndElectrodeTest() override;
  void SetProbeMode(ChannelAssignment* assignment, int mode) override;

  // Every board's status text in board order.
  wxString StatusText() const;
  void RunOnBoards(bool skipExternal);

  RelayBoard& Board(int index) { return *boards_[index]; }
  RelayRouter& Router() { return *router_; }
  bool JoinsAllBuses() const { return joinAllBuses_; }
  const std::vector<ExternalUnitConfig>& ExternalList() const { return external_; }

 private:
  using BoardJob = std::function<void(RelayBoard&)>;
  struct JobGate;

  // Reset, self test, identity and the parallel coil tests of the present boards.
  void InitBoards();
  // Runs the job on every present board, each on its own thread; between creating and
  // starting the threads, `beforeStart` runs on the caller's thread (when it throws, no job
  // runs). Returns once all ended, or when the jobs' time limit passed.
  void RunJobs(const BoardJob& job, const char* creationError,
               const std::function<void()>& beforeStart);
  // Joins the jobs that outlived the wait of their operation.
  void JoinLateJobs();
  void ClearWanted();
  void ApplyAddress(const ExternalUnitConfig& address);
  RelayBoard* BoardAt(int index);
  Spread* SpreadOf(ChannelAssignment* assignment) const;
  ExternalSwitch* External() const;

  SwitchPeers peers_;
  SwitchOptions options_;
  std::unique_ptr<RelayRouter> router_;
  std::array<std::unique_ptr<RelayBoard>, kBoards> boards_;
  std::vector<ExternalUnitConfig> external_;
  bool joinAllBuses_ = true;
  std::vector<std::thread> lateJobs_;
};
