// The fit in one pass over the centred sums after the means; the correlation comes from the
// raw sums, as the calibration reports it.
#include "frontend/linear_fit.h"

#include <cmath>

void LinearFit(const std::vector<FitPoint>& points, LinearFitResult* out) {
  const size_t n = points.size();
  // One point would divide by zero spreads and leave NaN in every output.
  if (n < 2) return;
  double mx = 0.0;
  double my = 0.0;
  for (const FitPoint& p : points) {
    mx += p.x;
    my += p.y;
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);

  double sumX = 0.0, sumY = 0.0, sumXY = 0.0, sumXX = 0.0, sumYY = 0.0;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (const FitPoint& p : points) {
    sumX += p.x;
    sumY += p.y;
    sumXY += p.x * p.y;
    sumXX += p.x * p.x;
    sumYY += p.y * p.y;
    const double dx = p.x - mx;
    const double dy = p.y - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }

  const double count = static_cast<double>(n);
  out->slope = sxy / sxx;
  out->intercept = my - mx * out->slope;
  out->stddev = std::sqrt((syy - out->slope * sxy) / static_cast<double>(n - 2));
  out->slopeErr = out->stddev / std::sqrt(sxx);
  const double covariance = count * sumXY - sumX * sumY;
  const double sign = out->slope < 0 ? -1.0 : 1.0;
  out->corr = sign * std::sqrt(covariance * covariance /
                               ((count * sumXX - sumX * sumX) * (count * sumYY - sumY * sumY)));
}
