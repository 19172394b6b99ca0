// The converter driver and its ranges. All converters and board EEPROMs share one SPI device,
// opened by the first object and closed by the last; they are used from the thread that drives
// the phases only, so the register operations take no lock.
#include "frontend/adc1256.h"

#include <wx/config.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config.h"
#include "frontend/fpga_reg.h"
#include "platform/device_provider.h"

// Each row holds a DRATE code, its samples per second and its self-calibration time in ms.
// DataRateCode scans the rows in this order and takes the first match, and SampleRate and
// SelfCalTime look codes up here.
const Adc1256DataRate kAdc1256DataRates[kAdc1256DataRateCount] = {
    {0xF0, 30000, 0.387}, {0xE0, 15000, 0.453}, {0xD0, 7500, 0.587}, {0xC0, 3750, 0.853},
    {0xB0, 2000, 1.3},    {0xA1, 1000, 2.3},    {0x92, 500, 4.3},    {0x82, 100, 20.3},
    {0x72, 60, 33.7},     {0x63, 50, 40.3},     {0x53, 30, 67},      {0x43, 25, 80.3},
    {0x33, 15, 133.7},    {0x23, 10, 200.3},    {0x13, 5, 400.3},    {0x03, 2.5, 800.3},
};

namespace {

// Set on the shared port only by the object that opens it.
constexpr uint8_t kSpiMode = 1;
constexpr uint32_t kSpiSpeedHz = 800000;
// History length handed to InputChannel for each converter.
constexpr int kHistorySize = 20;

// Pauses after the command header: the converter needs them before it takes or gives data.
constexpr uint16_t kWregDelayUs = 1;
constexpr uint16_t kRregDelayUs = 7;
constexpr uint16_t kRdataDelayUs = 7;

// The data rate when the requested one is not in the table: 500 samples per second.
constexpr int kFallbackDrate = 0x92;
// Answered by SampleRate and SelfCalTime when the shadow's DRATE matches no table row.
constexpr double kUnknownSampleRate = 1.0;
constexpr double kUnknownSelfCalMs = 800.3;
// A table rate matches when the ratio lies strictly inside these bounds.
constexpr double kRateRatioLow = 0.9;
// Example: a request for 55 sps gives 55/100 = 0.55 and no match, then 55/60 ≈ 0.917, so the 60
// sps row is taken before the 50 sps row is tried.
constexpr double kRateRatioHigh = 1.1;

// Read-back compare masks: STATUS without ID and DRDY, ADCON without its reserved bit.
constexpr uint8_t kVerifyMasks[ADC_REG_COUNT] = {0x0E, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The five registers that EncodeConfig fills and that WriteAdcConfig writes from register 0.
constexpr int kConfigRegisterCount = 5;
// OFC and FSC, three bytes each, starting at ADC_REG_OFC0.
constexpr int kCalibrationRegisterCount = 6;
// The register test's pattern, one byte for each calibration register.
constexpr uint8_t kTestPattern[kCalibrationRegisterCount] = {0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
// Passes run by Probe; each pass compares six bytes, so Probe counts between 0 and 30 errors.
constexpr int kProbePasses = 5;

// WaitDRDYn reads STATUS about this often before it gives up; its pause is the time-out in
// units of 10 µs, so the whole wait is about the time-out.
constexpr int kDrdyPolls = 100;
// Example: a 5 ms time-out pauses 50 µs between polls, and 100 polls take about 5 ms plus the
// transfer time.
constexpr int kDrdyPauseUsPerMs = 10;

// The input converter's full scale in volts at gain 1.
constexpr double kAdcFullScaleV = 5.0;
// Volts per code is FullScale divided by this, as ResetDefaults sets it.
constexpr double kCodesPerFullScale = 8388608.0;  // 2^23

// Input network of the measuring channels (ohms).
constexpr double kS1Ohm = 47000;
constexpr double kS2Ohm = 4.7e6;
constexpr double kS4Ohm = 100;
constexpr double kLeakOhm = 12e12;
constexpr double kS3SeriesOhm = 200000;
constexpr double kSeriesOhm = 19e6;
constexpr double kTinyConductance = 1e-100;

// Margins in codes (fractions of full scale, 0.95, 0.475, 0.19 and 0.095 of 2^23).
constexpr int kMarginSymmetric = 7969177;
constexpr int kMarginAsymmetric = 3984588;
constexpr int kMarginSymmetricBuffered = 1593835;
constexpr int kMarginAsymmetricBuffered = 796917;

// Ranges of the channels, most sensitive first.
constexpr uint32_t kMeasuringRanges[] = {0x0C00, 0x0200, 0x0100};
constexpr uint32_t kVoltageMonitorRanges[] = {0x0000, 0x0400, 0x0800};
constexpr uint32_t kCurrentLowRangeVersion1 = 0x0051;
// Added only when UseLowADCIRange is 1; board version 1 uses the other word.
constexpr uint32_t kCurrentLowRange = 0x53000;
constexpr uint32_t kCurrentRange = 0x0000;

constexpr uint32_t kDefaultMeasuringRange = 0x0C00;
constexpr uint32_t kDefaultVoltageMonitorRange = 0x0800;
constexpr uint32_t kDefaultCurrentMonitorRange = 0x0000;

// The 16-bit select word leads every message: the base with bit index set. For example, index 3
// gives 0x4008 for its converter and 0x8008 for its EEPROM.
constexpr int kAdcSelectBase = 0x4000;
constexpr int kEepromSelectBase = 0x8000;
// Outside the receiver channels, an index carrying this bit selects only an EEPROM on board index
// & 15; for example, 0x12 gives 0x8004 and no converter.
constexpr int kBoardIndexFlag = 0x10;

// Example: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608, while 0x7FFFFF stays positive.
int SignExtend24(int value) { return (value & 0x800000) ? value - 0x1000000 : value; }

// The A/D bus shared by every converter and EEPROM object.
struct SharedBus {
  std::mutex mutex;  // guards the open and the count, not the transfers
  std::unique_ptr<SpiPort> port;
  // The number of constructed Adc1256 objects. The port opens when this goes from 0 to 1 and is
  // reset when it returns to 0.
  int liveObjects = 0;
};
// A function-local static, so it is built on first use.
SharedBus& Bus() {
  static SharedBus bus;
  return bus;
}

// The hardware configuration keys, read once.
struct HardwareConfig {
  std::mutex mutex;
  bool read = false;
  bool useLowAdcIRange = false;
  int connectionBoardVersion = 2;
};
HardwareConfig& Hardware() {
  static HardwareConfig config;
  return config;
}

// Reads the two keys once, under config.mutex and then ConfigMutex. The defaults 0 and 2 apply
// without a config object, and only the value 1 turns the low range on. ForgetHardwareConfig
// clears read, so the next call reads the keys again.
const HardwareConfig& ReadHardwareConfig() {
  HardwareConfig& config = Hardware();
  std::lock_guard<std::mutex> lock(config.mutex);
  if (!config.read) {
    long useLow = 0;
    long version = 2;
    {
      wxMutexLocker configLock(ConfigMutex);
      if (wxConfigBase* file = wxConfigBase::Get()) {
        file->Read("/HW/UseLowADCIRange", &useLow, 0L);
        file->Read("/HW/ConnectionBoardVersion", &version, 2L);
      }
    }
    config.useLowAdcIRange = useLow == 1;
    config.connectionBoardVersion = static_cast<int>(version);
    std::fprintf(stderr, "Connection board version=%d\n", config.connectionBoardVersion);
    config.read = true;
  }
  return config;
}

// Indexed by the MUX select value 0..8; InputName picks the table by channel and board version.
const char* const kMeasuringInputs[9] = {"+IN",  "-IN",   "n.c.",  "n.c.", "n.c.",
                                         "n.c.", "+5V-N", "GND-N", "2.5V"};
const char* const kVoltageMonitorInputs[9] = {
    "V_MEAS_1_10", "V_MEAS_NEG", "VREF4096", "VREF125", "n.c.", "n.c.", "+5V-N", "GND-N", "n.c"};
const char* const kCurrentMonitorInputsV1[9] = {
    "I_MEAS_1", "I_MEAS_VREF", "I_MEAS_0", "I_MEAS_VREF", "n.c.", "n.c.", "+5V-N", "GND-N", "n.c"};
const char* const kCurrentMonitorInputs[9] = {"I_MEAS_1",     "I_MEAS_0",   "I_MEAS_1x100",
                                              "I_MEAS_0x100", "VREF 4.096", "VREG 1.025",
                                              "+5V-N",        "GND-N",      "n.c"};

// The name of a converter input; inputs beyond AINCOM do not exist on the converter.
const char* InputName(int channel, int input) {
  // Select values outside 0..8 give "?".
  if (input < 0 || input > 8) return "?";
  if (channel == kTxVoltageMonitorChannel) return kVoltageMonitorInputs[input];
  if (channel == kTxCurrentMonitorChannel) {
    return Adc1256::ConnectionBoardVersion() == 1 ? kCurrentMonitorInputsV1[input]
                                                  : kCurrentMonitorInputs[input];
  }
  return kMeasuringInputs[input];
}

// Example: bytes {0x12, 0xFF} with mask 0x0E give the label followed by "02 0E " and a line end.
std::string HexBytes(const char* label, const uint8_t* bytes, int count, uint8_t mask) {
  std::string text = label;
  char byte[8];
  for (int i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof(byte), "%02X ", bytes[i] & mask);
    text += byte;
  }
  return text + "\n";
}

}  // namespace

// ---- Adc1256Range ----

uint32_t Adc1256Range::FlagWord(const Adc1256RangeDescriptor& d) {
  // Packs a descriptor into a range id: switch bits, a 3-bit PGA code, the buffer value unshifted
  // and, only with ownMux, 3-bit psel and nsel.
  uint32_t flags = 0;
  if (d.s1) flags |= ADC_RANGE_S1;
  if (d.s2) flags |= ADC_RANGE_S2;
  if (d.s3) flags |= ADC_RANGE_S3;
  if (d.s4) flags |= ADC_RANGE_S4;
  flags |= static_cast<uint32_t>(d.pgaCode & 7) << ADC_RANGE_PGA_SHIFT;
  flags |= static_cast<uint8_t>(d.buffer);
  if (d.ownMux) {
    flags |= ADC_RANGE_OWN_MUX;
    flags |= static_cast<uint32_t>(d.psel & 7) << ADC_RANGE_PSEL_SHIFT;
    flags |= static_cast<uint32_t>(d.nsel & 7) << ADC_RANGE_NSEL_SHIFT;
  }
  return flags;
}

// ResetDefaults sets a conversion from the full scale, so the given conversion is stored after it
// and wins. With kNoRangeId the margins are left as Range set them.
Adc1256Range::Adc1256Range(int channel, uint32_t flagWord, const ScaleOffset& conversion)
    : Range(channel, false) {
  rangeId = flagWord;
  if (flagWord != kNoRangeId) ResetDefaults();
  this->conversion = conversion;
}

Adc1256Range::Adc1256Range(int channel, const Adc1256RangeDescriptor& descriptor)
    : Adc1256Range(channel, FlagWord(descriptor)) {}

// LoadCalibration runs after ResetDefaults, so whatever it sets is not overwritten by the
// defaults.
Adc1256Range::Adc1256Range(int channel, uint32_t flagWord) : Range(channel, false) {
  rangeId = flagWord;
  ResetDefaults();
  LoadCalibration();
}

double Adc1256Range::PgaGain(int pgaCode) {
  // Codes 0..6 give gains 1..64; code 7 and negative codes give 0, which FullScale treats as
  // unable to measure.
  return (pgaCode >= 0 && pgaCode <= 6) ? static_cast<double>(1 << pgaCode) : 0.0;
}

// The monitor channels use fixed ratios, and S4 is checked before S3. Measuring channels divide
// over two shunt groups in series under a series resistor. Example with S1 and S3 closed: r12 ≈
// 47000 + 46535 = 93535 Ω, and 93535 / (200000 + 93535) ≈ 0.319.
double Adc1256Range::Attenuation() const {
  if (channel == kTxVoltageMonitorChannel) {
    if (rangeId & ADC_RANGE_S4) return 0.001;
    if (rangeId & ADC_RANGE_S3) return 0.01;
    return 0.1;
  }
  if (channel == kTxCurrentMonitorChannel) return (rangeId & ADC_RANGE_OWN_MUX) ? 10.0 : 0.1;
  const bool s1 = rangeId & ADC_RANGE_S1;
  const bool s2 = rangeId & ADC_RANGE_S2;
  const bool s3 = rangeId & ADC_RANGE_S3;
  const bool s4 = rangeId & ADC_RANGE_S4;
  const double g1 = (s1 ? 1 / kS1Ohm : 0) + (s2 ? 1 / kS2Ohm : 0) + 1 / kLeakOhm;
  const double g2 = (s1 ? 1 / kS1Ohm : 0) + (s4 ? 1 / kS4Ohm : 0) + 1 / kS2Ohm + 1 / kLeakOhm;
  const double r12 = 1 / g1 + 1 / g2;
  const double rm = s3 ? kS3SeriesOhm : kSeriesOhm;
  return r12 / (rm + r12);
}

// Series resistor plus both shunt groups, as shown by Describe. With no switch closed, the leak
// resistor dominates at about 1.2e13 Ω.
double Adc1256Range::InputImpedance() const {
  const bool s1 = rangeId & ADC_RANGE_S1;
  const bool s2 = rangeId & ADC_RANGE_S2;
  const bool s3 = rangeId & ADC_RANGE_S3;
  const bool s4 = rangeId & ADC_RANGE_S4;
  const double g1 = (s1 ? 1 / kS1Ohm : 0) + (s2 ? 1 / kS2Ohm : 0) + 1 / kLeakOhm + kTinyConductance;
  const double g2 = (s1 ? 1 / kS1Ohm : 0) + (s4 ? 1 / kS4Ohm : 0) + 1 / kS2Ohm + 1 / kLeakOhm;
  return (s3 ? kS3SeriesOhm : kSeriesOhm) + 1 / g1 + 1 / g2;
}

// Example: a PGA code of 2 (gain 4) with attenuation 0.1 gives 5 / 0.1 / 4 = 12.5 V.
double Adc1256Range::FullScale() const {
  const double gain =
      PgaGain(static_cast<int>((rangeId & ADC_RANGE_PGA_MASK) >> ADC_RANGE_PGA_SHIFT));
  // A gain of 0 cannot measure: its full scale is 0 rather than infinite.
  if (gain == 0) return 0.0;
  return kAdcFullScaleV / Attenuation() / gain;
}

wxString Adc1256Range::Describe() const {
  const int pga = static_cast<int>((rangeId & ADC_RANGE_PGA_MASK) >> ADC_RANGE_PGA_SHIFT);
  const int buffer = static_cast<int>(rangeId & ADC_RANGE_BUFFER);
  wxString text = Range::Describe();
  if (channel == kTxVoltageMonitorChannel) {
    const char* divider = (rangeId & ADC_RANGE_S3)   ? "1/100"
                          : (rangeId & ADC_RANGE_S4) ? "1/1000"
                                                     : "1/10";
    return text + wxString::Format(" Monitor U %s pga=%d b=%d", divider, pga, buffer);
  }
  if (channel == kTxCurrentMonitorChannel) {
    return text + wxString::Format(" Monitor I %s pga=%d b=%d", "*0.1 single range", pga, buffer);
  }
  const char* off = "  ";
  return text + wxString::Format(
                    "%s %s %s %s pga=%d b=%d Z=%gohm", (rangeId & ADC_RANGE_S1) ? "S1 9.4K" : off,
                    (rangeId & ADC_RANGE_S2) ? "S2 4.7M" : off,
                    (rangeId & ADC_RANGE_S3) ? "S3 Low " : off,
                    (rangeId & ADC_RANGE_S4) ? "S4 100 Ohm" : off, pga, buffer, InputImpedance());
}

void Adc1256Range::ResetDefaults() {
  // Symmetric means a measuring channel with S4 open. The buffered margins are a fifth of the
  // unbuffered ones.
  const bool symmetric =
      channel >= 0 && channel < kReceiverMeasuringChannels && !(rangeId & ADC_RANGE_S4);
  if (rangeId & ADC_RANGE_BUFFER) {
    if (symmetric) {
      std::printf("*** Buffer ON Margin calc SYMETRIC CHANNEL***\n");
      highMargin = kMarginSymmetricBuffered;
    } else {
      std::printf("*** Buffer ON Margin calc ***\n");
      highMargin = kMarginAsymmetricBuffered;
    }
  } else {
    highMargin = symmetric ? kMarginSymmetric : kMarginAsymmetric;
  }
  lowMargin = -highMargin;
  // Volts per code; for example, a 12.5 V full scale gives about 1.49e-6 V per code, with no
  // offset.
  conversion = ScaleOffset(FullScale() / kCodesPerFullScale, 0.0);
}

// Uses the channel's current range id with the conversion of its current range (1, 0 when it has
// none), which keeps that conversion instead of the full-scale default. The result also carries
// the channel's data point id and output flag.
PhaseRange Adc1256Range::FromChannel(const Channel& channel) {
  const Range* current = channel.GetCurrentRange();
  const ScaleOffset conversion = current ? current->conversion : ScaleOffset(1.0, 0.0);
  PhaseRange phaseRange{Adc1256Range(channel.GetNumber(), channel.GetCurrentRangeId(), conversion),
                        channel.GetDataPointId()};
  phaseRange.range.output = channel.IsOutput();
  return phaseRange;
}

// ---- Adc1256 ----

bool Adc1256::UseLowAdcIRange() { return ReadHardwareConfig().useLowAdcIRange; }

int Adc1256::ConnectionBoardVersion() { return ReadHardwareConfig().connectionBoardVersion; }

// The next UseLowAdcIRange or ConnectionBoardVersion call reads the keys again.
void Adc1256::ForgetHardwareConfig() {
  HardwareConfig& config = Hardware();
  std::lock_guard<std::mutex> lock(config.mutex);
  config.read = false;
}

bool Adc1256::HasDevice() {
  std::lock_guard<std::mutex> lock(Bus().mutex);
  return Bus().port != nullptr;
}

Adc1256::Adc1256(const char* device, int index)
    : InputChannel(index, ChannelName(index).wc_str(), kHistorySize), index_(index) {
  const int version = ConnectionBoardVersion();
  // A receiver channel gets both a converter select and an EEPROM select; other indices get no
  // converter select.
  if (index >= 0 && index < kReceiverChannelCount) {
    adcSelect_ = kAdcSelectBase | (1 << index);
    eepromSelect_ = kEepromSelectBase | (1 << index);
  } else {
    adcSelect_ = 0;
    eepromSelect_ =
        (index >= 0 && (index & kBoardIndexFlag)) ? kEepromSelectBase | (1 << (index & 15)) : 0;
  }
  // ioFixedMask_ marks the IO bits that ConfigFromRange takes from ioFixedValues_ instead of from
  // the range's switches.
  if (index == kTxCurrentMonitorChannel) {
    if (version == 1) defaultNsel_ = 2;
    ioFixedMask_ = version == 1 ? 0x0C : 0x0F;
  } else if (index == kTxVoltageMonitorChannel && version == 1) {
    ioFixedMask_ = 0x03;
  }

  if (index < kReceiverMeasuringChannels) {
    for (uint32_t flags : kMeasuringRanges) AddRange(std::make_unique<Adc1256Range>(index, flags));
  } else if (index == kTxVoltageMonitorChannel) {
    for (uint32_t flags : kVoltageMonitorRanges) {
      AddRange(std::make_unique<Adc1256Range>(index, flags));
    }
  } else if (index == kTxCurrentMonitorChannel) {
    // When enabled, the low range is added before the normal current range.
    if (UseLowAdcIRange()) {
      AddRange(std::make_unique<Adc1256Range>(
          index, version == 1 ? kCurrentLowRangeVersion1 : kCurrentLowRange));
    }
    AddRange(std::make_unique<Adc1256Range>(index, kCurrentRange));
  }

  SharedBus& bus = Bus();
  std::lock_guard<std::mutex> lock(bus.mutex);
  // Only the first live object opens the port, and later ones only count. A failed open still
  // counts, so no open is tried again until every object is gone and the count is back at 0.
  if (bus.liveObjects++ > 0) return;
  DeviceError error;
  if (HasDeviceProvider()) {
    bus.port = GetDeviceProvider().OpenSpiPort(device, &error);
  } else {
    error.errorNumber = ENODEV;
  }
  if (!bus.port) {
    std::printf("adc1246:*** Error: Can not open device %s ErrNo=%d\n", device, error.errorNumber);
    std::fflush(stdout);
    return;
  }
  bus.port->SetMode(kSpiMode);
  uint8_t mode = 0;
  bool lsbFirst = false;
  bus.port->GetMode(&mode);
  bus.port->GetLsbFirst(&lsbFirst);
  uint32_t speed = kSpiSpeedHz;
  bus.port->SetMaxSpeedHz(speed);
  bus.port->GetMaxSpeedHz(&speed);
}

// The last object to go closes the shared port.
Adc1256::~Adc1256() {
  SharedBus& bus = Bus();
  std::lock_guard<std::mutex> lock(bus.mutex);
  if (--bus.liveObjects == 0) bus.port.reset();
}

uint32_t Adc1256::GetDefaultRangeId() const {
  if (index_ == kTxVoltageMonitorChannel) return kDefaultVoltageMonitorRange;
  if (index_ == kTxCurrentMonitorChannel) return kDefaultCurrentMonitorRange;
  return kDefaultMeasuringRange;
}

// Sends one transfer: a first segment with the select word (high byte first) and the command
// header, a pause of delayUs, then an optional data segment that sends txData and receives into
// rxData. Without a port the answer is -ENODEV; otherwise it is the port's transfer result.
int Adc1256::Message(int select, const uint8_t* header, size_t headerLength, uint16_t delayUs,
                     const uint8_t* txData, uint8_t* rxData, size_t dataLength) {
  SpiPort* port = Bus().port.get();
  if (port == nullptr) return -ENODEV;
  std::vector<uint8_t> first;
  first.push_back(static_cast<uint8_t>(select >> 8));
  first.push_back(static_cast<uint8_t>(select & 0xFF));
  first.insert(first.end(), header, header + headerLength);
  std::vector<SpiSegment> segments(1);
  segments[0].tx = first.data();
  segments[0].length = first.size();
  segments[0].delayUs = delayUs;
  if (dataLength > 0) {
    SpiSegment data;
    data.tx = txData;
    data.rx = rxData;
    data.length = dataLength;
    segments.push_back(data);
  }
  return port->Transfer(segments);
}

int Adc1256::WriteRegs(const uint8_t* data, int first, int count) {
  // The first byte is the command plus the first register, and the second is count minus one. For
  // example, first 5 and count 6 give kCmdWreg+5, then 5.
  const uint8_t header[2] = {static_cast<uint8_t>(kCmdWreg + first),
                             static_cast<uint8_t>(count - 1)};
  lastResult_ =
      Message(adcSelect_, header, 2, kWregDelayUs, data, nullptr, static_cast<size_t>(count));
  return lastResult_;
}

int Adc1256::ReadRegs(uint8_t* data, int first, int count) {
  const uint8_t header[2] = {static_cast<uint8_t>(kCmdRreg + first),
                             static_cast<uint8_t>(count - 1)};
  lastResult_ =
      Message(adcSelect_, header, 2, kRregDelayUs, nullptr, data, static_cast<size_t>(count));
  return lastResult_;
}

int Adc1256::SendCommand(uint8_t command, int delayUs) {
  return Message(adcSelect_, &command, 1, static_cast<uint16_t>(delayUs), nullptr, nullptr, 0);
}

int Adc1256::ReadData() {
  uint8_t data[3] = {0, 0, 0};
  lastResult_ = Message(adcSelect_, &kCmdRdata, 1, kRdataDelayUs, nullptr, data, 3);
  // On a failed transfer the sample reads 0, and lastResult_ keeps the error.
  if (lastResult_ < 0) return 0;
  // The three bytes arrive most significant first.
  return SignExtend24((data[0] << 16) | (data[1] << 8) | data[2]);
}

void Adc1256::DecodeStatus(uint8_t status) {
  shadow_.id = status >> 4;
  shadow_.order = (status >> 3) & 1;
  shadow_.acal = (status >> 2) & 1;
  shadow_.bufen = (status >> 1) & 1;
  shadow_.drdy = status & 1;
}

void Adc1256::DecodeRegisters(const uint8_t* regs) {
  DecodeStatus(regs[ADC_REG_STATUS]);
  shadow_.psel = regs[ADC_REG_MUX] >> 4;
  shadow_.nsel = regs[ADC_REG_MUX] & 0x0F;
  shadow_.adconReserved = regs[ADC_REG_ADCON] >> 7;
  shadow_.clk = (regs[ADC_REG_ADCON] >> 5) & 3;
  shadow_.sdcs = (regs[ADC_REG_ADCON] >> 3) & 3;
  shadow_.pga = regs[ADC_REG_ADCON] & 7;
  shadow_.drate = regs[ADC_REG_DRATE];
  shadow_.dir = regs[ADC_REG_IO] >> 4;
  shadow_.dio = regs[ADC_REG_IO] & 0x0F;
}

void Adc1256::EncodeConfig(uint8_t* regs) const {
  regs[ADC_REG_STATUS] =
      static_cast<uint8_t>((shadow_.order << 3) | (shadow_.acal << 2) | (shadow_.bufen << 1));
  regs[ADC_REG_MUX] = static_cast<uint8_t>((shadow_.psel << 4) | shadow_.nsel);
  regs[ADC_REG_ADCON] =
      static_cast<uint8_t>(((shadow_.clk << 5) | (shadow_.sdcs << 3) | shadow_.pga) & 0x7F);
  regs[ADC_REG_DRATE] = static_cast<uint8_t>(shadow_.drate);
  regs[ADC_REG_IO] = static_cast<uint8_t>((shadow_.dir << 4) | shadow_.dio);
}

void Adc1256::EncodeAll(uint8_t* regs) const {
  EncodeConfig(regs);
  for (int i = 0; i < 3; ++i) {
    // Calibration words are stored least significant byte first; for example, ofc 0x123456 is
    // written as 0x56, 0x34, 0x12.
    regs[ADC_REG_OFC0 + i] = static_cast<uint8_t>(shadow_.ofc >> (8 * i));
    regs[ADC_REG_FSC0 + i] = static_cast<uint8_t>(shadow_.fsc >> (8 * i));
  }
}

// A failed read leaves the shadow as it was: a failed transfer delivers no register values.
void Adc1256::ReadAllRegs() {
  uint8_t regs[ADC_REG_COUNT] = {};
  if (ReadRegs(regs, 0, ADC_REG_COUNT) < 0) return;
  DecodeRegisters(regs);
  // Bytes 5 to 10 are OFC, then FSC, each least significant first.
  shadow_.ofc = regs[5] | (regs[6] << 8) | (regs[7] << 16);
  shadow_.fsc = regs[8] | (regs[9] << 8) | (regs[10] << 16);
}

void Adc1256::ReadCalibration() {
  uint8_t regs[kCalibrationRegisterCount] = {};
  if (ReadRegs(regs, ADC_REG_OFC0, kCalibrationRegisterCount) < 0) return;
  shadow_.ofc = regs[0] | (regs[1] << 8) | (regs[2] << 16);
  shadow_.fsc = regs[3] | (regs[4] << 8) | (regs[5] << 16);
}

void Adc1256::ReadStatus() {
  uint8_t status = 0;
  if (ReadRegs(&status, ADC_REG_STATUS, 1) < 0) return;
  DecodeStatus(status);
}

int Adc1256::WriteOneRegister(int reg, uint8_t value) { return WriteRegs(&value, reg, 1); }

void Adc1256::SetMux(int psel, int nsel) {
  // The shadow is updated before the write and whatever the write's result.
  shadow_.psel = psel;
  shadow_.nsel = nsel;
  WriteOneRegister(ADC_REG_MUX, static_cast<uint8_t>((psel << 4) | nsel));
}

void Adc1256::SetAdcon(int pga, int sdcs, int clk) {
  shadow_.pga = pga;
  shadow_.sdcs = sdcs;
  shadow_.clk = clk;
  WriteOneRegister(ADC_REG_ADCON, static_cast<uint8_t>(((clk << 5) | (sdcs << 3) | pga) & 0x7F));
}

void Adc1256::SetIo(int dio) {
  shadow_.dir = 0;
  shadow_.dio = dio;
  // Only dio's low nibble is written, so the direction nibble goes out as 0, matching the shadow.
  WriteOneRegister(ADC_REG_IO, static_cast<uint8_t>(dio & 0x0F));
}

void Adc1256::ClearIo() {
  // Only measuring channels have their IO cleared.
  if (index_ >= 0 && index_ < kReceiverMeasuringChannels) SetIo(0);
}

// Writes the five config registers from the shadow, reads all registers back and compares the
// masked bytes. Only that comparison decides the answer, and the first mismatch reports all five
// bytes masked and unmasked.
bool Adc1256::WriteAdcConfig(bool verify) {
  uint8_t written[kConfigRegisterCount];
  EncodeConfig(written);
  WriteRegs(written, 0, kConfigRegisterCount);
  if (!verify) return true;
  uint8_t read[ADC_REG_COUNT] = {};
  ReadRegs(read, 0, ADC_REG_COUNT);
  for (int reg = 0; reg < kConfigRegisterCount; ++reg) {
    const uint8_t mask = kVerifyMasks[reg];
    if ((written[reg] & mask) == (read[reg] & mask)) continue;
    std::string report = "*** Adc1256 CH" +
                         std::string(wxString::Format("%02d", index_).utf8_str()) +
                         " Verify write data error: \n";
    report += HexBytes("W:", written, kConfigRegisterCount, mask);
    report += HexBytes("R:", read, kConfigRegisterCount, mask);
    report += HexBytes("R (all bits):", read, kConfigRegisterCount, 0xFF);
    std::fputs(report.c_str(), stderr);
    return false;
  }
  return true;
}

// Writes all eleven registers from the shadow and compares each masked byte. Every mismatching
// register prints the whole register table once.
bool Adc1256::WriteAllRegsVerified() {
  uint8_t written[ADC_REG_COUNT];
  EncodeAll(written);
  WriteRegs(written, 0, ADC_REG_COUNT);
  uint8_t read[ADC_REG_COUNT] = {};
  ReadRegs(read, 0, ADC_REG_COUNT);
  bool good = true;
  for (int reg = 0; reg < ADC_REG_COUNT; ++reg) {
    if ((written[reg] & kVerifyMasks[reg]) == (read[reg] & kVerifyMasks[reg])) continue;
    good = false;
    for (int each = 0; each < ADC_REG_COUNT; ++each) {
      std::fprintf(stderr, "***Adc verify write error reg:%2d W:0x%02x R: 0x%02x\n", each,
                   written[each], read[each]);
    }
  }
  return good;
}

// Builds the shadow from the sample rate and the current range, setting sdcs, order, acal, clk and
// dir to 0. Nothing reaches the converter until a write such as WriteAdcConfig.
void Adc1256::ConfigFromRange() {
  shadow_.sdcs = 0;
  shadow_.order = 0;
  shadow_.acal = 0;
  shadow_.clk = 0;
  shadow_.dir = 0;
  const int code = DataRateCode(sampleRate_);
  // A rate that matches no table row falls back to kFallbackDrate.
  shadow_.drate = code < 0 ? kFallbackDrate : code;

  uint32_t flags = 0;
  if (const Range* range = GetCurrentRange()) {
    flags = range->rangeId;
  } else {
    std::printf("Warning adc%02d: (Null Range)\n", GetNumber());
    shadow_.dio = 0;
    shadow_.bufen = 0;
    shadow_.pga = 0;
    flags = GetCurrentRangeId();
  }
  shadow_.bufen = static_cast<int>(flags & ADC_RANGE_BUFFER);
  shadow_.pga = static_cast<int>((flags & ADC_RANGE_PGA_MASK) >> ADC_RANGE_PGA_SHIFT);
  const int switches = static_cast<int>((flags >> ADC_RANGE_SWITCH_SHIFT) & 0x0F);
  // Example: mask 0x0C, fixed values 0x04 and switches 0x03 give 0x04 | 0x03 = 0x07.
  shadow_.dio = (ioFixedValues_ & ioFixedMask_) | (switches & ~ioFixedMask_);
  if (flags & ADC_RANGE_OWN_MUX) {
    shadow_.psel = static_cast<int>((flags >> ADC_RANGE_PSEL_SHIFT) & 7);
    shadow_.nsel = static_cast<int>((flags >> ADC_RANGE_NSEL_SHIFT) & 7);
  } else {
    shadow_.psel = defaultPsel_;
    shadow_.nsel = defaultNsel_;
  }
}

int Adc1256::Probe() {
  const int errors = RegisterTest(kProbePasses);
  // Present only when every pattern byte read back matched.
  SetStatus(errors == 0 ? kAdcPresent : kAdcProbeFailed);
  return errors;
}

// Writes the pattern into OFC and FSC, so their earlier contents are replaced. Every mismatching
// byte counts as one error.
int Adc1256::RegisterTest(int passes) {
  ClearIo();
  SetAdcon(0, 0, 0);
  int errors = 0;
  for (int pass = 0; pass < passes; ++pass) {
    WriteRegs(kTestPattern, ADC_REG_OFC0, kCalibrationRegisterCount);
    uint8_t read[kCalibrationRegisterCount] = {};
    ReadRegs(read, ADC_REG_OFC0, kCalibrationRegisterCount);
    for (int i = 0; i < kCalibrationRegisterCount; ++i) {
      if (read[i] != kTestPattern[i]) ++errors;
    }
  }
  return errors;
}

// DRDY low means a conversion is ready. A failed read also pauses, and false comes after
// kDrdyPolls tries.
bool Adc1256::WaitDRDYn(int timeoutMs) {
  uint8_t status = 0xFF;
  for (int poll = 0; poll < kDrdyPolls; ++poll) {
    status = 0xFF;
    if (ReadRegs(&status, ADC_REG_STATUS, 1) >= 0) {
      DecodeStatus(status);
      if ((status & 1) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(timeoutMs * kDrdyPauseUsPerMs));
  }
  std::printf("*** WaitDRDYn Timeout status_reg=0x%02x\n", status);
  return false;
}

double Adc1256::SampleRate() const {
  for (const Adc1256DataRate& row : kAdc1256DataRates) {
    if (row.code == shadow_.drate) return row.samplesPerSecond;
  }
  return kUnknownSampleRate;
}

double Adc1256::SelfCalTime() const {
  for (const Adc1256DataRate& row : kAdc1256DataRates) {
    if (row.code == shadow_.drate) return row.selfCalMs;
  }
  return kUnknownSelfCalMs;
}

// Requests below 1 sps count as 1. With 60 Hz mains the request is scaled by 5/6 before the
// search, so 60 sps picks the 50 sps code. The answer is -1 when no row matches.
int Adc1256::DataRateCode(double sps) {
  double x = std::max(sps, 1.0);
  const FPGAReg* fpga = GetFPGAReg();
  if (fpga != nullptr && fpga->GetMains60Hz()) x = x * 5 / 6;
  for (const Adc1256DataRate& row : kAdc1256DataRates) {
    const double ratio = x / row.samplesPerSecond;
    if (ratio > kRateRatioLow && ratio < kRateRatioHigh) return row.code;
  }
  return -1;
}

void Adc1256::DumpStatus(FILE* out) const {
  // The port has no descriptor number of its own: 0 stands for an open device.
  std::fprintf(out, "Device name: %s fd=%i status:%i : adc-number = %d\n", "devname",
               HasDevice() ? 0 : -1, lastResult_, GetNumber());
  std::fprintf(out, "ADC STATUS Id: %i Order:%i Acal:%i Bufen:%i drdy:%i %s\n", shadow_.id,
               shadow_.order, shadow_.acal, shadow_.bufen, shadow_.drdy,
               shadow_.drdy ? " NOT READY" : "");
  std::fprintf(out, "ADCMUX Nsel: %i PSel:%i\n", shadow_.nsel, shadow_.psel);
  std::fprintf(out, "ADCON: reserved:%i clock:0x%x sdc:0x%x pga:%i\n", shadow_.adconReserved,
               shadow_.clk, shadow_.sdcs, shadow_.pga);
  std::fprintf(out, "Datarate: %i SPS=%.0fHz\n", shadow_.drate, SampleRate());
  std::fprintf(out, "GPIO: dir=0x%x dio=0x%x\n", shadow_.dir, shadow_.dio);
  std::fprintf(out, "OFFSET: 0x0%08X FSC: 0x0%08X\n", static_cast<unsigned>(shadow_.ofc),
               static_cast<unsigned>(shadow_.fsc));
}

// Example: psel 0 and nsel 1 on a measuring channel give "AN0-AN1 P:<+IN>-N:<-IN>".
std::string Adc1256::MuxText(const Adc1256Shadow& shadow, int channel) {
  char text[128];
  std::snprintf(text, sizeof(text), "AN%d-AN%d P:<%s>-N:<%s>", shadow.psel, shadow.nsel,
                InputName(channel, shadow.psel), InputName(channel, shadow.nsel));
  return text;
}
