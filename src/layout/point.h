// Points of a survey: grid points in electrode spacings, world points in metres, and their
// common text form. A remote point stands for an electrode at infinity (a pole).
#pragma once

#include <wx/string.h>

#include <cmath>
#include <limits>

// The point kinds of spreads, tasks and the store: x, y, z and a remote flag (an electrode at infinity). A
// coordinate of a remote point reads as RemoteValue().
template <typename T>
struct Point3D {
  T x = 0;
  T y = 0;
  T z = 0;
  bool remote = false;

  Point3D() = default;
  Point3D(T px, T py, T pz, bool isRemote = false) : x(px), y(py), z(pz), remote(isRemote) {}
  virtual ~Point3D() = default;
  Point3D(const Point3D&) = default;
  Point3D& operator=(const Point3D&) = default;

  virtual T RemoteValue() const = 0;
  // x, y, z for axes 0, 1, 2; 0 for any other axis; the remote value on a remote point.
  T GetCoordinate(int axis) const {
    if (remote) return RemoteValue();
    switch (axis) {
      case 0:
        return x;
      case 1:
        return y;
      case 2:
        return z;
      default:
        return T(0);
    }
  }
};

// Grid units: electrode spacings.
struct GridPoint : Point3D<double> {
  using Point3D<double>::Point3D;
  double RemoteValue() const override { return 0.0; }
};

// Metres.
struct WorldPoint : Point3D<double> {
  using Point3D<double>::Point3D;
  double RemoteValue() const override { return std::numeric_limits<double>::infinity(); }
  double Length() const {
    return remote ? std::numeric_limits<double>::infinity() : std::sqrt(x * x + y * y + z * z);
  }
};

// A point as the geometry of an array takes it, grid or world alike: a remote point's
// coordinates read as the value the caller gives (+infinity in metres, 0.0 in grid units).
// Any point converts into it.
struct GeoPoint : Point3D<double> {
  using Point3D<double>::Point3D;
  GeoPoint(const Point3D<double>& p) : Point3D<double>(p.x, p.y, p.z, p.remote) {}  // NOLINT
  double RemoteValue() const override { return 0.0; }
  using Point3D<double>::GetCoordinate;
  // x, y, z for axes 0..2, 0.0 for any other axis; remoteValue on a remote point.
  double GetCoordinate(int axis, double remoteValue) const {
    return remote ? remoteValue : Point3D<double>::GetCoordinate(axis);
  }
};

// "x;y;z" with each coordinate as "%g", or "R" for a remote point. Data-point keys and the
// task's stored spacing and base reference use this form.
wxString PositionToText(const Point3D<double>& point);
