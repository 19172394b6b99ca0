// Geometric factor, median depth of investigation and focus point of a four-electrode array.
// Coincident electrodes drop their term from the sensitivity as they do from the factor, so
// every configuration gives a defined depth and the search always ends.
#include "layout/geometry.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "layout/electrode.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Golden ratio constant of the section search and its complement, as the search uses them.
constexpr double kGolden = 0.61803399;
constexpr double kGoldenComplement = 1.0 - kGolden;
// Lower end of the depth bracket in metres: the search never probes the surface itself.
constexpr double kDepthBracketLow = 0.0001;
// The middle of the bracket sits at a twentieth of its width: shallow depths are likelier.
constexpr double kDepthBracketDivisor = 20.0;
// Relative tolerance of the depth search.
constexpr double kDepthTolerance = 0.001;
constexpr double kMedianFraction = 0.5;
// Each step shrinks the bracket by the golden ratio; even the widest double bracket reaches
// any relative tolerance long before this many steps. It only guards against NaN input.
constexpr int kMaxSectionSteps = 4000;

constexpr int kAxes = 3;

double Distance(const double p[kAxes], const double q[kAxes]) {
  double sum = 0.0;
  for (int i = 0; i < kAxes; ++i) {
    const double d = p[i] - q[i];
    sum += d * d;
  }
  return std::sqrt(sum);
}

// Inverse of a distance; a coincident pair (0) or an unreachable one (overflow) gives 0.
double InverseOrZero(double distance) {
  const double inv = 1.0 / distance;
  if (std::isnan(inv) || std::fabs(inv) > DBL_MAX) return 0.0;
  return inv;
}

// Distance between two scaled points; +infinity when either is remote.
double ScaledDistance(const GeoPoint& p, const GeoPoint& q) {
  if (p.remote || q.remote) return WorldRemoteValue();
  const double a[kAxes] = {p.x, p.y, p.z};
  const double b[kAxes] = {q.x, q.y, q.z};
  return Distance(a, b);
}

GeoPoint Scale(const GeoPoint& grid, const GeoPoint& spacing) {
  if (grid.remote) return grid;
  if (spacing.remote) return spacing;
  GeoPoint out;
  out.x = grid.x * spacing.x;
  out.y = grid.y * spacing.y;
  out.z = grid.z * spacing.z;
  return out;
}

GeoPoint Midpoint(const GeoPoint& p, const GeoPoint& q) {
  if (!p.remote && !q.remote) {
    GeoPoint out;
    out.x = p.x + (q.x - p.x) * 0.5;
    out.y = p.y + (q.y - p.y) * 0.5;
    out.z = p.z + (q.z - p.z) * 0.5;
    return out;
  }
  if (p.remote && q.remote) return p;
  GeoPoint out = p.remote ? q : p;
  out.remote = false;
  return out;
}

// Inverse distance for the sensitivity: a remote (infinite) distance and a coincident pair
// (0) both contribute nothing, the same rule as for the geometric factor.
double SensitivityInverse(double distance) {
  if (distance == 0.0 || std::isinf(distance) || std::isnan(distance)) return 0.0;
  return 1.0 / distance;
}

}  // namespace

double WorldRemoteValue() { return std::numeric_limits<double>::infinity(); }

double GeometricFactor(const GeoPoint& a, const GeoPoint& b, const GeoPoint& m, const GeoPoint& n,
                       const GeoPoint& spacing) {
  double scale[kAxes];
  for (int i = 0; i < kAxes; ++i) {
    scale[i] = spacing.GetCoordinate(i, WorldRemoteValue());
    if (!(scale[i] >= 0.0)) return std::numeric_limits<double>::quiet_NaN();
  }
  const GeoPoint* points[4] = {&a, &b, &m, &n};
  double scaled[4][kAxes];
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < kAxes; ++i) {
      scaled[p][i] = points[p]->remote ? DBL_MAX : points[p]->GetCoordinate(i, 0.0) * scale[i];
    }
  }
  const double am = InverseOrZero(Distance(scaled[0], scaled[2]));
  const double bm = InverseOrZero(Distance(scaled[1], scaled[2]));
  const double an = InverseOrZero(Distance(scaled[0], scaled[3]));
  const double bn = InverseOrZero(Distance(scaled[1], scaled[3]));
  return kTwoPi / (am - bm - an + bn);
}

double CumulativeSensitivity(double u, double z) {
  if (u == 0.0) return 0.0;
  const double t = 2.0 * z * u;
  return u * (1.0 - 1.0 / std::sqrt(1.0 + t * t));
}

double NormalisedSensitivity(double u1, double u2, double u3, double u4, double z) {
  const double g = CumulativeSensitivity(u1, z) - CumulativeSensitivity(u2, z) -
                   CumulativeSensitivity(u3, z) + CumulativeSensitivity(u4, z);
  return g / (u1 - u2 - u3 + u4);
}

