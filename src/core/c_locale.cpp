// One "C" locale object for the whole process, made on first use; uselocale changes only the
// calling thread's locale.
#include "core/c_locale.h"

namespace {

locale_t ClassicLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}

}  // namespace

CLocaleScope::CLocaleScope()
    : previous_(ClassicLocale() != nullptr ? uselocale(ClassicLocale()) : nullptr) {}

CLocaleScope::~CLocaleScope() {
  if (previous_ != nullptr) uselocale(previous_);
}
