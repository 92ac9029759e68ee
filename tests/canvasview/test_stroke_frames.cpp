// Strokes on screen while the pen is down: after every sample the frame the view draws (over the frames before)
// equals a full draw of the same state, a pen held still gets its last segment drawn, and a stroke starts at its
// press point whatever came before it.
#include "CanvasViewFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace canvasview_test;

namespace {

constexpr double kStrokeBegin = 10, kStrokePoint = 5;

// What a hand does, in the host's GL coordinates (y up).
enum class Act { Press, Move, Release, Hold, MoveElsewhere, HoverPressure };
struct Step {
    Act act;
    float x = 0, y = 0;
};
struct Stroke {
    unsigned char r, g, b;
    std::vector<Step> steps;
};
struct StrokeCase {
    const char* what;
    std::vector<Stroke> strokes;
    int zoomPercent = 100;
};

// A path from (x, y) of n steps of (dx, dy), every other step's dy turned about (a zigzag when dy is not 0).
std::vector<Step> path(float x, float y, int n, float dx, float dy)
{
    std::vector<Step> steps = {{Act::Press, x, y}};
    for (int i = 1; i <= n; ++i) {
        x += dx;
        y += i % 2 ? dy : -dy;
        steps.push_back({Act::Move, x, y});
    }
    return steps;
}

std::vector<Step> released(std::vector<Step> steps)
{
    steps.push_back({Act::Release, steps.back().x, steps.back().y});
    return steps;
}

std::vector<Step> then(std::vector<Step> first, const std::vector<Step>& next)
{
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

bool isStrokeColour(const std::vector<uint8_t>& rgba, size_t i, const Stroke& s)
{
    auto near = [](int a, int b) { return std::abs(a - b) < 60; };
    return near(rgba[i], s.r) && near(rgba[i + 1], s.g) && near(rgba[i + 2], s.b);
}

// Distance from p to the segment a-b.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.f, 1.f) : 0.f;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

class StrokeFrames : public CanvasViewTest {
protected:
    CCDirector* director() const { return CCDirector::sharedDirector(); }

    int differingFromFull() { return tavrin::test::differingPixels(m_host->pixels(), m_host->fullRedraw()); }

    // The layer point the view sends for a GL point, as the stroke converts it.
    std::pair<double, double> layerPoint(float glX, float glY)
    {
        int x = 0, y = 0, w = 0, h = 0;
        XRD_GetPos(canvas(), &x, &y, &w, &h);
        const float W = float(m_host->width()), H = float(m_host->height());
        const float cx = std::trunc(float(x) + float(w) * 0.5f), cy = std::trunc(float(y) + float(h) * 0.5f);
        return {std::trunc(cx + (glX - W * 0.5f) * float(w) * (1.0f / 2048)),
                std::trunc(cy + ((H - glY) - H * 0.5f) * float(h) * (1.0f / 2048))};
    }
};

TEST_F(StrokeFrames, EveryFrameOfAStrokeEqualsAFullDrawAndTheStrokeStaysOnItsPath)
{
    // Far from the other strokes of its case, so each stroke's own colour is its own.
    const StrokeCase cases[] = {
        {"slow", {{200, 20, 20, released(path(150, 300, 12, 5, 2))}}},
        {"40 px steps", {{200, 20, 20, released(path(100, 300, 12, 40, 25))}}},
        {"80 px steps", {{200, 20, 20, released(path(60, 250, 8, 80, 60))}}},
        {"40 px steps zoomed in", {{200, 20, 20, released(path(100, 300, 12, 40, 25))}}, 250},
        {"40 px steps zoomed out", {{200, 20, 20, released(path(100, 300, 12, 40, 25))}}, 50},
        {"a held pen after a fast move",
         {{200, 20, 20, then(path(100, 300, 6, 40, 0), {{Act::Hold}, {Act::Release, 340, 300}})}}},
        {"a stroke right after another ended far away",
         {{200, 20, 20, released(path(80, 500, 6, 40, 0))}, {20, 20, 200, released(path(420, 120, 8, 40, 0))}}},
        {"a press after a motion elsewhere",
         {{200, 20, 20, released(path(80, 500, 6, 40, 0))},
          {20, 20, 200,
           released(then({{Act::HoverPressure}, {Act::MoveElsewhere, 700, 550}}, path(420, 120, 8, 40, 0)))}}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on an empty layer; its events are those after the clearing.
        m_view->clearLayer();
        m_view->zoom(CCInteger::create(c.zoomPercent));
        m_host->step(0.6);
        settle();
        const size_t eventsBefore = documentEvents().size();
        ASSERT_EQ(differingFromFull(), 0);
        std::vector<std::pair<float, float>> presses;
        for (const Stroke& stroke : c.strokes) {
            m_view->setCurrentColor(stroke.r, stroke.g, stroke.b);
            float lastX = 0, lastY = 0;
            for (size_t i = 0; i < stroke.steps.size(); ++i) {
                const Step& s = stroke.steps[i];
                const std::string at = "step " + std::to_string(i);
                switch (s.act) {
                case Act::Press:
                    m_host->touchBegin(s.x, s.y);
                    presses.push_back({s.x, s.y});
                    break;
                case Act::Move: m_host->touchMove(s.x, s.y); break;
                case Act::Release: m_host->touchEnd(s.x, s.y); break;
                case Act::MoveElsewhere: {
                    // A motion handed to the view with no stroke under way (touch points run down from the top).
                    CCTouch* touch = new CCTouch();
                    touch->setTouchInfo(0, s.x, float(m_host->height()) - s.y);
                    touch->autorelease();
                    CCSet* set = CCSet::create();
                    set->addObject(touch);
                    m_view->ccTouchesMoved(set, nullptr);
                    break;
                }
                case Act::HoverPressure: tabletPressure(0.f); break;
                case Act::Hold:
                    // Frames go on while the pen stays; past the wait the last segment is drawn.
                    m_host->step(0.03);
                    m_host->step(0.03);
                    break;
                }
                if (s.act == Act::Press || s.act == Act::Move || s.act == Act::Hold) {
                    m_host->step();
                    EXPECT_FALSE(director()->wasLastRedrawFull()) << at;
                    EXPECT_EQ(differingFromFull(), 0) << at;
                }
                if (s.act == Act::Hold) {
                    const uint32_t pen = m_host->pixel(int(lastX), int(lastY));
                    EXPECT_TRUE((pen & 0xFF) > 150 && (pen >> 8 & 0xFF) < 100) << "the pen's point " << std::hex << pen;
                }
                if (s.act == Act::Move || s.act == Act::Press) {
                    lastX = s.x;
                    lastY = s.y;
                }
            }
            settle();
            EXPECT_EQ(differingFromFull(), 0) << "after the release";
        }

        // Each stroke begins with its press point and the mark of a new start; every press, motion and release
        // is a sample, and so is the held pen's position sent again.
        const std::vector<std::vector<double>> events = documentEvents();
        std::vector<std::vector<double>> firstPoints, samples;
        for (size_t i = eventsBefore; i < events.size(); ++i) {
            if (events[i][0] == kStrokePoint)
                samples.push_back(events[i]);
            if (i + 1 < events.size() && events[i][0] == kStrokeBegin && events[i + 1][0] == kStrokePoint)
                firstPoints.push_back(events[i + 1]);
        }
        size_t k = 0;
        for (const Stroke& stroke : c.strokes)
            for (const Step& s : stroke.steps) {
                const bool sent = s.act == Act::Press || s.act == Act::Move || s.act == Act::Release;
                if (s.act == Act::Hold && k < samples.size() && k > 0) {
                    EXPECT_EQ(samples[k][1], samples[k - 1][1]) << "the held pen's sample";
                    EXPECT_EQ(samples[k][2], samples[k - 1][2]) << "the held pen's sample";
                    EXPECT_GT(samples[k][4], 0) << "the held pen's sample";
                }
                k += sent || s.act == Act::Hold;
            }
        EXPECT_EQ(samples.size(), k);
        ASSERT_EQ(firstPoints.size(), presses.size());
        for (size_t k = 0; k < presses.size(); ++k) {
            const auto [x, y] = layerPoint(presses[k].first, presses[k].second);
            EXPECT_EQ(firstPoints[k][1], x) << "stroke " << k;
            EXPECT_EQ(firstPoints[k][2], y) << "stroke " << k;
            EXPECT_FLOAT_EQ(float(firstPoints[k][4]), 5.1f) << "stroke " << k;
        }

        // The last stroke's paint lies within a dab's reach of its own path, and there is some of it.
        const Stroke& last = c.strokes.back();
        std::vector<std::pair<float, float>> points;
        for (const Step& s : last.steps)
            if (s.act == Act::Press || s.act == Act::Move)
                points.push_back({s.x, s.y});
        const std::vector<uint8_t> shown = m_host->fullRedraw();
        const int W = m_host->width();
        int inside = 0, outside = 0;
        constexpr float kBand = 30;
        for (size_t i = 0; i + 3 < shown.size(); i += 4) {
            if (!isStrokeColour(shown, i, last))
                continue;
            const float px = float((i / 4) % size_t(W)) + 0.5f, py = float((i / 4) / size_t(W)) + 0.5f;
            float d = INFINITY;
            for (size_t k = 0; k + 1 < points.size(); ++k)
                d = std::min(d, segmentDistance(px, py, points[k].first, points[k].second, points[k + 1].first,
                                                points[k + 1].second));
            (d <= kBand ? inside : outside) += 1;
        }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
}

} // namespace