double SensitivityResidual(double z, const void* context) {
  const DepthRecord& record = *static_cast<const DepthRecord*>(context);
  double u[4];
  for (int i = 0; i < 4; ++i) u[i] = SensitivityInverse(record.distances[i]);
  return std::fabs(NormalisedSensitivity(u[0], u[1], u[2], u[3], z) - record.target);
}

double GoldenSectionMinimum(double (*f)(double, const void*), double ax, double bx, double cx,
                            double tol, double* xmin, const void* context) {
  double x0 = ax;
  double x3 = cx;
  double x1;
  double x2;
  if (std::fabs(cx - bx) > std::fabs(bx - ax)) {
    x1 = bx;
    x2 = bx + kGoldenComplement * (cx - bx);
  } else {
    x2 = bx;
    x1 = bx - kGoldenComplement * (bx - ax);
  }
  double f1 = f(x1, context);
  double f2 = f(x2, context);
  for (int step = 0;
       step < kMaxSectionSteps && std::fabs(x3 - x0) > tol * (std::fabs(x1) + std::fabs(x2));
       ++step) {
    if (f1 > f2) {
      x0 = x1;
      x1 = x2;
      x2 = kGolden * x2 + kGoldenComplement * x3;
      f1 = f2;
      f2 = f(x2, context);
    } else {
      x3 = x2;
      x2 = x1;
      x1 = kGolden * x1 + kGoldenComplement * x0;
      f2 = f1;
      f1 = f(x1, context);
    }
  }
  if (f1 < f2) {
    *xmin = x1;
    return f1;
  }
  *xmin = x2;
  return f2;
}

double MedianDepthOfInvestigation(const DepthRecord& record, double* residual) {
  double u[4];
  for (int i = 0; i < 4; ++i) u[i] = SensitivityInverse(record.distances[i]);
  // An array without any contributing term (or a null array, whose factor is infinite) has
  // no sensitivity to normalise: its depth is taken as the surface.
  if (u[0] - u[1] - u[2] + u[3] == 0.0) {
    *residual = std::numeric_limits<double>::quiet_NaN();
    return 0.0;
  }
  double dmax = 0.0;
  if (std::isfinite(record.distances[0]) && record.distances[0] > 0.0) dmax = record.distances[0];
  for (int i = 1; i < 4; ++i) {
    if (std::isfinite(record.distances[i]) && record.distances[i] > dmax) {
      dmax = record.distances[i];
    }
  }
  const double ax = kDepthBracketLow;
  const double bx = (dmax - kDepthBracketLow) / kDepthBracketDivisor + kDepthBracketLow;
  const double cx = dmax;
  double depth = 0.0;
  *residual =
      GoldenSectionMinimum(SensitivityResidual, ax, bx, cx, kDepthTolerance, &depth, &record);
  return depth;
}

double ArrayMedianDepth(const GeoPoint& a, const GeoPoint& b, const GeoPoint& m, const GeoPoint& n,
                        double* residual) {
  DepthRecord record;
  record.distances[0] = ScaledDistance(b, m);
  record.distances[1] = ScaledDistance(b, n);
  record.distances[2] = ScaledDistance(a, m);
  record.distances[3] = ScaledDistance(a, n);
  record.target = kMedianFraction;
  const double depth = MedianDepthOfInvestigation(record, residual);
  return std::round(depth * 1000.0) / 1000.0;
}

GeoPoint ComputeFocusPoint(const GeoPoint& a, const GeoPoint& b, const GeoPoint& m,
                           const GeoPoint& n, const GeoPoint& spacing) {
  const GeoPoint sa = Scale(a, spacing);
  const GeoPoint sb = Scale(b, spacing);
  const GeoPoint sm = Scale(m, spacing);
  const GeoPoint sn = Scale(n, spacing);
  GeoPoint focus = Midpoint(Midpoint(sa, sb), Midpoint(sm, sn));
  double residual = 0.0;
  focus.z = ArrayMedianDepth(sa, sb, sm, sn, &residual);
  return focus;
}

double GeometricFactor(const Point3D<double>& a, const Point3D<double>& b, const Point3D<double>& m,
                       const Point3D<double>& n, const WorldPoint& spacing) {
  return GeometricFactor(GeoPoint(a), GeoPoint(b), GeoPoint(m), GeoPoint(n),
                         GeoPoint(spacing));
}

WorldPoint ComputeFocusPoint(const Point3D<double>& a, const Point3D<double>& b,
                             const Point3D<double>& m, const Point3D<double>& n,
                             const WorldPoint& spacing) {
  const GeoPoint focus =
      ComputeFocusPoint(GeoPoint(a), GeoPoint(b), GeoPoint(m), GeoPoint(n), GeoPoint(spacing));
  return WorldPoint(focus.x, focus.y, focus.z, focus.remote);
}
