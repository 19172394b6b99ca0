// Validity of a switch-address record.
#include "layout/switch_address.h"

bool ExternalUnitConfig::IsValid(bool busRowRequired) const {
  if (address <= 0 || switchId < 0) return false;
  return !busRowRequired || busRow >= 0;
}
