// The external I/O thread with its keypad state machine, input device and sensor converter.
// The keypad and the converter belong to the thread alone; the FPGA register object guards
// the keypad scan with its own mutex and the status values have theirs.
#include "frontend/ext_io.h"

#include <wx/config.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/config.h"
#include "core/status_value.h"
#include "core/thread_holder.h"
#include "frontend/fpga_reg.h"
#include "frontend/gpio.h"
#include "platform/device_provider.h"

// The order matters: the index constants below name entries of this table, and Pass sends releases
// and presses in table order.
const KeypadKey kKeypadKeys[kKeypadKeyCount] = {
    {0x14, KEYPAD_KEY_LEFTALT},   {0x12, KEYPAD_KEY_F10},  {0x11, KEYPAD_KEY_F9},
    {0x24, KEYPAD_KEY_TAB},       {0x22, KEYPAD_KEY_UP},   {0x21, KEYPAD_KEY_ESC},
    {0x44, KEYPAD_KEY_LEFT},      {0x42, KEYPAD_KEY_DOWN}, {0x41, KEYPAD_KEY_RIGHT},
    {0x84, KEYPAD_KEY_LEFTSHIFT}, {0x82, KEYPAD_KEY_F11},  {0x81, KEYPAD_KEY_ENTER},
    {0x18, KEYPAD_KEY_F12},
};

namespace {

// These are indices into kKeypadKeys and must follow its order.
constexpr int kShiftIndex = 9;
constexpr int kTabIndex = 3;
constexpr int kUpIndex = 4;
constexpr int kEscIndex = 5;
constexpr int kDownIndex = 7;
// These bits are ORed into the scan byte while the wake-up key is down; the last table entry has
// this mask.
constexpr uint8_t kWakeKeyBits = 0x18;
// The bounce filter in ms divided by this gives the stable-pass limit, so the default of 20 ms
// needs 2 unchanged passes after a change.
constexpr int kPassesPerBounceStep = 10;  // ms per pass
// At the default 10 ms pass, repeats begin 25 passes after the scan last changed (about 250 ms)
// and then follow every 3 passes (about 30 ms).
constexpr int kRepeatStartPasses = 25;
constexpr int kRepeatEveryPasses = 3;

constexpr const char* kSensorDevicePath = "/dev/spidev0.8";
constexpr const char* kFallbackUinputPath = "/dev/uinput";
constexpr uint8_t kSensorSpiMode = 0;
constexpr uint32_t kSensorSpeedHz = 500000;
constexpr uint8_t kStartSingleEnded = 0x06;
constexpr int kSensorCodeMask = 0x0FFF;

// Sensor scaling: a 12-bit code over the 3.3 V reference; the supplies come through 1:11
// dividers; the temperature sensor gives 0.395 V at 0 °C and 6.2 mV per degree.
constexpr double kSensorFullScale = 4096;
constexpr double kSensorReferenceV = 3.3;
constexpr double kSupplyDivider = 11;
constexpr double kTemperatureOffsetV = 0.395;
constexpr double kTemperatureSlopeVPerC = 0.0062;

// Buttons the input device announces besides the key codes 0 to 255.
constexpr int kBtnLeft = 0x110;
constexpr int kBtnRight = 0x111;
constexpr int kBtnMiddle = 0x112;
constexpr int kBtnForward = 0x115;
constexpr int kBtnBack = 0x116;
constexpr int kBtnTouch = 0x14a;
constexpr int kKeyCodesAnnounced = 256;

// The single thread lives in this holder; StartExtIO, StopExtIO and GetExtIO all go through it.
ThreadHolder<ExtIO> extIOThread;

// This converts a code to volts at the converter pin: code 2048 gives 1.65 V.
double SensorVolts(int code) { return code / kSensorFullScale * kSensorReferenceV; }

}  // namespace

uint8_t KeypadScanByte(uint8_t columns, uint8_t rows, bool wakeKeyDown) {
  // The columns go to the high nibble, and only the low nibble of rows is kept. Column bits above
  // 3 fall off in the 8-bit mask. Columns 0x2 with rows 0x1 give 0x21.
  uint8_t byte = static_cast<uint8_t>(((columns << 4) | (rows & 0x0F)) & 0xFF);
  if (wakeKeyDown) byte |= kWakeKeyBits;
  return byte;
}

uint8_t ReadKeypadScanByte(FPGAReg* fpga, Gpio& wakeKey) {
  uint8_t columns = 0;
  uint8_t rows = 0;
  // Without the FPGA object, the columns and rows stay 0, so only the wake-up key can show as
  // pressed.
  if (fpga) fpga->ReadKeys(&columns, &rows);
  return KeypadScanByte(columns, rows, wakeKey.IsWakeKeyDown());
}

