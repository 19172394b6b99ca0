// The external I/O thread: it scans the FPGA's keypad every 10 ms, debounces it and offers it
// to the operating system as a keyboard (with PageUp/PageDown/Tab on Shift combinations and
// auto-repeat), and about once a second converts the four housekeeping sensors (external
// supply, battery, light, temperature) into status values. A sensor that never converted
// leaves its status value unset rather than showing a made-up reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/zul_thread.h"
#include "platform/input_event_sink.h"
#include "platform/spi_port.h"

// Key codes of the input event standard that the keypad sends.
enum KeypadKeyCode {
  KEYPAD_KEY_ESC = 1,
  KEYPAD_KEY_TAB = 15,
  KEYPAD_KEY_ENTER = 28,
  KEYPAD_KEY_LEFTSHIFT = 42,
  KEYPAD_KEY_LEFTALT = 56,
  KEYPAD_KEY_F9 = 67,
  KEYPAD_KEY_F10 = 68,
  KEYPAD_KEY_F11 = 87,
  KEYPAD_KEY_F12 = 88,
  KEYPAD_KEY_UP = 103,
  KEYPAD_KEY_PAGEUP = 104,
  KEYPAD_KEY_LEFT = 105,
  KEYPAD_KEY_RIGHT = 106,
  KEYPAD_KEY_DOWN = 108,
  KEYPAD_KEY_PAGEDOWN = 109,
};

constexpr int kKeypadKeyCount = 13;
struct KeypadKey {
  uint8_t mask;  // down when scan byte AND mask = mask
  int code;
};
// Index 9 is the Shift key, 3 Tab, 4 Up, 5 Esc, 7 Down, 12 the wake-up key.
extern const KeypadKey kKeypadKeys[kKeypadKeyCount];

// The scan byte of one pass: columns 0-3 in bits 4-7, rows in bits 0-2; the wake-up key adds
// 0x18.
uint8_t KeypadScanByte(uint8_t columns, uint8_t rows, bool wakeKeyDown);

class FPGAReg;
class Gpio;
// One scan of the keypad matrix through the FPGA (no keys without one) and of the wake-up key.
uint8_t ReadKeypadScanByte(FPGAReg* fpga, Gpio& wakeKey);

// The keypad's state machine, one call per pass: a change is taken once the scan byte has
// stayed the same for bounceFilterMs / 10 passes; the last pressed key repeats after 25
// stable passes and then every 3.
class KeypadScanner {
 public:
  using SendKey = std::function<void(int code, int value)>;

  explicit KeypadScanner(int bounceFilterMs);
  void Pass(uint8_t scanByte, const SendKey& send);
  // Releases every key still down.
  void ReleaseAll(const SendKey& send);

 private:
  int stableLimit_;
  uint8_t lastScan_ = 0;
  bool down_[kKeypadKeyCount] = {};
  int stableCount_ = 0;
  int repeatCode_ = 0;
};

// The keypad's input device.
class Keypad {
 public:
  static constexpr const char* kDeviceName = "Nodra Quorvane keypad";

  // Opens and creates the device; failures are printed and leave it closed.
  explicit Keypad(const std::string& path);
  bool IsOpen() const { return sink_ != nullptr; }
  // Nothing when closed. value: 1 press, 0 release, 2 repeat.
  void SendKey(int code, int value);
  void Destroy();

 private:
  std::unique_ptr<InputEventSink> sink_;
};

// The housekeeping sensor converter: four single-ended 12-bit channels on an SPI device.
class MCP3204 {
 public:
  static constexpr int kChannels = 4;

  explicit MCP3204(const char* path);
  // One conversion; *out unchanged on failure. Answers the transfer's result.
  int Convert(unsigned channel, int* out);
  // Converts all four channels; answers the last result.
  int ReadAll();
  void Close();
  bool IsOpen() const { return port_ != nullptr; }
  // The code of the channel's last successful conversion, and whether it ever converted.
  int Value(int channel) const { return value_[channel]; }
  bool HasValue(int channel) const { return converted_[channel]; }
  int GetLastResult() const { return lastResult_; }

 private:
  std::unique_ptr<SpiPort> port_;
  int lastResult_ = 0;
  std::string path_;
  int value_[kChannels] = {};
  bool converted_[kChannels] = {};
};

// Defines the sensor status values (ids 4, 2, 3, 5) with nothing valid yet.
void DefineSensorStatusValues();
// Sets the status value of every channel that has converted at least once.
void UpdateSensorStatusValues(const MCP3204& sensors);

struct ExtIOSettings {
  int bounceFilterMs = 20;                       // "/KeyPad/BounceFilterMs"
  std::string uinputPath = "/dev/input/uinput";  // "/KeyPad/uinputdevice"
  std::chrono::milliseconds passWait{10};        // one pass of the loop
  int sensorEveryPasses = 100;                   // passes between sensor readings
};
// The two keys from the configuration, under its mutex.
ExtIOSettings ReadExtIOSettings();

class ExtIO : public ZulThread {
 public:
  explicit ExtIO(const ExtIOSettings& settings);
  ~ExtIO() override;
  bool Run() override;

 private:
  ExtIOSettings settings_;
  std::unique_ptr<Keypad> keypad_;
};

// Starts the single thread (settings from the configuration when null); false when the thread
// could not be created.
bool StartExtIO(int priority, const ExtIOSettings* settings = nullptr);
// Forgets the thread and ends its loop at its next pass.
void StopExtIO();
// The running thread, or null.
std::shared_ptr<ExtIO> GetExtIO();
