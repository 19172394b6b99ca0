// Numbers in files and databases always take a point as the decimal separator, whatever the
// language the operator chose: code that formats or parses them with the C library switches
// the calling thread to the "C" locale for the call only, so no other thread sees a change.
#pragma once

#include <locale.h>

class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};
