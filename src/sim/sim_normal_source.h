// Standard normal draws for the simulated instrument's noise, a few per channel and frame.
// The standard library's normal distribution computes a long-double logarithm on every
// uniform draw it takes from a 32-bit engine, which costs more than the rest of a frame; this
// one takes both coordinates of Marsaglia's polar method from one 64-bit draw and needs one
// double logarithm per two normals. Deterministic for a seed.
#pragma once

#include <cstdint>
#include <random>

class SimNormalSource {
 public:
  explicit SimNormalSource(uint64_t seed) : engine_(seed) {}

  // One draw of mean 0 and standard deviation 1.
  double operator()();

 private:
  std::mt19937_64 engine_;
  double spare_ = 0;
  bool hasSpare_ = false;
};
