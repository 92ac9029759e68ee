/*
 * Draws text with Qt into an image and hands its pixels to the sprite as a texture. Each setter
 * that changes a value calls updateTexture at once, so changing string, font and size renders
 * three times. updateTexture measures the lines, paints them in white, and sets the texture and
 * its rectangle together; with nothing to draw, both are cleared.
 */
#include "CCLabelTTF.h"

#include "CCFontResolver.h"
#include "CCTexture2D.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace cocos2d {

namespace {
constexpr int kMaxLabelSide = 16384;
}

CCLabelTTF* CCLabelTTF::create()
{
    return create("", "Helvetica", 12.f);
}

CCLabelTTF* CCLabelTTF::create(const char* string, const char* fontName, float fontSize)
{
    CCLabelTTF* label = new CCLabelTTF();
    if (!label->initWithString(string, fontName, fontSize)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool CCLabelTTF::init()
{
    return initWithString("", "Helvetica", 12.f);
}

bool CCLabelTTF::initWithString(const char* string, const char* fontName, float fontSize)
{
    if (!CCSprite::init())
        return false;
    m_string = string ? string : "";
    m_fontName = fontName && *fontName ? fontName : "Helvetica";
    // NaN is caught first because std::clamp would not replace it; a size of 0 becomes 1 and 5000
    // becomes 1000.
    m_fFontSize = std::isfinite(fontSize) ? std::clamp(fontSize, 1.f, 1000.f) : 12.f;
    updateTexture();
    return true;
}

void CCLabelTTF::setString(const char* label)
{
    const std::string text = label ? label : "";
    if (text == m_string)
        return;
    m_string = text;
    updateTexture();
}

void CCLabelTTF::setFontName(const char* fontName)
{
    if (!fontName || m_fontName == fontName)
        return;
    m_fontName = fontName;
    updateTexture();
}

void CCLabelTTF::setFontSize(float fontSize)
{
    if (!std::isfinite(fontSize) || fontSize == m_fFontSize)
        return;
    m_fFontSize = std::clamp(fontSize, 1.f, 1000.f);
    updateTexture();
}

void CCLabelTTF::updateTexture()
{
    if (m_string.empty() || !QGuiApplication::instance()) {
        if (!m_string.empty())
            CCLog("CCLabelTTF: no QGuiApplication, text not drawn");
        setTexture(nullptr);
        setTextureRect(CCRectZero);
        return;
    }
    const QFont font = CCFontResolver::fontFor(m_fontName, m_fFontSize);
    const QFontMetricsF metrics(font);
    const QStringList lines = QString::fromUtf8(m_string.c_str()).split(QLatin1Char('\n'));
    qreal textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // The first line takes the full height and each further one a line spacing: height 14 and
    // spacing 16 give 46 for three lines.
    const qreal textHeight = metrics.height() + (lines.size() - 1) * metrics.lineSpacing();
    // Rounding up keeps a fractional last pixel inside the image, and the minimum of 1 covers text
    // such as a lone newline, whose width is 0.
    const int width = std::clamp(static_cast<int>(std::ceil(textWidth)), 1, kMaxLabelSide);
    const int height = std::clamp(static_cast<int>(std::ceil(textHeight)), 1, kMaxLabelSide);

    // Four bytes a pixel leave no padding at the row ends, so the bits can be uploaded as one
    // tight block.
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        for (int i = 0; i < lines.size(); ++i) {
            const qreal x = (width - metrics.horizontalAdvance(lines[i])) / 2.0;
            // drawText takes a baseline, so adding the ascent puts the top of the first line at
            // the image's top edge.
            const qreal baseline = metrics.ascent() + i * metrics.lineSpacing();
            painter.drawText(QPointF(x, baseline), lines[i]);
        }
    }
    CCTexture2D* texture = new CCTexture2D();
    if (texture->initWithData(image.constBits(), kCCTexture2DPixelFormat_RGBA8888, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height),
                              CCSize(static_cast<float>(width), static_cast<float>(height)))) {
        setTexture(texture);
        setTextureRect(CCRect(0.f, 0.f, static_cast<float>(width), static_cast<float>(height)));
    } else {
        setTexture(nullptr);
        setTextureRect(CCRectZero);
    }
    texture->release();
}

} // namespace cocos2d
