// The interface's pictures as the build put them into the bundle, checked against the table of what each
// layout needs (tools/uiart/ArtManifest.h).
#include "ArtManifest.h"
#include "CCControlUtils.h"
#include "ColorWheelMapping.h"
#include "PresetPicture.h"
#include "TextPathPresets.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using cocos2d::extension::CCControlUtils;

namespace {

const std::string kBundle = TAVRIN_BUNDLE_DIR;

// Takes a single deliverable flag, not a combination: the flag picks the folder.
std::string pathOf(unsigned deliverable, const std::string& name)
{
    return kBundle + "/" + artFolder(deliverable) + "/" + name;
}

// Straight (not premultiplied) channels, so tinted pictures can be checked for white exactly.
QImage loadPicture(const std::string& path)
{
    // A picture that cannot be read comes back null, which callers must test before reading
    // pixels.
    QImage img(QString::fromStdString(path));
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

// The order matters: the stray-picture test numbers its sets of known names 0, 1 and 2 to match
// it.
const unsigned kDeliverables[] = {kArtApp, kArtSel, kArtDG};

std::string where(unsigned d) { return d == kArtApp ? "app" : d == kArtSel ? "selection" : "shape"; }

// Every (entry, deliverable) pair the table ships.
struct Shipped {
    // Points into the manifest table instead of copying the entry.
    const ArtEntry* entry;
    unsigned deliverable;
};

// An entry flagged for two deliverables gives two items, so both copies of the picture are
// checked.
std::vector<Shipped> shipped()
{
    std::vector<Shipped> out;
    for (const ArtEntry& e : kArtManifest)
        for (unsigned d : kDeliverables)
            if (e.where & d)
                out.push_back({&e, d});
    return out;
}

// Names come without folder or extension, in the file's order, and the first one stands for no
// background. An unreadable file gives an empty list, which the tiling test turns into a failure
// by asking for at least two names.
std::vector<std::string> backgroundEntries()
{
    QFile f(QString::fromStdString(kBundle + "/Resources/backgroundConfig.txt"));
    std::vector<std::string> names;
    if (!f.open(QIODevice::ReadOnly))
        return names;
    for (const QString& w : QString::fromUtf8(f.readAll()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        names.push_back(w.toStdString());
    return names;
}

// A missing picture ends the test at that entry, because ASSERT returns from the function; wrong
// sizes are collected and the loop goes on.
TEST(ArtBundle, EveryPictureShipsWhereItIsLoadedAtItsSize)
{
    for (const Shipped& s : shipped()) {
        const ArtEntry& e = *s.entry;
        SCOPED_TRACE(where(s.deliverable) + "/" + e.name);
        const QImage img = loadPicture(pathOf(s.deliverable, e.name));
        ASSERT_FALSE(img.isNull()) << "missing or unreadable";
        EXPECT_EQ(img.width(), e.w);
        EXPECT_EQ(img.height(), e.h);
        if (e.square) {
            EXPECT_EQ(img.width(), img.height());
        }
        // A limit of zero in the table means there is no limit, here and in the three checks
        // below.
        if (e.maxW) {
            EXPECT_LE(img.width(), e.maxW);
        }
        if (e.maxH) {
            EXPECT_LE(img.height(), e.maxH);
        }
        if (e.minW) {
            EXPECT_GE(img.width(), e.minW);
        }
        if (e.minH) {
            EXPECT_GE(img.height(), e.minH);
        }
        // Both loops stop at the first pixel with any alpha, so a full scan happens just for a
        // picture that is transparent nearly throughout.
        bool visible = false;
        for (int y = 0; y < img.height() && !visible; ++y)
            for (int x = 0; x < img.width() && !visible; ++x)
                visible = qAlpha(img.pixel(x, y)) > 0;
        EXPECT_TRUE(visible) << "a fully transparent picture";
    }
}

TEST(ArtBundle, EachDeliverableShipsItsWholeSetOfNamedPictures)
{
    // The interface names 123 pictures of the application (besides the presets, previews and backgrounds), 22
    // of the selection plug-in and 16 of the shape plug-in, which also carries its own edit-field frame.
    const std::pair<unsigned, int> expected[] = {{kArtApp, 123}, {kArtSel, 22}, {kArtDG, 17}};
    for (auto [d, n] : expected) {
        // A set, so a name listed twice for one deliverable counts once.
        std::set<std::string> names;
        for (const Shipped& s : shipped())
            if (s.deliverable == d)
                names.insert(s.entry->name);
        EXPECT_EQ(int(names.size()), n) << where(d);
    }
}

// Each cap must stay as drawn when the centre stretches: the edge slices are constant along the stretch.
TEST(ArtBundle, NineSlicePicturesAreLargerThanTheirCapsAndStretchCleanly)
{
    for (const Shipped& s : shipped()) {
        const ArtEntry& e = *s.entry;
        if (e.slice == ArtSlice::None)
            continue;
        SCOPED_TRACE(e.name);
        const QImage img = loadPicture(pathOf(s.deliverable, e.name));
        ASSERT_FALSE(img.isNull());
        // The table's cap sizes are not used for these. Three pixels each way leave at least one
        // for either edge and one for the centre.
        if (e.slice == ArtSlice::Default) {
            EXPECT_GE(img.width(), 3);
            EXPECT_GE(img.height(), 3);
            continue;
        }
        // Strictly greater, so that a centre remains: caps of 5 and 5 need a width of 11, since 10
        // would leave no column to stretch.
        EXPECT_GT(img.width(), e.capL + e.capR);
        EXPECT_GT(img.height(), e.capT + e.capB);
        // Allows a difference of 2 levels in each channel, alpha included.
        auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
                   std::abs(qBlue(a) - qBlue(b)) <= 2 && std::abs(qAlpha(a) - qAlpha(b)) <= 2;
        };
        // Compares the centre columns with the first of them, row by row, leaving out both caps.
        // With caps of 5 and a width of 12 the centre is columns 5 and 6, so column 6 is held
        // against column 5. The stretchX test sits in the loop condition, so a picture that does
        // not stretch sideways skips the loop.
        for (int y = 0; e.stretchX && y < img.height(); ++y)
            for (int x = e.capL + 1; x < img.width() - e.capR; ++x) {
                ASSERT_TRUE(near(img.pixel(x, y), img.pixel(e.capL, y))) << "row " << y << " varies at x " << x;
            }
        // The same check turned round: each centre row is held against row capT, the first below
        // the top cap.
        for (int x = 0; e.stretchY && x < img.width(); ++x)
            for (int y = e.capT + 1; y < img.height() - e.capB; ++y) {
                ASSERT_TRUE(near(img.pixel(x, y), img.pixel(x, e.capT))) << "column " << x << " varies at y " << y;
            }
    }
}

TEST(ArtBundle, SelectedAndHighlightedVariantsMatchTheirNormalPicture)
{
    int checked = 0;
    for (const Shipped& s : shipped()) {
        const ArtEntry& e = *s.entry;
        if (!e.sameSizeAs)
            continue;
        SCOPED_TRACE(where(s.deliverable) + "/" + e.name);
        const QImage variant = loadPicture(pathOf(s.deliverable, e.name));
        // The normal picture is looked up in the variant's own folder, so it has to ship with the
        // same deliverable.
        const QImage normal = loadPicture(pathOf(s.deliverable, e.sameSizeAs));
        ASSERT_FALSE(variant.isNull());
        ASSERT_FALSE(normal.isNull()) << e.sameSizeAs;
        EXPECT_EQ(variant.size(), normal.size());
        // Compares decoded pixels, so a plain copy under another name fails even when its file was
        // encoded differently.
        EXPECT_NE(variant, normal) << "a variant that looks the same as its normal picture";
        ++checked;
    }
    // Without this the test would pass having compared nothing if the table named no variants.
    EXPECT_GT(checked, 0);
}

TEST(ArtBundle, TintedPicturesAreWhiteWhereTheTintShows)
{
    for (const Shipped& s : shipped()) {
        const ArtEntry& e = *s.entry;
        if (e.tint == ArtTint::None)
            continue;
        SCOPED_TRACE(e.name);
        const QImage img = loadPicture(pathOf(s.deliverable, e.name));
        ASSERT_FALSE(img.isNull());
        if (e.tint == ArtTint::Ramp) {
            // Grey from white at the top to black at the bottom: the tint then shows the hue's brightness range.
            int previous = 256;
            // The middle column is followed downwards and may stay level or darken, but not
            // brighten. Starting at 256, above any channel value, lets row 0 pass.
            for (int y = 0; y < img.height(); ++y) {
                const QRgb p = img.pixel(img.width() / 2, y);
                EXPECT_EQ(qRed(p), qGreen(p));
                EXPECT_EQ(qGreen(p), qBlue(p));
                EXPECT_LE(qRed(p), previous) << "row " << y;
                previous = qRed(p);
            }
            // The two ends are read at the left edge instead of the middle, so the ramp has to
            // reach that edge as well.
            EXPECT_GE(qRed(img.pixel(0, 0)), 250);
            EXPECT_LE(qRed(img.pixel(0, img.height() - 1)), 5);
            continue;
        }
        // A border of 2 in a 20 pixel wide picture leaves columns 2 to 17 to check; the other
        // tints are checked right to the edge.
        const int b = e.tint == ArtTint::WhiteInside ? e.tintBorder : 0;
        int opaque = 0;
        for (int y = b; y < img.height() - b; ++y)
            for (int x = b; x < img.width() - b; ++x) {
                const QRgb p = img.pixel(x, y);
                // The colour of a fully transparent pixel does not show. Partly transparent ones
                // are still held to white, which works because the channels are straight:
                // premultiplied white at half alpha would read about 128.
                if (qAlpha(p) == 0)
                    continue;
                ++opaque;
                ASSERT_TRUE(qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250)
                    << "(" << x << ", " << y << ") is " << QColor(p).name().toStdString();
            }
        // Fails when the checked area holds no visible pixel, or when the border leaves no area at
        // all.
        EXPECT_GT(opaque, 0);
    }
}

// On the tip: the hot spot is opaque and sits on a corner or the centre of the cursor's visible extent.
TEST(ArtBundle, CursorHotSpotsAreInsideThePictureOnItsTip)
{
    int cursors = 0;
    for (const Shipped& s : shipped()) {
        const ArtEntry& e = *s.entry;
        // A negative hot spot marks a picture that is not a cursor.
        if (e.hotX < 0)
            continue;
        ++cursors;
        SCOPED_TRACE(e.name);
        const QImage img = loadPicture(pathOf(s.deliverable, e.name));
        ASSERT_FALSE(img.isNull());
        ASSERT_TRUE(img.rect().contains(e.hotX, e.hotY));
        EXPECT_GE(qAlpha(img.pixel(e.hotX, e.hotY)), 128);
        // The extent starts inside out, so the first pixel that counts sets all four sides. Pixels
        // with alpha below 64 are left out, which keeps a faint edge or shadow from widening it.
        int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) >= 64)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        // Pairing three columns with three rows gives nine anchors, so the middles of the sides
        // count too. For an extent from 2 to 15 the middle is 17 / 2 = 8, and a hot spot at 7, 8
        // or 9 matches it.
        const int xs[] = {x0, (x0 + x1) / 2, x1}, ys[] = {y0, (y0 + y1) / 2, y1};
        bool onAnchor = false;
        for (int ax : xs)
            for (int ay : ys)
                onAnchor = onAnchor || (std::abs(ax - e.hotX) <= 1 && std::abs(ay - e.hotY) <= 1);
        EXPECT_TRUE(onAnchor) << "visible extent " << x0 << "," << y0 << " - " << x1 << "," << y1;
    }
    // Counts shipped pairs, so a cursor in two deliverables would count twice.
    EXPECT_EQ(cursors, 3);
}

TEST(ArtBundle, ColourWheelShowsThePickersMappingAtEveryPoint)
{
    const QImage wheel = loadPicture(kBundle + "/Resources/colour.png");
    ASSERT_FALSE(wheel.isNull());
    // The radius is taken from the width and used for both axes, so the picture must be square.
    ASSERT_EQ(wheel.width(), wheel.height());
    const double r = wheel.width() * 0.5;
    // The disc reaches the left and right edges, since the picker's hit radius is half the picture's width.
    EXPECT_GT(qAlpha(wheel.pixel(0, wheel.height() / 2)), 128);
    EXPECT_GT(qAlpha(wheel.pixel(wheel.width() - 1, wheel.height() / 2)), 128);
    EXPECT_EQ(qAlpha(wheel.pixel(0, 0)), 0);

    uint32_t seed = 12345;
    // A small generator with a fixed seed, so every run tests the same points and a failure can be
    // repeated. The unsigned product wraps by design. Dropping the low 8 bits leaves 24, and
    // dividing by 2 to the 24th gives a value from 0 up to but not including 1, so the scaled
    // coordinates stay inside the picture.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int i = 0; i < 50; ++i) {
        int x, y;
        double dx, dy;
        // Draws again until the point lies at least 1.5 pixels inside the rim, where the smoothed
        // edge cannot disturb the colour or the full alpha expected below.
        do {
            x = int(next() * wheel.width());
            y = int(next() * wheel.height());
            // Measured from the disc's centre to the pixel's centre, with y turned to point up. In
            // a wheel 200 wide r is 100, so column 0 gives dx -99.5 and row 0 gives dy 99.5.
            dx = x + 0.5 - r;
            dy = r - (y + 0.5);
        } while (std::hypot(dx, dy) > r - 1.5);
        // The expected colour is worked out from the mapping at full brightness, and the picture
        // may differ by 2 levels of 255 for rounding.
        const ColorWheelHueSat hs = colorWheelHueSatAt(dx, dy, r);
        const auto c = CCControlUtils::RGBfromHSV({hs.hue, hs.saturation, 1.0});
        const QRgb p = wheel.pixel(x, y);
        SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(qAlpha(p), 255);
        EXPECT_NEAR(qRed(p) / 255.0, c.r, 2 / 255.0);
        EXPECT_NEAR(qGreen(p) / 255.0, c.g, 2 / 255.0);
        EXPECT_NEAR(qBlue(p) / 255.0, c.b, 2 / 255.0);
    }
    // The layout itself: red to the right, yellow-green above (hue 90), cyan to the left, white at the centre.
    const int mid = wheel.width() / 2;
    // Whole division sorts hues into steps of ten degrees: 9 accepts 90 to 99 and 18 accepts 180
    // to 189. The samples sit 3 pixels in from the rim, clear of its smoothed edge.
    EXPECT_EQ(QColor(wheel.pixel(wheel.width() - 4, mid)).hue() / 10, 0);
    EXPECT_EQ(QColor(wheel.pixel(mid, 3)).hue() / 10, 9);
    EXPECT_EQ(QColor(wheel.pixel(3, mid)).hue() / 10, 18);
    EXPECT_GE(qBlue(wheel.pixel(mid, mid)), 240);
}

