#pragma once
#include "PlatformExport.h"

#include <map>
#include <string>

namespace tavrin {

// User-interface texts are looked up by their English text; a text without a translation is shown as it is.
TAVRIN_PLATFORM_API std::string localizedString(const std::string& englishText);
// Installs the translations (English text -> shown text); an empty table brings back the English texts.
TAVRIN_PLATFORM_API void setLocalizedStrings(std::map<std::string, std::string> table);

} // namespace tavrin
