// The external-unit bus. The bus is ready only after a detection has found the units it
// needs, so a failed detection never lets a run switch on units that are not there. Results
// of unit operations are never returned to the relay switch: they are recorded and surface
// as a SwitchError at its next CheckReady.
#include "txswitch/ssp_bus.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "core/exception.h"
#include "core/message.h"
#include "store/log.h"

namespace {

// Source number passed both to SwitchError and to the event log, so that exceptions and log
// records from this bus carry the same source.
constexpr int kSourceSwitch = 8;           // exception and event-log source of the switches
constexpr int kElectrodeCheckCurrent = 2;  // the probe mode of the electrode test
constexpr int kProbeModeAddressType = 9;   // a record that carries the probe mode
// Selection records whose busRow is above this are skipped in ApplySelection rather than sent to
// the selectors.
constexpr int kHighestRole = 9;

// The flat electrode code: internal take-outs from 0, the own terminals M and N as 64 and 65,
// the selectors' electrodes from 66; others 0.
int ElectrodeCode(const ExternalUnitConfig& record) {
  // Worked codes: internal address 1 gives 0, terminal address 3 gives 64 and 4 gives 65, selector
  // address 1 gives 66. A terminal address other than 3 or 4, or any other switch id, falls back
  // to 0 and so sorts with internal take-out 1.
  switch (record.switchId) {
    case SWITCH_ID_INTERNAL:
      return record.address - 1;
    case SWITCH_ID_TERMINALS:
      if (record.address == 3) return 64;
      if (record.address == 4) return 65;
      return 0;
    case SWITCH_ID_EXTERNAL:
      return record.address + 65;
    default:
      return 0;
  }
}

// The printf attribute lets the compiler check the arguments against the format string.
wxString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
wxString Format(const char* format, ...) {
  // vsnprintf cuts text longer than 511 bytes, so a long info text in a detection message is
  // truncated rather than overflowing.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return wxString::FromUTF8(text);
}

// Every detection record is written as an ordinary event under the switch source, with an empty
// second text field.
void LogDetection(const wxString& title, const wxString& details) {
  LogEventClass eventClass;
  eventClass.EventClass = kLogEventClassOrdinary;
  WriteLogRecord(kSourceSwitch, wxString(), title, details, eventClass);
}

}  // namespace

// Rs232Bus is constructed first, so port_ exists when control_ is built on it. The thread starts
// only after every member is initialised.
SspBus::SspBus(const std::string& device, const SspBusWaits& waits)
    : Rs232Bus(kName, device), waits_(waits), control_(port_, false, waits.units) {
  StartThread();
}

// The thread is stopped before control_ and the other members are destroyed, so it never waits on
// a torn-down object.
SspBus::~SspBus() { StopThread(); }

// The message itself, if one comes, is discarded. The answer is 1 whatever happened.
int SspBus::Poll() {
  // The queue wait paces the polls; a message only wakes the thread.
  if (BusThread* thread = GetThread()) thread->GetMessage(static_cast<unsigned>(waits_.pollMs));
  return 1;
}

// Only a nonzero result counts as a failure. Each failure overwrites lastError_, so only the
// latest code is kept, and it sets error_ for the next CheckReady.
void SspBus::RecordResult(int result) {
  if (result == 0) return;
  lastError_ = result;
  std::printf("SspBus: *** Error code %d\n", result);
  error_ = true;
}

// Only the flag is cleared; lastError_ keeps the last code for LastError.
void SspBus::ClearErrors() {
  if (!error_) return;
  std::printf("SspBus: Clear errors ");
  error_ = false;
}

// The configuration is stored and ready_ dropped before anything else. A rejected configuration or
// a thrown SwitchError therefore leaves the bus not ready, and every later operation is a no-op
// until a detection succeeds.
bool SspBus::DetectUnits(const ExternalUnitConfig& config) {
  config_ = config;
  ready_ = false;
  if (!config.IsValid() || config.address < 1 ||
      (config.switchId != SWITCH_ID_EXTERNAL && config.switchId != SWITCH_ID_PROBE)) {
    return false;
  }
  // The probe flag must reach control_ before InitUnits, since the same control object drives both
  // kinds of unit.
  control_.SetProbe(IsProbe());
  const std::string& device = GetDevice();
  if (IsProbe()) {
    // With a count of 0, any unit that answers is enough for the probe.
    control_.InitUnits(0);
    if (control_.UnitCount() == 0) {
      throw SwitchError(kSourceSwitch, 0, "ROZIVO missing. No device found", SWITCH_ID_PROBE, -1,
                        -1);
    }
    ClearErrors();
    const wxString title = Format("ROZIVO: %s", device.c_str());
    control_.CollectInfo();
    // The scaling is fetched during detection, but its values are not kept here.
    control_.GetTemperatureScaling(nullptr, nullptr);
    const wxString details = "ROZIVO Connected\n" + wxString::FromUTF8(control_.InfoText());
    LogDetection(title, details);
    ready_ = true;
    return true;
  }
  // needed is the number of selector units that SelectorUnit gives for the highest configured
  // address. Detection fails when fewer answer.
  const int needed = SelectorUnit(config.address);
  control_.InitUnits(needed);
  const int found = control_.UnitCount();
  if (found < needed) {
    wxString text = Format("KM20-32 missing. %d of %d unit(s) found\n", found, needed);
    // Unit info is collected only when some units answered, so the exception text shows which ones
    // did.
    if (found > 0) {
      control_.CollectInfo();
      text += wxString::FromUTF8(control_.InfoText());
    }
    throw SwitchError(kSourceSwitch, 0, text, SWITCH_ID_EXTERNAL, found, needed);
  }
  ClearErrors();
  control_.CollectInfo();
  const wxString details =
      Format("KM20-32 %d unit(s) found\n", found) + wxString::FromUTF8(control_.InfoText());
  const wxString title = Format("KM20-32: %s Units=%d", device.c_str(), found);
  LogDetection(title, details);
  ready_ = true;
  return true;
}

