// Routing of the A/D bus. Select words: 0x4000 with one bit of 0 to 13 for a converter,
// 0x8000 with bit 0, 1 or 2 for the CPU, 8-channel and connection board EEPROMs; 0x8000 with
// another single bit is an EEPROM slot without a chip. MISO is 0xFF during the select word
// and wherever no device drives the line.
#include "sim/sim_adc_bus.h"

#include <algorithm>
#include <bitset>
#include <cstdio>

#include "sim/sim_device_registry.h"

namespace {

// The bus as the driver sets it up; the port reads these back before any setting.
constexpr uint8_t kBusMode = 1;
constexpr uint32_t kBusSpeedHz = 800000;
// Read back for every byte that no device drives.
constexpr uint8_t kFloating = 0xFF;
// Every message opens with the select word, high byte first.
constexpr int kSelectBytes = 2;

constexpr uint16_t kConverterSelect = 0x4000;
constexpr uint16_t kEepromSelect = 0x8000;
// The low 14 bits pick the device; the two top bits pick converter or EEPROM.
constexpr uint16_t kDeviceBits = 0x3FFF;

const char* const kEepromNames[SimAdcBus::kEepromCount] = {
    "eeprom CPU board", "eeprom 8-channel board", "eeprom connection board"};

// The boards as delivered: CPU board, 8-channel board, connection board.
struct Identity {
  int suffix;
  int revision;
  int serialNumber;
};
// Indexed like kEepromNames. SetEepromLargeForm also writes these identities back.
constexpr Identity kDefaultIdentities[SimAdcBus::kEepromCount] = {
    {1, 3, 1001}, {7, 3, 1234}, {9, 2, 777}};

std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%04x", value);
  return text;
}

}  // namespace

// Channel c's converter gets seed * 7919 + c, so each converter has its own seed; for example,
// seed 2 gives 15838 for channel 0 and 15841 for channel 3.
SimAdcBus::SimAdcBus(uint32_t seed) : frontEnd_(seed) {
  for (int channel = 0; channel < kConverterCount; ++channel) {
    converters_.emplace_back(channel, seed * 7919u + static_cast<uint32_t>(channel));
  }
  for (int i = 0; i < kEepromCount; ++i) {
    eeproms_.emplace_back(kEepromNames[i]);
    const Identity& identity = kDefaultIdentities[i];
    eeproms_.back().SetIdentity(identity.suffix, identity.revision, identity.serialNumber);
  }
}

void SimAdcBus::AttachTo(SimDeviceRegistry& registry) {
  if (!bus_) {
    // The bus is built once and holds this object only weakly, so a second AttachTo reuses it.
    // shared_from_this requires this object to be owned by a std::shared_ptr already.
    bus_ = std::make_shared<SimSpiBus>(std::weak_ptr<SimSpiDevice>(shared_from_this()), 0,
                                       kBusSpeedHz / 2);
  }
  bus_->AttachTo(registry, kSimAdcBusDevicePath);
}

// Channels 0-3, 4-7 and 8-11 form groups 0, 1 and 2; every channel from 12 up falls in group 3, so
// channel 13 gives 3.
int SimAdcBus::GroupOf(int channel) { return channel < 12 ? channel / 4 : 3; }

// Each violation is kept for Violations() and printed to stderr at once. All callers shown here
// already hold mutex_.
void SimAdcBus::Violation(const std::string& text) {
  violations_.push_back(text);
  std::fprintf(stderr, "SIM: adc bus: %s\n", text.c_str());
}

// Converter time never runs behind the latest instant passed to AnyConverterBusy, so a state
// judged at that instant does not revert while the real clock is still earlier.
SimAds1256::Clock::time_point SimAdcBus::ConverterTime() const {
  return std::max(SimAds1256::Clock::now(), summaryJudgedAt_);
}

void SimAdcBus::SetConverterWatcher(std::weak_ptr<SimConverterWatcher> watcher) {
  std::lock_guard<std::mutex> lock(watcherMutex_);
  watcher_ = std::move(watcher);
}

