// Tool plug-ins as the application and the plug-ins drive them, through canvora.h and the shipped library:
// registration on each canvas, run and stop by name, the contexts' lifetimes, the plug-in events in the
// document (read back by raw SQL), and the undo and redo walk handing those events back, with plug-ins that
// undo and redo once more from inside their slot as the application's plug-ins do.
#include <canvora/canvora.h>

#include "FakePlugin.h"

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tavrin::test::ExecSql;
using tavrin::test::FakePluginContext;
using tavrin::test::FakePlugins;
using tavrin::test::OffscreenTarget;
using tavrin::test::PluginCall;
using tavrin::test::PluginSlot;
using tavrin::test::QueryFirstInt;
using tavrin::test::QueryTextRows;

namespace {

constexpr int kCanvas = 512;
constexpr int kPluginClass = 90;

int IgnoreRefresh(int, int) { return 0; }

class PluginExports : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        FakePlugins::Reset();
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_TRUE(fs::exists(package)) << package;
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
        m_target = std::make_unique<OffscreenTarget>(kCanvas, kCanvas);
        ASSERT_TRUE(m_target->complete());
    }

    void TearDown() override
    {
        // Hooks may hold the test's locals.
        FakePlugins::hook = nullptr;
        for (TRContext* h : m_open)
            XRD_CloseDatabase(h);
        m_open.clear();
        m_target.reset();
        XRD_Exit();
        EXPECT_EQ(FakePlugins::LiveContexts(), 0) << "a plug-in context outlived its canvas";
        FakePlugins::Reset();
    }

    std::string Path(const std::string& name) const { return m_dir.file(name); }

    TRContext* Open(const std::string& path)
    {
        TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -kCanvas / 2, -kCanvas / 2, kCanvas,
                                                 kCanvas, kCanvas, kCanvas);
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

    // A new document with its brush; the brush is the handle's second event.
    TRContext* OpenWithBrush(const std::string& name, void*& brush)
    {
        TRContext* h = Open(Path(name));
        brush = h ? XRD_CreateBrushFromPackage(h, "brush_1.bru") : nullptr;
        return brush ? h : nullptr;
    }

    // The canvas as the canvas view shows it, after the refresh has finished.
    std::vector<uint8_t> Show(TRContext* h)
    {
        XRD_WaitRefreshed2(h);
        XRD_CanvasDisplayPrepare(h);
        const float w = float(kCanvas);
        const float ortho[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / w, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        XRD_Set_GLShaderMatrix(h, 0, ortho);
        XRD_Set_GLShaderMatrix(h, 1, identity);
        XRD_Set_GLShaderMatrix(h, 2, ortho);
        XRD_Set_ViewWindowSize(h, kCanvas, kCanvas);
        m_target->bind();
        glViewport(0, 0, kCanvas, kCanvas);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        XRD_CanvasDisplay2(h, trpoint{0, 0}, trpoint{w, w}, trpoint{0, 0}, trpoint{w, w});
        glFinish();
        return m_target->readPixels();
    }

    // A horizontal stroke across the middle at height y, sent as the application sends samples.
    static void Stroke(TRContext* h, void* brush, int y)
    {
        XRD_BeginOneStroke(h);
        for (int x = -120; x <= 120; x += 8)
            XRD_StrokeTo(h, brush, 0x0000FFu, x, y, 0.9f, x == -120 ? 5.1f : 0.016f);
        XRD_StrokeTo(h, brush, 0x0000FFu, 120, y, 0.9f, -1.0f);
        XRD_EndOneStroke(h);
    }

    static myeventinfo PluginEvent(const char* name, const char* text = "")
    {
        myeventinfo e{};
        e.EventIndex = -7;
        e.StrokeID = -8;
        e.EventClass = kPluginClass;
        e.Time = 1.25f;
        const float para[9] = {1.5f, -2.0f, 3.25f, 4000000.0f, -0.125f, 6.0f, 7.0f, 8.0f, 9.75f};
        float* fields[9] = {&e.Para1, &e.Para2, &e.Para3, &e.Para4, &e.Para5, &e.Para6, &e.Para7, &e.Para8, &e.Para9};
        for (int i = 0; i < 9; ++i)
            *fields[i] = para[i];
        e.FileName = text;
        e.FileNameFrom = name;
        return e;
    }

    // A plug-in action as the application's plug-ins make one: engine events through a committing call
    // (here a stroke), then one class-90 event naming the plug-in. Its recorded index.
    static int PluginAction(TRContext* h, void* brush, int y, const char* name = "Selection")
    {
        Stroke(h, brush, y);
        myeventinfo e = PluginEvent(name, "action");
        EXPECT_EQ(XRD_RecordEvent(h, &e), 0);
        return e.EventIndex;
    }

    // Rows of the document with every queued write done, read by SQLite alone from a copy.
    std::vector<std::string> Rows(TRContext* h, const std::string& sql)
    {
        const std::string copy = Path("rows" + std::to_string(m_copies++) + ".trdb");
        EXPECT_EQ(XRD_SaveDocumentCopy(h, copy.c_str()), 0);
        return QueryTextRows(copy, sql);
    }

    int Count(TRContext* h, const std::string& where)
    {
        const auto rows = Rows(h, "SELECT COUNT(*) FROM EventDataInfo WHERE " + where);
        return rows.empty() ? -1 : std::stoi(rows.front());
    }

    // The plug-ins of the application: undo and redo once more, so the engine events of the action go in
    // the same step. The nested results are kept.
    void UndoAndRedoOnceMore()
    {
        FakePlugins::hook = [this](PluginSlot slot, FakePluginContext& c, const myeventinfo*) {
            TRContext* handle = static_cast<TRContext*>(c.handle);
            if (slot == PluginSlot::Undo)
                m_nested.push_back(XRD_UndoStroke(handle));
            if (slot == PluginSlot::Redo)
                m_nested.push_back(XRD_RedoStroke(handle));
        };
    }

    tavrin::test::TempDir m_dir;
    std::vector<TRContext*> m_open;
    std::unique_ptr<OffscreenTarget> m_target;
    std::vector<int> m_nested;
    int m_copies = 0;
};

