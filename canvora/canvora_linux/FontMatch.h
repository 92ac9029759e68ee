// Font files found through fontconfig.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <string>

// The file of fontconfig's best match for a pattern such as "Arial Unicode MS" or "sans-serif"; "" when
// fontconfig has no match that is a readable regular file.
std::string MatchFontFile(const std::string& pattern);

// True for an existing regular file: opening anything else (a pipe, a device) could block or never end.
bool IsRegularFontFile(const std::string& path);

// The first font fontconfig falls back to that has a glyph for the character: its file and face index.
bool MatchFallbackFontFile(char32_t character, std::string& file, int& index);
