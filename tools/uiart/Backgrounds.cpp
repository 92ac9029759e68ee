/*
 * Computes the background pictures from fixed numbers, so no image file is read. Most tiles start
 * from a lattice hash, which tileNoise smooths and fbm sums in octaves; a per-pixel function turns
 * that noise into a brightness offset, and fill calls it for each pixel. Ruled and dotted tiles
 * paint lines or dots over such a paper tile. The tiles stay seamless only while noise cells wrap
 * at the edge and pitches divide the tile size. makeBackgrounds fixes the names and their order.
 */
#include "Backgrounds.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

constexpr int N = kBackgroundTileSize;
constexpr double kPi = 3.14159265358979323846;

// A fixed hash, so every build draws the same pictures.
double hash01(uint32_t x, uint32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps, so overflow here is well defined. The low 24 bits are divided by
    // their largest value, which gives 0 to 1 with both ends possible.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffffu) / double(0xffffff);
}

// Value noise on a lattice of `cells` x `cells` that wraps at the tile's edge, so the tile repeats seamlessly.
double tileNoise(double x, double y, int cellsX, int cellsY, uint32_t seed)
{
    const double fx = x / N * cellsX, fy = y / N * cellsY;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    // The last cell blends towards column 0: with 4 cells, x = 255 gives fx of about 3.98, so ix +
    // 1 is 4 and wraps to 0. The second modulo keeps a negative index in range.
    auto at = [&](int i, int j) {
        return hash01(uint32_t(((i % cellsX) + cellsX) % cellsX), uint32_t(((j % cellsY) + cellsY) % cellsY), seed);
    };
    // Smoothstep weights have zero slope at the lattice points, so cell borders do not show as
    // creases.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const double b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return a + (b - a) * sy;
}

// Octaves of tile noise from `cells` up, centred on 0, roughly in -0.5 .. 0.5.
double fbm(double x, double y, int cells, int octaves, uint32_t seed, int stretchX = 1)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave has its own seed. stretchX multiplies the x cell count alone; being a whole
        // number, it keeps the wrap intact.
        sum += amp * (tileNoise(x, y, cells * stretchX, cells, seed + o) - 0.5);
        norm += amp;
        amp *= 0.5;
        cells *= 2;
    }
    // Dividing by the summed weights keeps the range the same for any octave count; three octaves
    // sum to 0.875.
    return sum / norm;
}

int clamp255(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

QImage fill(const std::function<QRgb(int, int)>& pixel)
{
    QImage img(N, N, QImage::Format_RGB32);
    for (int y = 0; y < N; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < N; ++x)
            row[x] = pixel(x, y);
    }
    return img;
}

QRgb shade(QColor base, double d)
{
    // One offset for all three channels changes brightness; the clamp stops pale papers from
    // overflowing a channel.
    return qRgb(clamp255(base.red() + d), clamp255(base.green() + d), clamp255(base.blue() + d));
}

QImage paper(QColor base, double grain, double cloud, uint32_t seed)
{
    return fill([=](int x, int y) {
        // Clouds start from 64-pixel cells and grain from 4-pixel cells. Since fbm stays within
        // half a unit of 0, a cloud of 7 moves a channel by at most 3.5 levels.
        const double d = cloud * fbm(x, y, 4, 3, seed) + grain * fbm(x, y, 64, 2, seed + 10);
        return shade(base, d);
    });
}

QImage recycled()
{
    const QColor base(238, 235, 227);
    return fill([=](int x, int y) {
        double d = 10 * fbm(x, y, 4, 3, 21) + 9 * fbm(x, y, 64, 2, 31);
        // Flecks: a few dark specks where a fine noise peaks.
        const double fleck = tileNoise(x, y, 128, 128, 41);
        // Darkening grows from nothing at the threshold, so a fleck has no hard step, and reaches
        // 0.07 * 700 = 49 levels at a noise of 1.
        if (fleck > 0.93)
            d -= (fleck - 0.93) * 700;
        return shade(base, d);
    });
}

QImage kraft()
{
    const QColor base(196, 160, 116);
    return fill([=](int x, int y) {
        // Fibres run along x: noise stretched four times in y.
        const double d = 12 * fbm(x, y, 4, 3, 51) + 10 * fbm(x, y, 16, 3, 61, 4);
        return shade(base, d);
    });
}

