// The view tests' fixture: documents written by raw SQL (layer rows with any offset, opacity and visibility,
// cells drawn in code), canvases opened through the exports, and frames shown into an offscreen target of
// the canvas size, so one view pixel is one texture pixel and the window offset is zero.
#pragma once

#include <canvora/canvora.h>

#include "PlatformHelpers.h"

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace viewtest {

inline int IgnoreRefresh(int, int) { return 0; }

// A Layer row of a paint layer.
inline std::string PaintRow(int id, double order, int visible, int offsetX, int offsetY, int alpha, int active)
{
    return "INSERT INTO Layer VALUES(" + std::to_string(id) + ", 0, " + std::to_string(order) + ", " +
           std::to_string(visible) + ", " + std::to_string(offsetX) + ", " + std::to_string(offsetY) + ", " +
           std::to_string(alpha) + ", 0, " + std::to_string(active) + ", 0, 0, 0, 0, 0);";
}

// A cell of premultiplied pixels from a function of the pixel's column and row.
template <typename F>
std::vector<unsigned char> DrawCell(F pixel)
{
    std::vector<unsigned char> cell(16384);
    for (int row = 0; row < 64; ++row)
        for (int col = 0; col < 64; ++col) {
            const uint32_t p = pixel(col, row);
            unsigned char* d = &cell[size_t(row * 64 + col) * 4];
            d[0] = uint8_t(p), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p >> 16), d[3] = uint8_t(p >> 24);
        }
    return cell;
}

inline uint32_t Pack(int r, int g, int b, int a) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

inline int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }

inline int MaxDifference(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int c = 0; c < 4; ++c)
        d = std::max(d, std::abs(Channel(a, c) - Channel(b, c)));
    return d;
}

class ViewTest : public tavrin::test::GLTest {
protected:
    static constexpr int kSide = 512;

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        m_target = std::make_unique<tavrin::test::OffscreenTarget>(kSide, kSide);
        ASSERT_TRUE(m_target->complete());
    }

    void TearDown() override
    {
        for (TRContext* h : m_open)
            XRD_CloseDatabase(h);
        m_open.clear();
        m_target.reset();
    }

    std::string Doc(const std::string& name, const std::string& sql) { return tavrin::test::MakeDocument(m_dir, name, sql); }

    TRContext* Open(const std::string& path, XR_RECT view, int canvasW = kSide, int canvasH = kSide)
    {
        TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, view.left, view.top, view.width,
                                                 view.height, canvasW, canvasH);
        if (h) {
            m_open.push_back(h);
            XRD_StartRefreshing(h);
        }
        return h;
    }

    void Close(TRContext* h)
    {
        m_open.erase(std::remove(m_open.begin(), m_open.end(), h), m_open.end());
        XRD_CloseDatabase(h);
    }

    // Hands over the matrices and a view window of the canvas size, as the canvas view does every frame.
    static void SetUpFrame(TRContext* h)
    {
        const float s = float(kSide);
        const float ortho[16] = {2.0f / s, 0, 0, 0, 0, 2.0f / s, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        XRD_Set_GLShaderMatrix(h, 0, ortho);
        XRD_Set_GLShaderMatrix(h, 1, identity);
        XRD_Set_GLShaderMatrix(h, 2, ortho);
        XRD_Set_ViewWindowSize(h, kSide, kSide);
        void* pair[2] = {tavrin::test::GLTestContext::shared().nativeContext(), nullptr};
        XRD_Set_CGLContextObject(h, pair);
    }

    // One frame; waits for the refresh first unless told not to. Rows bottom first.
    std::vector<uint8_t> Frame(TRContext* h, bool wait = true)
    {
        if (wait)
            XRD_WaitRefreshed2(h);
        XRD_CanvasDisplayPrepare(h);
        SetUpFrame(h);
        m_target->bind();
        glViewport(0, 0, kSide, kSide);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const float s = float(kSide);
        XRD_CanvasDisplay2(h, trpoint{0, 0}, trpoint{s, s}, trpoint{0, 0}, trpoint{s, s});
        glFinish();
        return m_target->readPixels();
    }

    // The pixel shown at column x, row y from the top of the frame.
    static uint32_t At(const std::vector<uint8_t>& frame, int x, int y)
    {
        const size_t i = (size_t(kSide - 1 - y) * kSide + size_t(x)) * 4;
        return uint32_t(frame[i]) | uint32_t(frame[i + 1]) << 8 | uint32_t(frame[i + 2]) << 16 |
               uint32_t(frame[i + 3]) << 24;
    }

    // The frame pixel of a logical point of the view rect view (1:1).
    static uint32_t AtLogical(const std::vector<uint8_t>& frame, const XR_RECT& view, int x, int y)
    {
        return At(frame, x - view.left, y - view.top);
    }

    tavrin::test::TempDir m_dir;
    std::unique_ptr<tavrin::test::OffscreenTarget> m_target;
    std::vector<TRContext*> m_open;
};

}  // namespace viewtest