std::vector<uint8_t> SimAdcBus::OnSpiMessage(const SimSpiMessage& message) {
  // The watcher is locked into a shared_ptr and called before mutex_ is taken, so the callback may
  // call methods of this bus that lock mutex_. A destroyed watcher is simply skipped.
  std::shared_ptr<SimConverterWatcher> watcher;
  {
    std::lock_guard<std::mutex> lock(watcherMutex_);
    watcher = watcher_.lock();
  }
  if (watcher) watcher->BeforeConverterTraffic();
  std::lock_guard<std::mutex> lock(mutex_);
  // rx is as long as tx and starts as all 0xFF, so every early return reads as a floating line.
  std::vector<uint8_t> rx(message.tx.size(), kFloating);
  // A wrong mode or speed is recorded, but the message is still served.
  if (message.mode != kBusMode || message.speedHz != kBusSpeedHz) {
    Violation("message in mode " + std::to_string(message.mode) + " at " +
              std::to_string(message.speedHz) + " Hz");
  }
  if (message.tx.size() < static_cast<size_t>(kSelectBytes)) {
    Violation("message of " + std::to_string(message.tx.size()) + " bytes without a select word");
    return rx;
  }
  // For example, tx bytes 0x40 0x08 give select 0x4008: kind 0x4000, bits 0x0008, device 3.
  const auto select = static_cast<uint16_t>((message.tx[0] << 8) | message.tx[1]);
  const uint16_t kind = select & (kConverterSelect | kEepromSelect);
  const uint16_t bits = select & kDeviceBits;
  // Rejected words are those with both top bits set (kind 0xC000), with neither, with no device
  // bit, or with two device bits such as 0x4003.
  if ((kind != kConverterSelect && kind != kEepromSelect) || std::bitset<16>(bits).count() != 1) {
    Violation("select word " + Hex4(select) + " names no single device");
    return rx;
  }
  // device becomes the index of the single set bit.
  int device = 0;
  while (!(bits & (1u << device))) ++device;

  // Everything after the select word goes to the device, and the answer bytes land at the same
  // offsets in rx.
  const std::vector<uint8_t> bytes(message.tx.begin() + kSelectBytes, message.tx.end());
  std::vector<uint8_t> answer;
  std::vector<std::string> violations;
  if (kind == kConverterSelect) {
    if (device >= kConverterCount) {
      Violation("select word " + Hex4(select) + " names no converter");
      return rx;
    }
    SimAds1256& converter = converters_[device];
    // The first segment's byte count without the select word, so segments {3, 4} give 1. It is 0
    // when no segments were listed.
    const size_t firstSegment =
        message.segmentLengths.empty() ? 0 : message.segmentLengths[0] - kSelectBytes;
    // The pause after the first segment, 0 when none was given.
    const double pause = message.delaysUs.empty() ? 0 : message.delaysUs[0];
    const auto now = ConverterTime();
    const bool answers = converter.Answers(now);
    // A converter that is not there, not powered or still settling hears nothing.
    if (!answers) return rx;
    // Unless a test set the pins directly, the front end model drives the converter's inputs
    // before the command runs.
    if (!pinsDrivenByTest_[device]) frontEnd_.Drive(device, converter, now);
    answer = converter.OnCommand(bytes, firstSegment, pause, mains60Hz_, now, violations);
  } else {
    // EEPROM bits 3 to 13 stay floating and raise no violation.
    if (device >= kEepromCount) return rx;  // an EEPROM slot without a chip
    // EEPROMs run on the real clock, not on ConverterTime.
    answer = eeproms_[device].OnMessage(bytes, SimAds1256::Clock::now(), violations);
  }
  // The device's violations are gathered locally during the call and recorded afterwards.
  for (const std::string& text : violations) Violation(text);
  for (size_t i = 0; i < answer.size(); ++i) rx[kSelectBytes + i] = answer[i];
  rx[0] = kFloating;
  rx[1] = kFloating;
  return rx;
}

void SimAdcBus::OnGroupPower(int group, bool powered) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = ConverterTime();
  for (int channel = 0; channel < kConverterCount; ++channel) {
    if (GroupOf(channel) != group) continue;
    // Powering on starts at ConverterTime; powering off affects only the converters of this group.
    if (powered) {
      converters_[channel].PowerOn(now);
    } else {
      converters_[channel].PowerOff();
    }
  }
}

