// Functions of one variable for the plots: a line, a step, a pulse and a piecewise-linear
// envelope that serves as a colour ramp. The envelope is filled in two phases (points are added,
// then Finalize makes them current) and holds its end values outside its points.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/utils.h"

class CFunction2d : public CBase {
 public:
  virtual double Evaluate(double x) = 0;
};

class CLine2d : public CFunction2d {
 public:
  CLine2d() = default;
  CLine2d(double slope, double offset) : slope_(slope), offset_(offset) {}
  // The line through (x1, y1) and (x2, y2).
  CLine2d(double x1, double y1, double x2, double y2);

  double Evaluate(double x) override { return x * slope_ + offset_; }
  double GetSlope() const { return slope_; }
  double GetOffset() const { return offset_; }

 private:
  double slope_ = 1.0;
  double offset_ = 0.0;
};

// The unit step: 0 below 0, else 1 (0 and NaN give 1).
class CTheta2d : public CFunction2d {
 public:
  double Evaluate(double x) override;
};

// 1/width on [0, width), else 0.
class CPulse2d : public CFunction2d {
 public:
  CPulse2d() = default;
  explicit CPulse2d(double width) : width_(width) {}

  double Evaluate(double x) override;

 private:
  double width_ = 1.0;
  CTheta2d step_;
};

// One point of an envelope.
class CEnvPos2d : public CBase {
 public:
  CEnvPos2d() = default;
  CEnvPos2d(double x, double y) : x(x), y(y) {}

  double x = 0.0;
  double y = 0.0;
};

class CEnvelope2d : public CFunction2d {
 public:
  CEnvelope2d() = default;
  ~CEnvelope2d() override;

  // Adds a pending point; a point with the x of a pending point is discarded.
  void AddPoint(double x, double y);
  // Makes the pending points the envelope's points, replacing the previous ones.
  void Finalize();
  // Deletes every pending and every finalized point.
  void Clear();
  // 0 before the first Finalize or without points; the end values outside the points.
  double Evaluate(double x) override;
  static double Interpolate(const CEnvPos2d& p, const CEnvPos2d& q, double x);

 private:
  // Keyed by x: ordered and unique as the envelope needs.
  std::map<double, std::unique_ptr<CEnvPos2d>> pending_;
  std::vector<std::unique_ptr<CEnvPos2d>> points_;
  double minX_ = 1e300;
  double maxX_ = -1e300;
  bool ready_ = false;
};