TEST_F(PluginExports, NullHandlesModulesAndNamesAreRefusedAndChangeNothing)
{
    TR_PLUGIN_MODULE* module = FakePlugins::Module(0);
    myeventinfo e = PluginEvent("Selection");
    EXPECT_EQ(XRD_RegisterPlugin(nullptr, module, nullptr), -1);
    EXPECT_EQ(XRD_RunPlugin(nullptr, "Selection"), -1);
    EXPECT_EQ(XRD_StopPlugin(nullptr, "Selection"), -1);
    EXPECT_EQ(XRD_UnregisterPlugin(nullptr, "Selection"), -1);
    EXPECT_EQ(XRD_RecordEvent(nullptr, &e), -1);
    EXPECT_EQ(e.EventIndex, -7);
    EXPECT_TRUE(FakePlugins::Calls().empty());

    void* brush = nullptr;
    TRContext* h = OpenWithBrush("null.trdb", brush);
    ASSERT_NE(h, nullptr);
    const int index = XRD_GetEventIndex(h);
    TR_PLUGIN_MODULE noName = *module;
    noName.getName = nullptr;
    EXPECT_EQ(XRD_RegisterPlugin(h, nullptr, nullptr), -1);
    EXPECT_EQ(XRD_RegisterPlugin(h, &noName, nullptr), -1);
    ASSERT_EQ(XRD_RegisterPlugin(h, module, nullptr), 0);
    FakePlugins::ClearCalls();
    EXPECT_EQ(XRD_RunPlugin(h, nullptr), -1);
    EXPECT_EQ(XRD_StopPlugin(h, nullptr), -1);
    EXPECT_EQ(XRD_UnregisterPlugin(h, nullptr), -1);
    EXPECT_EQ(XRD_RecordEvent(h, nullptr), -1);
    EXPECT_TRUE(FakePlugins::Calls().empty());
    EXPECT_EQ(XRD_GetEventIndex(h), index);
    EXPECT_EQ(Count(h, "EventClass = 90"), 0);
    XRD_DestroyBursh(h, brush);
}

