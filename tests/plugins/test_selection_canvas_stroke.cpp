// A brush stroke through the application's canvas view across a feathered rectangle selection, in process:
// the whole application launched on the shell's GL view, the selection made by the rectangle tool's own raster
// and import on the canvas the view opened, the stroke as mouse input on the GL view. Nothing is painted
// outside the rasteriser's box, and well inside it the stroke is exactly what it is without a selection.
#include "AppController.h"
#include "AppDelegate.h"
#include "CIEAGLView.h"
#include "DrawView.h"
#include "GraphicsToBuffer.h"
#include "MainView.h"
#include "ShellTestSupport.h"
#include "TempDir.h"

#include "CCDirector.h"

#include <canvora/canvora.h>

#include <QMouseEvent>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

constexpr COLOR_STRUCT kWhite{255, 255, 255, 255};
constexpr int kCellSide = 64;
constexpr float kFeather = 10;
constexpr int kSelectionWidth = 160, kSelectionHeight = 100;
constexpr int kStrokeHalfLength = 200;
constexpr int kStrokeStep = 4;
// Full paint is required this far inside the selection's edge.
constexpr int kWellInside = 15;

class CanvasViewStroke : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        useTestFolders(m_dir.path());
        quietStartup();
        fs::create_directories(plugIns());
        fs::copy_file(CANVAS_CATCHER_PLUGIN, plugIns() + "/canvas_catcher.so");
        AppController::setPlugInsFolder(plugIns());
        m_controller = std::make_unique<AppController>();
        ASSERT_EQ(m_controller->applicationDidFinishLaunching(launchEnvironment(m_dir.path() + "/cache/Tavrin")), 0);
        ASSERT_NE(m_controller->getGLView(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([] { return s_sharedApplication.getMainView()->getToolPanel() != nullptr; },
                                    10000));
        void* library = ::dlopen((plugIns() + "/canvas_catcher.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "the application loaded no plug-in from the folder";
        auto caught = reinterpret_cast<void* (*)()>(::dlsym(library, "CaughtCanvas"));
        ASSERT_NE(caught, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return caught() != nullptr; }, 5000));
        m_canvas = static_cast<TRContext*>(caught());
        ::dlclose(library);
    }

    void TearDown() override
    {
        if (m_controller)
            m_controller->shutdown();
        m_controller.reset();
        AppController::setPlugInsFolder("");
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    std::string plugIns() const { return m_dir.path() + "/PlugIns"; }
    CIEAGLView* view() const { return m_controller->getGLView(); }

    // The canvas point under a position of the GL view, as the canvas view converts its touches.
    CGPoint canvasOf(QPointF widget) const
    {
        const QPointF touch = CIEAGLView::convertToTouchPoint(widget, view()->height(), view()->frameZoomFactor());
        const cocos2d::CCPoint gl =
            cocos2d::CCDirector::sharedDirector()->convertToGL(cocos2d::CCPoint(float(touch.x()), float(touch.y())));
        const cocos2d::CCPoint c = s_sharedApplication.getMainView()->getDrawView()->ConvertCocos2dxToCanvas(gl);
        return CGPoint{c.x, c.y};
    }

    // A left-button drag through the GL view from a to b in steps, as the mouse sends it.
    void stroke(QPoint a, QPoint b)
    {
        auto send = [&](QEvent::Type type, QPoint at) {
            QMouseEvent e(type, QPointF(at), QPointF(view()->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view(), &e);
        };
        send(QEvent::MouseButtonPress, a);
        const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())) / kStrokeStep;
        for (int i = 1; i < steps; ++i)
            send(QEvent::MouseMove, a + (b - a) * i / steps);
        send(QEvent::MouseButtonRelease, b);
        view()->makeCurrent();
        XRD_WaitRefreshed2(m_canvas);
    }

    // The alpha of the active layer along a row of canvas pixels, from x0 to x1.
    std::map<int, int> alphaAlong(int y, int x0, int x1) const
    {
        view()->makeCurrent();
        XRD_WaitRefreshed2(m_canvas);
        const int layer = XRD_Layer_GetActive(m_canvas);
        int ox = 0, oy = 0;
        XRD_Layer_GetOffset(m_canvas, layer, &ox, &oy);
        std::map<int, int> alpha;
        for (int x = x0; x <= x1; ++x) {
            const int lx = x - ox, ly = y - oy;
            const int cx = lx >= 0 ? lx / kCellSide : -((-lx + kCellSide - 1) / kCellSide);
            const int cy = ly >= 0 ? ly / kCellSide : -((-ly + kCellSide - 1) / kCellSide);
            const unsigned char* cell = XRD_Layer_GetCellBuffer(m_canvas, layer, cx, cy, 1);
            const int px = lx - cx * kCellSide, py = ly - cy * kCellSide;
            alpha[x] = cell ? cell[(size_t(py) * kCellSide + size_t(px)) * 4 + 3] : 0;
        }
        return alpha;
    }

    tavrin::test::TempDir m_dir;
    std::unique_ptr<AppController> m_controller;
    TRContext* m_canvas = nullptr;
};

