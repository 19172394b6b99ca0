// Loading the FPGA with its bitstream through the configuration device: configuration pin
// low, status pin checks, configuration pin high, the bitstream in chunks of at most 1024
// bytes, the done pin. The pins are always left as the board expects them afterwards
// (configuration pin high, the three auxiliary pins low), whatever step failed.
#pragma once

#include <istream>

#include "core/device.h"
#include "platform/fpga_config_device.h"

// Results of the loading sequence (0 or more: loaded).
enum FpgaLoadError {
  FPGA_LOAD_STATUS_NOT_LOW = -101,   // the status pin was not 0 at the start of configuration
  FPGA_LOAD_DONE_NOT_LOW = -102,     // the done pin was not 0 at the start of configuration
  FPGA_LOAD_STATUS_NOT_HIGH = -103,  // the status pin did not rise
  FPGA_LOAD_DONE_NOT_HIGH = -104,    // the done pin did not rise after the whole bitstream
  FPGA_LOAD_WRITE_FAILED = -105,     // the device took no bytes of a chunk
  FPGA_LOAD_STATUS_DROPPED = -106,   // a configuration error during the bitstream
};

// The default bitstream file when "/FPGA/rbfFilePath" is not set.
constexpr const char* kDefaultRbfFilePath = "/usr/share/quorvane/data/fpga_s2.rbf";

class FPGA : public Device {
 public:
  // Configuration-device commands; each takes a pointer to one byte.
  static constexpr uint32_t kCmdGetStatusPin = 0x80046b05;
  static constexpr uint32_t kCmdGetDonePin = 0x80046b06;
  static constexpr uint32_t kCmdSetPin7 = 0x40046b07;
  static constexpr uint32_t kCmdSetConfigPin = 0x40046b08;
  static constexpr uint32_t kCmdSetPin9 = 0x40046b09;
  static constexpr uint32_t kCmdSetPin10 = 0x40046b0a;
  static constexpr uint32_t kCmdSetRs485Sel = 0x40046b14;
  static constexpr size_t kChunkBytes = 1024;

  FPGA();

  // Loads the FPGA on the device from rbfPath, or with null from "/FPGA/rbfFilePath". Every
  // outcome is reported on standard error; afterwards the RS-485 select line is set to 1.
  // Answers the loader's result (or -1 when a file could not be opened).
  int Configure(const char* devicePath, const char* rbfPath);
  bool IsConfigured() const { return configured_; }

  // The loading sequence on an open device with the bitstream from file.
  static int WriteBitstream(FpgaConfigDevice& device, std::istream& file);

 private:
  bool configured_ = false;
};