TEST_F(PluginExports, EachCanvasKeepsItsOwnContextsAddressedByExactName)
{
    void* brushA = nullptr;
    void* brushB = nullptr;
    TRContext* a = OpenWithBrush("a.trdb", brushA);
    TRContext* b = OpenWithBrush("b.trdb", brushB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int window = 0;
    const int before = XRD_GetEventIndex(a);
    ASSERT_EQ(XRD_RegisterPlugin(a, FakePlugins::Module(0), &window), 0);
    ASSERT_EQ(XRD_RegisterPlugin(a, FakePlugins::Module(1), &window), 0);
    ASSERT_EQ(XRD_RegisterPlugin(b, FakePlugins::Module(0), nullptr), 0);
    // Create got the handle cells the client holds, and the window or null.
    std::vector<FakePluginContext> seen;
    FakePlugins::hook = [&](PluginSlot, FakePluginContext& c, const myeventinfo*) { seen.push_back(c); };
    EXPECT_EQ(XRD_RunPlugin(a, "Selection"), 0);
    EXPECT_EQ(XRD_RunPlugin(b, "Selection"), 0);
    EXPECT_EQ(XRD_RunPlugin(a, "DrawGraphic"), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].handle, static_cast<void*>(a));
    EXPECT_EQ(seen[0].window, static_cast<void*>(&window));
    EXPECT_EQ(seen[1].handle, static_cast<void*>(b));
    EXPECT_EQ(seen[1].window, nullptr);
    EXPECT_EQ(seen[2].handle, static_cast<void*>(a));

    FakePlugins::ClearCalls();
    for (const char* name : {"selection", "Selection ", "Selectio", "", "Nobody"}) {
        EXPECT_EQ(XRD_RunPlugin(a, name), 0) << name;
        EXPECT_EQ(XRD_StopPlugin(a, name), 0) << name;
        EXPECT_EQ(XRD_UnregisterPlugin(a, name), 0) << name;
    }
    EXPECT_TRUE(FakePlugins::Calls().empty());

    // "DrawGraphic" is registered on a only.
    EXPECT_EQ(XRD_StopPlugin(b, "DrawGraphic"), 0);
    EXPECT_EQ(XRD_StopPlugin(a, "DrawGraphic"), 0);
    EXPECT_EQ(XRD_UnregisterPlugin(a, "Selection"), 0);
    EXPECT_EQ(XRD_RunPlugin(a, "Selection"), 0);
    EXPECT_EQ(XRD_RunPlugin(b, "Selection"), 0);
    const auto& calls = FakePlugins::Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].slot, PluginSlot::Stop);
    EXPECT_EQ(calls[0].serial, 2);
    EXPECT_EQ(calls[1].slot, PluginSlot::Destroy);
    EXPECT_EQ(calls[1].serial, 1);
    EXPECT_EQ(calls[2].slot, PluginSlot::Run);
    EXPECT_EQ(calls[2].serial, 3);
    // Registering, running and stopping are no edits: no event, no commit.
    EXPECT_EQ(XRD_GetEventIndex(a), before);
    XRD_DestroyBursh(a, brushA);
    XRD_DestroyBursh(b, brushB);
}

