// A concrete range for the tests of ranges, channels and calibration: a symmetric window of
// codes with a given factor, kept under "/Receiver" like an A/D range.
#pragma once

#include "frontend/range.h"

class TestRange : public Range {
 public:
  TestRange(int channel, uint32_t id, double factor, int margin) : Range(channel, false) {
    rangeId = id;
    conversion.SetFactor(factor);
    lowMargin = -margin;
    highMargin = margin;
  }
  double FullScale() const override { return highMargin * conversion.GetFactor(); }
  void ResetDefaults() override {}
  wxString ConfigBase() const override { return "/Receiver"; }
};
