// A named serial line with a polling thread of its own: Bus holds the name, the device and
// the thread; Rs232Bus adds the serial port; a concrete bus supplies Poll and starts the
// thread once it is complete. A bus that is destroyed while its thread runs stops the thread
// and joins it first, so the thread never polls a bus that is going away.
#pragma once

#include <wx/string.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/zul_thread.h"
#include "txswitch/serial_port.h"

class Bus;

// What a bus and its thread share: the bus while it may be polled.
struct BusLink {
  std::mutex pollMutex;  // held while the thread polls; guards bus
  Bus* bus = nullptr;
};

class BusThread : public ZulThread {
 public:
  BusThread(const wxString& name, std::shared_ptr<BusLink> link);
  // Polls the bus until told to stop, until Poll answers 0 or without a bus (one round).
  bool Run() override;
  int LastResult() const { return lastResult_; }

 private:
  std::shared_ptr<BusLink> link_;
  int lastResult_ = 1;
};

class Bus {
 public:
  static constexpr int kDefaultPollPeriodMs = 1000;

  Bus(const wxString& name, const std::string& device);
  virtual ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Non-zero to go on polling. Runs on the bus thread and must block for a while.
  virtual int Poll() = 0;

  const wxString& GetName() const { return name_; }
  const std::string& GetDevice() const { return device_; }
  // The thread while it may run, else null.
  BusThread* GetThread() { return thread_.get(); }

 protected:
  // Starts the thread: 1, or 0 when it cannot be created (the bus then does not poll).
  int StartThread();
  // Ends the thread and joins it; the most derived destructor calls it first, while Poll is
  // still whole. Safe to call twice.
  void StopThread();

 private:
  int pollPeriodMs_ = kDefaultPollPeriodMs;
  wxString name_;
  std::string device_;
  std::shared_ptr<BusLink> link_;
  std::unique_ptr<BusThread> thread_;
  bool started_ = false;
};

class Rs232Bus : public Bus {
 public:
  Rs232Bus(const wxString& name, const std::string& device);

 protected:
  wxSerialPort port_;
};