TEST_F(PluginExports, ContextsAreDestroyedOnReRegistrationAndWhenTheCanvasCloses)
{
    void* brush = nullptr;
    TRContext* h = OpenWithBrush("close.trdb", brush);
    ASSERT_NE(h, nullptr);
    XRD_DestroyBursh(h, brush);
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(0), nullptr), 0);  // 1
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(0), nullptr), 0);  // 2, releasing 1
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(1), nullptr), 0);  // 3
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(2), nullptr), 0);  // 4
    ASSERT_EQ(XRD_UnregisterPlugin(h, "Third"), 0);                       // releasing 4
    EXPECT_EQ(FakePlugins::LiveContexts(), 2);
    XRD_RunPlugin(h, "Selection");

    // While the canvas closes, a plug-in that calls back finds it whole.
    const int index = XRD_GetEventIndex(h);
    std::vector<int> seenIndex;
    FakePlugins::hook = [&](PluginSlot slot, FakePluginContext& c, const myeventinfo*) {
        if (slot == PluginSlot::Destroy) {
            seenIndex.push_back(XRD_GetEventIndex(static_cast<TRContext*>(c.handle)));
            XRD_UnregisterPlugin(static_cast<TRContext*>(c.handle), "DrawGraphic");
        }
    };
    FakePlugins::ClearCalls();
    Close(h);
    EXPECT_EQ(FakePlugins::LiveContexts(), 0);
    const auto& calls = FakePlugins::Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].slot, PluginSlot::Destroy);
    EXPECT_EQ(calls[0].serial, 2);
    EXPECT_EQ(calls[1].slot, PluginSlot::Destroy);
    EXPECT_EQ(calls[1].serial, 3);
    EXPECT_EQ(seenIndex, (std::vector<int>{index, index}));
}

TEST_F(PluginExports, RecordEventAppendsTheEventAsGivenWithTheNextIndexAndTheCurrentStroke)
{
    void* brush = nullptr;
    TRContext* h = OpenWithBrush("record.trdb", brush);
    ASSERT_NE(h, nullptr);
    Stroke(h, brush, 0);
    const auto strokeRows = Rows(h, "SELECT StrokeID FROM EventDataInfo WHERE EventClass = 11");
    ASSERT_EQ(strokeRows.size(), 1u);
    const int nextStroke = std::stoi(strokeRows.front()) + 1;

    // Texts a plug-in may hand over: SQL, quotes, none, a long one, bytes that are no UTF-8.
    struct Case {
        const char* name;
        std::string text;
        bool nullTexts;
    };
    const Case cases[] = {
        {"Selection", "'); DELETE FROM Layer; --", false},
        {"DrawGraphic", "\"quoted\" and 'single' % %s %n", false},
        {nullptr, "", true},
        {"Selection", std::string(65536, 'x'), false},
        {"Selection", "\xff\xfe\x80 not text", false},
    };
    int expectedIndex = XRD_GetEventIndex(h);
    for (const Case& c : cases) {
        myeventinfo e = PluginEvent(c.name, c.nullTexts ? nullptr : c.text.c_str());
        if (c.nullTexts)
            e.FileName = nullptr;
        ASSERT_EQ(XRD_RecordEvent(h, &e), 0);
        ++expectedIndex;
        EXPECT_EQ(e.EventIndex, expectedIndex) << "the record does not carry the index it was written under";
        EXPECT_EQ(e.StrokeID, nextStroke);
        EXPECT_EQ(XRD_GetEventIndex(h), expectedIndex);
        // The plug-in's fields are its own: the engine changes nothing else in the record.
        EXPECT_EQ(e.EventClass, kPluginClass);
        EXPECT_EQ(e.Para9, 9.75f);
    }

    const std::string first = std::to_string(expectedIndex - int(std::size(cases)) + 1);
    const auto rows = Rows(h, "SELECT EventIndex - " + first +
                                  ", Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, Para5, Para6, Para7, "
                                  "Para8, Para9 FROM EventDataInfo WHERE EventIndex >= " +
                                  first + " ORDER BY EventIndex");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], std::to_string(i) + "|1.25|90|" + std::to_string(nextStroke) +
                               "|1.5|-2.0|3.25|4000000.0|-0.125|6.0|7.0|8.0|9.75|");
    // The texts come back byte for byte, null as empty.
    const std::string copy = Path("texts.trdb");
    ASSERT_EQ(XRD_SaveDocumentCopy(h, copy.c_str()), 0);
    tavrin::test::RawDb db(copy);
    const auto texts =
        db.Rows("SELECT FileName, FileNameFrom FROM EventDataInfo WHERE EventIndex >= " + first + " ORDER BY EventIndex");
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(texts[i].at(0) == "text:" + cases[i].text) << i << ": " << texts[i].at(0).substr(0, 80);
        EXPECT_EQ(texts[i].at(1), std::string("text:") + (cases[i].name ? cases[i].name : "")) << i;
    }
    EXPECT_EQ(db.Count("Layer"), 1);
    XRD_DestroyBursh(h, brush);
}