// Threads every `pitch` pixels in both directions; the thread tone varies per thread, wrapping with the tile.
QImage weave(QColor base, int pitch, double depth, uint32_t seed)
{
    // pitch must divide N an even number of times, or the over-and-under pattern breaks at the
    // seam. A pitch of 8 gives 32 threads, so the next tile starts with the parity of thread 0.
    const int threads = N / pitch;
    return fill([=](int x, int y) {
        const double wx = std::sin(2 * kPi * x / pitch), wy = std::sin(2 * kPi * y / pitch);
        const bool overX = ((x / pitch + y / pitch) & 1) == 0;
        // Where the thread along x lies on top, its shading varies across it, in y, and its tone
        // comes from its row.
        const double thread = overX ? wy : wx;
        const double toneX = hash01(uint32_t(x / pitch % threads), 0, seed) - 0.5;
        const double toneY = hash01(0, uint32_t(y / pitch % threads), seed + 1) - 0.5;
        const double d = depth * thread + 7 * (overX ? toneY : toneX) + 5 * fbm(x, y, 8, 3, seed + 2);
        return shade(base, d);
    });
}

QImage watercolour()
{
    const QColor base(250, 248, 242);
    return fill([=](int x, int y) {
        // Cold-pressed: soft cloud, fine tooth, and shallow pits where the tooth noise dips.
        const double pits = fbm(x, y, 16, 3, 71);
        // Pits also begin without a step: a value of -0.3 darkens by 0.2 * 45 = 9 levels.
        const double d = 6 * fbm(x, y, 4, 2, 81) + 5 * fbm(x, y, 64, 2, 85) + (pits < -0.1 ? (pits + 0.1) * 45 : 0);
        return shade(base, d);
    });
}

// Lines fall half a pitch in from the edges, so the seam lies on plain paper.
QImage ruledPaper(QColor line, int pitch, bool vertical, bool horizontal, QColor major = QColor(), int majorEvery = 0)
{
    QImage img = paper(QColor(252, 252, 250), 3, 4, 91);
    QPainter p(&img);
    auto lineAt = [&](int i, bool isVertical) {
        const bool isMajor = majorEvery > 0 && (i % majorEvery) == majorEvery / 2;
        const QColor c = isMajor ? major : line;
        // A pitch of 32 puts lines at 16, 48 up to 240; the next tile's first falls at 272, again
        // 32 further on.
        const int at = pitch / 2 + i * pitch;
        if (isVertical)
            p.fillRect(at, 0, 1, N, c);
        else
            p.fillRect(0, at, N, 1, c);
    };
    for (int i = 0; i < N / pitch; ++i) {
        if (vertical)
            lineAt(i, true);
        if (horizontal)
            lineAt(i, false);
    }
    return img;
}

QImage dotted()
{
    QImage img = paper(QColor(252, 252, 250), 3, 4, 95);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 165, 190));
    // Centres run from 8 to 248, so the 16-pixel spacing carries across the seam and no dot is cut
    // by an edge.
    for (int y = 8; y < N; y += 16)
        for (int x = 8; x < N; x += 16)
            p.drawEllipse(QPointF(x + 0.5, y + 0.5), 1.3, 1.3);
    return img;
}

// The cell that stands for no background: white, framed, struck through.
QImage none()
{
    const int s = kBackgroundNoneSize;
    QImage img(s, s, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xb9, 0xbf, 0xc8), 1));
    // The half-pixel inset centres the 1-pixel pen on the outermost pixels, so the frame stays
    // crisp and unclipped.
    p.drawRect(QRectF(0.5, 0.5, s - 1, s - 1));
    p.setPen(QPen(QColor(0xd6, 0x45, 0x41), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, s - 8), QPointF(s - 8, 8));
    return img;
}

} // namespace

std::vector<BackgroundPicture> makeBackgrounds()
{
    std::vector<BackgroundPicture> list;
    list.push_back({"bg_none", none()});
    list.push_back({"bg_paper", paper(QColor(250, 249, 246), 5, 7, 1)});
    list.push_back({"bg_cream", paper(QColor(245, 237, 217), 5, 9, 11)});
    list.push_back({"bg_recycled", recycled()});
    list.push_back({"bg_kraft", kraft()});
    list.push_back({"bg_watercolour", watercolour()});
    list.push_back({"bg_linen", weave(QColor(233, 226, 210), 4, 6, 101)});
    list.push_back({"bg_canvas", weave(QColor(228, 222, 206), 8, 8, 111)});
    list.push_back({"bg_squared", ruledPaper(QColor(190, 208, 232), 32, true, true)});
    list.push_back({"bg_dotted", dotted()});
    list.push_back({"bg_ruled", ruledPaper(QColor(175, 198, 230), 32, false, true)});
    list.push_back({"bg_graph", ruledPaper(QColor(214, 226, 240), 8, true, true, QColor(160, 186, 222), 4)});
    return list;
}