// A bus that is not ready never throws here. Errors are cleared before the throw, so the following
// CheckReady passes unless a new failure has been recorded.
bool SspBus::CheckReady() {
  if (ready_ && error_) {
    ClearErrors();
    if (IsProbe()) {
      throw SwitchError(kSourceSwitch, 0, "ROZIVO not ready", SWITCH_ID_PROBE, 0, 0);
    }
    throw SwitchError(kSourceSwitch, 0, "KM20-32 not ready", SWITCH_ID_EXTERNAL, 0, 0);
  }
  return true;
}

// Mode 0 connects the selector electrode to C1, or every address to C2 for an electrode outside
// the selectors. Any other mode first disconnects all, then sends one command per address. For
// example, with 64 addresses and electrode address 5, that is 64 commands, with only address 5
// getting kConnectC1. The probe ignores mode and electrode.
void SspBus::Connect(int mode, const ExternalUnitConfig& electrode) {
  if (!ready_) return;
  if (IsProbe()) {
    RecordResult(control_.SetSondMode(kElectrodeCheckCurrent));
    return;
  }
  const bool onSelector = electrode.switchId == SWITCH_ID_EXTERNAL;
  if (mode == 0) {
    RecordResult(onSelector ? control_.ConnectOneToC1(electrode.address)
                            : control_.ConnectAllToC2(false));
    return;
  }
  RecordResult(control_.DisconnectAll());
  const int addresses = control_.AddressCount();
  for (int address = 1; address <= addresses; ++address) {
    const bool tested = onSelector && address == electrode.address;
    RecordResult(control_.Command(tested ? kConnectC1 : kConnectOff, address));
  }
}

// On the probe, mode 0 is set; on selectors, every address is connected to C2.
void SspBus::PrepareElectrodeTest() {
  if (!ready_) return;
  if (IsProbe()) {
    RecordResult(control_.SetSondMode(0));
    return;
  }
  RecordResult(control_.ConnectAllToC2(false));
}

// Both paths record the result, so a failing release surfaces at the next CheckReady.
void SspBus::Release() {
  if (!ready_) return;
  if (IsProbe()) {
    RecordResult(control_.SetSondMode(0));
    return;
  }
  RecordResult(control_.Release());
}

// records is taken by value, so sorting and erasing never touch the caller's list. The stable sort
// orders by electrode code, then busRow, keeping input order among equal pairs.
void SspBus::ApplySelection(std::vector<ExternalUnitConfig> records) {
  if (!ready_) return;
  std::stable_sort(records.begin(), records.end(),
                   [](const ExternalUnitConfig& a, const ExternalUnitConfig& b) {
                     const int codeA = ElectrodeCode(a);
                     const int codeB = ElectrodeCode(b);
                     return codeA != codeB ? codeA < codeB : a.busRow < b.busRow;
                   });
  // The probe takes its mode from the first sorted record whose addressType is 9, or 0 when there
  // is none. It goes through SetSondMode so the settle wait follows.
  if (IsProbe()) {
    int mode = 0;
    for (const ExternalUnitConfig& record : records) {
      if (record.addressType == kProbeModeAddressType) {
        mode = record.value;
        break;
      }
    }
    SetSondMode(mode);
    return;
  }
  // After sorting, records with the same code and busRow are adjacent, so unique removes every
  // duplicate pair, keeping the first.
  records.erase(std::unique(records.begin(), records.end(),
                            [](const ExternalUnitConfig& a, const ExternalUnitConfig& b) {
                              return ElectrodeCode(a) == ElectrodeCode(b) && a.busRow == b.busRow;
                            }),
                records.end());
  // Everything is disconnected before selecting, so an empty selection leaves all electrodes off.
  RecordResult(control_.DisconnectAll());
  if (records.empty()) return;
  SelectionList list;
  for (const ExternalUnitConfig& record : records) {
    if (record.busRow > kHighestRole) continue;
    list.Add(record.busRow, record.address);  // entries beyond ten are refused
  }
  RecordResult(control_.Select(list));
}

// On selectors nothing is sent and the answer is false. On the probe, the settle wait follows even
// when the unit reported a failure.
bool SspBus::SetSondMode(int mode) {
  if (!IsProbe()) return false;
  RecordResult(control_.SetSondMode(mode));
  std::this_thread::sleep_for(std::chrono::milliseconds(waits_.sondModeSettleMs));
  return true;
}

// The disconnect result is not recorded; clearing ready_ stops every other operation until the
// next DetectUnits.
void SspBus::DisconnectAll() {
  control_.DisconnectAll();
  ready_ = false;
  ClearErrors();
}

wxString SspBus::StatusText() const {
  const std::string& device = GetDevice();
  // const_cast is used because UnitCount is not const on KM2032Control.
  const int found = const_cast<KM2032Control&>(control_).UnitCount();
  const int addresses = found * kSelectorChannels;
  if (config_.switchId == SWITCH_ID_PROBE) return Format("ROZIVO:\n%s", device.c_str());
  // The switch id comes from the stored configuration, so before any detection, or for an invalid
  // one, the third, plain form is returned.
  if (config_.switchId == SWITCH_ID_EXTERNAL) {
    return Format("KM20-32:\n%s %d unit(s), %d addresses. (Spread max address %d)\n",
                  device.c_str(), found, addresses, config_.address);
  }
  return Format("KM20-32:\n%s %d unit(s), %d addresses.\n", device.c_str(), found, addresses);
}