TEST_F(PluginExports, RecordEventRightAfterAnUndoWritesNothingAndACommittingCallCutsTheRedoHistory)
{
    void* brush = nullptr;
    TRContext* h = OpenWithBrush("commit.trdb", brush);
    ASSERT_NE(h, nullptr);
    Stroke(h, brush, -100);
    Stroke(h, brush, 100);
    const int end = XRD_GetEventIndex(h);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    const int undone = XRD_GetEventIndex(h);
    ASSERT_LT(undone, end);

    // None of the plug-in exports ends the undoing state.
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(0), nullptr), 0);
    ASSERT_EQ(XRD_RunPlugin(h, "Selection"), 0);
    ASSERT_EQ(XRD_StopPlugin(h, "Selection"), 0);
    ASSERT_EQ(XRD_UnregisterPlugin(h, "Selection"), 0);
    // Not recording: nothing is written, nothing is cut, the record is left alone.
    myeventinfo e = PluginEvent("Selection");
    EXPECT_EQ(XRD_RecordEvent(h, &e), 0);
    EXPECT_EQ(e.EventIndex, -7);
    EXPECT_EQ(e.StrokeID, -8);
    EXPECT_EQ(XRD_GetEventIndex(h), undone);
    EXPECT_EQ(Count(h, "EventClass = 90"), 0);
    ASSERT_EQ(XRD_RedoStroke(h), 0) << "recording a plug-in event while undoing cut the history";
    EXPECT_EQ(XRD_GetEventIndex(h), end);

    // After a committing call (the plug-in's own edit) the undone part is cut and the event follows it.
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    Stroke(h, brush, 0);
    const int afterEdit = XRD_GetEventIndex(h);
    myeventinfo again = PluginEvent("Selection");
    ASSERT_EQ(XRD_RecordEvent(h, &again), 0);
    EXPECT_EQ(again.EventIndex, afterEdit + 1);
    EXPECT_EQ(XRD_RedoStroke(h), -1);
    EXPECT_EQ(Count(h, "EventClass = 10"), 2) << "the undone stroke survived the cut";
    EXPECT_EQ(Rows(h, "SELECT EventIndex FROM EventDataInfo WHERE EventClass = 90"),
              std::vector<std::string>{std::to_string(afterEdit + 1) + "|"});
    XRD_DestroyBursh(h, brush);
}