TEST_F(CanvasViewStroke, AStrokeAcrossAFeatheredRectangleSelectionStaysInsideItAndIsFullWellInside)
{
    const QPoint centre(view()->width() / 2, view()->height() / 2);
    const QPoint a = centre - QPoint(kStrokeHalfLength, 0), b = centre + QPoint(kStrokeHalfLength, 0);
    const CGPoint ca = canvasOf(a), cb = canvasOf(b), cc = canvasOf(centre);
    ASSERT_NEAR(cb.x - ca.x, 2.f * kStrokeHalfLength, 2.f) << "the view shows the canvas at 100%";
    const int row = int(cc.y);
    const int x0 = int(ca.x) - 40, x1 = int(cb.x) + 40;

    // The stroke alone: what full paint is along its row.
    stroke(a, b);
    const std::map<int, int> unmasked = alphaAlong(row, x0, x1);
    view()->makeCurrent();
    XRD_UndoStroke(m_canvas);
    for (const auto& [x, alpha] : alphaAlong(row, x0, x1))
        ASSERT_EQ(alpha, 0) << "the undo left paint at " << x;

    // The rectangle tool's selection, feathered, centred under the stroke.
    const CGRect selection{float(int(cc.x) - kSelectionWidth / 2), float(row - kSelectionHeight / 2),
                           float(kSelectionWidth), float(kSelectionHeight)};
    IMAGE_BUFFER buffer{};
    CGPoint origin;
    ASSERT_EQ(CreateImageBufferFromRect(buffer, origin, selection, kWhite, true, kWhite, kFeather), 0);
    view()->makeCurrent();
    XRD_EnableSeletionLayerOperation(m_canvas, 0);
    ASSERT_EQ(ImportSelectionMaskBuffer(m_canvas, buffer, origin), 0);

    stroke(a, b);
    const std::map<int, int> masked = alphaAlong(row, x0, x1);
    // The rasteriser's box: the rectangle grown by 1 + feather pixels, 2 + feather on the far side.
    const int boxLeft = int(selection.x) - 1 - int(kFeather);
    const int boxRight = int(selection.x + selection.width) + 1 + int(kFeather);
    int paintedOutside = 0, unmaskedOutside = 0;
    for (int x = x0; x <= x1; ++x) {
        const bool inBox = x >= boxLeft && x <= boxRight;
        if (!inBox) {
            paintedOutside += masked.at(x) != 0;
            unmaskedOutside += unmasked.at(x) != 0;
        }
        const bool wellInside = x >= int(selection.x) + kWellInside &&
                                x < int(selection.x + selection.width) - kWellInside;
        if (wellInside) {
            EXPECT_EQ(masked.at(x), unmasked.at(x)) << "less than full paint at " << x;
        }
    }
    EXPECT_GT(unmaskedOutside, 100) << "the stroke reaches well past the selection";
    EXPECT_EQ(paintedOutside, 0) << "paint outside the selection";
    EXPECT_GT(unmasked.at(int(cc.x)), 200) << "the stroke paints";
}

} // namespace
