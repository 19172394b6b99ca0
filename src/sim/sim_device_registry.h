// Where simulated boards attach to the device paths the drivers open. A board registers a
// factory per path; each open through the simulator's provider asks the factory for a fresh
// handle on the board's shared state. Serial ports attach as pseudo-terminal pairs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fpga_config_device.h"
#include "platform/gpio_lines.h"
#include "platform/sample_stream_device.h"
#include "platform/spi_port.h"
#include "sim/sim_serial_peer.h"

class SimDeviceRegistry {
 public:
  using SpiFactory = std::function<std::unique_ptr<SpiPort>()>;
  using SampleStreamFactory = std::function<std::unique_ptr<SampleStreamDevice>()>;
  using FpgaConfigFactory = std::function<std::unique_ptr<FpgaConfigDevice>()>;
  using GpioLinesFactory = std::function<std::unique_ptr<GpioLines>()>;

  // Each Attach replaces what was attached at the same path.
  void AttachSpi(const std::string& path, SpiFactory factory);
  void AttachSampleStream(const std::string& path, SampleStreamFactory factory);
  void AttachFpgaConfig(const std::string& path, FpgaConfigFactory factory);
  void AttachGpioLines(const std::string& root, GpioLinesFactory factory);
  // Creates a pseudo-terminal for path and answers its peer side (null when the system has
  // no pseudo-terminal to give; error tells why).
  std::shared_ptr<SimSerialPeer> AttachSerialPeer(const std::string& path, std::string* error);
  void Detach(const std::string& path);

  bool Has(const std::string& path) const;

  // Null when nothing is attached at the path.
  std::unique_ptr<SpiPort> MakeSpi(const std::string& path) const;
  std::unique_ptr<SampleStreamDevice> MakeSampleStream(const std::string& path) const;
  std::unique_ptr<FpgaConfigDevice> MakeFpgaConfig(const std::string& path) const;
  std::unique_ptr<GpioLines> MakeGpioLines(const std::string& root) const;
  std::shared_ptr<SimSerialPeer> SerialPeer(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, SpiFactory> spi_;
  std::map<std::string, SampleStreamFactory> sampleStreams_;
  std::map<std::string, FpgaConfigFactory> fpgaConfigs_;
  std::map<std::string, GpioLinesFactory> gpioLines_;
  std::map<std::string, std::shared_ptr<SimSerialPeer>> serialPeers_;
};
