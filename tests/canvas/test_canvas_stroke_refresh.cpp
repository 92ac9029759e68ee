// A stroke and the refresh workers: while the brush writes the painted layer's cells in place, no worker of
// that layer may run, however the refresh is driven meanwhile; the stroke's end brings the refresh to its end.
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "CPaintLayer.h"
#include "CVirtualLayer.h"
#include "PlatformHelpers.h"

#include <GLTestContext.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

int Ignore(int, int) { return 0; }

class CanvasStrokeRefresh : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    }

    // Layer 1 below without cells; layer 2 on top, active, with 300 cells in view, so a worker of it fills a
    // batch and waits for the main thread instead of finishing on its own.
    std::string Document(const std::string& name)
    {
        std::string sql = "INSERT INTO Layer VALUES(1, 0, 1.0, 1, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0);"
                          "INSERT INTO Layer VALUES(2, 0, 2.0, 1, 0, 0, 255, 0, 1, 0, 0, 0, 0, 0);";
        for (int i = 0; i < 300; ++i)
            sql += "INSERT INTO StrokesDataInfo VALUES(" + std::to_string(1 + i) + ", " + std::to_string(i % 16 - 8) +
                   ", " + std::to_string(i / 16 - 8) + ", 2, zeroblob(16384));";
        return tavrin::test::MakeDocument(m_dir, name, sql);
    }

    tavrin::test::TempDir m_dir;
};

struct MidStrokeCase {
    const char* name;
    // Runs before the stroke begins.
    std::function<void(CPaintCanvas&, CPaintLayer& below)> before;
    // Runs between the stroke's begin and end, where the brush would be writing the top layer's cells.
    std::function<void(CPaintCanvas&)> during;
};

TEST_F(CanvasStrokeRefresh, NoWorkerOfThePaintedLayerRunsDuringTheStroke)
{
    const MidStrokeCase cases[] = {
        {"the layer below finishes during the stroke",
         [](CPaintCanvas& canvas, CPaintLayer& below) {
             canvas.StartRefreshing(false);
             // The bottom worker has queued its end, which the refresh step has not drained yet.
             for (int i = 0; i < 20000 && below.IsRefreshRunning(); ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
             ASSERT_FALSE(below.IsRefreshRunning()) << "the bottom layer's worker never finished";
         },
         [](CPaintCanvas& canvas) {
             for (int i = 0; i < 3; ++i)
                 canvas.ContinueRefresh();
         }},
        {"an active-layer refresh is asked for during the stroke", [](CPaintCanvas&, CPaintLayer&) {},
         [](CPaintCanvas& canvas) { canvas.StartRefreshing(true); }},
        {"an active-layer refresh is asked for during a full refresh",
         [](CPaintCanvas& canvas, CPaintLayer&) { canvas.StartRefreshing(false); },
         [](CPaintCanvas& canvas) {
             canvas.StartRefreshing(true);
             canvas.ContinueRefresh();
         }},
    };
    for (const MidStrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Document(std::string("doc") + std::to_string(&c - cases) + ".trdb");
        XR_RECT view{-512, -512, 1024, 1024};
        CPaintCanvas canvas(path.c_str(), view, Ignore, 1024, 1024);
        ASSERT_EQ(canvas.GetLayers().size(), 2u);
        auto* below = dynamic_cast<CPaintLayer*>(canvas.GetLayers()[0]);
        auto* top = dynamic_cast<CPaintLayer*>(canvas.GetLayers()[1]);
        ASSERT_TRUE(below && top);
        ASSERT_EQ(canvas.GetRealActiveLayer(), top);

        c.before(canvas, *below);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(canvas.BeginOneStroke(), 0);
        c.during(canvas);
        EXPECT_FALSE(top->IsRefreshRunning()) << "a worker reads the cells the brush is writing";
        EXPECT_NE(top->GetStatus(), LAYER_REFRESHING);

        canvas.EndOneStroke();
        canvas.WaitRefreshedOnly();
        EXPECT_EQ(canvas.GetRefreshState(), REFRESH_COMPLETE);
        EXPECT_EQ(top->GetStatus(), LAYER_REFRESHED);
        EXPECT_EQ(below->GetStatus(), LAYER_REFRESHED);
    }
}

}  // namespace
