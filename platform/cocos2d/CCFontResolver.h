#pragma once
#include <QFont>

#include <string>

namespace cocos2d {

// Turns the font names the interface asks for ("Arial", "Arial-BoldMT", "Helvetica", any family, or a
// PostScript-style "Family-Style" name) into an installed font through fontconfig, so that metric-compatible
// substitutes (Liberation, DejaVu) stand in for fonts this system does not have.
class CCFontResolver {
public:
    // The font at pixelSize; a default sans font when fontconfig finds nothing.
    static QFont fontFor(const std::string& name, float pixelSize);
    // The font file fontconfig picks for the name, or "".
    static std::string fileFor(const std::string& name);
};

} // namespace cocos2d
