// Geometry of one four-electrode array (current electrodes A, B; potential electrodes M, N):
// the geometric factor, the median depth of investigation and the focus (plotting) point.
// Every function is pure: no state, no lock, no heap, safe from any thread.
#pragma once

#include "layout/point.h"

// Value a coordinate of a remote point in metres reads as.
double WorldRemoteValue();

// Working record of the depth search: the distances BM, BN, AM, AN and the target fraction of
// the cumulative sensitivity.
struct DepthRecord {
  double distances[4] = {0.0, 0.0, 0.0, 0.0};
  double target = 0.5;
};

// K in metres for A, B, M, N scaled axis by axis by the spacing; the sign follows the order
// A, B, M, N. A term whose electrodes coincide or involve a remote electrode drops out; with
// every term gone K is +infinity. A negative (or NaN) spacing component gives a quiet NaN.
double GeometricFactor(const GeoPoint& a, const GeoPoint& b, const GeoPoint& m, const GeoPoint& n,
                       const GeoPoint& spacing);

// Plotting position (x, y) in scaled coordinates and the median depth in metres as z, rounded
// to millimetres. Remote only when A and B and also M and N are all remote.
GeoPoint ComputeFocusPoint(const GeoPoint& a, const GeoPoint& b, const GeoPoint& m,
                           const GeoPoint& n, const GeoPoint& spacing);

// Median depth of investigation of four already scaled points, rounded to 0.001 m; the residual
// the search reached is handed back through residual.
double ArrayMedianDepth(const GeoPoint& a, const GeoPoint& b, const GeoPoint& m, const GeoPoint& n,
                        double* residual);

// Unrounded median depth of a depth record and the residual there.
double MedianDepthOfInvestigation(const DepthRecord& record, double* residual);

// Sensitivity of a pole-pole pair at inverse distance u down to depth z.
double CumulativeSensitivity(double u, double z);
// Normalised cumulative sensitivity of the array with inverse distances BM, BN, AM, AN.
double NormalisedSensitivity(double u1, double u2, double u3, double u4, double z);
// |normalised sensitivity at z - target| for the record's distances.
double SensitivityResidual(double z, const void* record);

// One-dimensional minimiser over the bracket ax < bx < cx (or reversed) to the relative
// tolerance tol; stores the abscissa in xmin and returns f there.
double GoldenSectionMinimum(double (*f)(double, const void*), double ax, double bx, double cx,
                            double tol, double* xmin, const void* context);

// The same for the store's point kinds: grid points (or world points) scaled by a spacing.
double GeometricFactor(const Point3D<double>& a, const Point3D<double>& b, const Point3D<double>& m,
                       const Point3D<double>& n, const WorldPoint& spacing);
WorldPoint ComputeFocusPoint(const Point3D<double>& a, const Point3D<double>& b,
                             const Point3D<double>& m, const Point3D<double>& n,
                             const WorldPoint& spacing);