TEST_F(PluginExports, UndoAndRedoHandThePluginActionBackAsOneStepPerPress)
{
    void* brush = nullptr;
    TRContext* h = OpenWithBrush("walk.trdb", brush);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(0), nullptr), 0);
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(1), nullptr), 0);
    UndoAndRedoOnceMore();
    const auto empty = Show(h);
    Stroke(h, brush, -150);
    const int afterFirst = XRD_GetEventIndex(h);
    const auto first = Show(h);
    const int recorded = PluginAction(h, brush, 0);
    ASSERT_EQ(recorded, XRD_GetEventIndex(h));
    const auto withAction = Show(h);
    Stroke(h, brush, 150);
    const int end = XRD_GetEventIndex(h);
    const auto last = Show(h);
    ASSERT_FALSE(first == empty);
    ASSERT_FALSE(withAction == first);
    ASSERT_FALSE(last == withAction);
    FakePlugins::ClearCalls();

    struct Press {
        const char* what;
        bool undo;
        int result;
        const std::vector<uint8_t>* picture;
        int position;  // the event index after the press
        int pluginCalls;
    };
    const Press presses[] = {
        {"undo the last stroke", true, 0, &withAction, recorded, 0},
        {"undo the plug-in action: its slot undoes its stroke", true, 0, &first, afterFirst, 1},
        {"undo the first stroke", true, 0, &empty, 2, 0},
        {"nothing left to undo", true, -1, &empty, 2, 0},
        {"redo the first stroke", false, 0, &first, afterFirst, 0},
        // The class-90 event follows its engine events, so redo shows the action before it reaches it.
        {"redo the plug-in's stroke", false, 0, &withAction, recorded - 1, 0},
        {"redo reaches the plug-in event; its slot redoes the last stroke", false, 0, &last, end, 1},
        {"nothing left to redo", false, -1, &last, end, 0},
    };
    for (const Press& p : presses) {
        FakePlugins::ClearCalls();
        m_nested.clear();
        EXPECT_EQ(p.undo ? XRD_UndoStroke(h) : XRD_RedoStroke(h), p.result) << p.what;
        EXPECT_EQ(XRD_GetEventIndex(h), p.position) << p.what;
        EXPECT_TRUE(Show(h) == *p.picture) << p.what;
        const auto calls = FakePlugins::Calls();
        ASSERT_EQ(int(calls.size()), p.pluginCalls) << p.what;
        if (p.pluginCalls == 0)
            continue;
        const PluginCall& call = calls[0];
        EXPECT_EQ(call.slot, p.undo ? PluginSlot::Undo : PluginSlot::Redo) << p.what;
        EXPECT_EQ(call.module, 0) << "the event went to another module";
        EXPECT_EQ(call.event.EventIndex, recorded);
        EXPECT_EQ(call.event.EventClass, kPluginClass);
        EXPECT_EQ(call.event.FileNameFrom, "Selection");
        EXPECT_EQ(call.event.FileName, "action");
        EXPECT_EQ(call.event.Time, 1.25f);
        EXPECT_EQ(call.event.Para[3], 4000000.0f);
        EXPECT_EQ(m_nested, std::vector<int>{0}) << p.what;
    }
    XRD_DestroyBursh(h, brush);
}

TEST_F(PluginExports, APluginActionThatIsTheNewestEventIsRedoneWithoutItsRedoSlot)
{
    void* brush = nullptr;
    TRContext* h = OpenWithBrush("newest.trdb", brush);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(0), nullptr), 0);
    UndoAndRedoOnceMore();
    Stroke(h, brush, -150);
    const auto first = Show(h);
    const int recorded = PluginAction(h, brush, 0);
    const auto withAction = Show(h);
    FakePlugins::ClearCalls();

    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(FakePlugins::CallsOf(PluginSlot::Undo).size(), 1u);
    EXPECT_TRUE(Show(h) == first);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_TRUE(Show(h) == withAction);
    // The redo limit stops at the plug-in's engine events; the picture is complete all the same.
    EXPECT_EQ(XRD_GetEventIndex(h), recorded - 1);
    EXPECT_EQ(XRD_RedoStroke(h), -1);
    EXPECT_TRUE(FakePlugins::CallsOf(PluginSlot::Redo).empty());
    // A stroke from here is numbered after the plug-in event, which the cut keeps.
    Stroke(h, brush, 150);
    EXPECT_EQ(Count(h, "EventClass = 90"), 1);
    EXPECT_GT(XRD_GetEventIndex(h), recorded);
    XRD_DestroyBursh(h, brush);
}

TEST_F(PluginExports, EventsOfPluginsThatAreNotRegisteredArePassedOverByTheWalk)
{
    void* brush = nullptr;
    TRContext* h = OpenWithBrush("unknown.trdb", brush);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(0), nullptr), 0);
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(1), nullptr), 0);
    Stroke(h, brush, -150);
    const auto first = Show(h);
    const int afterFirst = XRD_GetEventIndex(h);
    // An action of a plug-in that is gone, then events naming no registered plug-in.
    PluginAction(h, brush, 0, "Third");
    const auto withAction = Show(h);
    for (const char* name : {"selection", "Nobody", "", "DrawGraphic "}) {
        myeventinfo e = PluginEvent(name);
        ASSERT_EQ(XRD_RecordEvent(h, &e), 0);
    }
    myeventinfo unregistered = PluginEvent("DrawGraphic");
    ASSERT_EQ(XRD_RecordEvent(h, &unregistered), 0);
    ASSERT_EQ(XRD_UnregisterPlugin(h, "DrawGraphic"), 0);
    FakePlugins::ClearCalls();

    // One press passes over all of them to the stroke of the gone plug-in's action.
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(XRD_GetEventIndex(h), afterFirst);
    EXPECT_TRUE(Show(h) == first);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_TRUE(Show(h) == withAction);
    EXPECT_TRUE(FakePlugins::Calls().empty()) << "an event reached a plug-in it does not name";
    XRD_DestroyBursh(h, brush);
}

