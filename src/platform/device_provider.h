// The one meeting point between the program and the instrument's devices. Every driver opens
// its device through the installed provider by the device's path; the real provider reaches
// the board's Linux devices, the simulator's provider the simulated instrument. A provider is
// installed at start-up before any device opens; without one the real provider serves.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/device_error.h"
#include "platform/fpga_config_device.h"
#include "platform/gpio_lines.h"
#include "platform/input_event_sink.h"
#include "platform/mount_table.h"
#include "platform/process_runner.h"
#include "platform/sample_stream_device.h"
#include "platform/serial_port.h"
#include "platform/spi_port.h"
#include "platform/system_services.h"

// The board's FPGA configuration device; its absence means the instrument is not here.
constexpr const char* kFpgaConfigDevicePath = "/dev/fpga_config.0";

class DeviceProvider {
 public:
  virtual ~DeviceProvider() = default;

  virtual bool IsSimulated() const = 0;
  // Whether a device node exists at path (without opening it).
  virtual bool DeviceExists(const std::string& path) = 0;

  // Each Open answers the open device, or null with error filled in.
  virtual std::unique_ptr<SpiPort> OpenSpiPort(const std::string& path, DeviceError* error) = 0;
  virtual std::unique_ptr<SampleStreamDevice> OpenSampleStream(const std::string& path,
                                                               SampleStreamKind kind,
                                                               DeviceError* error) = 0;
  virtual std::unique_ptr<FpgaConfigDevice> OpenFpgaConfig(const std::string& path,
                                                           DeviceError* error) = 0;
  virtual std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path,
                                                     DeviceError* error) = 0;
  // path is the input subsystem's user-device node (usually "/dev/uinput").
  virtual std::unique_ptr<InputEventSink> OpenInputSink(const std::string& path,
                                                        DeviceError* error) = 0;
  // The named lines below root (kGpioSysfsRoot on the board).
  virtual std::unique_ptr<GpioLines> OpenGpioLines(const std::string& root) = 0;

  virtual ProcessRunner& Processes() = 0;
  virtual MountTable& Mounts() = 0;
  virtual SystemClock& Clock() = 0;
  virtual PowerControl& Power() = 0;
  virtual NetworkInterfaces& Network() = 0;
};

// Makes provider the one every driver uses from now on. A simulated provider is announced
// once on the console ("SIM: simulated instrument").
void InstallDeviceProvider(std::unique_ptr<DeviceProvider> provider);

// The installed provider. With none installed it prints "**** No device provider installed"
// and throws std::logic_error: no driver ever falls back to a provider nobody chose.
DeviceProvider& GetDeviceProvider();
bool HasDeviceProvider();
