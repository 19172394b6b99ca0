// The keypad offered to the operating system as an input device: it is created with its name
// and the key codes it may send, then key presses and releases are emitted into it.
#pragma once

#include <string>
#include <vector>

class InputEventSink {
 public:
  virtual ~InputEventSink() = default;
  // Announces the device with the given name and key codes (Linux KEY_* codes).
  virtual int Create(const std::string& name, const std::vector<int>& keyCodes) = 0;
  // Key event values: release, press, auto-repeat.
  static constexpr int kRelease = 0;
  static constexpr int kPress = 1;
  static constexpr int kRepeat = 2;
  // Sends one key event (value kRelease, kPress or kRepeat) followed by a synchronisation
  // report.
  virtual int EmitKey(int keyCode, int value) = 0;
};