// Goes by weighted brightness, so a dark colour counts as ink just as black does.
bool isInk(QRgb p) { return qAlpha(p) > 128 && qGray(p) < 140; }

TEST(ArtBundle, TextPathPresetPicturesShowTheirCurveWhereTheControlPointsPutIt)
{
    for (int k = 0; k < kTextPathPresetCount; ++k) {
        // The files are numbered from 1 and the table from 0: preset 0 is text_bPathType1.png.
        const std::string name = "text_bPathType" + std::to_string(k + 1) + ".png";
        SCOPED_TRACE(name);
        const QImage img = loadPicture(kBundle + "/Resources/" + name);
        ASSERT_FALSE(img.isNull());
        ASSERT_EQ(img.width(), kArtPresetWidth);
        ASSERT_EQ(img.height(), kArtPresetHeight);
        const TextPathPreset& preset = kTextPathPresets[k];
        // Maps the preset's own curve coordinates to picture pixels; the curve, the start dot and
        // the empty area are all checked through this one frame.
        const PresetFrame f = presetFrame(preset, img.width(), img.height());
        // On the curve: ink, a little past the start dot.
        for (double t : {0.2, 0.35, 0.5, 0.65, 0.8, 1.0}) {
            const PresetPoint q = f.toPicture(presetCurvePoint(preset, t));
            // One inked pixel in the 3 by 3 block around the point is enough, which absorbs
            // rounding. The clamp keeps the block inside the picture when the curve runs close to
            // an edge.
            bool ink = false;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox)
                    ink = ink || isInk(img.pixel(std::clamp(int(q.x) + ox, 0, img.width() - 1),
                                                 std::clamp(int(q.y) + oy, 0, img.height() - 1)));
            EXPECT_TRUE(ink) << "no curve at t " << t << " (" << q.x << ", " << q.y << ")";
        }
        // The start, where text begins, in the accent.
        const PresetPoint s = f.toPicture({0, 0});
        // The start is the curve's origin. Blue has to exceed red by more than 80, so a grey or
        // black dot fails.
        const QColor start(img.pixel(int(s.x), int(s.y)));
        EXPECT_GT(start.blue(), start.red() + 80) << "start dot at " << s.x << ", " << s.y;
        // Away from the curve: the light tile.
        for (int y = 4; y < img.height() - 4; y += 3)
            for (int x = 4; x < img.width() - 4; x += 3) {
                // Distance from the pixel's centre to the nearest of 201 points along the curve.
                // Pixels are tried every third row and column, starting 4 in from the top and left
                // so the tile's rim is not judged.
                double d = 1e9;
                for (int i = 0; i <= 200; ++i) {
                    const PresetPoint c = f.toPicture(presetCurvePoint(preset, i / 200.0));
                    d = std::min(d, std::hypot(c.x - (x + 0.5), c.y - (y + 0.5)));
                }
                // Closer pixels are not judged, because the stroke has a width and its edge is
                // smoothed.
                if (d > 5) {
                    ASSERT_FALSE(isInk(img.pixel(x, y))) << "ink at " << x << ", " << y << " away from the curve";
                }
            }
    }
}

