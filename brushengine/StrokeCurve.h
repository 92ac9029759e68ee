// The smoother's track points and the cubic curve it draws a held-back sample along.
#pragma once

#include <vector>

namespace brushengine {

struct STROKE_TRACK_POINT {
    float x;
    float y;
    float pressure;
    double dtime;  // seconds since the previous sample
    int drawn;     // 1 once handed to the dab loop or covered by a curve
};

struct DPOINT {
    double x;
    double y;
};

// Control points of the segment P1..P2 of the track P0, P1, P2, P3 (smoothing factor 0.8).
void GetControlPoint(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                     double* c1x, double* c1y, double* c2x, double* c2y);

// Appends n points of the Bezier curve P1, C1, C2, P2 at t = i/(n+1), i = 1..n, then P2 itself.
void curve4(std::vector<DPOINT>& out, double x1, double y1, double c1x, double c1y, double c2x, double c2y,
            double x2, double y2, int n);

}  // namespace brushengine
