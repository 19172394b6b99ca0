// Control of the external units on the SSP line: a chain of KM20-32 electrode selectors (64
// electrodes onto ten lines per unit) or one ROZIVO borehole probe. Detects the units,
// connects and disconnects electrodes, collects the units' information and keeps the probe's
// temperature scaling. Every operation answers 0 or the first failure of its requests; a unit
// that refuses a request is a failure. Callers hold the PO lock.
#pragma once

#include <cstdint>
#include <string>

#include "txswitch/serial_port.h"
#include "txswitch/ssp_protocol.h"

// Electrodes of the selectors are numbered from 1 across the chain.
constexpr int kSelectorChannels = 64;
constexpr int kSelectorRoles = 10;
inline int SelectorUnit(int address) { return (address - 1) / kSelectorChannels + 1; }
inline int SelectorChannel(int address) { return (address - 1) % kSelectorChannels + 1; }

// Connection codes of PD_OP_ES_Cmd the system sends.
constexpr int kConnectOff = 0;
constexpr int kConnectC1 = 1;
constexpr int kConnectC2 = 4;

// Single-connection states besides an address.
constexpr int kNoSingleConnection = -1;
constexpr int kAllOnC2 = -2;

// Up to ten {line role, electrode address} entries of one selection.
class SelectionList {
 public:
  struct Entry {
    uint16_t role = 0;
    int address = 0;
  };
  static constexpr int kCapacity = 10;

  void Clear();
  // False when the list is full.
  bool Add(int role, int address);
  int Count() const { return count_; }
  Entry& At(int index) { return entries_[index]; }
  const Entry& At(int index) const { return entries_[index]; }
  // The largest unit of the entries' addresses; 0 for an empty list.
  int HighestUnit() const;
  // Each entry on that unit puts its channel into the slot of its role (later entries of a
  // role win; roles above 9 are skipped). True when any entry lies on the unit.
  bool UnitChannels(int unit, uint16_t channels[kSelectorRoles]) const;
  // Roles 0-3 all present, role 2 on role 0's electrode and role 3 on role 1's (first entries).
  bool IsComplete() const;

 private:
  int count_ = 0;
  Entry entries_[kCapacity];
};

// What every electrode switcher offers; the plain interface does nothing.
class ElectrodeSwitcher {
 public:
  virtual ~ElectrodeSwitcher() = default;
  virtual int InitUnits(int) { return 0; }
  virtual void ResetReceiver() {}
  virtual int AddressCount() { return 0; }
  virtual int UnitCount() { return 0; }
  virtual int Select(const SelectionList&) { return 0; }
  virtual int Command(int, int) { return 0; }
  virtual int DisconnectAll() { return 0; }
  virtual int Disconnect(int) { return 0; }
  virtual int ConnectAllToC2(bool) { return 0; }
  virtual int ConnectOneToC1(int) { return 0; }
  virtual int Release() { return 0; }
};

// The waits of the external units; tests shorten them, the defaults are the instrument's.
struct KM2032Waits {
  int enumerateMs = 15000;
  int probeInfoMs = 15000;
  int unitInfoMs = 5000;
  int commandMs = 5000;
  int connectAllToC2Ms = 15000;
  int sondModeMs = 2000;
  int getScalingMs = 2000;
  int setScalingMs = 4000;
  int probeSettleMs = 500;     // before the probe's presence test
  int selectorSettleMs = 200;  // before an enumeration
  SspWakeUpTimes wakeUp;
};

class KM2032Control : public ElectrodeSwitcher, public SspOwner {
 public:
  // The default temperature conversion of the probe.
  static constexpr double kDefaultTemperatureScale = 53.81204495;
  static constexpr double kDefaultTemperatureOffset = 31.7;
  static constexpr int kProbeModeNothing = 0;
  static constexpr int kProbeModeLogTemperature = 3;

  // Opens the port at 9600 8N1 through the protocol engine.
  KM2032Control(wxSerialPort& port, bool probe, const KM2032Waits& waits = KM2032Waits());

  int InitUnits(int requiredUnits) override;
  void ResetReceiver() override { ssp_.ResetReceiver(); }
  int AddressCount() override { return unitsFound_ * kSelectorChannels; }
  int UnitCount() override { return unitsFound_; }
  int Select(const SelectionList& list) override;
  int Command(int code, int address) override;
  int DisconnectAll() override;
  int Disconnect(int address) override { return Command(kConnectOff, address); }
  int ConnectAllToC2(bool link) override;
  int ConnectOneToC1(int address) override;
  int Release() override;

  int Enumerate();
  int CollectInfo();
  int LinkP1C1P2C2();
  int UnlinkP1C1P2C2(bool broadcast, bool force);
  int SetSondMode(int mode);
  int GetSondMode() const { return probeMode_; }
  int GetTemperatureScaling(double* offset, double* scale);
  int SetTemperatureScaling(double offset, double scale);
  double ConvertTemperature(double value);

  void SetProbe(bool probe) { probe_ = probe; }
  bool IsProbe() const { return probe_; }
  bool IsLinked() const { return linked_; }
  int SingleConnection() const { return singleConnection_; }
  const std::string& InfoText() const { return ssp_.InfoText(); }
  SspProtocol& Protocol() { return ssp_; }

 private:
  // One request and its wait: 0, or the wait's failure.
  int Request(int unit, int code, const uint8_t* payload, size_t length, int timeoutMs);
  int RequestU16(int unit, int code, int value, int timeoutMs);
  int RequestEveryUnit(int code, const uint8_t* payload, size_t length, int timeoutMs);
  int SendCmd(int address, int code);

  int requiredUnits_ = 0;
  KM2032Waits waits_;
  SspProtocol ssp_;
  int unitsFound_ = 0;
  bool linked_ = false;
  int singleConnection_ = kNoSingleConnection;
  bool probe_ = false;
  int probeMode_ = 0;
  double temperatureScale_ = kDefaultTemperatureScale;
  double temperatureOffset_ = kDefaultTemperatureOffset;
  bool scalingKnown_ = false;
};
