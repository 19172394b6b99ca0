// Least-squares straight line through measured points, with the standard error of the
// estimate, the error of the slope and the correlation coefficient. Shared by the range
// calibration and the signal analysis.
#pragma once

#include <vector>

struct FitPoint {
  double x;
  double y;
};

struct LinearFitResult {
  double slope = 0.0;
  double intercept = 0.0;
  double stddev = 0.0;    // standard error of the estimate
  double slopeErr = 0.0;  // standard error of the slope
  double corr = 0.0;      // correlation coefficient, signed like the slope
};

// Fits y = slope x x + intercept. Fewer than two points define no line: the result is left
// as it was. Two points fit exactly, so stddev and slopeErr come out not finite (0 / 0).
void LinearFit(const std::vector<FitPoint>& points, LinearFitResult* out);
