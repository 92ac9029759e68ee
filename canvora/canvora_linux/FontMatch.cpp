// Finding font files through fontconfig. It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and
// FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the store or the canvas.
#include "FontMatch.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

// Turns a font name or a character into a font file by querying fontconfig, and accepts only
// regular files. Both match functions build a query pattern, apply the configuration's
// substitutions and then the defaults, and only then ask for a match, the order fontconfig
// requires. They differ in the answer: one takes the single best match, the other walks a sorted
// list until a font really has the character.
bool IsRegularFontFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string MatchFontFile(const std::string& pattern)
{
    FcConfig* config = FcConfigGetCurrent();
    if (!config)
        return "";
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!query)
        return "";
    FcConfigSubstitute(config, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, query, &result);
    std::string file;
    FcChar8* name = nullptr;
    // The name points into the match pattern, so it is copied into the string before the pattern
    // is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name)
        file = reinterpret_cast<const char*>(name);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(query);
    return IsRegularFontFile(file) ? file : "";
}

bool MatchFallbackFontFile(char32_t character, std::string& file, int& index)
{
    FcConfig* config = FcConfigGetCurrent();
    if (!config)
        return false;
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!query)
        return false;
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(character));
    FcPatternAddCharSet(query, FC_CHARSET, wanted);
    FcPatternAddBool(query, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result = FcResultNoMatch;
    // FcTrue trims fonts that add no characters beyond those earlier in the list. The order is by
    // closeness to the query, so the first usable entry is the best one.
    FcFontSet* fonts = FcFontSort(config, query, FcTrue, nullptr, &result);
    bool found = false;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcCharSet* has = nullptr;
        FcChar8* name = nullptr;
        FcBool scalable = FcFalse;
        // The character set in the query only influences the sorting, so each candidate's own
        // coverage is checked here.
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, character) ||
            FcPatternGetString(font, FC_FILE, 0, &name) != FcResultMatch || !name ||
            FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
            continue;
        // Stays 0 when the pattern names no index.
        int faceIndex = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &faceIndex);
        if (!IsRegularFontFile(reinterpret_cast<const char*>(name)))
            continue;
        // The outputs are written only on success; after a false result they keep the caller's
        // values.
        file = reinterpret_cast<const char*>(name);
        index = faceIndex;
        found = true;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(query);
    return found;
}
