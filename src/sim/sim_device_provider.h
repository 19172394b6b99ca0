// The simulated instrument as a device provider: drivers open their device paths in the
// registry where the simulated boards are attached; serial units sit on pseudo-terminals; the
// data storage is a directory; host actions are recorded and never applied.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_provider.h"
#include "platform/linux/linux_host_services.h"
#include "sim/sim_adc_bus.h"
#include "sim/sim_device_registry.h"
#include "sim/sim_fpga_board.h"
#include "sim/sim_gps.h"
#include "sim/sim_ground_scenario.h"
#include "sim/sim_host_services.h"
#include "sim/sim_relay_network.h"
#include "sim/sim_sample_stream.h"
#include "sim/sim_sensor_adc.h"
#include "sim/sim_ssp_units.h"
#include "sim/sim_storage.h"
#include "sim/sim_tx_controller.h"
#include "sim/sim_tx_ground_load.h"

struct SimOptions {
  // The directory that stands for the data storage; created when missing.
  std::filesystem::path storageRoot;
  // USB media the mount table lists, such as "/media/sda1".
  std::vector<std::string> usbMounts;
  // The GPS receiver's serial device; empty: the instrument has no receiver.
  std::string gpsDevice;
  // The line of the external units (a chain of two electrode selectors); empty: none.
  std::string externalUnitDevice;
  // The relay boards and the bus network behind them.
  SimRelayNetworkOptions relays;
  // The field the electrodes stand in; empty: a ground without electrodes, where tests
  // place their own.
  std::optional<SimGroundScenario> ground;
  // How many transmitter set-ups find no stable working point (negative: every one).
  int unstableTxSetups = 0;
};

// The options from the configuration: "/Simulator/DataStorageDirectory" (default the user's
// data directory followed by "/sim/hda1") and "/Simulator/UsbMounts" (mount points separated
// by commas, default none); the GPS receiver sits on the program's "/GPS/Device" (default
// "/dev/ttyS3"); the external units on the program's "/Switch/ESDevice" (default "/dev/ttyS2").
// The field: "/Simulator/ResistivityOhmM" (100), "/Simulator/Chargeability" (0, V/V),
// "/Simulator/DebyeTauSec" (1), "/Simulator/TakeOuts" (64), "/Simulator/SpacingM" (1),
// "/Simulator/ContactOhm" (take-outs' interface resistances by number, the last for the rest;
// default 0), "/Simulator/NoContact" (take-outs without contact; default none),
// "/Simulator/SelfPotentialMv" (take-outs' self potentials in mV by number, the last for the
// rest; default 0) and "/Simulator/SelfPotentialDriftMvPerS" (one drift of every take-out's
// self potential; default 0). The borehole: "/Simulator/Borehole" (its position "x,y" in
// metres; default none: the external units' line carries two electrode selectors, with a
// borehole it carries the borehole probe), "/Simulator/ProbeDepthM" (50, the probe's current
// electrode below the surface) and "/Simulator/ProbeSpacingM" (0.5, from the current electrode
// up to the potential electrode). The fault of the transmitter: "/Simulator/UnstableTxSetups" (0;
// -1 every set-up). A value the simulator can not use (no number, a resistivity, time or
// spacing not above 0, a chargeability outside 0 to 1, no take-out) gives the key's default,
// and a line on standard error names the key, the value and the default.
SimOptions ReadSimOptions();

class SimDeviceProvider : public DeviceProvider {
 public:
  explicit SimDeviceProvider(const SimOptions& options);

  SimDeviceRegistry& Registry() { return registry_; }
  SimFpgaBoard& FpgaBoard() { return *fpgaBoard_; }
  SimSensorAdc& SensorAdc() { return *sensorAdc_; }
  SimAdcBus& AdcBus() { return *adcBus_; }
  SimTxController& TxController() { return *txController_; }
  SimSampleStream& SampleStream() { return *sampleStream_; }
  // The transmitter's output on ground electrodes (bus A, bus B): from the first call on the
  // controller's load is the ground model's. The relay switch's part; tests call it directly.
  void ConnectTransmitterOutput(std::vector<SimElectrodeId> busA, std::vector<SimElectrodeId> busB);
  SimRelayNetwork& RelayNetwork() { return *relayNetwork_; }
  SimStorage& DataStorage() { return storage_; }
  // The GPS receiver, null without one.
  SimGps* Gps() { return gps_.get(); }
  // The external units, null without them.
  SimSspUnits* SspUnits() { return sspUnits_.get(); }
  const SimHostRecord& HostRecord() const { return hostRecord_; }

  bool IsSimulated() const override { return true; }
  bool DeviceExists(const std::string& path) override;
  std::unique_ptr<SpiPort> OpenSpiPort(const std::string& path, DeviceError* error) override;
  std::unique_ptr<SampleStreamDevice> OpenSampleStream(const std::string& path,
                                                       SampleStreamKind kind,
                                                       DeviceError* error) override;
  std::unique_ptr<FpgaConfigDevice> OpenFpgaConfig(const std::string& path,
                                                   DeviceError* error) override;
  std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, DeviceError* error) override;
  std::unique_ptr<InputEventSink> OpenInputSink(const std::string& path,
                                                DeviceError* error) override;
  std::unique_ptr<GpioLines> OpenGpioLines(const std::string& root) override;
  ProcessRunner& Processes() override { return processes_; }
  MountTable& Mounts() override { return storage_; }
  SystemClock& Clock() override { return clock_; }
  PowerControl& Power() override { return power_; }
  NetworkInterfaces& Network() override { return network_; }

 private:
  SimDeviceRegistry registry_;
  std::shared_ptr<SimFpgaBoard> fpgaBoard_;
  std::shared_ptr<SimSensorAdc> sensorAdc_;
  std::shared_ptr<SimAdcBus> adcBus_;
  std::shared_ptr<SimTxController> txController_;
  std::shared_ptr<SimSampleStream> sampleStream_;
  std::shared_ptr<SimTxGroundLoad> txGroundLoad_;
  std::shared_ptr<SimRelayNetwork> relayNetwork_;
  SimStorage storage_;
  SimHostRecord hostRecord_;
  SimProcessRunner processes_{hostRecord_};
  SimSystemClock clock_{hostRecord_};
  SimPowerControl power_{hostRecord_};
  LinuxNetworkInterfaces network_;
  std::unique_ptr<SimGps> gps_;
  std::unique_ptr<SimSspUnits> sspUnits_;
};

std::unique_ptr<DeviceProvider> MakeSimDeviceProvider(const SimOptions& options);
