// The simulated instrument's electrode switching network: four relay boards on
// "/dev/spidev0.4" to "/dev/spidev0.7" and the ten internal buses R0 to R9, each cut into five
// segments (slots 0 to 3 on the boards, slot 4 on the instrument side). The boards' contacts
// decide which electrodes meet on which net; from that the network tells the ground model
// which electrodes every receiver channel sees, and answers the transmitter which electrodes
// its outputs A (R0) and B (R1) reach. Connections the instrument must never make (two
// electrodes on one receiver net, R0 joined with R1, a receiver input on a transmitter net)
// are recorded as violations when the settled state is checked.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_ground_model.h"
#include "sim/sim_relay_board.h"

class SimDeviceRegistry;
class SimSampleStream;

struct SimRelayNetworkOptions {
  SimRelayBoardOptions board;
};

class SimRelayNetwork : public std::enable_shared_from_this<SimRelayNetwork> {
 public:
  static constexpr int kBoards = 4;
  static constexpr int kBuses = 10;
  static constexpr int kSlots = 5;
  static constexpr int kInstrumentSlot = 4;
  // The test load between R0 and R1 (board 0, group 17, row 3).
  static constexpr double kTestLoadOhm = 1000.0;
  static constexpr const char* kBoardPaths[kBoards] = {"/dev/spidev0.4", "/dev/spidev0.5",
                                                       "/dev/spidev0.6", "/dev/spidev0.7"};

  explicit SimRelayNetwork(const SimRelayNetworkOptions& options = SimRelayNetworkOptions());

  // Attaches the boards' SPI buses; the ground model behind stream sees the connections.
  void AttachTo(SimDeviceRegistry& registry, std::shared_ptr<SimSampleStream> stream);
  // How many measuring channels the receiver has enabled (chooses the wiring of the channel
  // inputs: up to 4, up to 8, or 12). Without a source the 4-channel wiring holds.
  void SetEnabledChannelSource(std::function<int()> source);
  // Told the electrodes on the transmitter outputs A (R0) and B (R1) whenever they change.
  using OutputListener =
      std::function<void(std::vector<SimElectrodeId> busA, std::vector<SimElectrodeId> busB)>;
  void SetOutputListener(OutputListener listener);
  // The spread's pole mode (0 to 8): which buses the own terminals M and N reach on slot 4.
  // An own terminal takes part only when the ground model has an electrode in contact on it.
  void SetPoleMode(int mode);
  // The board's device path disappears: opening it fails as for a missing board.
  void RemoveBoard(int board);

  SimRelayBoard& Board(int board) { return *boards_[board]; }

  // The electrodes output 0 (A, bus R0) or output 1 (B, bus R1) reaches, in address order.
  std::vector<SimElectrodeId> OutputElectrodes(int output) const;
  // Whether the test load joins R0 and R1.
  bool TestLoadConnected() const;
  // The electrodes the logical channel sees (open when either input has none or several).
  SimChannelPair ChannelPair(int channel) const;

  // The ground's electrodes on the own terminals changed (the probe put its electrodes on
  // them or took them away): the nets are worked out again.
  void TerminalsChanged() { OnContactsChanged(); }

  // Checks the present state for forbidden connections, records new ones, and answers every
  // violation of the network and its boards so far.
  std::vector<std::string> Violations();

 private:
  struct Net {
    std::set<SimElectrodeId> electrodes;
    std::set<int> buses;
  };
  struct State {
    // Net index per bus and slot.
    std::array<std::array<int, kSlots>, kBuses> netOf{};
    std::vector<Net> nets;
    bool testLoad = false;
  };

  State Compute() const;
  void OnContactsChanged();
  int WiringTable() const;

  SimRelayNetworkOptions options_;
  std::array<std::shared_ptr<SimRelayBoard>, kBoards> boards_;
  std::array<std::shared_ptr<SimSpiBus>, kBoards> buses_;
  SimDeviceRegistry* registry_ = nullptr;
  std::weak_ptr<SimSampleStream> stream_;

  // Serialises whole updates, so the ground and the transmitter see them in their order.
  std::mutex updateMutex_;
  mutable std::mutex mutex_;
  std::function<int()> enabledChannels_;
  OutputListener outputListener_;
  std::vector<SimElectrodeId> outputs_[2];
  int poleMode_ = 0;
  std::set<std::string> violations_;
  std::vector<std::string> violationOrder_;
};
