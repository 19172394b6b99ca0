// Marsaglia's polar method: a point (u, v) uniform in the unit disc (drawn in the square and
// kept when inside, 79 % of the time) gives the two independent normals u f and v f with
// f = sqrt(-2 ln s / s), s = u^2 + v^2.
#include "sim/sim_normal_source.h"

#include <cmath>

namespace {

// A 32-bit half of a draw as a coordinate in (-1, 1): the centre of one of 2^32 cells, so
// neither end (nor 0) is ever produced.
constexpr double kCellsPerUnit = 2147483648.0;  // 2^31: 2^32 cells over a width of 2
double Coordinate(uint32_t bits) { return (bits + 0.5) / kCellsPerUnit - 1.0; }

}  // namespace

double SimNormalSource::operator()() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spare_;
  }
  double u = 0, v = 0, s = 0;
  do {
    const uint64_t bits = engine_();
    u = Coordinate(static_cast<uint32_t>(bits));
    v = Coordinate(static_cast<uint32_t>(bits >> 32));
    s = u * u + v * v;
  } while (s >= 1.0);
  const double factor = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = v * factor;
  hasSpare_ = true;
  return u * factor;
}
