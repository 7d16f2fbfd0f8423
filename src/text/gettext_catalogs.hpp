#pragma once
// The desktop's translations: gettext's catalogs, compiled from po/LANG.po.
#include <string>

namespace vek {

// From now on the sentences come from the catalogs in `folder` (LANG/LC_MESSAGES/
// vek-config.mo), in the language that the process's locale (setlocale) and LANGUAGE ask
// for. Where no catalog fits, or an entry is missing, a sentence stays in English.
void use_translations(const std::string& folder);
// The folder of this program's catalogs: "locale" beside its binary where the build put
// them, the installed one otherwise.
std::string catalogs_of_this_program();

}  // namespace vek