// How far the wrap-around pair of columns (or rows) differs, against the pairs inside the picture: a seam
// stands out from the picture's own variation.
double meanDiff(const QImage& img, bool columns, int a, int b)
{
    // The number of pixels compared along the two lines; a and b are column numbers when columns
    // is true and row numbers otherwise.
    const int n = columns ? img.height() : img.width();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const QRgb p = columns ? img.pixel(a, i) : img.pixel(i, a);
        const QRgb q = columns ? img.pixel(b, i) : img.pixel(i, b);
        sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
    // The mean per colour channel, from 0 to 255, with alpha left out. Two columns that differ by
    // 3 in red alone give 1.
    return sum / (3.0 * n);
}

// Judges the seam by the picture's own roughness, so a busy texture may differ more across its
// edge than a smooth one. Needs at least two columns, or rows, since a single one gives no
// neighbouring pair to measure.
bool tilesSeamlessly(const QImage& img, bool columns)
{
    const int n = columns ? img.width() : img.height();
    std::vector<double> inside;
    for (int i = 0; i + 1 < n; ++i)
        inside.push_back(meanDiff(img, columns, i, i + 1));
    std::sort(inside.begin(), inside.end());
    // The difference that about nine in ten neighbouring pairs do not exceed, so a few hard lines
    // inside the picture do not loosen the limit. With 64 columns there are 63 pairs and the index
    // is 567 / 10 = 56.
    const double p90 = inside[inside.size() * 9 / 10];
    // The last line is held against the first, as they meet when the picture repeats. The added
    // 1.0 leaves a flat picture, whose p90 is 0, some room for rounding.
    return meanDiff(img, columns, n - 1, 0) <= 1.5 * p90 + 1.0;
}