// This is integer division: a filter below 10 ms gives a limit of 0, so a change is taken on the
// very pass in which it appears.
KeypadScanner::KeypadScanner(int bounceFilterMs)
    : stableLimit_(bounceFilterMs / kPassesPerBounceStep) {}

void KeypadScanner::Pass(uint8_t scanByte, const SendKey& send) {
  // A change resets the count and cancels any repeat. lastScan_ starts at 0, a byte with no key
  // down, so an idle first pass counts as stable.
  if (scanByte == lastScan_) {
    ++stableCount_;
  } else {
    stableCount_ = 0;
    repeatCode_ = 0;
  }
  // The test is equality, not >=, so a new state is taken once per change; later stable passes
  // only drive the repeat.
  if (stableCount_ == stableLimit_) {
    bool now[kKeypadKeyCount];
    for (int k = 0; k < kKeypadKeyCount; ++k) {
      now[k] = (scanByte & kKeypadKeys[k].mask) == kKeypadKeys[k].mask;
    }
    // Releases go out before presses, so a switch from one key to another reaches the sink as
    // release then press.
    for (int k = 0; k < kKeypadKeyCount; ++k) {
      if (down_[k] && !now[k]) send(kKeypadKeys[k].code, InputEventSink::kRelease);
    }
    // This is the Shift state from before this pass, so a Shift pressed in the same change as
    // another key does not yet alter that key.
    const bool shiftHeld = down_[kShiftIndex];
    bool repeatPressSent = false;
    // With Shift held, new presses are not sent, but repeatCode_ still records the last newly
    // pressed key in table order.
    for (int k = 0; k < kKeypadKeyCount; ++k) {
      if (!down_[k] && now[k]) {
        repeatCode_ = kKeypadKeys[k].code;
        repeatPressSent = !shiftHeld;
        if (!shiftHeld) send(kKeypadKeys[k].code, InputEventSink::kPress);
      }
    }
    if (shiftHeld) {
      // Shift+Up gives a full PageUp tap and Shift+Down a full PageDown tap. Shift+Tab without Esc
      // sends only a Tab press; its release comes through the release loop when Tab goes up.
      if (now[kUpIndex]) {
        send(KEYPAD_KEY_PAGEUP, InputEventSink::kPress);
        send(KEYPAD_KEY_PAGEUP, InputEventSink::kRelease);
      } else if (now[kTabIndex] && !now[kEscIndex]) {
        send(KEYPAD_KEY_TAB, InputEventSink::kPress);
        // When Tab was the newly pressed key, its Tab press counts as sent, so it may repeat.
        if (repeatCode_ == KEYPAD_KEY_TAB) repeatPressSent = true;
      }
      if (now[kDownIndex]) {
        send(KEYPAD_KEY_PAGEDOWN, InputEventSink::kPress);
        send(KEYPAD_KEY_PAGEDOWN, InputEventSink::kRelease);
      }
    }
    // A key whose press was never sent (taken by a Shift combination) must not repeat.
    if (!repeatPressSent) repeatCode_ = 0;
    for (int k = 0; k < kKeypadKeyCount; ++k) down_[k] = now[k];
  }
  // Counting from the pass the scan changed, repeats go out at stable counts 25, 28, 31 and so on,
  // for as long as the byte stays the same.
  if (repeatCode_ != 0 && stableCount_ >= kRepeatStartPasses &&
      (stableCount_ - kRepeatStartPasses) % kRepeatEveryPasses == 0) {
    send(repeatCode_, InputEventSink::kRepeat);
  }
  lastScan_ = scanByte;
}

// Every entry is cleared, so a later Pass starts with all keys up.
void KeypadScanner::ReleaseAll(const SendKey& send) {
  for (int k = 0; k < kKeypadKeyCount; ++k) {
    if (down_[k]) send(kKeypadKeys[k].code, InputEventSink::kRelease);
    down_[k] = false;
  }
}

Keypad::Keypad(const std::string& path) {
  DeviceError error;
  // Without a device provider, sink_ stays null and the keypad is left closed with the same
  // message.
  if (HasDeviceProvider()) sink_ = GetDeviceProvider().OpenInputSink(path, &error);
  if (!sink_) {
    std::fprintf(stderr, "***** Unable to open %s\n", path.c_str());
    return;
  }
  std::vector<int> codes;
  // The device is created announcing every code from 0 to 255 plus the six buttons.
  for (int code = 0; code < kKeyCodesAnnounced; ++code) codes.push_back(code);
  for (int button : {kBtnLeft, kBtnTouch, kBtnMiddle, kBtnRight, kBtnForward, kBtnBack}) {
    codes.push_back(button);
  }
  // A failed create is only printed. sink_ stays set, so IsOpen still answers true and Run keeps
  // this keypad instead of trying the fallback path.
  if (sink_->Create(kDeviceName, codes) < 0) {
    std::fprintf(stderr, "Unable to create UINPUT device.\n");
  }
}

