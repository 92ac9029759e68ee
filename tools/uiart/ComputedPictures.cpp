/*
 * Draws the pictures that are calculated at build time and writes them as PNG files: the colour
 * wheel, one picture per text-path preset and the backgrounds. writeComputedPictures also writes
 * backgroundConfig.txt, whose lines follow the order of makeBackgrounds. A failed write is
 * reported and remembered, but the remaining files are still attempted.
 */
#include "ComputedPictures.h"

#include "ArtManifest.h"
#include "Backgrounds.h"
#include "CCControlUtils.h"
#include "ColorWheelMapping.h"
#include "PresetPicture.h"
#include "TextPathPresets.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

using cocos2d::extension::CCControlUtils;

namespace {

int to255(double v) { return std::clamp(int(std::lround(v * 255.0)), 0, 255); }

// Pixel centres mapped through the picker's own hit test, so a press anywhere picks the colour shown there.
// The rim is anti-aliased through alpha only; the colour channels stay exact.
QImage colourWheel(int side)
{
    QImage img(side, side, QImage::Format_ARGB32);
    const double r = side * 0.5;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Half a pixel is added to reach the pixel's centre, and y is flipped to point up.
            // With a side of 137, r is 68.5 and pixel 68 lies exactly at the centre.
            const double dx = x + 0.5 - r, dy = r - (y + 0.5);
            // Alpha is 1 from half a pixel inside the rim, 0.5 on it and 0 from half a pixel
            // outside.
            const double coverage = std::clamp(r - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
            const ColorWheelHueSat hs = colorWheelHueSatAt(dx, dy, r);
            const auto c = CCControlUtils::RGBfromHSV({hs.hue, hs.saturation, 1.0});
            row[x] = qRgba(to255(c.r), to255(c.g), to255(c.b), to255(coverage));
        }
    }
    return img;
}

// A white tile with a hairline, the curve in ink and its first point, where text starts, in the accent.
QImage presetPicture(const TextPathPreset& preset)
{
    const int w = kArtPresetWidth, h = kArtPresetHeight;
    QImage img(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the rounded tile leaves the corners unpainted.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xb9, 0xbf, 0xc8), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);

    const PresetFrame f = presetFrame(preset, w, h);
    // Preset curves start at the origin, so only the two control points and the end are stored.
    const PresetPoint a = f.toPicture({0, 0});
    const PresetPoint b = f.toPicture({preset.p1.x, preset.p1.y});
    const PresetPoint c = f.toPicture({preset.p2.x, preset.p2.y});
    const PresetPoint d = f.toPicture({preset.p3.x, preset.p3.y});
    QPainterPath path(QPointF(a.x, a.y));
    path.cubicTo(QPointF(b.x, b.y), QPointF(c.x, c.y), QPointF(d.x, d.y));
    // Without this the white brush would fill the area under the curve.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x25, 0x28, 0x2d), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x6f, 0xdb));
    p.drawEllipse(QPointF(a.x, a.y), 3, 3);
    return img;
}

bool save(const QImage& img, const std::string& path)
{
    if (img.save(QString::fromStdString(path), "PNG"))
        return true;
    std::fprintf(stderr, "uiart: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

// The side must match the colour.png entry in kArtManifest.
QImage makeColourWheel() { return colourWheel(137); }

// index counts from 0 and is not checked, so it must be below kTextPathPresetCount.
QImage makePresetPicture(int index) { return presetPicture(kTextPathPresets[index]); }

bool writeComputedPictures(const std::string& resources)
{
    bool ok = save(makeColourWheel(), resources + "/colour.png");
    for (int k = 0; k < kTextPathPresetCount; ++k)
        ok = save(makePresetPicture(k), resources + "/text_bPathType" + std::to_string(k + 1) + ".png") && ok;

    std::string list;
    for (const BackgroundPicture& b : makeBackgrounds()) {
        ok = save(b.image, resources + "/" + b.name + ".png") && ok;
        list += b.name + "\n";
    }
    std::ofstream out(resources + "/backgroundConfig.txt", std::ios::binary | std::ios::trunc);
    out << list;
    // Closing flushes the buffer first, so the test below also catches late write errors.
    out.close();
    if (!out) {
        std::fprintf(stderr, "uiart: cannot write %s/backgroundConfig.txt\n", resources.c_str());
        ok = false;
    }
    return ok;
}
