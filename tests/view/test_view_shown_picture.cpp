// The canvas keeps the background and its layer groups as one picture, remade only where they changed. Every
// frame must show exactly what drawing the background and the groups one by one shows, whatever changed where
// and whatever part of the canvas the window shows; a background with see-through pixels is drawn one by one.
#include "ViewTestKit.h"

#include "CDisplayTexture.h"
#include "CMovingBackgroundTexture.h"
#include "CPaintCanvas.h"
#include "TRContextCell.h"

#include <QImage>

namespace {

using viewtest::PaintRow;

class ViewShownPicture : public viewtest::ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(XRD_Init((std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat").c_str()), nullptr);
    }

    // A picture of colour bands; with seeThrough its lower half is transparent.
    std::string Picture(const std::string& name, bool seeThrough)
    {
        QImage image(90, 70, QImage::Format_RGBA8888);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x)
                image.setPixelColor(x, y, seeThrough && y >= 35 ? QColor(0, 0, 0, 0)
                                                                 : QColor((x * 3) % 256, (y * 5) % 256, 120));
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // The window shows the canvas pixels from (sx, sy), w x h of them, at (dx, dy) of the view window.
    struct Window {
        int sx, sy, w, h, dx, dy;
    };

    std::vector<uint8_t> Shown(TRContext* h, const Window& win)
    {
        XRD_WaitRefreshed2(h);
        XRD_CanvasDisplayPrepare(h);
        SetUpFrame(h);
        m_target->bind();
        glViewport(0, 0, kSide, kSide);
        glClearColor(0.5f, 0.25f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        XRD_CanvasDisplay2(h, trpoint{float(win.sx), float(win.sy)}, trpoint{float(win.sx + win.w), float(win.sy + win.h)},
                           trpoint{float(win.dx), float(win.dy)}, trpoint{float(win.dx + win.w), float(win.dy + win.h)});
        glFinish();
        return m_target->readPixels();
    }

    // The same window drawn as the textures are, one over the other, without the kept picture.
    std::vector<uint8_t> OneByOne(TRContext* h, const Window& win)
    {
        CPaintCanvas* canvas = CanvasFromHandle(h);
        SetUpFrame(h);
        m_target->bind();
        glViewport(0, 0, kSide, kSide);
        glClearColor(0.5f, 0.25f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const float W = float(kSide);
        const float l = float(win.sx) / W, r = float(win.sx + win.w) / W, t = float(win.sy) / W, b = float(win.sy + win.h) / W;
        canvas->GetMovingBackground()->GetFrameBuffer()->Draw(float(win.dx), float(win.dy), float(win.w), float(win.h), l, r, t, b);
        for (CDisplayTexture* group : {canvas->GetBelowTexture(), canvas->GetActiveTexture(), canvas->GetAboveTexture()})
            group->Draw(float(win.dx), float(win.dy), float(win.w), float(win.h), l, r, t, b);
        glFinish();
        return m_target->readPixels();
    }

    void ExpectSameAsOneByOne(TRContext* h, const Window& win, const std::string& when)
    {
        const std::vector<uint8_t> shown = Shown(h, win);
        const std::vector<uint8_t> reference = OneByOne(h, win);
        ASSERT_EQ(shown.size(), reference.size());
        size_t differing = 0, first = shown.size();
        for (size_t i = 0; i < shown.size(); i += 4)
            if (std::memcmp(&shown[i], &reference[i], 4) != 0) {
                ++differing;
                first = std::min(first, i / 4);
            }
        EXPECT_EQ(differing, 0u) << when << ": first at column " << first % kSide << ", row from the top "
                                 << kSide - 1 - int(first / kSide);
    }

    // A stroke of the brush on the canvas, through the exports as the canvas view paints.
    static void Stroke(TRContext* h, void* brush, unsigned colour, std::vector<std::pair<int, int>> points)
    {
        ASSERT_EQ(XRD_BeginOneStroke(h), 0);
        float t = 5.1f;
        for (const auto& [x, y] : points) {
            XRD_StrokeTo(h, brush, colour, x, y, 0.9f, t);
            t = 0.016f;
        }
        ASSERT_GE(XRD_EndOneStroke(h), 0);
    }
};

TEST_F(ViewShownPicture, EveryFrameShowsWhatDrawingTheTexturesOneByOneShows)
{
    // Three layers, the middle one active: strokes land in the active group and, after a switch, in the group
    // above it.
    const std::string path = Doc("shown.trdb", PaintRow(1, 1.0, 1, 0, 0, 255, 0) + PaintRow(2, 2.0, 1, 0, 0, 200, 1) +
                                                   PaintRow(3, 3.0, 1, 0, 0, 255, 0));
    const XR_RECT view{-kSide / 2, -kSide / 2, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    ASSERT_NE(brush, nullptr);
    XRD_SetBrushParam(h, brush, 3, std::log(6.0f));

    const Window whole{0, 0, kSide, kSide, 0, 0};
    const Window leftHalf{0, 0, kSide / 2, kSide, 0, 0};
    const Window shifted{64, 32, kSide - 64, kSide - 96, 10, 40};
    ExpectSameAsOneByOne(h, whole, "the empty canvas");

    struct Step {
        const char* what;
        std::function<void()> change;
        Window window;
    };
    const std::string opaque = Picture("opaque.png", false), seeThrough = Picture("see-through.png", true);
    const std::vector<Step> steps = {
        {"a stroke in the window", [&] { Stroke(h, brush, 0xFF0000u, {{-100, -100}, {-40, -60}, {20, -80}}); }, whole},
        {"a stroke in the right half while the left half is shown",
         [&] { Stroke(h, brush, 0x00C000u, {{120, 10}, {180, 60}, {230, 40}}); }, leftHalf},
        {"the right half shown again", [] {}, whole},
        {"a window off the texture grid", [&] { Stroke(h, brush, 0x2020FFu, {{-200, 150}, {-20, 190}}); }, shifted},
        {"a stroke on the layer above", [&] {
             ASSERT_EQ(XRD_Layer_SetActive(h, 3), 0);
             XRD_StartRefreshing(h);
             Stroke(h, brush, 0x000000u, {{-150, 0}, {150, 10}});
         }, whole},
        {"undo of it", [&] { ASSERT_EQ(XRD_UndoStroke(h), 0); }, whole},
        {"an opaque background picture", [&] { ASSERT_EQ(XRD_SetBackground(h, opaque.c_str(), 0, 1), 0); }, whole},
        {"a see-through background picture",
         [&] { ASSERT_EQ(XRD_SetBackground(h, seeThrough.c_str(), 0, 0), 0); }, shifted},
        {"the plain background again", [&] { ASSERT_EQ(XRD_SetBackground(h, "null", 0, 0), 0); }, whole},
        {"a moved view", [&] {
             ASSERT_EQ(XRD_MoivingToPos(h, XR_RECT{-300, -200, kSide, kSide}), 0);
             XRD_StartRefreshing(h);
         }, whole},
        {"a layer hidden", [&] { ASSERT_EQ(XRD_Layer_SetVisible(h, 2, 0), 0); }, shifted},
    };
    for (const Step& step : steps) {
        step.change();
        ExpectSameAsOneByOne(h, step.window, step.what);
    }
    XRD_DestroyBursh(h, brush);
}

TEST_F(ViewShownPicture, ASeeThroughBackgroundLetsTheWindowShowThrough)
{
    const std::string path = Doc("through.trdb", PaintRow(1, 1.0, 1, 0, 0, 255, 1));
    TRContext* h = Open(path, XR_RECT{0, 0, kSide, kSide});
    ASSERT_NE(h, nullptr);
    const Window whole{0, 0, kSide, kSide, 0, 0};
    // First the plain background, so the kept picture exists and would be reused if it were wrongly trusted.
    const std::vector<uint8_t> plain = Shown(h, whole);
    EXPECT_EQ(At(plain, 5, 5), 0xFFFFFFFFu);
    ASSERT_EQ(XRD_SetBackground(h, Picture("holes.png", true).c_str(), 0, 1), 0);
    EXPECT_FALSE(CanvasFromHandle(h)->GetMovingBackground()->IsOpaque());
    const std::vector<uint8_t> frame = Shown(h, whole);
    // Tiled from the lower left: somewhere a transparent half of a tile shows the window's own colour.
    int through = 0;
    for (int y = 0; y < kSide; y += 7)
        for (int x = 0; x < kSide; x += 7)
            through += viewtest::MaxDifference(At(frame, x, y), viewtest::Pack(128, 64, 191, 255)) <= 1;
    EXPECT_GT(through, 0) << "the window's colour never shows through the see-through picture";
    EXPECT_TRUE(frame == OneByOne(h, whole));
}

}  // namespace
