#pragma once
#include "CCSprite.h"

#include <string>

namespace cocos2d {

// One or more lines of text (separated by '\n'), each centred, rendered white into a texture whose size is the
// measured size of the text; the sprite colour tints it. The font name goes through fontconfig, the size is in
// pixels (points at content scale 1). An empty string has no texture and a zero size. Needs a QGuiApplication.
class CCLabelTTF : public CCSprite {
public:
    CCLabelTTF() = default;

    static CCLabelTTF* create();
    static CCLabelTTF* create(const char* string, const char* fontName, float fontSize);
    bool init() override;
    bool initWithString(const char* string, const char* fontName, float fontSize);

    void setString(const char* label);
    const char* getString() const { return m_string.c_str(); }
    void setFontName(const char* fontName);
    const char* getFontName() const { return m_fontName.c_str(); }
    void setFontSize(float fontSize);
    float getFontSize() const { return m_fFontSize; }

private:
    void updateTexture();

    std::string m_string;
    std::string m_fontName = "Helvetica";
    float m_fFontSize = 12.f;
};

} // namespace cocos2d
