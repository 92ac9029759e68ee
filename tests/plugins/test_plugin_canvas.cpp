// The canvas's plug-in operations that no export reaches: the play hand-back the playback canvas uses, with
// a play slot that records the event again as the application's plug-ins do, the look-up by name, and the
// release of the contexts when the canvas object itself goes.
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "FakePlugin.h"
#include "PlatformHelpers.h"
#include "TRContextCell.h"

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using tavrin::test::FakePluginContext;
using tavrin::test::FakePlugins;
using tavrin::test::PluginCall;
using tavrin::test::PluginSlot;

namespace {

// The canvas constructor takes a refresh callback; these tests check calls, indexes and rows
// rather than pictures, so it does nothing.
int IgnoreRefresh(int, int) { return 0; }

// Gives each test a fresh document with a canvas on it, and a handle cell pointing at that canvas.
// Plug-ins are registered with the address of the cell, so a hook can cast its context's handle
// back to TRContext* and call the XRD_ functions on the same canvas.
class PluginCanvas : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before a canvas is built without a GL context.
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        FakePlugins::Reset();
        m_path = tavrin::test::MakeDocument(m_dir, "play.trdb", "");
        XR_RECT view{-256, -256, 512, 512};
        m_canvas = std::make_unique<CPaintCanvas>(m_path.c_str(), view, IgnoreRefresh, 512, 512);
        m_cell.canvas = m_canvas.get();
    }

    void TearDown() override
    {
        // A hook may capture a test's locals by reference, and those are gone by now. It must be
        // cleared before the canvas goes, because releasing the contexts calls their destroy
        // slots.
        FakePlugins::hook = nullptr;
        m_canvas.reset();
        // Only meaningful after the reset above, which releases whatever contexts the test left
        // registered.
        EXPECT_EQ(FakePlugins::LiveContexts(), 0);
        FakePlugins::Reset();
    }

    // The index 41 and stroke 6 are fixed values, so a test can tell an event passed on unchanged
    // from one that was numbered again when recorded.
    static EVENT_INFO Event(int eventClass, const std::string& name)
    {
        EVENT_INFO e;
        e.EventIndex = 41;
        e.EventClass = eventClass;
        e.StrokeID = 6;
        e.Para2 = 2.0f;
        e.Para3 = 1.0f;
        e.FileName = "10,20,30,40";
        e.FileNameFrom = name;
        return e;
    }

    tavrin::test::TempDir m_dir;
    std::string m_path;
    std::unique_ptr<CPaintCanvas> m_canvas;
    TRContext m_cell{nullptr};
};

TEST_F(PluginCanvas, PlayHandsAClassNinetyEventToThePlaySlotOfTheModuleItNames)
{
    ASSERT_EQ(m_canvas->RegisterPlugin(FakePlugins::Module(0), &m_cell, nullptr), 0);
    ASSERT_EQ(m_canvas->RegisterPlugin(FakePlugins::Module(1), &m_cell, nullptr), 0);
    struct Case {
        int eventClass;
        std::string name;
        bool played;
        int module;
    };
    // Names match exactly, including case. A module of -1 is a filler: the loop moves on before
    // comparing it when nothing was played.
    const Case cases[] = {
        {90, "Selection", true, 0},
        {90, "DrawGraphic", true, 1},
        {90, "selection", false, -1},
        {90, "Nobody", false, -1},
        {90, "", false, -1},
        // Only plug-in events are the plug-ins' to replay.
        {10, "Selection", false, -1},
        {5, "DrawGraphic", false, -1},
    };
    for (const Case& c : cases) {
        FakePlugins::ClearCalls();
        EXPECT_EQ(m_canvas->PlayPluginEvent(Event(c.eventClass, c.name)), c.played) << c.eventClass << " " << c.name;
        const auto& calls = FakePlugins::Calls();
        if (!c.played) {
            EXPECT_TRUE(calls.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].slot, PluginSlot::Play);
        EXPECT_EQ(calls[0].module, c.module);
        EXPECT_EQ(calls[0].event.EventIndex, 41);
        EXPECT_EQ(calls[0].event.StrokeID, 6);
        // Para counts from zero, so Para[1] holds Para2.
        EXPECT_EQ(calls[0].event.Para[1], 2.0f);
        EXPECT_EQ(calls[0].event.FileName, "10,20,30,40");
        EXPECT_EQ(calls[0].event.FileNameFrom, c.name);
    }
    EXPECT_EQ(m_canvas->GetPluginModuleFromPluginName("DrawGraphic"), FakePlugins::Module(1));
    EXPECT_EQ(m_canvas->GetPluginModuleFromPluginName("drawgraphic"), nullptr);
    EXPECT_EQ(m_canvas->GetPluginModuleFromPluginName(nullptr), nullptr);
}