TEST(ArtBundle, SeamCheckTellsATileFromAPictureWithAnEdge)
{
    // The waves of the tile repeat every 16 columns and 32 rows, and both divide 64, so its edges
    // continue into each other. In the ramp neighbours differ by 3 in one channel, a mean of 1 and
    // a limit of 2.5, while the wrap-around pair differs by 189, a mean of 63.
    QImage tile(64, 64, QImage::Format_ARGB32), ramp(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int v = int(128 + 60 * std::sin(2 * 3.14159265358979 * x / 16) * std::cos(2 * 3.14159265358979 * y / 32));
            tile.setPixel(x, y, qRgb(v, v, v));
            ramp.setPixel(x, y, qRgb(x * 3, y * 3, 100));
        }
    EXPECT_TRUE(tilesSeamlessly(tile, true));
    EXPECT_TRUE(tilesSeamlessly(tile, false));
    EXPECT_FALSE(tilesSeamlessly(ramp, true));
    EXPECT_FALSE(tilesSeamlessly(ramp, false));
}

TEST(ArtBundle, BackgroundsTileSeamlesslyAndTheFirstCellStandsForNone)
{
    const std::vector<std::string> entries = backgroundEntries();
    // One entry for no background and at least one real tile.
    ASSERT_GE(entries.size(), 2u);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i]);
        const QImage img = loadPicture(kBundle + "/Resources/" + entries[i] + ".png");
        ASSERT_FALSE(img.isNull());
        if (i == 0) {
            // The "no background" cell: white, struck through from the lower left to the upper right.
            const int s = img.width();
            EXPECT_EQ(img.width(), img.height());
            // Rows count downwards, so for a size of 100 lowLeft is (25, 74), on the rising
            // diagonal with the centre. The points (25, 25) and (74, 74) lie on the other
            // diagonal, off the stroke, and must be pure white.
            const QColor mid(img.pixel(s / 2, s / 2)), lowLeft(img.pixel(s / 4, s - 1 - s / 4));
            EXPECT_GT(mid.red(), mid.blue() + 80);
            EXPECT_GT(lowLeft.red(), lowLeft.blue() + 80);
            EXPECT_EQ(img.pixel(s / 4, s / 4), qRgb(255, 255, 255));
            EXPECT_EQ(img.pixel(s - 1 - s / 4, s - 1 - s / 4), qRgb(255, 255, 255));
            continue;
        }
        EXPECT_GE(img.width(), 64);
        EXPECT_TRUE(tilesSeamlessly(img, true)) << "left and right edges do not meet";
        EXPECT_TRUE(tilesSeamlessly(img, false)) << "top and bottom edges do not meet";
        // A sample on every 17th row and column stands for the whole picture.
        for (int y = 0; y < img.height(); y += 17)
            for (int x = 0; x < img.width(); x += 17)
                ASSERT_EQ(qAlpha(img.pixel(x, y)), 255) << "a tile must be opaque";
    }
}

