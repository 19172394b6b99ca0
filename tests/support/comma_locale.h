// A German locale (decimal comma) built in a directory of its own and made the process's
// locale for the lifetime of the object, for tests that numbers in files keep their point.
// Active() is false when the machine cannot build one (no locale sources).
#pragma once

#include <string>

#include "support/temp_dir.h"

class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool Active() const { return active_; }

 private:
  TempDir dir_;
  std::string previous_;
  bool active_ = false;
};
