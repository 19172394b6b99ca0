// Protocol descriptions of the transmitter controller and the fault-to-exception mapping.
// The selection is one process-wide pointer, written and read by the holder of the PO lock;
// it is atomic so that a diagnostic reader on another thread never sees a torn value.
#include "txswitch/tx_protocol.h"

#include <atomic>
#include <cstdio>

#include "core/exception.h"

namespace {

// Bit names for version 4, walked in this order by TxStatusText and PrintFirstFault.
// PrintFirstFault reports the first entry whose mask meets the flags, so the order of the rows
// decides which name wins when several bits are set.
const TxFaultName kNamesV4[] = {
    {0x10000, "No contact? This load is out of range for this transmitter."},
    {0x1, "Tx is off"},
    {0x2, "Emergency stop is activated"},
    {0x4, "Battery and external power is low (Vcommon < 9V)"},
    {0x8, "Tx is too warm/hot"},
    {0x10, "The EXTC_OUT_POL signal must be held high to allow operation"},
    {0x20, "Tx is too warm/hot"},
    {0x40, "The calulated power loss is too high"},
    {0x80, "The calulated power loss*time is too high"},
    {0x100, "The internal isolated +12V is bad (<11.5V)"},
    {0x20000, "Current generator is not regulating"},
    {0x40000, "The bridge setting doesn't allow current transmission"},
    {0x80000, "No voltage from DCDC (~0V)"},
    {0x100000, "Tx is changeing state"},
    {0x200000, "Tx regulator is not stable"},
    {0x400000, "Tx current command zero (da=0)"},
};

// Bit names for version 5, used in the same way as the version 4 table. The table also names
// status bits such as the working point and mode change, so TxStatusText lists them beside the
// real faults.
const TxFaultName kNamesV5[] = {
    {0x1, "Transmission is inhibited"},
    {0x2, "Emergence stop function active"},
    {0x4, "No output voltage from main DC/DC"},
    {0x8, "Low input power voltage (11.8V/10.0V)"},
    {0x10, "Over temperature"},
    {0x20, "Not regulating"},
    {0x40, "Too high power loss"},
    {0x8000000, "Too high energy loss"},
    {0x80, "Internal +12V bad"},
    {0x10000, "Unhandled command"},
    {0x20000, "Command in wrong mode"},
    {0x40000, "Command parameters out of range"},
    {0x1000000, "Working point valid"},
    {0x2000000, "Tx in progress"},
    {0x4000000, "Emergency button active"},
    {0x10000000, "Mode change in progress"},
    {0x20000000, "Working point adjusted during transmission"},
};

// Takes the length from the array type, so faultNameCount always matches its table even when rows
// are added or removed.
template <size_t N>
constexpr size_t Count(const TxFaultName (&)[N]) {
  return N;
}

// Field order follows TxProtocol: version, fault mask, fatal mask, no-contact mask, names, name
// count and check function. The fatal mask of version 4 is 0, so HasFatalFault and the fatal test
// in WaitForAutoSetup never fire while it is selected.
const TxProtocol kV4{4, 0x103, 0, 0x10000, kNamesV4, Count(kNamesV4), CheckFaultsV4};
const TxProtocol kV5{5, 0x4ffdf, 0x3, 0x40000, kNamesV5, Count(kNamesV5), CheckFaultsV5};

// Starts null, and TxClearProtocol resets it to null; with no selection, TxStatusText prints only
// the hex word.
std::atomic<const TxProtocol*> selected{nullptr};

// Every transmitter exception gets the same source, 0 as its second argument and the status bits
// as its int code; the text is decoded as UTF-8.
template <typename E>
[[noreturn]] void Throw(uint32_t code, const char* text) {
  throw E(EXC_SOURCE_TRANSMITTER, 0, static_cast<int>(code), wxString::FromUTF8(text));
}

}  // namespace

const TxProtocol& TxProtocolV4() { return kV4; }
const TxProtocol& TxProtocolV5() { return kV5; }

