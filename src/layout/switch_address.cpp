// Validity of a switch-address record.
#include "layout/switch_address.h"

bool ExternalUnitConfig::IsValid(bool busRowRequired) const {
  // For example address 5 on switch 0 with busRow -1 is valid only when no bus row is required.
  if (address <= 0 || switchId < 0) return false;
  return !busRowRequired || busRow >= 0;
}

namespace {
// Own terminals M and N by their addresses on the terminal switch.
constexpr int kTerminalM = 3;
constexpr int kTerminalN = 4;
}  // namespace

int ElectrodeRef::Code() const {
  switch (kind) {
    case SWITCH_ID_INTERNAL:
      // Internal number n becomes n - 1, so internal electrode 1 is code 0.
      return number - 1;
    case SWITCH_ID_TERMINALS:
      if (number == kTerminalM) return kTerminalCodeM;
      if (number == kTerminalN) return kTerminalCodeN;
      // A terminal other than M or N becomes code 0.
      return 0;
    case SWITCH_ID_EXTERNAL:
      return number + kTerminalCodeN;
    default:
      return 0;
  }
}

void ElectrodeRef::FromCode(int code) {
  // Checked from the top: codes above kTerminalCodeN are external, the two terminal codes come
  // next, and everything else is internal.
  if (code > kTerminalCodeN) {
    kind = SWITCH_ID_EXTERNAL;
    number = code - kTerminalCodeN;
  } else if (code == kTerminalCodeM) {
    kind = SWITCH_ID_TERMINALS;
    number = kTerminalM;
  } else if (code == kTerminalCodeN) {
    kind = SWITCH_ID_TERMINALS;
    number = kTerminalN;
  } else {
    kind = SWITCH_ID_INTERNAL;
    number = code + 1;
  }
}