void SimAdcBus::OnMains60Hz(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  mains60Hz_ = on;
}

// summaryJudgedAt_ only moves forward, so an earlier at cannot pull converter time back. Every
// later converter call sees at least this instant.
bool SimAdcBus::AnyConverterBusy(SimAds1256::Clock::time_point at) {
  std::lock_guard<std::mutex> lock(mutex_);
  summaryJudgedAt_ = std::max(summaryJudgedAt_, at);
  const auto now = ConverterTime();
  for (const SimAds1256& converter : converters_) {
    if (converter.IsBusy(now)) return true;
  }
  return false;
}

void SimAdcBus::PowerGroupSettled(int group) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The group is powered on with a start time kSettlingUs before ConverterTime, as if the settling
  // time had already passed.
  const auto settledSince =
      ConverterTime() - std::chrono::duration_cast<SimAds1256::Clock::duration>(
                            std::chrono::duration<double, std::micro>(SimAds1256::kSettlingUs));
  for (int channel = 0; channel < kConverterCount; ++channel) {
    if (GroupOf(channel) == group) converters_[channel].PowerOn(settledSince);
  }
}

void SimAdcBus::SetConverterPresent(int channel, bool present) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Out-of-range channels are ignored here and in the setters below.
  if (channel >= 0 && channel < kConverterCount) converters_[channel].SetPresent(present);
}

int SimAdcBus::PresentMeasuringConverters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int count = 0;
  // Only the first kMeasuringChannels converters are counted.
  for (int channel = 0; channel < SimFrameInputs::kMeasuringChannels; ++channel) {
    if (converters_[channel].IsPresent()) ++count;
  }
  return count;
}

void SimAdcBus::SetStuckBit(int channel, int reg, int bit, bool level) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel >= 0 && channel < kConverterCount) converters_[channel].SetStuckBit(reg, bit, level);
}

void SimAdcBus::SetInputVoltage(int channel, int input, double volts) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= kConverterCount) return;
  // The pins stay set by the test until SetElectrodes, DisconnectElectrodes, SetTransmitterOutput
  // or a driven frame hands the channel back to the front end.
  pinsDrivenByTest_[channel] = true;
  converters_[channel].SetInputVoltage(input, volts);
}

void SimAdcBus::SetElectrodes(int channel, double voltsMN, double contactMOhm, double contactNOhm) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= kConverterCount) return;
  pinsDrivenByTest_[channel] = false;
  frontEnd_.SetElectrodes(channel, voltsMN, contactMOhm, contactNOhm);
}

void SimAdcBus::DisconnectElectrodes(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= kConverterCount) return;
  pinsDrivenByTest_[channel] = false;
  frontEnd_.DisconnectElectrodes(channel);
}

void SimAdcBus::SetTransmitterOutput(double volts, double amperes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Hands both monitor channels back to the front end model.
  pinsDrivenByTest_[SimAnalogFrontEnd::kVoltageMonitor] = false;
  pinsDrivenByTest_[SimAnalogFrontEnd::kCurrentMonitor] = false;
  frontEnd_.SetTransmitterOutput(volts, amperes);
}

void SimAdcBus::SetReferenceCurrent(double amperes) {
  std::lock_guard<std::mutex> lock(mutex_);
  frontEnd_.SetReferenceCurrent(amperes);
}

void SimAdcBus::SetConnectionBoardVersion(int version) {
  std::lock_guard<std::mutex> lock(mutex_);
  frontEnd_.SetConnectionBoardVersion(version);
}

void SimAdcBus::SetExternalErrors(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  frontEnd_.SetExternalErrors(on);
}

SimAnalogFrontEnd::Error SimAdcBus::ExternalError(int channel, int dio, int mux) {
  std::lock_guard<std::mutex> lock(mutex_);
  return frontEnd_.ErrorOf(channel, dio, mux);
}

uint8_t SimAdcBus::ConverterRegister(int channel, int reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An out-of-range channel or register reads as 0xFF.
  if (channel < 0 || channel >= kConverterCount || reg < 0 || reg >= SimAds1256::kRegisterCount) {
    return kFloating;
  }
  return converters_[channel].ReadRegister(reg, ConverterTime());
}

