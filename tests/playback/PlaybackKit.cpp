/*
 * Reduces a canvas to values that can be compared, and makes repeatable input to paint on it.
 * Capture draws the canvas, writes its layers as text with a digest of raster pixels, and adds the
 * background and the exported picture it gets from CapturePicture; Compare then describes how two
 * such states differ. Stroke sends points, such as those from Line, through the engine's stroke
 * calls in their required order, and Picture computes image bytes from a seed. Nothing is kept
 * between calls, and the caller closes the handles it opens.
 */
#include "PlaybackKit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace playtest {

namespace {

// Mixes in each byte and then multiplies, with unsigned wraparound, so the order of the bytes
// counts as well as their values. A different digest tells that a layer's pixels differ, but not
// where.
uint64_t Digest(const unsigned char* data, size_t size)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

}  // namespace

int IgnoreRefresh(int, int) { return 0; }

// Puts the view from -256 to 256 on both axes, so coordinate 0 is its centre. The first refresh is
// started but not waited for, and a failed open returns null.
TRContext* OpenCanvas(const std::string& path)
{
    TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -kSide / 2, -kSide / 2, kSide, kSide,
                                             kSide, kSide);
    if (h)
        XRD_StartRefreshing(h);
    return h;
}

TRContext* OpenPlayback(const std::string& target, const std::string& recording)
{
    return XRD_PB_OpenDatabaseAndTable2(target.c_str(), recording.c_str(), IgnoreRefresh, -kSide / 2, -kSide / 2,
                                        kSide, kSide);
}

State Capture(TRContext* h)
{
    State s;
    // Layers show what they hold (a mask's extent, a text's measured bounds) once they have been drawn.
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    std::ostringstream out;
    const int count = XRD_Layer_GetCount(h);
    // Room for 2048 x 2048 pixels of four bytes, reused for each layer. Bytes of an earlier layer
    // can remain in it, so the digest covers only the size the copy reports.
    std::vector<unsigned char> pixels(size_t(4 * kSide) * (4 * kSide) * 4);
    for (int i = 0; i < count; ++i) {
        const int id = XRD_Layer_GetIDWithOrder(h, i);
        const int type = XRD_Layer_GetType(h, id);
        int ox = 0, oy = 0;
        XRD_Layer_GetOffset(h, id, &ox, &oy);
        out << "[" << id << " type " << type << " visible " << XRD_Layer_IsVisible(h, id) << " alpha "
            << XRD_Layer_GetAlpha(h, id) << " offset " << ox << "," << oy << " filters "
            << XRD_Layer_GetImageFiltersCount(h, id);
        int x = 0, y = 0, w = 0, hh = 0;
        XRD_GetBoundRect(h, id, &x, &y, &w, &hh);
        out << " bounds " << x << "," << y << "," << w << "," << hh;
        if (type == 1) {
            char text[256] = {};
            XRD_LayerText_GetText(h, id, text, sizeof text - 1);
            out << " text '" << text << "'";
        } else {
            // The size goes in as the buffer's capacity and comes back as the size copied, so it
            // is set anew for each layer. When the copy fails, only its result code enters the
            // text.
            int cw = 4 * kSide, ch = 4 * kSide;
            const int r = XRD_Layer_CopyToImageBuf(h, id, pixels.data(), &cw, &ch);
            out << " copy " << r;
            if (r == 0)
                out << " " << cw << "x" << ch << " #" << Digest(pixels.data(), size_t(cw) * ch * 4);
        }
        out << "]";
    }
    out << " active " << XRD_Layer_GetActive(h) << " mask " << XRD_GetSelectionMaskID(h);
    s.layers = out.str();
    char name[XRD_TEXT_BUFFER_SIZE] = {};
    XRD_GetBackground(h, name);
    std::ostringstream bg;
    bg << name << " ratio " << XRD_GetBackgroundRatio(h);
    const State picture = CapturePicture(h);
    s.background = bg.str();
    s.picture = picture.picture;
    s.width = picture.width;
    s.height = picture.height;
    return s;
}

