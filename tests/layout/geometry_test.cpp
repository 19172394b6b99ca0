// Geometric factor, focus point and median depth of the usual arrays on a line.
#include "layout/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "layout/electrode.h"

namespace {

// Expected factors in the table are written as whole multiples of this constant.
constexpr double kPi = 3.141592653589793;

// A point on the line at x; y, z and the remote flag keep their defaults.
GeoPoint At(double x) {
  GeoPoint p;
  p.x = x;
  return p;
}

// A point flagged remote. Its distance terms drop out of the factor. For pole-dipole A=0, M=1, N=2
// that leaves 2π/(1/1 − 1/2) = 4π.
GeoPoint Remote() {
  GeoPoint p;
  p.remote = true;
  return p;
}

// Per-axis spacing passed as the last argument. The table runs at one unit on every axis.
GeoPoint Spacing(double sx, double sy = 1.0, double sz = 1.0) {
  GeoPoint p;
  p.x = sx;
  p.y = sy;
  p.z = sz;
  return p;
}

// One four-electrode layout with the factor and focus the code must give for it.
struct ArrayCase {
  const char* legend;
  GeoPoint a, b, m, n;
  double k;
  double focusX;
  double focusZ;
};

// Factor = 2π / (1/AM − 1/AN − 1/BM + 1/BN). Dipole-dipole A=1, B=0, M=2, N=3 gives 1 − 1/2 − 1/2
// + 1/3 = 1/3, so 6π. Schlumberger 0, 10, 4, 6 gives 1/4 − 1/6 − 1/6 + 1/4 = 1/6, so 12π.
TEST(GeometryTest, UsualArraysGiveFactorFocusAndDepth) {
  const ArrayCase cases[] = {
      {"Wenner", At(0), At(3), At(1), At(2), 2 * kPi, 1.5, 0.519},
      {"dipole-dipole", At(1), At(0), At(2), At(3), 6 * kPi, 1.5, 0.416},
      {"Schlumberger", At(0), At(10), At(4), At(6), 12 * kPi, 5.0, 1.85},
      {"pole-dipole", At(0), Remote(), At(1), At(2), 4 * kPi, 0.75, 0.519},
      // The relative tolerance of the search stops short of the analytic 8.660.
      {"pole-pole", At(0), Remote(), At(10), Remote(), 2 * kPi * 10, 5.0, 8.659},
  };
  // The trace names the array in any failure. The factor has a 1e-9 tolerance, but the focus is
  // compared with EXPECT_DOUBLE_EQ, so the depths are the values the search reaches.
  for (const ArrayCase& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_NEAR(GeometricFactor(c.a, c.b, c.m, c.n, Spacing(1)), c.k, 1e-9);
    const GeoPoint focus = ComputeFocusPoint(c.a, c.b, c.m, c.n, Spacing(1));
    EXPECT_DOUBLE_EQ(focus.x, c.focusX);
    EXPECT_DOUBLE_EQ(focus.y, 0.0);
    EXPECT_DOUBLE_EQ(focus.z, c.focusZ);
    EXPECT_FALSE(focus.remote);
  }
}

TEST(GeometryTest, SpacingScalesAndNegativeSpacingIsRejected) {
  EXPECT_NEAR(GeometricFactor(At(0), At(3), At(1), At(2), Spacing(2)), 4 * kPi, 1e-9);
  EXPECT_DOUBLE_EQ(ComputeFocusPoint(At(0), At(3), At(1), At(2), Spacing(2)).x, 3.0);
  // A negative or NaN spacing on any axis yields a NaN factor.
  EXPECT_TRUE(std::isnan(GeometricFactor(At(0), At(3), At(1), At(2), Spacing(1, -1, 1))));
  EXPECT_TRUE(std::isnan(GeometricFactor(At(0), At(3), At(1), At(2), Spacing(1, 1, NAN))));
}

// Swapping A with B, or M with N, negates the factor exactly and leaves the focus where it was.
TEST(GeometryTest, SwappingElectrodesFlipsTheSignButNotTheFocus) {
  const GeoPoint s = Spacing(1);
  const double k = GeometricFactor(At(0), At(10), At(4), At(6), s);
  EXPECT_DOUBLE_EQ(GeometricFactor(At(10), At(0), At(4), At(6), s), -k);
  EXPECT_DOUBLE_EQ(GeometricFactor(At(0), At(10), At(6), At(4), s), -k);
  const GeoPoint f = ComputeFocusPoint(At(0), At(10), At(4), At(6), s);
  const GeoPoint swapped = ComputeFocusPoint(At(10), At(0), At(4), At(6), s);
  EXPECT_DOUBLE_EQ(swapped.x, f.x);
  EXPECT_DOUBLE_EQ(swapped.z, f.z);
}

TEST(GeometryTest, CoincidentElectrodesDropTheirTermAndGiveAFiniteDepth) {
  // A and M at the same place: 1/AM drops out of the factor.
  EXPECT_NEAR(GeometricFactor(At(0), At(3), At(0), At(2), Spacing(1)), 2 * kPi * 6, 1e-9);
  // With 1/AM gone, −1/2 − 1/3 + 1 = 1/6, hence the 12π above. The depth search must still land
  // below the surface.
  const GeoPoint f = ComputeFocusPoint(At(0), At(3), At(0), At(2), Spacing(1));
  EXPECT_TRUE(std::isfinite(f.z));
  EXPECT_GT(f.z, 0.0);

  // Every electrode at one place: no term is left, the factor is infinite and the depth is
  // the surface rather than the result of a search over NaN.
  EXPECT_TRUE(std::isinf(GeometricFactor(At(1), At(1), At(1), At(1), Spacing(1))));
  // The residual output is set to NaN and the depth to 0 when no term is left.
  double residual = 0.0;
  EXPECT_DOUBLE_EQ(ArrayMedianDepth(At(1), At(1), At(1), At(1), &residual), 0.0);
  EXPECT_TRUE(std::isnan(residual));
}

// Four remote electrodes give a remote focus and an infinite factor.
TEST(GeometryTest, AllRemoteArrayIsRemoteWithInfiniteFactor) {
  const GeoPoint f = ComputeFocusPoint(Remote(), Remote(), Remote(), Remote(), Spacing(1));
  EXPECT_TRUE(f.remote);
  EXPECT_TRUE(std::isinf(GeometricFactor(Remote(), Remote(), Remote(), Remote(), Spacing(1))));
}

// The GridPoint/WorldPoint overloads give the same results as the GeoPoint ones. Here x spacing 2
// gives 4π and a focus x of 3.0.
TEST(GeometryTest, StorePointKindsGoThroughTheSameRules) {
  const WorldPoint spacing(2, 1, 1);
  const GridPoint a(0, 0, 0), b(3, 0, 0), m(1, 0, 0), n(2, 0, 0);
  EXPECT_NEAR(GeometricFactor(a, b, m, n, spacing), 4 * kPi, 1e-9);
  const WorldPoint focus = ComputeFocusPoint(a, b, m, n, spacing);
  EXPECT_DOUBLE_EQ(focus.x, 3.0);
  EXPECT_FALSE(focus.remote);
  // The fourth GridPoint argument flags remote. A remote B reproduces the pole-dipole 4π.
  const GridPoint remote(0, 0, 0, true);
  EXPECT_NEAR(GeometricFactor(a, remote, m, n, WorldPoint(1, 1, 1)), 4 * kPi, 1e-9);
}

// Minimum 0 at x = 2. The context pointer is not used.
double Parabola(double x, const void*) { return (x - 2.0) * (x - 2.0); }

TEST(GeometryTest, GoldenSectionFindsAMinimumInEitherBracketShape) {
  // The middle bracket point lies either left (0.5) or right (3.5) of the minimum inside (0, 4).
  // Both must converge to x = 2.
  for (double bx : {0.5, 3.5}) {
    SCOPED_TRACE(bx);
    double xmin = 0.0;
    const double value = GoldenSectionMinimum(Parabola, 0.0, bx, 4.0, 1e-6, &xmin, nullptr);
    EXPECT_NEAR(xmin, 2.0, 1e-4);
    EXPECT_NEAR(value, 0.0, 1e-8);
  }
}

}  // namespace
