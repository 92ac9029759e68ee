// Font files found through fontconfig.
#pragma once

#include <string>

// The file of fontconfig's best match for a pattern such as "Arial Unicode MS" or "sans-serif"; "" when
// fontconfig has no match that is a readable regular file.
std::string MatchFontFile(const std::string& pattern);

// True for an existing regular file: opening anything else (a pipe, a device) could block or never end.
bool IsRegularFontFile(const std::string& path);