State CapturePicture(TRContext* h)
{
    State s;
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    s.picture.assign(size_t(2 * kSide) * (2 * kSide) * 4, 0);
    s.width = s.height = 2 * kSide;
    // A failed export leaves size -1 and no pixels, so it never equals a successful one, though
    // two failures compare as equal.
    if (XRD_ExportAllToImageBuf(h, s.picture.data(), &s.width, &s.height) != 0) {
        s.width = s.height = -1;
        s.picture.clear();
    } else {
        // Cuts the buffer to the exported size, so that Compare sees picture bytes only: 512 x 512
        // leaves 1048576 of them.
        s.picture.resize(size_t(s.width) * s.height * 4);
    }
    return s;
}

std::string Compare(const State& expected, const State& actual)
{
    std::ostringstream out;
    if (expected.layers != actual.layers)
        out << "layers\n  expected " << expected.layers << "\n  actual   " << actual.layers << "\n";
    if (expected.background != actual.background)
        out << "background expected " << expected.background << ", actual " << actual.background << "\n";
    // The sizes are compared first because the pixel loop indexes both pictures with the expected
    // one's length.
    if (expected.width != actual.width || expected.height != actual.height) {
        out << "picture size expected " << expected.width << "x" << expected.height << ", actual " << actual.width
            << "x" << actual.height << "\n";
    } else if (expected.picture != actual.picture) {
        size_t differing = 0;
        for (size_t i = 0; i < expected.picture.size(); i += 4)
            for (size_t k = 0; k < 4; ++k)
                if (expected.picture[i + k] != actual.picture[i + k]) {
                    // Counts a pixel once, however many of its four channels differ.
                    ++differing;
                    break;
                }
        out << "picture: " << differing << " pixels differ\n";
    }
    return out.str();
}

// Needs at least one point, because the closing sample repeats the last one. That sample's
// negative final argument sets it apart from the others.
void Stroke(TRContext* h, void* brush, const std::vector<Point>& points, unsigned colour)
{
    XRD_BeginOneStroke(h);
    for (size_t i = 0; i < points.size(); ++i)
        XRD_StrokeTo(h, brush, colour, points[i].x, points[i].y, 0.9f, i == 0 ? 5.1f : 0.016f);
    XRD_StrokeTo(h, brush, colour, points.back().x, points.back().y, 0.9f, -1.0f);
    XRD_EndOneStroke(h);
}

std::vector<Point> Line(int x0, int y0, int x1, int y1, int step)
{
    std::vector<Point> points;
    const int dx = x1 - x0, dy = y1 - y0;
    // The longer axis decides the number of steps: from (-100, 0) to (100, 0) with step 8 gives 25
    // steps and 26 points. The minimum of 1 avoids a division by zero below when both ends are
    // equal; step itself must not be 0.
    const int n = std::max(1, std::max(std::abs(dx), std::abs(dy)) / step);
    // Multiplying before dividing makes the last point land exactly on the end. With dx = 350 and
    // n = 58, dividing first would give 6 per step and stop at 348.
    for (int i = 0; i <= n; ++i)
        points.push_back(Point{x0 + dx * i / n, y0 + dy * i / n});
    return points;
}

std::vector<unsigned char> Picture(int width, int height, unsigned seed)
{
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            // Neighbouring pixels alternate between opaque and half-transparent. Each colour is
            // scaled by a / 255, so none exceeds its alpha: with seed 3, pixel (1, 0) has alpha
            // 128 and its first channel is 8 * 128 / 255 = 4.
            const unsigned a = (x * 7 + y * 3 + seed) % 2 ? 255 : 128;
            p[0] = static_cast<unsigned char>(((x * 5 + seed) % 256) * a / 255);
            p[1] = static_cast<unsigned char>(((y * 9 + seed * 3) % 256) * a / 255);
            p[2] = static_cast<unsigned char>(((x + y + seed * 7) % 256) * a / 255);
            p[3] = static_cast<unsigned char>(a);
        }
    return rgba;
}

}  // namespace playtest
