// Logarithmic number axes: values spaced by their decimal logarithm, ticks at the decades.
// Values at or below 0 have no place on them and are never drawn. The reversible axis turns
// its direction around (a depth axis whose larger values lie lower) and labels its ticks in
// the sounding curve's short forms (1.0e+5, 0.5, 250).
#pragma once

#include "gui/results/chart/axis.h"

// The decimal logarithm, as the axes compute it.
double Log10(double value);

class LogarithmicNumberAxis : public NumberAxis {
 public:
  explicit LogarithmicNumberAxis(AxisLocation location) : NumberAxis(location) {}

  // With long exponents a tick is labelled by the tick format of its value, otherwise as
  // "10^k" of its decade.
  void EnableLongLabelExponent(bool enable) { longExponent_ = enable; }

  bool IsValidValue(double value) const override;
  double ToGraphicsExact(int minCoord, int gRange, double value) const override;
  double ToData(int minCoord, int gRange, int g) const override;
  void UpdateTicks(int lengthPx) override;
  void GetLabel(size_t step, wxString& label) const override;

 protected:
  // Positive bounds; the default range is [1, 10].
  void FixBounds(double& minValue, double& maxValue) const override;
  // The decades are thinned by UpdateTicks itself.
  bool CoarserTicks() override { return false; }
  // Whether larger values lie higher up (vertical) or further right.
  virtual bool Upwards() const { return IsVertical(); }

  bool longExponent_ = false;

  wxDECLARE_ABSTRACT_CLASS(LogarithmicNumberAxis);
};

class RevLogarithmicNumberAxis : public LogarithmicNumberAxis {
 public:
  RevLogarithmicNumberAxis(AxisLocation location, bool reversed)
      : LogarithmicNumberAxis(location), reversed_(reversed) {}
  ~RevLogarithmicNumberAxis() override = default;

  void GetLabel(size_t step, wxString& label) const override;

  // A tick value's label: "%.1e" for 0 and outside [0.1, 100000), "%.1f" up to 1, "%.0f"
  // above; one leading zero of the exponent dropped (1.0e+05 reads 1.0e+5).
  static wxString FormatLabel(double value);

 protected:
  bool Upwards() const override { return IsVertical() != reversed_; }

 private:
  bool reversed_;

  wxDECLARE_ABSTRACT_CLASS(RevLogarithmicNumberAxis);
};