// The names keep the interface's own spellings (the file systems are case-sensitive), and nothing ships under
// a corrected spelling.
TEST(ArtBundle, NamesKeepTheirExactSpelling)
{
    const std::pair<unsigned, const char*> spelt[] = {
        {kArtApp, "toobar_save.png"}, {kArtApp, "Layer_btn_clear.png"}, {kArtApp, "Layer_cell_thumbNail.png"},
        {kArtApp, "layer_cell_thumbNali_text.png"}, {kArtApp, "Icon.png"}, {kArtApp, "backgroundPanel_bottom.png"},
        {kArtApp, "background_import_image.png"}, {kArtSel, "showSizeBg.png"}, {kArtSel, "normalIcon.png"},
        {kArtSel, "selectedIcon.png"}, {kArtDG, "normalIcon.png"}, {kArtDG, "selectedIcon.png"},
        {kArtApp, "text_bPath.png"}, {kArtApp, "text_bPathBG.png"}, {kArtApp, "text_bPathType1.png"},
        {kArtApp, "text_fontColor.png"}, {kArtApp, "text_edgeColor.png"}, {kArtApp, "property_sliderTrack.png"},
        {kArtApp, "property_sliderThumb.png"}, {kArtApp, "hdt-1.png"}, {kArtApp, "mat-close.png"},
        {kArtApp, "colour.png"}, {kArtApp, "coloritem.png"}, {kArtApp, "dian.png"}, {kArtApp, "text_combox.png"},
        {kArtApp, "text_combox1.png"}, {kArtApp, "image_combox_bg.png"}, {kArtApp, "image_combox_btn.png"},
        {kArtSel, "image_combox_btn2.png"}, {kArtApp, "replacebrush_pencil.png"}, {kArtApp, "text_hspacing.png"},
        {kArtApp, "text_spacing.png"}, {kArtDG, "regularpolygon.png"}, {kArtDG, "roundrectangle2.png"},
        {kArtApp, "cipanel_bar2.png"}, {kArtApp, "text_relief1.png"}, {kArtApp, "text_left1.png"},
    };
    for (auto [d, name] : spelt)
        EXPECT_TRUE(QFile::exists(QString::fromStdString(pathOf(d, name)))) << where(d) << "/" << name;
    const char* corrected[] = {"toolbar_save.png", "layer_btn_clear.png", "layer_cell_thumbnail.png",
                               "layer_cell_thumbNail_text.png", "icon.png", "color.png", "hdt_1.png",
                               "mat_close.png", "text_combobox.png", "showsizebg.png"};
    // Each corrected name is looked for in all three folders, not just the one that holds the real
    // picture.
    for (const char* name : corrected)
        for (unsigned d : kDeliverables)
            EXPECT_FALSE(QFile::exists(QString::fromStdString(pathOf(d, name)))) << where(d) << "/" << name;
}