void Keypad::SendKey(int code, int value) {
  if (sink_) sink_->EmitKey(code, value);
}

void Keypad::Destroy() { sink_.reset(); }

MCP3204::MCP3204(const char* path) : path_(path) {
  DeviceError error;
  if (HasDeviceProvider()) {
    port_ = GetDeviceProvider().OpenSpiPort(path_, &error);
  } else {
    // Without a provider, the message below reports ENODEV.
    error.errorNumber = ENODEV;
  }
  if (!port_) {
    std::printf("**** Error: Can't open device %s %d\n", path, error.errorNumber);
    std::fflush(stdout);
    return;
  }
  // Failures of the set calls are printed and set-up continues. Failures of the get calls end
  // set-up early: the port stays open, but the summary is not printed.
  if (port_->SetMode(kSensorSpiMode) < 0) std::printf("can't set spi mode\n");
  uint8_t mode = 0;
  if (port_->GetMode(&mode) < 0) {
    std::printf("can't get spi mode");
    return;
  }
  uint8_t bits = 0;
  if (port_->GetBitsPerWord(&bits) < 0) {
    std::printf("can't get bits per word");
    return;
  }
  if (port_->SetMaxSpeedHz(kSensorSpeedHz) < 0) std::printf("can't set max speed hz");
  uint32_t speed = 0;
  if (port_->GetMaxSpeedHz(&speed) < 0) {
    std::printf("can't get max speed hz");
    return;
  }
  std::printf("spi mode: %d\n", mode);
  std::printf("bits per word: %d\n", bits);
  std::printf("max speed: %u Hz (%u KHz)\n", speed, speed / 1000);
  std::fflush(stdout);
}

int MCP3204::Convert(unsigned channel, int* out) {
  if (!port_) {
    // The device is missing: the conversion fails as a transfer on a closed descriptor.
    lastResult_ = -EBADF;
  } else {
    // The channel's bit 3 goes into the first byte and its bits 0-1 into the top of the second
    // byte. For channels 0 to 3 the first byte is always the constant.
    uint8_t tx[3] = {static_cast<uint8_t>(kStartSingleEnded | ((channel >> 3) & 1)),
                     static_cast<uint8_t>((channel << 6) & 0xFF), 0};
    uint8_t rx[3] = {0, 0, 0};
    SpiSegment segment;
    segment.tx = tx;
    segment.rx = rx;
    segment.length = sizeof(tx);
    lastResult_ = port_->Transfer({segment});
    if (lastResult_ >= 0) {
      *out = ((rx[1] << 8) | rx[2]) & kSensorCodeMask;
      return lastResult_;
    }
  }
  std::fprintf(stderr, "Exception: mcp3204:%d MCP3204::Convert failed\n", __LINE__);
  return lastResult_;
}

int MCP3204::ReadAll() {
  for (int channel = 0; channel < kChannels; ++channel) {
    // A failed conversion leaves the old code and flag, so a channel that converted once keeps its
    // last good code.
    if (Convert(static_cast<unsigned>(channel), &value_[channel]) >= 0) {
      converted_[channel] = true;
    }
  }
  // Only the last channel's result is returned; earlier failures show only through their flags and
  // printed messages.
  return lastResult_;
}

void MCP3204::Close() { port_.reset(); }

void DefineSensorStatusValues() {
  struct Definition {
    int id;
    const char* name;
    const char* shortName;
    const char* unit;
  };
  // The ids follow this list, not the channel order: UpdateSensorStatusValues maps channels 3, 1,
  // 0 and 2 to these four.
  static const Definition definitions[] = {
      {STATUS_TEMPERATURE, "Temperature", "Temp", "C"},
      {STATUS_INTERNAL_BATTERY, "Internal Battery voltage", "Int", "V"},
      {STATUS_EXTERNAL_POWER, "External Power voltage", "Ext", "V"},
      {STATUS_LIGHT, "Light sensor", "Light", "%"},
  };
  for (const Definition& d : definitions) {
    StatusValue record;
    record.name = d.name;
    record.shortName = d.shortName;
    record.unit = d.unit;
    GetStatusValues()->Define(d.id, record);
  }
}

