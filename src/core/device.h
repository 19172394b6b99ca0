// Hardware objects of the instrument are Devices: named, with an enabled flag, a self-test
// status and an optional parent. Each enters itself in one global registry by name while it
// exists, so devices can be found by name and listed; the registry owns none of them.
#pragma once

#include <wx/string.h>

// Self-test results.
enum DeviceStatus {
  DEVICE_NOT_TESTED = 0,
  DEVICE_TEST_PASSED = 1,
  DEVICE_TEST_FAILED = 2,
};

class Device {
 public:
  // Registers under the name, replacing (not destroying) a device registered before.
  Device(const wxString& name, Device* parent);
  // Removes the entry of its name, whichever device it points to.
  virtual ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The device's self-test; the base only resets the status.
  virtual void ClearStatus();
  // "Device:" followed by the name.
  virtual wxString GetDescription() const;

  const wxString& GetName() const { return name_; }
  Device* GetParent() const { return parent_; }
  int GetStatus() const { return status_; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 protected:
  void SetStatus(int status) { status_ = status; }

 private:
  bool enabled_ = true;
  int status_ = DEVICE_NOT_TESTED;
  wxString name_;
  Device* parent_;
};

// The device registered under exactly that name, or null.
Device* FindDevice(const wxString& name);
// Prints "DEVICES:", one "Device: " line per registered device in name order, "DEVICES END".
void DumpDevices();