// Every picture in a resource folder is one the interface loads: no stray or misspelt copies.
TEST(ArtBundle, EveryShippedPictureIsOneTheInterfaceLoads)
{
    std::set<std::string> known[3];
    // The numbering has to follow the order of kDeliverables, because the loop below uses one
    // index for both the folder and its set.
    for (const Shipped& s : shipped())
        known[s.deliverable == kArtApp ? 0 : s.deliverable == kArtSel ? 1 : 2].insert(s.entry->name);
    // Presets and backgrounds come from their own sources, the preset table and the configuration
    // file, so adding one there needs no change here.
    for (int k = 1; k <= kTextPathPresetCount; ++k)
        known[0].insert("text_bPathType" + std::to_string(k) + ".png");
    for (const std::string& b : backgroundEntries())
        known[0].insert(b + ".png");
    for (int i = 0; i < 3; ++i) {
        // Lists the folder itself without its subfolders. A folder that is absent lists nothing,
        // and it is the size test above that fails then.
        const QDir dir(QString::fromStdString(kBundle + "/" + artFolder(kDeliverables[i])));
        for (const QString& f : dir.entryList({"*.png"}, QDir::Files)) {
            const std::string name = f.toStdString();
            if (i == 0 && f.endsWith("_prev.png"))
                continue; // the brush previews, painted by the engine
            EXPECT_TRUE(known[i].count(name)) << where(kDeliverables[i]) << "/" << name << " is loaded by nothing";
        }
    }
}

// The tutorial page is shown from the bundle without a network, so every picture it names must ship beside it.
TEST(ArtBundle, TutorialPageShowsOnlyPicturesThatShipBesideIt)
{
    QFile page(QString::fromStdString(kBundle + "/Resources/paint-for-mac-free-download.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    // Searches the whole text, so an ordinary link to a web address fails as well as a picture
    // loaded from one.
    EXPECT_FALSE(html.contains("http://") || html.contains("https://")) << "the page reaches for the network";
    int pictures = 0;
    // Takes the value of any src attribute written in double quotes, whatever its tag;
    // single-quoted or empty values are not matched.
    QRegularExpressionMatchIterator it = QRegularExpression("src=\"([^\"]+)\"").globalMatch(html);
    while (it.hasNext()) {
        const QString src = it.next().captured(1);
        ++pictures;
        // The value is joined to the folder as it stands, so it must be a path relative to the
        // page.
        EXPECT_TRUE(QFile::exists(QString::fromStdString(kBundle + "/Resources/") + src)) << src.toStdString();
    }
    // A page without a single match would otherwise pass unchecked.
    EXPECT_GT(pictures, 0);
}

} // namespace
