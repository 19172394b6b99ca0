// The value types of the phase analysis: one record per phase (or IP window) with a running
// integral per channel over whole mains periods, the stacks that refer to records, the
// statistics of a stack (single values, polarity pairs, quadruples) and the drift correction
// that takes the self potential measured between current pulses out of RES and IP records.
// Records hold sums, never samples, so their size does not depend on the phase's length.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class Range;

// Channels 0-11 measure, 12 ("TxU") and 13 ("TxI") monitor the transmitter.
constexpr int kSignalChannels = 14;
// Values of a smaller magnitude count as zero in the analysis.
constexpr double kZeroMagnitude = 1.0 / 4194304.0;  // 2^-22

// One channel of one record; everything in A/D counts of the 24-bit converter.
struct SignalChannel {
  SignalChannel() = default;
  explicit SignalChannel(int periodLength)
      : periodLength(periodLength), periodCountdown(periodLength) {}

  // Back to a fresh channel; the countdown restarts at the period length.
  void Reset();
  // One completed period.
  void Add(int64_t completedPeriodSum) {
    sum += completedPeriodSum;
    ++count;
  }
  // One sample; outside [low, high] marks the channel over range. Only completed periods
  // reach the sum.
  void AddSample(int x, int low, int high) {
    if (x < low || x > high) overRange = true;
    if (x < min) min = x;
    if (x > max) max = x;
    periodSum += x;
    if (--periodCountdown <= 0) {
      Add(periodSum);
      periodCountdown = periodLength;
      periodSum = 0;
    }
  }

  int64_t sum = 0;    // of the completed period sums
  double offset = 0;  // drift correction added to the mean
  int count = 0;      // completed periods
  int min = INT_MAX;
  int max = INT_MIN;
  bool overRange = false;
  // 64 bits: without a usable mains frequency a period lasts a whole second of samples.
  int64_t periodSum = 0;
  int periodLength = 1;  // samples per period
  int periodCountdown = 1;
  bool offsetValid = false;
};

// Record type of every record the analysis makes.
constexpr int kSignalTypeAnalysis = 11;

// The ranges (with their calibration) a record's samples were taken with, by channel; null
// for a channel whose range is not known. Shared by the records of one phase and never
// changed once made.
using SampleRanges = std::array<std::shared_ptr<const Range>, kSignalChannels>;

struct Signal {
  // Samples outside these count as over range (the converter's usable codes).
  static constexpr int kLowLimit = -7969177;
  static constexpr int kHighLimit = 7969176;

  // Every channel fresh with that period length.
  void InitChannels(int periodLength);
  // Mean sample over the completed periods; 0 without one.
  double ChannelMean(int ch) const;
  // The same plus the drift correction; 0 without a completed period.
  double ChannelMeanWithOffset(int ch) const;

  int phaseId = -1;
  int windowIndex = 0;  // IP window number, 0 for other kinds
  int type = kSignalTypeAnalysis;
  int kind = 0;        // phase kind
  int startFrame = 0;  // frames since the measure began when the record was opened
  int frames = 0;      // planned length
  int lowLimit = kLowLimit;
  int highLimit = kHighLimit;
  int polarity = 0;
  double seconds = 0;
  std::array<SignalChannel, kSignalChannels> channels;
  std::shared_ptr<const SampleRanges> ranges;  // null: the host knew none for the phase
};

// Copies of the SPIP records of a stack, in time order.
using DriftStore = std::deque<Signal>;

// List kinds of the stacks; each becomes the grouping of its value rows.
constexpr int kListKindSp = 1;
constexpr int kListKindRes = 7;
constexpr int kListKindIpWindow = 9;
constexpr int kListKindIpAll = 10;

// A stack: references to records that the analysis' record list owns.
class SignalList {
 public:
  SignalList(int listKind = 0, int index = 0) : listKind(listKind), index(index) {}

  int SumCounts(int ch) const;
  // Average of the records' channel means; 0 for an empty stack.
  double MeanOfMeans(int ch) const;
  bool AnyOverRange(int ch) const;
  // RES and IP window means are differences of polarities: the range offset cancels.
  bool SkipsOffset() const;
  // Sets every record's offsets to minus the self potential interpolated at its middle from
  // the drift store's records; nothing (false) with fewer than two of them.
  bool CorrectDrift(const DriftStore& drift);

  int listKind;
  int index;  // 0, or the IP window number
  std::vector<Signal*> records;
};

// Modes of combining a stack.
constexpr int kStackSingle = 1;
constexpr int kStackPairs = 2;
constexpr int kStackQuads = 4;

struct SignalStats {
  void Add(double x) {
    ++n;
    sum += x;
    sumSquares += x * x;
  }
  double Mean() const { return n > 0 ? sum / n : sum; }
  double StdDev() const;
  // Not a number with fewer than two values or a mean that counts as zero.
  double RelStdDev() const;

  // One value: the record's mean (without offset).
  static SignalStats FromSignal(const Signal& record, int ch);
  // The stacked values of a stack in one of the modes above.
  static SignalStats FromList(const SignalList& stack, int ch, int mode);

  unsigned n = 0;
  double sum = 0;
  double sumSquares = 0;
  int stackCount = 0;  // stacked values formed
  int sdType = 0;
};

struct InterpolationPoint {
  double x;
  double y;
};

class Interpolation {
 public:
  virtual ~Interpolation() = default;
  // Points are added in ascending x.
  virtual void AddPoint(double x, double y) { points_.push_back({x, y}); }
  virtual double Value(double x) const = 0;
  virtual double ValueBetween(double a, double b) const { return Value(a + (b - a) * 0.5); }

 protected:
  std::vector<InterpolationPoint> points_;
};

// The straight line between the neighbouring points; 0 before the first point and from the
// last point on.
class BitwiseLinearInterpolation : public Interpolation {
 public:
  double Value(double x) const override;
};
