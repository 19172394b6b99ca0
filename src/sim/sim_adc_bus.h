// The receiver's A/D bus "/dev/spidev0.3": the 14 converters and the three board identity
// EEPROMs behind one chip select, each message routed by the select word in its first two
// bytes. A converter answers only while its group is powered (the FPGA tells) and settled; a
// select word that names no device, or several, is a violation and reads 0xFF. The FPGA's
// busy summary asks this bus whether a converter that is there and powered is settling,
// resetting or calibrating; the converters' own answers keep to what it was told.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_ads1256.h"
#include "sim/sim_analog_front_end.h"
#include "sim/sim_fpga_board.h"
#include "sim/sim_m95040.h"
#include "sim/sim_spi_bus.h"

class SimDeviceRegistry;

constexpr const char* kSimAdcBusDevicePath = "/dev/spidev0.3";

// The analog state of one sampling instant as the sample stream hands it to the converters:
// per measuring channel its terminal voltage and contact resistances when the ground drives
// it (otherwise the channel keeps what was set on the bus), and the transmitter's output.
struct SimFrameInputs {
  static constexpr int kMeasuringChannels = 12;
  std::array<bool, kMeasuringChannels> driven{};
  std::array<double, kMeasuringChannels> terminalVolts{};
  std::array<double, kMeasuringChannels> contactMOhm{};
  std::array<double, kMeasuringChannels> contactNOhm{};
  bool transmitterDriven = false;
  double transmitterVolts = 0;
  double transmitterAmperes = 0;
};

// Told before every message on the bus, which may change what the converters deliver, so
// that the frames due until then are taken with the old settings. Called without the bus's
// lock; it may convert frames through the bus.
class SimConverterWatcher {
 public:
  virtual ~SimConverterWatcher() = default;
  virtual void BeforeConverterTraffic() = 0;
};

class SimAdcBus : public SimSpiDevice,
                  public SimConverterLink,
                  public std::enable_shared_from_this<SimAdcBus> {
 public:
  static constexpr int kConverterCount = 14;
  static constexpr int kEepromCount = 3;  // CPU board, 8-channel board, connection board
  static constexpr int kGroupCount = 4;

  explicit SimAdcBus(uint32_t seed = 1);

  void AttachTo(SimDeviceRegistry& registry);
  SimSpiBus& Bus() { return *bus_; }

  std::vector<uint8_t> OnSpiMessage(const SimSpiMessage& message) override;
  void OnGroupPower(int group, bool powered) override;
  void OnMains60Hz(bool on) override;
  bool AnyConverterBusy(SimAds1256::Clock::time_point at) override;

  // Stimulus and observation; each takes the bus's lock.
  // Powers a group as if its settling had ended already.
  void PowerGroupSettled(int group);
  void SetConverterPresent(int channel, bool present);
  // The measuring channels (0 to 11) whose converters are fitted.
  int PresentMeasuringConverters() const;
  void SetStuckBit(int channel, int reg, int bit, bool level);
  // Drives one converter pin directly; the channel's input network no longer drives its pins.
  void SetInputVoltage(int channel, int input, double volts);
  // The analog side (sim_analog_front_end.h); each gives the channel back to its network.
  void SetElectrodes(int channel, double voltsMN, double contactMOhm, double contactNOhm);
  void DisconnectElectrodes(int channel);
  void SetTransmitterOutput(double volts, double amperes);
  void SetReferenceCurrent(double amperes);
  void SetConnectionBoardVersion(int version);
  void SetExternalErrors(bool on);
  SimAnalogFrontEnd::Error ExternalError(int channel, int dio, int mux);
  uint8_t ConverterRegister(int channel, int reg);
  bool IsConverterBusy(int channel);
  // eeprom 0: CPU board, 1: 8-channel board, 2: connection board.
  void SetEepromIdentity(int eeprom, int suffix, int revision, int serialNumber);
  std::vector<uint8_t> EepromMemory(int eeprom);
  // The large addressing form for one EEPROM; its contents become the board's default record.
  void SetEepromLargeForm(int eeprom, bool large);
  void SetEepromStuckBusy(int eeprom, bool stuck);
  void SetEepromLatchBroken(int eeprom, bool broken);
  // Frames per second of the FPGA's sampling: converter 0's data rate (6/5 of the table's at
  // 60 Hz mains). The enabled converters (mask bit per channel) must all run at that rate;
  // one that does not is a violation.
  double FrameRateHz(uint16_t enabledMask);
  // One frame's conversions: the code of every channel in the mask (index = channel). A
  // converter that is absent or unpowered leaves its data line floating: -1.
  void ConvertFrame(uint16_t mask, const SimFrameInputs& inputs,
                    std::array<int32_t, kConverterCount>& codes);
  std::vector<std::string> Violations() const;
  void ClearViolations();
  void SetConverterWatcher(std::weak_ptr<SimConverterWatcher> watcher);

 private:
  static int GroupOf(int channel);
  void Violation(const std::string& text);  // with mutex_ held
  // The converters' time, with mutex_ held: the clock, but never earlier than a time at which
  // the FPGA's summary has judged them. The summary may count its reads' wire time ahead of
  // the clock; a converter it called settled or done must not answer as still busy after.
  SimAds1256::Clock::time_point ConverterTime() const;

  mutable std::mutex mutex_;
  std::shared_ptr<SimSpiBus> bus_;
  std::vector<SimAds1256> converters_;
  std::vector<SimM95040> eeproms_;
  bool mains60Hz_ = false;
  SimAnalogFrontEnd frontEnd_;
  std::array<bool, kConverterCount> pinsDrivenByTest_{};
  std::vector<std::string> violations_;
  SimAds1256::Clock::time_point summaryJudgedAt_{};
  std::mutex watcherMutex_;
  std::weak_ptr<SimConverterWatcher> watcher_;
};
