#pragma once
// The browser's translations: a catalog its host fetches for the browser's language and
// hands over, made at build time from the compiled po/LANG.po by gettext itself
// (src/web/catalogs). Its JSON text:
//   {"language": "de", "sentences": {"searching": "...",
//    "port_not_a_vek": {"forms": ["...", "..."], "by_count": "0111..."}}}
// A counted sentence has its distinct forms and, for each count from 0 to 199, the digit of
// the form gettext chose; from 200 on, the count's last two digits choose as from 100 on
// (every plural rule of gettext's languages repeats so, but for millions).
#include <string_view>

#include "base/result.hpp"

namespace vek {

// From now on the sentences come from this catalog; an error, and English, for a text that
// is not one.
Result<void> use_catalog(std::string_view json);

// The counts a catalog's counted sentence tabulates.
inline constexpr unsigned long kTabulatedCounts = 200;
// The count whose form a larger one takes.
inline constexpr unsigned long tabulated_count(unsigned long count) {
  return count < kTabulatedCounts ? count : 100 + count % 100;
}

}  // namespace vek