bool TxSelectProtocol(int version, bool quiet) {
  // Any version other than 4 selects version 5; for example, a version byte of 7 selects kV5.
  const TxProtocol* wanted = version == 4 ? &kV4 : &kV5;
  // The store and the message happen only on a real change, so repeated replies with the same
  // version byte print nothing.
  if (selected.load() == wanted) return true;
  selected.store(wanted);
  if (!quiet) std::fprintf(stderr, "TxSpi: Detected protocol version %d\n", version);
  return true;
}

const TxProtocol* TxSelectedProtocol() { return selected.load(); }

void TxClearProtocol() { selected.store(nullptr); }

// Only bits 0x2 and 0x100 throw; other fault bits return silently. Example: flags 0x102 throws
// EmergencyStop with code 0x102, because it is tested first. Flags 0x1 returns without throwing.
void CheckFaultsV4(uint32_t flags, bool ignoreNonFaults) {
  if (ignoreNonFaults) flags &= 0x103;
  const uint32_t code = flags & 0x103;
  if (flags & 0x2) Throw<EmergencyStop>(code, "Emergency stop");
  if (flags & 0x100) Throw<InternalSensorError>(code, "Internal 12V power activation failed.");
}

void CheckFaultsV5(uint32_t flags, bool ignoreNonFaults) {
  // Bits 0 to 15 and bit 18: the status bits above them are no faults.
  if (ignoreNonFaults) flags &= 0x4ffff;
  // The order of the tests sets the priority when several bits are set. For example, 0x30 throws
  // Overheat, not NotStableTransmission. Unlike version 4, the code carries all the flags left
  // after masking.
  if (flags & 0x2) Throw<EmergencyStop>(flags, "Emergency stop.");
  if (flags & 0x1) {
    Throw<InternalSensorError>(
        flags, "Transmitter inhibited by hardware safety signal from main cpu board.");
  }
  if (flags & 0x80) Throw<InternalSensorError>(flags, "Internal 12V power activation failed.");
  if (flags & 0x10) Throw<Overheat>(flags, "Transmitter high temperature(overheat).");
  if (flags & 0x4) Throw<PowerSourceLow>(flags, "No output voltage from main DC/DC");
  if (flags & 0x8) {
    Throw<PowerSourceLowCapacity>(flags,
                                  "Low input power voltage (<9.8V)\nTry to use less max power "
                                  "or\nconsider to replace or charge your battery");
  }
  if (flags & 0x20) {
    Throw<NotStableTransmission>(
        flags, "Current transmission not stable.\nTry to increase 'Load variation margin'");
  }
  if (flags & 0x40000) Throw<NoContact>(flags, "Load resistance too high or No contact?");
  // This mask covers the two command-rejection bits named in kNamesV5, 0x10000 and 0x20000.
  if (flags & 0x30000) {
    Throw<BadParameter>(
        flags, "Transmitter received invalid command or command with parameters out of range.");
  }
  if (flags & 0x40) {
    Throw<HighPowerLoss>(flags,
                         "Transmitter stopped due to unexpected high power loss. Probable "
                         "causes: A sudden drop in resistance or a highly inductive load. Try "
                         "to reduce the maximum current.");
  }
  // Catches any remaining bit of the version 5 fault mask that no earlier test took. For example,
  // 0x100 ends here as TxChannelException.
  if (flags & 0x4ffdf)
    Throw<TxChannelException>(flags, "Transmitter stopped due to unexpected error.");
}

wxString TxStatusText(uint32_t status) {
  // %04x pads to at least four hex digits and prints more when needed; for example, 0x4000003
  // prints as 0x4000003.
  wxString text = wxString::Format("TX status 0x%04x", status);
  const TxProtocol* protocol = selected.load();
  if (!protocol) return text;
  bool first = true;
  for (size_t i = 0; i < protocol->faultNameCount; ++i) {
    if ((protocol->faultNames[i].mask & status) == 0) continue;
    if (!first) text += ", ";
    text += protocol->faultNames[i].name;
    first = false;
  }
  return text;
}
