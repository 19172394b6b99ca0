// The text form of a point.
#include "layout/point.h"

wxString PositionToText(const Point3D<double>& point) {
  if (point.remote) return "R";
  return wxString::Format("%g;%g;%g", point.x, point.y, point.z);
}