bool SimAdcBus::IsConverterBusy(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An out-of-range channel answers false.
  return channel >= 0 && channel < kConverterCount && converters_[channel].IsBusy(ConverterTime());
}

void SimAdcBus::SetEepromIdentity(int eeprom, int suffix, int revision, int serialNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  // at() throws std::out_of_range for an index outside the EEPROMs; the same holds for the EEPROM
  // calls below.
  eeproms_.at(static_cast<size_t>(eeprom)).SetIdentity(suffix, revision, serialNumber);
}

std::vector<uint8_t> SimAdcBus::EepromMemory(int eeprom) {
  std::lock_guard<std::mutex> lock(mutex_);
  return eeproms_.at(static_cast<size_t>(eeprom)).Memory();
}

void SimAdcBus::SetEepromLargeForm(int eeprom, bool large) {
  std::lock_guard<std::mutex> lock(mutex_);
  SimM95040& chip = eeproms_.at(static_cast<size_t>(eeprom));
  chip.SetLargeForm(large);
  // Changing the form writes back the delivered identity, replacing one set by SetEepromIdentity.
  const Identity& identity = kDefaultIdentities[eeprom];
  chip.SetIdentity(identity.suffix, identity.revision, identity.serialNumber);
}

void SimAdcBus::SetEepromStuckBusy(int eeprom, bool stuck) {
  std::lock_guard<std::mutex> lock(mutex_);
  eeproms_.at(static_cast<size_t>(eeprom)).SetStuckBusy(stuck);
}

void SimAdcBus::SetEepromLatchBroken(int eeprom, bool broken) {
  std::lock_guard<std::mutex> lock(mutex_);
  eeproms_.at(static_cast<size_t>(eeprom)).SetLatchBroken(broken);
}

void SimAdcBus::ConvertFrame(uint16_t mask, const SimFrameInputs& inputs,
                             std::array<int32_t, kConverterCount>& codes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = ConverterTime();
  // Transmitter values are applied before the channel loop, so the monitor channels convert from
  // them.
  if (inputs.transmitterDriven) {
    frontEnd_.SetTransmitterOutput(inputs.transmitterVolts, inputs.transmitterAmperes);
  }
  for (int channel = 0; channel < kConverterCount; ++channel) {
    // Only channels in mask are converted, and the codes of the others are left untouched; mask
    // 0x0005 converts channels 0 and 2.
    if (!(mask & (1u << channel))) continue;
    SimAds1256& converter = converters_[channel];
    if (!converter.IsPresent() || !converter.IsPowered()) {
      // An absent or unpowered converter yields -1.
      codes[channel] = -1;
      continue;
    }
    // A driven measuring channel takes the frame's electrode values and is handed back to the
    // front end model.
    if (channel < SimFrameInputs::kMeasuringChannels && inputs.driven[channel]) {
      pinsDrivenByTest_[channel] = false;
      frontEnd_.SetElectrodes(channel, inputs.terminalVolts[channel], inputs.contactMOhm[channel],
                              inputs.contactNOhm[channel]);
    }
    if (!pinsDrivenByTest_[channel]) frontEnd_.Drive(channel, converter, now);
    codes[channel] = converter.Convert();
  }
}

double SimAdcBus::FrameRateHz(uint16_t enabledMask) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Converter 0's code is the reference and its rate is the answer. Other converters that are
  // present, powered and enabled in the mask are compared against it.
  const int code = converters_[0].DataRateCode();
  for (int channel = 1; channel < kConverterCount; ++channel) {
    const SimAds1256& converter = converters_[channel];
    // A converter that is not there or not powered runs at no rate at all.
    if (!converter.IsPresent() || !converter.IsPowered()) continue;
    if ((enabledMask & (1u << channel)) && converter.DataRateCode() != code) {
      Violation("converter " + std::to_string(channel) + " runs at data rate code " +
                std::to_string(converters_[channel].DataRateCode()) + ", converter 0 at " +
                std::to_string(code));
    }
  }
  return converters_[0].SamplesPerSecond(mains60Hz_);
}

std::vector<std::string> SimAdcBus::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Answers a copy taken under the lock.
  return violations_;
}

void SimAdcBus::ClearViolations() {
  std::lock_guard<std::mutex> lock(mutex_);
  violations_.clear();
}
