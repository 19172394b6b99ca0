// Functions of one variable: line, step, pulse and the piecewise-linear envelope.
#include "gui/results/gl/function2d.h"

#include <cmath>

// Slope and offset come from two points: (0, 1) and (2, 5) give slope 2 and offset 1.
CLine2d::CLine2d(double x1, double y1, double x2, double y2)
    : slope_((y2 - y1) / (x2 - x1)), offset_(y1 - x1 * ((y2 - y1) / (x2 - x1))) {}

double CTheta2d::Evaluate(double x) { return x < 0.0 ? 0.0 : 1.0; }

// The step at 0 minus the step at width_, scaled so the area is 1. With width 2, x in [0, 2) gives
// 0.5 and any other x gives 0.
double CPulse2d::Evaluate(double x) {
  const double on = x < 0.0 ? 0.0 : 1.0;
  const double off = (x - width_) < 0.0 ? 0.0 : 1.0;
  return (on - off) / width_;
}

CEnvelope2d::~CEnvelope2d() { Clear(); }

void CEnvelope2d::AddPoint(double x, double y) {
  // A NaN cannot be ordered: it would stand equal to every x of the map.
  if (std::isnan(x)) return;
  pending_.emplace(x, std::make_unique<CEnvPos2d>(x, y));
}

// The points move in pending_'s order, which the bisection in Evaluate takes to be ascending x.
// The extreme starting values make the first point set both minX_ and maxX_.
void CEnvelope2d::Finalize() {
  points_.clear();
  points_.reserve(pending_.size());
  minX_ = 1e300;
  maxX_ = -1e300;
  for (auto& [x, point] : pending_) {
    if (x > maxX_) maxX_ = x;
    if (x < minX_) minX_ = x;
    points_.push_back(std::move(point));
  }
  pending_.clear();
  ready_ = true;
}

void CEnvelope2d::Clear() {
  pending_.clear();
  points_.clear();
}

double CEnvelope2d::Interpolate(const CEnvPos2d& p, const CEnvPos2d& q, double x) {
  const double slope = (q.y - p.y) / (q.x - p.x);
  return p.y - slope * p.x + slope * x;
}

double CEnvelope2d::Evaluate(double x) {
  if (!ready_ || points_.empty()) return 0.0;
  if (x <= minX_) return points_.front()->y;
  if (x >= maxX_) return points_.back()->y;
  if (!(x > minX_ && x < maxX_)) return 0.0;  // NaN
  size_t lo = 0;
  size_t hi = points_.size() - 1;
  // The loop keeps points_[lo]->x < x <= points_[hi]->x. Example: with xs 0, 1, 3 and x = 2, mid
  // is 1 and 2 > 1, so lo becomes 1 and the value is interpolated between the points at 1 and 3.
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (x > points_[mid]->x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return Interpolate(*points_[lo], *points_[hi], x);
}
