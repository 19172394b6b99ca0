// Signal records, stacks, their statistics and the drift correction.
#include "engine/signal.h"

#include <cmath>
#include <limits>

#include "frontend/linear_fit.h"

// Keeps periodLength and clears the rest; min and max start at the extremes so the first sample
// sets both.
void SignalChannel::Reset() {
  sum = 0;
  offset = 0;
  count = 0;
  min = INT_MAX;
  max = INT_MIN;
  overRange = false;
  periodSum = 0;
  periodCountdown = periodLength;
  offsetValid = false;
}

void Signal::InitChannels(int periodLength) {
  for (SignalChannel& channel : channels) channel = SignalChannel(periodLength);
}

double Signal::ChannelMean(int ch) const {
  const SignalChannel& c = channels[ch];
  if (c.count <= 0) return 0;
  // The mean per sample is the sum of the period sums over count times samples per period: 3
  // periods of 50 samples summing to 1500 give 1500 / 150 = 10.
  return static_cast<double>(c.sum) / (static_cast<double>(c.count) * c.periodLength);
}

double Signal::ChannelMeanWithOffset(int ch) const {
  // The offset is added only when at least one period has completed, so an empty channel stays 0.
  return channels[ch].count > 0 ? ChannelMean(ch) + channels[ch].offset : 0;
}

int SignalList::SumCounts(int ch) const {
  int total = 0;
  for (const Signal* record : records) total += record->channels[ch].count;
  return total;
}

double SignalList::MeanOfMeans(int ch) const {
  if (records.empty()) return 0;
  double total = 0;
  // Every record weighs the same whatever its period count, and a record without a completed
  // period adds 0.
  for (const Signal* record : records) total += record->ChannelMean(ch);
  return total / static_cast<double>(records.size());
}

bool SignalList::AnyOverRange(int ch) const {
  for (const Signal* record : records) {
    if (record->channels[ch].overRange) return true;
  }
  return false;
}

bool SignalList::SkipsOffset() const {
  // Returns false for SP, IP-all and kinds 11 and 12, and true for every other kind, unknown ones
  // included.
  switch (listKind) {
    case kListKindSp:
    case kListKindIpAll:
    case 11:  // kinds 11 and 12 hold levels too; the analysis makes no such list
    case 12:
      return false;
    default:
      return true;
  }
}

bool SignalList::CorrectDrift(const DriftStore& drift) {
  // A line needs two points.
  if (drift.size() < 2) return false;
  for (int ch = 0; ch < kSignalChannels; ++ch) {
    BitwiseLinearInterpolation sp;
    for (const Signal& point : drift) {
      // Each drift record adds a point at its middle frame, with its mean taken without offset.
      sp.AddPoint(point.startFrame + point.frames * 0.5, point.ChannelMean(ch));
    }
    for (Signal* record : records) {
      SignalChannel& channel = record->channels[ch];
      // Negated, so ChannelMeanWithOffset subtracts the drift. A record whose middle lies before
      // the first drift middle, or at or after the last one, gets an offset of 0.
      channel.offset = -sp.Value(record->startFrame + record->frames * 0.5);
      channel.offsetValid = true;
    }
  }
  return true;
}

double SignalStats::StdDev() const {
  if (n < 2) return 0;
  // Rounding can leave a hair below zero for equal values: their deviation is 0.
  const double variance = (sumSquares - sum * sum / n) / (n - 1);
  return variance > 0 ? std::sqrt(variance) : 0;
}

double SignalStats::RelStdDev() const {
  if (n < 2 || std::fabs(sum / n) < kZeroMagnitude) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return std::fabs(StdDev() / (sum / n));
}

SignalStats SignalStats::FromSignal(const Signal& record, int ch) {
  SignalStats stats;
  stats.Add(record.ChannelMean(ch));
  stats.stackCount = 1;
  return stats;
}

SignalStats SignalStats::FromList(const SignalList& stack, int ch, int mode) {
  SignalStats stats;
  const size_t size = stack.records.size();
  double slot[kStackQuads] = {0, 0, 0, 0};
  size_t k = 0;
  for (const Signal* record : stack.records) {
    switch (mode) {
      case kStackSingle:
        stats.Add(record->ChannelMeanWithOffset(ch));
        ++stats.stackCount;
        break;
      case kStackPairs: {
        const double v = record->ChannelMeanWithOffset(ch);
        // Negating the reversed polarity makes both halves point the same way: +5 and a reversed
        // -5 both store 5.
        slot[k % 2] = record->polarity == -1 ? -v : v;
        if (k % 2 == 1) {
          // A two-record stack adds both values so that n = 2 and StdDev is defined. Longer stacks
          // add one average per pair, and an odd last record is dropped.
          if (size == 2) {
            stats.Add(slot[0]);
            stats.Add(slot[1]);
          } else {
            stats.Add((slot[0] + slot[1]) * 0.5);
          }
          ++stats.stackCount;
        }
        break;
      }
      case kStackQuads: {
        // Quadruples cancel the self potential themselves: the drift offset stays out.
        const double v = record->ChannelMean(ch);
        slot[k % 4] = record->polarity == -1 ? -v : v;
        if (k % 4 == 3) {
          const double first = (slot[0] + slot[1]) * 0.5;
          const double second = (slot[2] + slot[3]) * 0.5;
          // Likewise, a four-record stack adds its two half-means, and longer stacks add one mean
          // per quadruple.
          if (size == 4) {
            stats.Add(first);
            stats.Add(second);
          } else {
            stats.Add((first + second) * 0.5);
          }
          ++stats.stackCount;
        }
        break;
      }
      default:
        // An unknown mode returns the stats still empty.
        return stats;
    }
    ++k;
  }
  return stats;
}

double BitwiseLinearInterpolation::Value(double x) const {
  if (points_.empty() || x < points_.front().x) return 0;
  // The last point at or before x, and the one after it.
  size_t at = 0;
  while (at + 1 < points_.size() && points_[at + 1].x <= x) ++at;
  // This also covers x equal to the last point's x, which gives 0.
  if (at + 1 >= points_.size()) return 0;
  LinearFitResult line;
  // A fit through two points is the line that joins them.
  LinearFit({{points_[at].x, points_[at].y}, {points_[at + 1].x, points_[at + 1].y}}, &line);
  return line.slope * x + line.intercept;
}