TEST_F(PluginExports, PluginEventsWithBadFieldsInTheDocumentReachThePluginAsSafeRecords)
{
    const std::string doc = Path("hostile.trdb");
    void* brush = nullptr;
    TRContext* h = OpenWithBrush("hostile.trdb", brush);
    ASSERT_NE(h, nullptr);
    Stroke(h, brush, 0);
    const int last = XRD_GetEventIndex(h);
    XRD_DestroyBursh(h, brush);
    Close(h);
    const std::string next = std::to_string(last + 2);
    // A plug-in event with every optional field NULL, one with no name at all, and one with text where
    // numbers belong; the destroy event above made last + 1.
    ExecSql(doc, "INSERT INTO EventDataInfo(EventIndex, EventClass, FileNameFrom) VALUES(" + next + ", 90, 'Selection');"
                 "INSERT INTO EventDataInfo(EventIndex, EventClass) VALUES(" + std::to_string(last + 3) + ", 90);"
                 "INSERT INTO EventDataInfo VALUES(" + std::to_string(last + 4) +
                 ", 'soon', 90, 'x', NULL, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'Selection');");

    h = Open(doc);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(0), nullptr), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    const auto calls = FakePlugins::CallsOf(PluginSlot::Undo);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].event.EventIndex, last + 4);
    EXPECT_EQ(calls[1].event.EventIndex, last + 2);
    for (const PluginCall& call : calls) {
        EXPECT_FALSE(call.event.nullText) << "a plug-in was handed a null text";
        EXPECT_EQ(call.event.FileName, "");
        EXPECT_EQ(call.event.FileNameFrom, "Selection");
        for (float para : call.event.Para)
            EXPECT_EQ(para, 0.0f);
    }
    // The nameless event was passed over on the way; the next press undoes the stroke.
    EXPECT_EQ(XRD_GetEventIndex(h), last + 1);
    EXPECT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(XRD_GetEventIndex(h), 2);
}

}  // namespace