void UpdateSensorStatusValues(const MCP3204& sensors) {
  StatusValueRegistry* values = GetStatusValues();
  if (sensors.HasValue(3)) {
    // Code 1024 is 0.825 V, giving (0.825 - 0.395) / 0.0062, about 69.4 °C.
    values->Set(STATUS_TEMPERATURE,
                (SensorVolts(sensors.Value(3)) - kTemperatureOffsetV) / kTemperatureSlopeVPerC);
  }
  if (sensors.HasValue(1)) {
    // Code 2048 is 1.65 V at the pin, which is 18.15 V before the divider.
    values->Set(STATUS_INTERNAL_BATTERY, SensorVolts(sensors.Value(1)) * kSupplyDivider);
  }
  if (sensors.HasValue(0)) {
    values->Set(STATUS_EXTERNAL_POWER, SensorVolts(sensors.Value(0)) * kSupplyDivider);
  }
  if (sensors.HasValue(2)) {
    // Light is the raw code as a percentage of full scale, with no reference voltage: 2048 gives
    // 50 %.
    values->Set(STATUS_LIGHT, sensors.Value(2) / kSensorFullScale * 100);
  }
}

ExtIOSettings ReadExtIOSettings() {
  ExtIOSettings settings;
  // The defaults are passed as Read's fallback values, so missing keys keep them. The bounce
  // filter is read as a long and narrowed to int afterwards.
  long bounceMs = settings.bounceFilterMs;
  wxString uinput = wxString::FromUTF8(settings.uinputPath);
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Read("/KeyPad/BounceFilterMs", &bounceMs, bounceMs);
    wxConfigBase::Get()->Read("/KeyPad/uinputdevice", &uinput, uinput);
  }
  settings.bounceFilterMs = static_cast<int>(bounceMs);
  settings.uinputPath = uinput.utf8_string();
  return settings;
}

ExtIO::ExtIO(const ExtIOSettings& settings) : ZulThread("ExtIO", 0), settings_(settings) {}

ExtIO::~ExtIO() = default;

bool ExtIO::Run() {
  Gpio wake;
  // A failed open is only printed, and the loop still reads the wake-up key through this Gpio.
  if (!wake.Open(kFpgaConfigDevicePath, true)) {
    std::fprintf(stderr, "Exception: extio:%d open failed!\n", __LINE__);
  }
  MCP3204 sensors(kSensorDevicePath);
  keypad_ = std::make_unique<Keypad>(settings_.uinputPath);
  // When the configured path fails, the fallback is tried once. If that also fails, the keypad
  // stays closed and SendKey does nothing.
  if (!keypad_->IsOpen()) {
    keypad_ = std::make_unique<Keypad>(kFallbackUinputPath);
  }
  KeypadScanner scanner(settings_.bounceFilterMs);
  DefineSensorStatusValues();

  // The lambda reaches keypad_ through this on each call, so ReleaseAll must run before keypad_ is
  // reset below.
  const auto send = [this](int code, int value) { keypad_->SendKey(code, value); };
  // A zero or negative setting would make the modulo below divide by zero, so it is raised to 1.
  const int sensorEvery = settings_.sensorEveryPasses > 0 ? settings_.sensorEveryPasses : 1;
  const unsigned waitMs = static_cast<unsigned>(settings_.passWait.count());
  for (long pass = 0; IsRunning() && !TestDestroy(); ++pass) {
    GetMessage(waitMs);  // only wakes the thread
    // The check after the wait keeps a stop that arrived during the wait from running one more
    // scan.
    if (!IsRunning()) break;

    scanner.Pass(ReadKeypadScanByte(GetFPGAReg(), wake), send);

    // Pass 0 reads the sensors, so status values appear at once; at the defaults they are read
    // again every 100 passes, about once a second.
    if (pass % sensorEvery == 0) {
      sensors.ReadAll();
      UpdateSensorStatusValues(sensors);
    }
  }
  // Keys still down are released before the device is destroyed.
  scanner.ReleaseAll(send);
  keypad_->Destroy();
  keypad_.reset();
  sensors.Close();
  return true;
}

bool StartExtIO(int priority, const ExtIOSettings* settings) {
  // The pointer is captured, not the settings it points to, so it must stay valid until the
  // factory has run.
  return extIOThread.Start(static_cast<unsigned>(priority), [settings] {
    return std::make_unique<ExtIO>(settings ? *settings : ReadExtIOSettings());
  });
}

void StopExtIO() { extIOThread.Stop(); }

std::shared_ptr<ExtIO> GetExtIO() { return extIOThread.Get(); }
