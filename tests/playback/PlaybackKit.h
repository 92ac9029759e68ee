// What the playback tests share: documents recorded through canvora.h, a canvas's state as the exports show it
// (layers with their pixels, the exported picture, the background), and strokes as the application paints them.
#pragma once

#include <canvora/canvora.h>

#include <string>
#include <vector>

namespace playtest {

constexpr int kSide = 512;

struct Point {
    int x;
    int y;
};

// The layers bottom first (id, type, visibility, opacity, offset, filters, a digest of the pixels a raster
// layer copies out, the text of a text layer), the mask id, the background and its ratio, and the picture.
struct State {
    std::string layers;
    std::string background;
    std::vector<unsigned char> picture;
    int width = 0;
    int height = 0;
};

int IgnoreRefresh(int, int);
TRContext* OpenCanvas(const std::string& path);
TRContext* OpenPlayback(const std::string& target, const std::string& recording);
State Capture(TRContext* h);
// The exported picture alone, through calls that leave a pending undo or redo pending (several layer getters
// end it, as any editing call does).
State CapturePicture(TRContext* h);
// Empty when equal, else what differs.
std::string Compare(const State& expected, const State& actual);
// A stroke as the application sends it: begin, the samples, a last sample that flushes, end.
void Stroke(TRContext* h, void* brush, const std::vector<Point>& points, unsigned colour);
std::vector<Point> Line(int x0, int y0, int x1, int y1, int step);
// A premultiplied picture, bottom row first, whose pixels depend on seed.
std::vector<unsigned char> Picture(int width, int height, unsigned seed);

}  // namespace playtest
