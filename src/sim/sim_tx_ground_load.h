// The transmitter's output terminals on electrodes of the simulated ground: the load the
// controller sees is the ground model's resistance between the electrodes on its two output
// buses, and the current it drives flows through the ground that the receiver channels see.
// The relay switch connects the buses; tests may connect them directly.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "sim/sim_ground_model.h"
#include "sim/sim_tx_controller.h"

class SimSampleStream;

class SimTxGroundLoad : public SimTxLoad {
 public:
  explicit SimTxGroundLoad(std::weak_ptr<SimSampleStream> stream);

  // The electrodes on bus A (the output's positive side) and bus B; an empty bus is open.
  // The present output flows on through the new connection.
  void Connect(std::vector<SimElectrodeId> busA, std::vector<SimElectrodeId> busB);

  double LoadOhm() override;
  // The ground model takes one source dipole: current reaches the ground only while each bus
  // holds exactly one electrode (a contact test with several on a bus drives none there).
  void Drive(double amperes) override;

 private:
  void Apply();  // with mutex_ held

  std::mutex mutex_;
  std::weak_ptr<SimSampleStream> stream_;
  std::vector<SimElectrodeId> busA_, busB_;
  double amperes_ = 0;
  SimElectrodeId drivenA_, drivenB_;
};
