// The real provider, opening the board's device nodes and using the host's services.
#include "platform/linux/linux_device_provider.h"

#include <filesystem>

#include "platform/linux/linux_fpga_config.h"
#include "platform/linux/linux_gpio_lines.h"
#include "platform/linux/linux_host_services.h"
#include "platform/linux/linux_input_event_sink.h"
#include "platform/linux/linux_sample_stream.h"
#include "platform/linux/linux_spi_port.h"
#include "platform/linux/termios_serial_port.h"

namespace {

// Each Open forwards the path to the matching Linux opener, which answers null and fills the error
// when the node cannot be opened; the host services are members, so each accessor hands out the
// same object for the provider's life.
class LinuxDeviceProvider : public DeviceProvider {
 public:
  // Not simulated, so InstallDeviceProvider prints no SIM announcement for this provider.
  bool IsSimulated() const override { return false; }
  bool DeviceExists(const std::string& path) override {
    // The error_code form does not throw: a lookup failure such as a denied permission answers
    // false, just as a missing node does.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }
  std::unique_ptr<SpiPort> OpenSpiPort(const std::string& path, DeviceError* error) override {
    return OpenLinuxSpiPort(path, error);
  }
  std::unique_ptr<SampleStreamDevice> OpenSampleStream(const std::string& path,
                                                       SampleStreamKind kind,
                                                       DeviceError* error) override {
    return OpenLinuxSampleStream(path, kind, error);
  }
  std::unique_ptr<FpgaConfigDevice> OpenFpgaConfig(const std::string& path,
                                                   DeviceError* error) override {
    return OpenLinuxFpgaConfig(path, error);
  }
  std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, DeviceError* error) override {
    return OpenTermiosSerialPort(path, error);
  }
  std::unique_ptr<InputEventSink> OpenInputSink(const std::string& path,
                                                DeviceError* error) override {
    return OpenLinuxInputSink(path, error);
  }
  // No error argument: the lines object is made without touching the files, and a failure shows up
  // only later, as -1 from Set or Get.
  std::unique_ptr<GpioLines> OpenGpioLines(const std::string& root) override {
    return OpenLinuxGpioLines(root);
  }
  ProcessRunner& Processes() override { return processes_; }
  // LinuxMountTable's default path, so this reads /proc/mounts.
  MountTable& Mounts() override { return storage_; }
  SystemClock& Clock() override { return clock_; }
  PowerControl& Power() override { return power_; }
  NetworkInterfaces& Network() override { return network_; }

 private:
  // Built with the provider and owned by it, so the references the accessors return stay valid
  // until the provider is destroyed.
  LinuxProcessRunner processes_;
  LinuxMountTable storage_;
  LinuxSystemClock clock_;
  LinuxPowerControl power_;
  LinuxNetworkInterfaces network_;
};

}  // namespace

// The caller owns the result; passing it to InstallDeviceProvider makes it the provider every
// driver uses.
std::unique_ptr<DeviceProvider> MakeLinuxDeviceProvider() {
  return std::make_unique<LinuxDeviceProvider>();
}
