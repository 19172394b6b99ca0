// Acquisition settings whose phases take no time of their own and stack once, so that a
// measure on stand-in or simulated hardware runs at once.
#pragma once

#include "layout/acquisition_settings.h"

inline void MakePhasesInstant(AcqSettings& settings) {
  settings.BaseFreqHz = 0;
  settings.Acq_TimeSec = 0;
  settings.Acq_DelaySec = 0;
  settings.SNR_TimeSec = 0;
  settings.AGC_TimeSec = 0;
  settings.IP_OffTimeSec = 0;
  settings.IP_WindowSecList.clear();
  settings.StackLimitsLow = 1;
  settings.StackLimitsHigh = 1;
}
