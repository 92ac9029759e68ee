/*
 * Resolves a font name in two cached steps: fontconfig picks a file, family, weight and slant for
 * the name, then Qt registers that file and tells the family it knows it by. fontFor builds its
 * QFont from both, while fileFor stops after the first. Failures are cached too, so a font
 * installed later isn't noticed for a name already asked for.
 */
#include "CCFontResolver.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace cocos2d {

namespace {

// The defaults stand when fontconfig finds nothing; an empty file marks that case.
struct Match {
    std::string file;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// The word must be lower case, since only the text is converted. The unsigned char parameter keeps
// bytes above 127 from reaching tolower as negative values.
bool containsNoCase(const std::string& text, const char* word)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(word) != std::string::npos;
}

// The interface is drawn in the metric-compatible fonts the bundle depends on: fontconfig's own choice for these
// names changes with whatever else is installed (Ghostscript's fonts claim Helvetica, for one).
std::string bundledFamily(const std::string& family)
{
    if (family == "Arial" || family == "Helvetica")
        return "Liberation Sans";
    return family;
}

// "Arial-BoldMT" is a family and a style; a plain name is a family.
Match matchFont(const std::string& name)
{
    std::string family = name;
    std::string style;
    const size_t dash = name.find('-');
    if (dash != std::string::npos && dash > 0) {
        family = name.substr(0, dash);
        style = name.substr(dash + 1);
    }
    // Mapped after the split, so Arial-BoldMT gives Liberation Sans with style BoldMT, which then
    // asks for bold.
    family = bundledFamily(family);
    Match result;
    if (!FcInit())
        return result;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (containsNoCase(style, "bold"))
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    if (containsNoCase(style, "italic") || containsNoCase(style, "oblique"))
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    // FcFontMatch expects both substitutions to have been applied to the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    if (match) {
        FcChar8* value = nullptr;
        // The string belongs to match, so it is copied before match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch && value)
            result.file = reinterpret_cast<const char*>(value);
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
            result.family = reinterpret_cast<const char*>(value);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &result.weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &result.slant);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

const Match& cachedMatch(const std::string& name)
{
    // std::map never moves its entries, so the returned reference stays valid as other names are
    // added.
    static std::map<std::string, Match> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, matchFont(name)).first;
    return it->second;
}

// The family name Qt knows the file by, registering the file once.
QString qtFamilyForFile(const std::string& file, const std::string& fallback)
{
    static std::map<std::string, QString> families;
    auto it = families.find(file);
    if (it != families.end())
        return it->second;
    QString family = QString::fromStdString(fallback);
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    // A negative id means Qt couldn't load the file; the fontconfig family is then used and
    // remembered.
    if (id >= 0) {
        const QStringList names = QFontDatabase::applicationFontFamilies(id);
        if (!names.isEmpty())
            family = names.first();
    }
    families.emplace(file, family);
    return family;
}

} // namespace

std::string CCFontResolver::fileFor(const std::string& name)
{
    return cachedMatch(name).file;
}

QFont CCFontResolver::fontFor(const std::string& name, float pixelSize)
{
    const Match& match = cachedMatch(name);
    QFont font;
    if (!match.file.empty())
        font.setFamily(qtFamilyForFile(match.file, match.family));
    else
        font.setStyleHint(QFont::SansSerif);
    // Qt needs a size above zero: 12.5 rounds to 13, while 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    // Weight and slant come from the font found, not from the name asked for, and anything lighter
    // than bold counts as normal.
    font.setWeight(match.weight >= FC_WEIGHT_BOLD ? QFont::Bold : QFont::Normal);
    font.setItalic(match.slant != FC_SLANT_ROMAN);
    return font;
}

} // namespace cocos2d