namespace {

// A document of one stroke under a long run of plug-in events with no engine events of their own, as a
// damaged or hostile file holds them: each press acts on one event, the plug-in's own nested press never
// reaches into the next one (one level deep, little stack), and the stroke stays until the press that reaches
// it. Every press of a 20,000-event run takes minutes of commits, so the run is walked whole at 300 events and
// pressed at its top at 20,000, where nesting per event would overflow the stack at the first press.
TEST_F(PluginExports, ALongRunOfPluginEventsIsUndoneAndRedoneOnePerPressWithoutNesting)
{
    struct Case {
        int run;
        int presses;  // undo presses from the top, then as many redo presses
    };
    const Case cases[] = {{20000, 4}, {300, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a run of " + std::to_string(c.run));
        const std::string name = "run" + std::to_string(c.run) + ".trdb";
        const std::string doc = Path(name);
        void* brush = nullptr;
        TRContext* h = OpenWithBrush(name, brush);
        ASSERT_NE(h, nullptr);
        const auto empty = Show(h);
        Stroke(h, brush, 0);
        const int strokeEnd = XRD_GetEventIndex(h);
        XRD_DestroyBursh(h, brush);
        const int first = XRD_GetEventIndex(h) + 1;
        Close(h);
        ExecSql(doc, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                         std::to_string(c.run) + ") INSERT INTO EventDataInfo(EventIndex, EventClass, FileNameFrom) "
                         "SELECT " + std::to_string(first) + " + i, 90, 'Selection' FROM n;");
        const int top = first + c.run - 1;

        h = Open(doc);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(XRD_GetEventIndex(h), top);
        const auto stroke = Show(h);
        ASSERT_FALSE(stroke == empty);
        ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(0), nullptr), 0);
        // The application's plug-ins press once more from inside the slot; the depth of those presses and
        // the stack they take are what a long run must not grow.
        int depth = 0, deepest = 0;
        std::intptr_t stackUsed = 0;
        std::intptr_t base = 0;
        FakePlugins::hook = [&](PluginSlot slot, FakePluginContext& context, const myeventinfo*) {
            if (slot != PluginSlot::Undo && slot != PluginSlot::Redo)
                return;
            const char here = 0;
            stackUsed = std::max(stackUsed, base - reinterpret_cast<std::intptr_t>(&here));
            deepest = std::max(deepest, ++depth);
            TRContext* handle = static_cast<TRContext*>(context.handle);
            m_nested.push_back(slot == PluginSlot::Undo ? XRD_UndoStroke(handle) : XRD_RedoStroke(handle));
            --depth;
        };
        const char frame = 0;
        base = reinterpret_cast<std::intptr_t>(&frame);
        const bool whole = c.presses == c.run;
        const std::vector<int> samples = {1, 2, c.run / 2, c.run - 1};
        auto sampled = [&](int press) { return std::find(samples.begin(), samples.end(), press) != samples.end(); };

        for (int press = 1; press <= c.presses; ++press) {
            FakePlugins::ClearCalls();
            m_nested.clear();
            ASSERT_EQ(XRD_UndoStroke(h), 0) << "undo press " << press;
            ASSERT_EQ(FakePlugins::CallsOf(PluginSlot::Undo).size(), 1u) << "undo press " << press;
            ASSERT_EQ(FakePlugins::Calls().front().event.EventIndex, top - press + 1) << "undo press " << press;
            if (press < c.run) {
                // The nested press stopped before the next plug-in event: nothing more is undone.
                ASSERT_EQ(XRD_GetEventIndex(h), top - press) << "undo press " << press;
                ASSERT_EQ(m_nested, std::vector<int>{-1}) << "undo press " << press;
            }
            if (sampled(press)) {
                EXPECT_TRUE(Show(h) == stroke) << "undo press " << press << " reached the stroke";
            }
        }
        int redoFrom = top - c.presses + 1;
        if (whole) {
            // The last event of the run claims the stroke beneath as its action's engine events.
            EXPECT_EQ(m_nested, std::vector<int>{0});
            EXPECT_EQ(XRD_GetEventIndex(h), 2);
            EXPECT_TRUE(Show(h) == empty);
            EXPECT_EQ(XRD_UndoStroke(h), -1);
            FakePlugins::ClearCalls();
            ASSERT_EQ(XRD_RedoStroke(h), 0);
            EXPECT_EQ(XRD_GetEventIndex(h), strokeEnd);
            EXPECT_TRUE(Show(h) == stroke);
            EXPECT_TRUE(FakePlugins::Calls().empty());
            redoFrom = first;
        }
        for (int press = 1; press <= c.presses; ++press) {
            FakePlugins::ClearCalls();
            m_nested.clear();
            ASSERT_EQ(XRD_RedoStroke(h), 0) << "redo press " << press;
            ASSERT_EQ(FakePlugins::CallsOf(PluginSlot::Redo).size(), 1u) << "redo press " << press;
            ASSERT_EQ(XRD_GetEventIndex(h), redoFrom + press - 1) << "redo press " << press;
            ASSERT_EQ(m_nested, std::vector<int>{-1}) << "redo press " << press;
            if (sampled(press)) {
                EXPECT_TRUE(Show(h) == stroke) << "redo press " << press;
            }
        }
        EXPECT_EQ(XRD_GetEventIndex(h), top);
        EXPECT_EQ(XRD_RedoStroke(h), -1);
        EXPECT_EQ(deepest, 1) << "a plug-in's press handed the next event back into the plug-in";
        EXPECT_LT(stackUsed, 256 * 1024) << "one press took " << stackUsed << " bytes of stack";
        FakePlugins::hook = nullptr;
        XRD_UnregisterPlugin(h, "Selection");
        Close(h);
    }
}

}  // namespace
