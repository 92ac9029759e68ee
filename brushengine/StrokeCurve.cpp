/*
 * Provides the geometry for smoothing a stroke: GetControlPoint derives two Bezier control points
 * from four neighbouring track points, and curve4 turns such a segment into a list of points to
 * draw through.
 */
#include "StrokeCurve.h"

#include <cmath>

namespace brushengine {

namespace {

// A ratio that cannot be formed (both lengths 0) takes the midpoint, so no 0/0 reaches the curve.
double lengthRatio(double a, double b)
{
    const double sum = a + b;
    return sum > 0.0 ? a / sum : 0.5;
}

}  // namespace

void GetControlPoint(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                     double* c1x, double* c1y, double* c2x, double* c2y)
{
    constexpr double kSmooth = 0.8;
    const double m1x = (x0 + x1) / 2.0, m1y = (y0 + y1) / 2.0;
    const double m2x = (x1 + x2) / 2.0, m2y = (y1 + y2) / 2.0;
    const double m3x = (x2 + x3) / 2.0, m3y = (y2 + y3) / 2.0;
    const double l1 = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const double l2 = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    const double l3 = std::sqrt((x3 - x2) * (x3 - x2) + (y3 - y2) * (y3 - y2));
    const double k1 = lengthRatio(l1, l2);
    const double k2 = lengthRatio(l2, l3);
    // q1 divides the line between the midpoints m1 and m2 in the ratio of the side lengths. The
    // control point is then P1 moved by 0.8 of the way from q1 to m2, so the curves on both sides
    // of P1 share a tangent. For x = 0, 1, 2, 3 on a straight line, q1x is 1 and m2x 1.5, giving
    // c1x = 1.4 and, likewise, c2x = 1.6.
    const double q1x = m1x + (m2x - m1x) * k1, q1y = m1y + (m2y - m1y) * k1;
    const double q2x = m2x + (m3x - m2x) * k2, q2y = m2y + (m3y - m2y) * k2;
    *c1x = q1x + (m2x - q1x) * kSmooth + x1 - q1x;
    *c1y = q1y + (m2y - q1y) * kSmooth + y1 - q1y;
    *c2x = q2x + (m2x - q2x) * kSmooth + x2 - q2x;
    *c2y = q2y + (m2y - q2y) * kSmooth + y2 - q2y;
}

void curve4(std::vector<DPOINT>& out, double x1, double y1, double c1x, double c1y, double c2x, double c2y,
            double x2, double y2, int n)
{
    if (n > 0) {
        // Forward differences of the cubic with the step 1/(n+1), starting at P1.
        const double step = 1.0 / (n + 1);
        const double step2 = step * step;
        const double step3 = step2 * step;
        const double pre1 = 3.0 * step;
        const double pre2 = 3.0 * step2;
        const double pre4 = 6.0 * step2;
        const double pre5 = 6.0 * step3;
        const double tmp1x = x1 - c1x * 2.0 + c2x;
        const double tmp1y = y1 - c1y * 2.0 + c2y;
        const double tmp2x = (c1x - c2x) * 3.0 - x1 + x2;
        const double tmp2y = (c1y - c2y) * 3.0 - y1 + y2;
        double fx = x1, fy = y1;
        double dfx = (c1x - x1) * pre1 + tmp1x * pre2 + tmp2x * step3;
        double dfy = (c1y - y1) * pre1 + tmp1y * pre2 + tmp2y * step3;
        double ddfx = tmp1x * pre4 + tmp2x * pre5;
        double ddfy = tmp1y * pre4 + tmp2y * pre5;
        const double dddfx = tmp2x * pre5;
        const double dddfy = tmp2y * pre5;
        for (int i = 1; i <= n; ++i) {
            // The position moves before its differences are updated, since each step needs the
            // difference that belongs to its start. With n = 3 the step is 0.25 and the points lie
            // at t = 0.25, 0.5 and 0.75.
            fx += dfx;
            fy += dfy;
            out.push_back({fx, fy});
            dfx += ddfx;
            dfy += ddfy;
            ddfx += dddfx;
            ddfy += dddfy;
        }
    }
    // P2 is added as given, free of the rounding the sums gather, and is the only point when n is
    // 0 or less. P1 is not added.
    out.push_back({x2, y2});
}

}  // namespace brushengine
