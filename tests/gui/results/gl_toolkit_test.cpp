// The drawing toolkit without a window: the envelope that serves as a colour ramp (points,
// ends, duplicates, the two-phase fill), the step, pulse and line, and the owning pointer's
// reference counting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui/results/gl/function2d.h"
#include "gui/results/gl/pointer.h"

namespace {

TEST(GlToolkit, EnvelopeInterpolatesBetweenItsPointsAndHoldsItsEnds) {
  CEnvelope2d blue;
  for (auto [x, y] : {std::pair{0.0, 0.5}, {0.125, 1.0}, {0.375, 1.0}, {0.625, 0.0}})
    blue.AddPoint(x, y);
  blue.Finalize();
  const struct {
    double x, expected;
  } cases[] = {{-1, 0.5}, {0, 0.5}, {0.0625, 0.75}, {0.25, 1}, {0.5, 0.5}, {0.625, 0}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("x = " + std::to_string(c.x));
    EXPECT_DOUBLE_EQ(c.expected, blue.Evaluate(c.x));
  }
  EXPECT_EQ(0.0, blue.Evaluate(std::numeric_limits<double>::quiet_NaN()));

  // Eight points of a known curve: every x between the first and last lies on its segment.
  CEnvelope2d zigzag;
  const double xs[] = {-3, -1, 0, 0.5, 2, 2.5, 4, 7};
  auto y = [](double x) { return std::fmod(std::fabs(x) * 3.0, 5.0); };
  for (double x : xs) zigzag.AddPoint(x, y(x));
  zigzag.Finalize();
  for (int i = 0; i + 1 < 8; ++i) {
    for (double f : {0.1, 0.5, 0.9, 1.0}) {
      const double x = xs[i] + f * (xs[i + 1] - xs[i]);
      const double expected = y(xs[i]) + f * (y(xs[i + 1]) - y(xs[i]));
      EXPECT_NEAR(expected, zigzag.Evaluate(x), 1e-12) << "x = " << x;
    }
  }
}

TEST(GlToolkit, EnvelopeKeepsTheFirstPointOfAnXAndIsZeroUntilFinalizedWithPoints) {
  CEnvelope2d envelope;
  EXPECT_EQ(0.0, envelope.Evaluate(0.5)) << "before Finalize";
  envelope.AddPoint(0.5, 1.0);
  envelope.AddPoint(0.5, 7.0);
  EXPECT_EQ(0.0, envelope.Evaluate(0.5)) << "points added, not yet finalized";
  envelope.Finalize();
  for (double x : {-10.0, 0.5, 10.0}) EXPECT_EQ(1.0, envelope.Evaluate(x)) << x;

  // A Finalize without new points leaves the envelope without points.
  envelope.Finalize();
  EXPECT_EQ(0.0, envelope.Evaluate(0.5));

  // Points already finalized do not stop a new point of the same x.
  envelope.AddPoint(0.0, 2.0);
  envelope.AddPoint(1.0, 4.0);
  envelope.Finalize();
  envelope.AddPoint(0.0, 9.0);
  envelope.AddPoint(1.0, 9.0);
  envelope.Finalize();
  EXPECT_EQ(9.0, envelope.Evaluate(0.5));
}

TEST(GlToolkit, StepPulseAndLine) {
  CTheta2d theta;
  EXPECT_EQ(1.0, theta.Evaluate(0.0));
  EXPECT_EQ(0.0, theta.Evaluate(-1e-300));
  EXPECT_EQ(1.0, theta.Evaluate(std::numeric_limits<double>::quiet_NaN()));
  CPulse2d pulse;
  EXPECT_EQ(1.0, pulse.Evaluate(0.0));
  EXPECT_EQ(1.0, pulse.Evaluate(0.999));
  EXPECT_EQ(0.0, pulse.Evaluate(1.0));
  EXPECT_EQ(0.0, pulse.Evaluate(-0.001));
  CPulse2d wide(4.0);
  EXPECT_EQ(0.25, wide.Evaluate(3.9));
  CLine2d line(1, 3, 3, 7);
  EXPECT_EQ(2.0, line.GetSlope());
  EXPECT_EQ(1.0, line.GetOffset());
  EXPECT_EQ(11.0, line.Evaluate(5.0));
  EXPECT_EQ(5.0, CLine2d().Evaluate(5.0));
}

// Counts its deletions.
class Counted : public CBase {
 public:
  explicit Counted(int& deletions) : deletions_(deletions) {}
  ~Counted() override { ++deletions_; }

 private:
  int& deletions_;
};

TEST(GlToolkit, PointerCountsHoldersAndTheLastReleaseDeletes) {
  int deletions = 0;
  auto* object = new Counted(deletions);
  {
    CPointer<Counted> first(object);
    EXPECT_EQ(1, object->GetRefCount());
    first.Assign(object);  // the same object again
    EXPECT_EQ(1, object->GetRefCount());
    {
      CPointer<Counted> second(first);
      EXPECT_EQ(2, object->GetRefCount());
      CPointer<Counted>& alias = second;
      second = alias;  // self-assignment
      second.Assign(second.Get());
      EXPECT_EQ(2, object->GetRefCount());
    }
    EXPECT_EQ(1, object->GetRefCount());
    EXPECT_EQ(0, deletions);

    // Reassigning the last holder deletes the old object and holds the new one.
    int otherDeletions = 0;
    first.Assign(new Counted(otherDeletions));
    EXPECT_EQ(1, deletions);
    EXPECT_EQ(1, first->GetRefCount());
    first.Assign(nullptr);
    EXPECT_EQ(1, otherDeletions);
    EXPECT_FALSE(first);
  }
  EXPECT_EQ(1, deletions);
}

}  // namespace