TEST_F(PluginCanvas, APlaySlotThatRecordsTheEventAgainWritesItIntoThisDocument)
{
    ASSERT_EQ(m_canvas->RegisterPlugin(FakePlugins::Module(0), &m_cell, nullptr), 0);
    // As the plug-ins replay: re-apply the action through the handle (a committing call), then record the
    // event they were handed.
    int recorded = 0;
    FakePlugins::hook = [&](PluginSlot slot, FakePluginContext& c, const myeventinfo* event) {
        if (slot != PluginSlot::Play)
            return;
        TRContext* handle = static_cast<TRContext*>(c.handle);
        // The empty stroke takes two event indexes, so with before = n it uses n + 1 and n + 2,
        // and the event recorded next gets n + 3.
        EXPECT_EQ(XRD_BeginOneStroke(handle), 0);
        EXPECT_GE(XRD_EndOneStroke(handle), 0);
        // Recording writes the new index and stroke into the record it is given, so it needs a
        // copy of the const event.
        myeventinfo again = *event;
        EXPECT_EQ(XRD_RecordEvent(handle, &again), 0);
        recorded = again.EventIndex;
    };
    const int before = m_canvas->GetEventIndex();
    ASSERT_TRUE(m_canvas->PlayPluginEvent(Event(90, "Selection")));
    EXPECT_EQ(recorded, before + 3);
    EXPECT_EQ(m_canvas->GetEventIndex(), recorded);
    EXPECT_EQ(m_canvas->GetMaxEventIndex(), before + 2) << "a plug-in event raised the redo limit";
    // Writes are queued, so the raw SQL below could miss the row without this wait.
    m_canvas->GetDatabase()->WaitFinfishSaving();
    // The row carries the canvas's current stroke instead of the 6 passed in, while the parameters
    // and texts are kept.
    EXPECT_EQ(tavrin::test::QueryTextRows(m_path, "SELECT EventClass, StrokeID, Para2, Para3, FileName, FileNameFrom "
                                                  "FROM EventDataInfo WHERE EventIndex = " +
                                                      std::to_string(recorded)),
              std::vector<std::string>{"90|" + std::to_string(m_canvas->GetStrokeID()) +
                                       "|2.0|1.0|10,20,30,40|Selection|"});
}

TEST_F(PluginCanvas, TheCanvasObjectReleasesItsContextsWhenItGoes)
{
    ASSERT_EQ(m_canvas->RegisterPlugin(FakePlugins::Module(0), &m_cell, nullptr), 0);
    ASSERT_EQ(m_canvas->RegisterPlugin(FakePlugins::Module(1), &m_cell, nullptr), 0);
    // This destroys the first context, leaving serial 2 as the one the canvas itself must release.
    ASSERT_EQ(m_canvas->UnregisterPlugin("Selection"), 0);
    ASSERT_EQ(FakePlugins::LiveContexts(), 1);
    FakePlugins::ClearCalls();
    m_canvas.reset();
    EXPECT_EQ(FakePlugins::LiveContexts(), 0);
    ASSERT_EQ(FakePlugins::Calls().size(), 1u);
    EXPECT_EQ(FakePlugins::Calls()[0].slot, PluginSlot::Destroy);
    EXPECT_EQ(FakePlugins::Calls()[0].serial, 2);
    // Releasing again finds nothing.
    XR_RECT view{-256, -256, 512, 512};
    m_canvas = std::make_unique<CPaintCanvas>(m_path.c_str(), view, IgnoreRefresh, 512, 512);
    m_canvas->ReleasePlugins();
    // The calls were not cleared, so the 1 is still the earlier destroy; the new canvas has no
    // plug-ins registered and adds none.
    EXPECT_EQ(FakePlugins::Calls().size(), 1u);
}

}  // namespace
