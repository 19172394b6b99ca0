// The ground as the transmitter's load, through the sample stream that owns the ground model.
#include "sim/sim_tx_ground_load.h"

#include <utility>

#include "sim/sim_sample_stream.h"

// Holds the stream weakly, so the load does not keep the sample stream alive; every use locks it
// first and does nothing once the stream is gone.
SimTxGroundLoad::SimTxGroundLoad(std::weak_ptr<SimSampleStream> stream)
    : stream_(std::move(stream)) {}

void SimTxGroundLoad::Connect(std::vector<SimElectrodeId> busA, std::vector<SimElectrodeId> busB) {
  std::lock_guard<std::mutex> lock(mutex_);
  busA_ = std::move(busA);
  busB_ = std::move(busB);
  // The stored current is applied again, so an output that is on moves to the new electrodes at
  // once.
  Apply();
}

double SimTxGroundLoad::LoadOhm() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::shared_ptr<SimSampleStream> stream = stream_.lock();
  // Once the stream is gone, the load reads as no contact.
  if (!stream) return SimGroundModel::kNoContact;
  const std::vector<SimElectrodeId> a = busA_, b = busB_;
  return stream->GroundValue(
      [&a, &b](const SimGroundModel& ground) { return ground.LoadResistance(a, b); });
}

void SimTxGroundLoad::Drive(double amperes) {
  std::lock_guard<std::mutex> lock(mutex_);
  amperes_ = amperes;
  Apply();
}

void SimTxGroundLoad::Apply() {
  const std::shared_ptr<SimSampleStream> stream = stream_.lock();
  if (!stream) return;
  // Current flows only while each bus holds exactly one electrode. Otherwise the last pair that
  // was driven is set to 0 A, so a dipole left from an earlier connection stops. For example,
  // after Connect({e1},{e2}) and then Connect({e1,e3},{e2}), the second call sets 0 A on e1–e2.
  if (busA_.size() == 1 && busB_.size() == 1) {
    drivenA_ = busA_.front();
    drivenB_ = busB_.front();
    stream->SetTransmitterCurrent(drivenA_, drivenB_, amperes_);
  } else {
    stream->SetTransmitterCurrent(drivenA_, drivenB_, 0);
  }
}
