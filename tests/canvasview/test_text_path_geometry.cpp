// The text path's conversion between canvas pixels and view points: one view point is w / 2048 canvas pixels
// across and h / 2048 down about the view rectangle's truncated centre, y from the top, truncated toward zero.
#include "TextPathGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(TextPathGeometry, ConvertsAboutTheTruncatedCentreAtTheViewsScale)
{
    const struct {
        int x, y, w, h;
        float canvas;
        int viewX, viewY;
    } rows[] = {
        {-1024, -1024, 2048, 2048, 0.f, 400, 300},     // 1:1, the centre in the middle of an 800 x 600 view
        {-1024, -1024, 2048, 2048, 10.7f, 410, 310},
        {-1024, -1024, 2048, 2048, -3.2f, 396, 296},
        {-2048, -2048, 4096, 4096, 100.f, 450, 350},   // zoomed out: two canvas pixels per point
        {-512, -512, 1023, 1023, 0.f, 400, 300},       // the centre -0.5 truncates to 0, not down to -1
    };
    for (const auto& r : rows) {
        const TextPathGeometry g(r.x, r.y, r.w, r.h, 800.f, 600.f);
        ASSERT_TRUE(g.usable());
        EXPECT_EQ(g.viewX(r.canvas), r.viewX) << r.w << " " << r.canvas;
        EXPECT_EQ(g.viewY(r.canvas), r.viewY) << r.h << " " << r.canvas;
    }
}

TEST(TextPathGeometry, AViewPointStepMovesACoordinateByAViewPointsWorth)
{
    for (const int w : {2048, 4096, 1024}) {
        const TextPathGeometry g(-w / 2, -w / 2, w, w, 1280.f, 800.f);
        for (const float view : {0.f, 333.f, 640.f, 1279.f}) {
            const float step = float(g.canvasX(view + 1.f) - g.canvasX(view));
            EXPECT_NEAR(step, float(w) / 2048.f, 1.f) << w << " " << view;
            // Where a point covers at least a pixel, the pixel of a point comes back to the same point.
            if (w >= 2048) {
                EXPECT_EQ(g.viewX(float(g.canvasX(view))), int(view)) << w << " " << view;
            }
        }
    }
}

TEST(TextPathGeometry, BadValuesStayInsideInt)
{
    const TextPathGeometry g(0, 0, 2048, 2048, 800.f, 600.f);
    EXPECT_EQ(g.viewX(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(g.viewY(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(g.viewX(1.0e30f), 1000000000);
    EXPECT_EQ(g.viewX(3.0e38f), 0) << "overflowing to infinity on the way";
    EXPECT_EQ(g.canvasX(-1.0e30f), -1000000000);
    EXPECT_FALSE(TextPathGeometry(0, 0, 0, 2048, 800.f, 600.f).usable());
    EXPECT_FALSE(TextPathGeometry(0, 0, 2048, -1, 800.f, 600.f).usable());
}

} // namespace
