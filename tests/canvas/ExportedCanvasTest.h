// A canvas driven as the application drives it, through canvora.h and the shipped library only: open with
// the brush package loaded, strokes, and frames of the whole canvas as the canvas view shows them.
#pragma once

#include <canvora/canvora.h>

#include <GLTestContext.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace canvastest {

constexpr int kCanvas = 1024;
constexpr unsigned kRed = 0x0000FFu;

inline int IgnorePair(int, int) { return 0; }

class ExportedCanvasTest : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_TRUE(std::filesystem::exists(package)) << package;
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
        m_target = std::make_unique<tavrin::test::OffscreenTarget>(kCanvas, kCanvas);
        ASSERT_TRUE(m_target->complete());
    }

    void TearDown() override
    {
        while (!m_open.empty())
            Close(m_open.back());
        m_target.reset();
        XRD_Exit();
    }

    std::string Path(const std::string& name) const { return m_dir.file(name); }

    TRContext* Open(const std::string& path)
    {
        TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnorePair, -kCanvas / 2, -kCanvas / 2, kCanvas,
                                                 kCanvas, kCanvas, kCanvas);
        if (h) {
            m_open.push_back(h);
            XRD_StartRefreshing(h);
        }
        return h;
    }

    void Close(TRContext* h)
    {
        for (auto it = m_brushes.begin(); it != m_brushes.end();)
            if (it->first == h) {
                XRD_DestroyBursh(h, it->second);
                it = m_brushes.erase(it);
            } else {
                ++it;
            }
        m_open.erase(std::remove(m_open.begin(), m_open.end(), h), m_open.end());
        XRD_CloseDatabase(h);
    }

    // As the application does at open: the brush is made first.
    void* Brush(TRContext* h)
    {
        void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        EXPECT_NE(brush, nullptr);
        if (brush)
            m_brushes.emplace_back(h, brush);
        return brush;
    }

    // The whole canvas as the canvas view shows it, once the refresh is complete.
    std::vector<uint8_t> Show(TRContext* h)
    {
        XRD_WaitRefreshed2(h);
        XRD_CanvasDisplayPrepare(h);
        return ShowWithoutRefresh(h);
    }

    // The frame the canvas view draws now, whatever the state of the refresh.
    std::vector<uint8_t> ShowWithoutRefresh(TRContext* h)
    {
        const float w = float(kCanvas);
        const float ortho[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / w, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        XRD_Set_GLShaderMatrix(h, 0, ortho);
        XRD_Set_GLShaderMatrix(h, 1, identity);
        XRD_Set_GLShaderMatrix(h, 2, ortho);
        XRD_Set_ViewWindowSize(h, kCanvas, kCanvas);
        void* pair[2] = {tavrin::test::GLTestContext::shared().nativeContext(), nullptr};
        XRD_Set_CGLContextObject(h, pair);
        m_target->bind();
        glViewport(0, 0, kCanvas, kCanvas);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        XRD_CanvasDisplay2(h, trpoint{0, 0}, trpoint{w, w}, trpoint{0, 0}, trpoint{w, w});
        glFinish();
        return m_target->readPixels();
    }

    // A horizontal stroke at y, as the application sends one.
    static void Stroke(TRContext* h, void* brush, int y)
    {
        XRD_BeginOneStroke(h);
        for (int x = -300, i = 0; x <= 300; x += 8, ++i)
            XRD_StrokeTo(h, brush, kRed, x, y, 0.8f, i == 0 ? 5.1f : 0.016f);
        XRD_StrokeTo(h, brush, kRed, 300, y, 0.8f, -1.0f);
        XRD_EndOneStroke(h);
    }

    tavrin::test::TempDir m_dir;
    std::vector<TRContext*> m_open;
    std::vector<std::pair<TRContext*, void*>> m_brushes;
    std::unique_ptr<tavrin::test::OffscreenTarget> m_target;
};

}  // namespace canvastest
