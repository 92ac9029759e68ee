#pragma once
// The text path's view coordinates: whole view points with y measured from the top of the view, about the
// truncated centre of the logical view rectangle; one view point covers w / 2048 canvas pixels across and
// h / 2048 down. The canvas view publishes a text layer's base line in them and the path panel's sliders write
// it back through the inverse, so both sides round the same way.
#include <cmath>

class TextPathGeometry {
public:
    // (x, y, w, h): the logical view rectangle; the visible size in points.
    TextPathGeometry(int x, int y, int w, int h, float visibleWidth, float visibleHeight)
        : m_cx(float(truncated(float(x) + float(w) * 0.5f))), m_cy(float(truncated(float(y) + float(h) * 0.5f))),
          m_w(float(w)), m_h(float(h)), m_visibleWidth(visibleWidth), m_visibleHeight(visibleHeight)
    {
    }

    // A rectangle without area converts nothing.
    bool usable() const { return m_w > 0 && m_h > 0; }

    int viewX(float canvasX) const { return truncated((canvasX - m_cx) * kDisplay / m_w + m_visibleWidth * 0.5f); }
    int viewY(float canvasY) const { return truncated((canvasY - m_cy) * kDisplay / m_h + m_visibleHeight * 0.5f); }
    int canvasX(float viewX) const { return truncated(m_cx + (viewX - m_visibleWidth * 0.5f) * m_w / kDisplay); }
    int canvasY(float viewY) const { return truncated(m_cy + (viewY - m_visibleHeight * 0.5f) * m_h / kDisplay); }

    // Toward zero; values from a document that are not finite or far out of range stay inside int.
    static int truncated(float value)
    {
        if (!std::isfinite(value))
            return 0;
        constexpr float kLimit = 1.0e9f;
        return static_cast<int>(std::fmax(-kLimit, std::fmin(kLimit, value)));
    }

private:
    static constexpr float kDisplay = 2048.f;  // the side of the engine's display texture

    float m_cx;
    float m_cy;
    float m_w;
    float m_h;
    float m_visibleWidth;
    float m_visibleHeight;
};
