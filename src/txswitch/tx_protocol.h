// The two generations of the transmitter controller's protocol: the masks that classify its
// 32-bit status word, the names of the bits and the mapping of fault bits to the exceptions
// that stop a measurement. Exactly one description is selected at a time for the process.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

struct TxFaultName {
  uint32_t mask;
  const char* name;
};

struct TxProtocol {
  int version;
  uint32_t faultMask;      // bits that count as a fault
  uint32_t fatalMask;      // bits that stop a set-up at once
  uint32_t noContactMask;  // the bit the electrode test reads as no contact
  const TxFaultName* faultNames;
  size_t faultNameCount;
  // Throws the exception for the flags; returns when none applies.
  void (*checkFaults)(uint32_t flags, bool ignoreNonFaults);
};

// Status bits the system tests by value (both generations report the working point in bit 24).
constexpr uint32_t kTxWorkingPointValid = 0x1000000;
constexpr uint32_t kTxModeChangeInProgress = 0x10000000;
constexpr uint32_t kTxEmergencyOrInhibited = 0x4000003;
constexpr uint32_t kTxNotRegulating = 0x20;

const TxProtocol& TxProtocolV4();
const TxProtocol& TxProtocolV5();

// Selects version 4 for 4 and version 5 for any other value; nothing happens when that one
// is already selected. At a change "TxSpi: Detected protocol version %d\n" goes to standard
// error unless quiet. Always true.
bool TxSelectProtocol(int version, bool quiet = false);
// The selected description, null when none is.
const TxProtocol* TxSelectedProtocol();
// Leaves no protocol selected (the state before the link first starts).
void TxClearProtocol();

void CheckFaultsV4(uint32_t flags, bool ignoreNonFaults);
void CheckFaultsV5(uint32_t flags, bool ignoreNonFaults);

// "TX status 0x%04x" followed directly by the first matching bit name, then ", name" for each
// further match, in table order (the first part alone without a protocol or a match).
wxString TxStatusText(uint32_t status);
