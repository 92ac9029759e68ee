// The plug-in registry alone, without a canvas: addressing modules by exact name, the order among equal
// names, re-registration, unregistration and closing, the hand-back of events, and slots that call back
// into the registry while it is dispatching to them.
#include "CPluginRegistry.h"
#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavrin::test::FakePluginContext;
using tavrin::test::FakePlugins;
using tavrin::test::PluginCall;
using tavrin::test::PluginSlot;

namespace {

// Nothing reads these ints. They supply two distinct non-null addresses, so a registry that
// swapped the handle and the window, or dropped one, would fail the pointer comparisons.
int g_handleCell = 0;
int g_window = 0;
void* const kHandle = &g_handleCell;
void* const kWindow = &g_window;

// The log as (slot, serial) pairs, the form most expectations are written in.
std::vector<std::pair<PluginSlot, int>> Log()
{
    // The module index and the event are dropped here; tests that need them read
    // FakePlugins::Calls() directly.
    std::vector<std::pair<PluginSlot, int>> out;
    for (const PluginCall& call : FakePlugins::Calls())
        out.emplace_back(call.slot, call.serial);
    return out;
}

using Expected = std::vector<std::pair<PluginSlot, int>>;

// The name goes into FileNameFrom, the field HandBack looks the module up by, while FileName is
// payload that has to arrive unchanged. Each number set is different, so two fields swapped on the
// way would show. Para2 stays unset and is expected to arrive as 0.
EVENT_INFO PluginEvent(const std::string& name)
{
    EVENT_INFO event;
    event.EventIndex = 17;
    event.EventClass = EVENT_PLUGIN;
    event.StrokeID = 9;
    event.Time = 2.5f;
    event.Para1 = 1.0f;
    event.Para3 = 3.0f;
    // Highest parameter used: it must land at Para[8], as Para1 does at Para[0]. The fractions
    // used are exact in a float, so plain equality works in the checks.
    event.Para9 = -9.5f;
    event.FileName = "shape data";
    event.FileNameFrom = name;
    return event;
}

// Each test gets a new registry, but the fake's log, names and hook are static and shared, hence a
// reset on both sides of a test.
class PluginRegistry : public ::testing::Test {
protected:
    void SetUp() override { FakePlugins::Reset(); }
    void TearDown() override
    {
        // Hooks may hold the test's locals.
        FakePlugins::hook = nullptr;
        // The registry member outlives TearDown, so contexts a test left registered have to be
        // released here before the leak count is taken. Reset follows the count so that it can't
        // disturb what is being counted.
        m_registry.DestroyAll();
        EXPECT_EQ(FakePlugins::LiveContexts(), 0);
        FakePlugins::Reset();
    }

    CPluginRegistry m_registry;
};

TEST_F(PluginRegistry, CreateOnceWithTheHandleThenRunAndStopByExactName)
{
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(0), kHandle, kWindow), 0);
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(1), kHandle, nullptr), 0);
    ASSERT_EQ(FakePlugins::Calls().size(), 2u);
    const PluginCall& first = FakePlugins::Calls()[0];
    EXPECT_EQ(first.slot, PluginSlot::Create);
    EXPECT_EQ(first.module, 0);

    // DrawGraphic is stopped before it has ever run, and the stop still reaches it: the registry
    // passes calls on without tracking whether a module is running.
    EXPECT_EQ(m_registry.Run("Selection"), 0);
    EXPECT_EQ(m_registry.Stop("DrawGraphic"), 0);
    EXPECT_EQ(m_registry.Run("DrawGraphic"), 0);
    EXPECT_EQ(Log(), (Expected{{PluginSlot::Create, 1},
                               {PluginSlot::Create, 2},
                               {PluginSlot::Run, 1},
                               {PluginSlot::Stop, 2},
                               {PluginSlot::Run, 2}}));

    // From here the log must stay empty, so the calls above are dropped first.
    FakePlugins::ClearCalls();
    // Near misses in case, surrounding space, length and emptiness. An unknown name answers 0 just
    // as a successful call does, so the return value can't tell them apart; the empty log and the
    // unchanged count do.
    for (const char* name : {"selection", "Selection ", " Selection", "Selectio", "SelectionX", "", "DRAWGRAPHIC"}) {
        EXPECT_EQ(m_registry.Run(name), 0) << name;
        EXPECT_EQ(m_registry.Stop(name), 0) << name;
        EXPECT_EQ(m_registry.Unregister(name), 0) << name;
        EXPECT_EQ(m_registry.GetPluginModuleFromPluginName(name), nullptr) << name;
    }
    // A null name is an error, unlike an unknown one: -1 instead of 0.
    EXPECT_EQ(m_registry.Run(nullptr), -1);
    EXPECT_EQ(m_registry.Stop(nullptr), -1);
    EXPECT_EQ(m_registry.Unregister(nullptr), -1);
    EXPECT_TRUE(FakePlugins::Calls().empty()) << "a name that is not exactly the module's reached it";
    EXPECT_EQ(m_registry.GetCount(), 2u);
    EXPECT_EQ(m_registry.GetPluginModuleFromPluginName("Selection"), FakePlugins::Module(0));
}

TEST_F(PluginRegistry, TheContextGoesToEverySlotAndTheHandleAndWindowToCreate)
{
    // Holds copies, because Unregister releases the context before the checks below read it.
    std::vector<FakePluginContext> seen;
    FakePlugins::hook = [&](PluginSlot, FakePluginContext& c, const myeventinfo*) { seen.push_back(c); };
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(2), kHandle, kWindow), 0);
    m_registry.Run("Third");
    m_registry.HandBack(CPluginRegistry::EventSlot::Play, PluginEvent("Third"));
    m_registry.Unregister("Third");
    // Run, play and destroy make three. The hook is already set during Register, so this count
    // leaves no room for a call from create; what create received is checked through the context
    // it filled.
    ASSERT_EQ(seen.size(), 3u);
    for (const FakePluginContext& c : seen) {
        EXPECT_EQ(c.handle, kHandle);
        EXPECT_EQ(c.window, kWindow);
        EXPECT_EQ(c.module, 2);
        EXPECT_EQ(c.serial, 1);
    }
}

TEST_F(PluginRegistry, ModulesThatCannotBeAddressedAreRefused)
{
    // A copy of the table, so that emptying a slot leaves the fake's shared module intact for
    // other tests.
    TR_PLUGIN_MODULE noCreate = *FakePlugins::Module(0);
    noCreate.create = nullptr;
    TR_PLUGIN_MODULE noName = *FakePlugins::Module(1);
    noName.getName = nullptr;
    // The cast is needed because a bare nullptr beside two pointers gives the braced list no
    // common element type.
    for (TR_PLUGIN_MODULE* module : {static_cast<TR_PLUGIN_MODULE*>(nullptr), &noCreate, &noName})
        EXPECT_EQ(m_registry.Register(module, kHandle, kWindow), -1);
    EXPECT_EQ(m_registry.GetCount(), 0u);
    EXPECT_TRUE(FakePlugins::Calls().empty());

    // A name slot answering null is registered (its context must still be released) but found by no name.
    FakePlugins::SetName(3, nullptr);
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(3), kHandle, kWindow), 0);
    for (const char* name : {"", "Fourth", "(null)"})
        EXPECT_EQ(m_registry.Run(name), 0);
    // HandBack does report a miss, with false, where Run and Stop answer 0.
    EXPECT_FALSE(m_registry.HandBack(CPluginRegistry::EventSlot::Undo, PluginEvent("")));
    m_registry.DestroyAll();
    // Serial 1 although this is module 3: serials count contexts in order of creation, and the
    // refused modules took none.
    EXPECT_EQ(Log(), (Expected{{PluginSlot::Create, 1}, {PluginSlot::Destroy, 1}}));
}

TEST_F(PluginRegistry, SlotsTheModuleLeavesEmptyAreNotCalled)
{
    // The registry keeps the pointer it is given, so this local has to be unregistered before the
    // test returns; TearDown's DestroyAll runs after it is gone.
    TR_PLUGIN_MODULE bare = *FakePlugins::Module(0);
    bare.destroy = bare.run = bare.stop = nullptr;
    bare.undo = bare.redo = bare.play = nullptr;
    ASSERT_EQ(m_registry.Register(&bare, kHandle, kWindow), 0);
    EXPECT_EQ(m_registry.Run("Selection"), 0);
    EXPECT_EQ(m_registry.Stop("Selection"), 0);
    // True means the module was found, not that a slot ran.
    EXPECT_TRUE(m_registry.HandBack(CPluginRegistry::EventSlot::Undo, PluginEvent("Selection")));
    EXPECT_EQ(m_registry.Unregister("Selection"), 0);
    EXPECT_EQ(m_registry.GetCount(), 0u);
    EXPECT_EQ(Log(), (Expected{{PluginSlot::Create, 1}}));
    // Nobody can release a context whose module has no destroy slot; the test does.
    EXPECT_EQ(FakePlugins::DestroyLeftovers(), 1);
}

TEST_F(PluginRegistry, EqualNamesGoToTheFirstRegisteredAndReRegistrationKeepsItsPlace)
{
    FakePlugins::SetName(2, "Selection");
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(0), kHandle, kWindow), 0);  // serial 1
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(2), kHandle, kWindow), 0);  // serial 2
    m_registry.Run("Selection");
    // Registering the first again releases its old context and makes a new one in the same place.
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(0), kHandle, nullptr), 0);  // serial 3
    // Still two: a module is recognised by its pointer. Module 2 shares the name "Selection" and
    // was nevertheless added as a second entry.
    EXPECT_EQ(m_registry.GetCount(), 2u);
    m_registry.Run("Selection");
    // Removes one entry, the first of the equal names, so the next Run falls through to serial 2.
    m_registry.Unregister("Selection");
    m_registry.Run("Selection");
    EXPECT_EQ(Log(), (Expected{{PluginSlot::Create, 1},
                               {PluginSlot::Create, 2},
                               {PluginSlot::Run, 1},
                               {PluginSlot::Destroy, 1},
                               {PluginSlot::Create, 3},
                               {PluginSlot::Run, 3},
                               {PluginSlot::Destroy, 3},
                               {PluginSlot::Run, 2}}));
    // Entry 4 is the Create with serial 3, the re-registration of module 0.
    EXPECT_EQ(FakePlugins::Calls()[4].module, 0);
}

TEST_F(PluginRegistry, HandBackGivesTheEventToTheSlotOfTheNamedModule)
{
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(0), kHandle, kWindow), 0);
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(1), kHandle, kWindow), 0);
    struct Case {
        CPluginRegistry::EventSlot slot;
        std::string name;
        bool found;
        PluginSlot called;
        int serial;
    };
    // The last name is 11 characters: "Selection", a zero byte and an x. A comparison that stopped
    // at the zero byte would take it for "Selection"; the whole string has to be compared, so it
    // is not found.
    const Case cases[] = {
        {CPluginRegistry::EventSlot::Undo, "Selection", true, PluginSlot::Undo, 1},
        {CPluginRegistry::EventSlot::Redo, "DrawGraphic", true, PluginSlot::Redo, 2},
        {CPluginRegistry::EventSlot::Play, "Selection", true, PluginSlot::Play, 1},
        {CPluginRegistry::EventSlot::Undo, "selection", false, PluginSlot::Undo, 0},
        {CPluginRegistry::EventSlot::Play, "", false, PluginSlot::Play, 0},
        {CPluginRegistry::EventSlot::Redo, std::string("Selection\0x", 11), false, PluginSlot::Redo, 0},
    };
    for (const Case& c : cases) {
        FakePlugins::ClearCalls();
        EXPECT_EQ(m_registry.HandBack(c.slot, PluginEvent(c.name)), c.found) << c.name;
        // For a miss, called and serial in the table are mere fillers and are not compared.
        if (!c.found) {
            EXPECT_TRUE(FakePlugins::Calls().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(FakePlugins::Calls().size(), 1u) << c.name;
        const PluginCall& call = FakePlugins::Calls()[0];
        EXPECT_EQ(call.slot, c.called);
        EXPECT_EQ(call.serial, c.serial);
        EXPECT_EQ(call.event.EventIndex, 17);
        EXPECT_EQ(call.event.EventClass, EVENT_PLUGIN);
        EXPECT_EQ(call.event.StrokeID, 9);
        EXPECT_EQ(call.event.Time, 2.5f);
        EXPECT_EQ(call.event.Para[0], 1.0f);
        EXPECT_EQ(call.event.Para[1], 0.0f);
        EXPECT_EQ(call.event.Para[2], 3.0f);
        EXPECT_EQ(call.event.Para[8], -9.5f);
        EXPECT_EQ(call.event.FileName, "shape data");
        EXPECT_EQ(call.event.FileNameFrom, c.name);
        EXPECT_FALSE(call.event.nullText);
    }
}

TEST_F(PluginRegistry, ASlotMayChangeTheRegistryWhileItIsCalled)
{
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(0), kHandle, kWindow), 0);  // 1
    ASSERT_EQ(m_registry.Register(FakePlugins::Module(1), kHandle, kWindow), 0);  // 2
    // The undo slot unregisters its own module and registers another; the run slot re-registers itself.
    FakePlugins::hook = [&](PluginSlot slot, FakePluginContext& c, const myeventinfo* event) {
        if (slot == PluginSlot::Undo && c.module == 0) {
            // A fatal assertion returns from the hook alone; the test itself carries on.
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(std::string(event->FileNameFrom), "Selection");
            // This releases the context c refers to, so c must not be touched in the rest of this
            // branch.
            m_registry.Unregister("Selection");
            m_registry.Register(FakePlugins::Module(2), kHandle, kWindow);
            // The record stays readable after its context went.
            EXPECT_EQ(std::string(event->FileName), "shape data");
        }
        if (slot == PluginSlot::Run && c.module == 1)
            m_registry.Register(FakePlugins::Module(1), kHandle, kWindow);
    };
    // True even though the module has unregistered itself by the time HandBack returns.
    EXPECT_TRUE(m_registry.HandBack(CPluginRegistry::EventSlot::Undo, PluginEvent("Selection")));
    m_registry.Run("DrawGraphic");
    EXPECT_EQ(Log(), (Expected{{PluginSlot::Create, 1},
                               {PluginSlot::Create, 2},
                               {PluginSlot::Undo, 1},
                               {PluginSlot::Destroy, 1},
                               {PluginSlot::Create, 3},
                               {PluginSlot::Run, 2},
                               {PluginSlot::Destroy, 2},
                               {PluginSlot::Create, 4}}));
    // DrawGraphic and Third: two at the start, less Selection, plus the module added from the undo
    // slot. DrawGraphic replaced itself in place.
    EXPECT_EQ(m_registry.GetCount(), 2u);
    EXPECT_EQ(m_registry.GetPluginModuleFromPluginName("Selection"), nullptr);
    EXPECT_EQ(m_registry.GetPluginModuleFromPluginName("Third"), FakePlugins::Module(2));
}

TEST_F(PluginRegistry, DestroyAllReleasesEachContextOnceOldestFirstEvenWhenDestroyUnregisters)
{
    for (int module : {0, 1, 2, 3})
        ASSERT_EQ(m_registry.Register(FakePlugins::Module(module), kHandle, kWindow), 0);
    // Serial 2 goes, leaving 1, 3 and 4 for DestroyAll.
    m_registry.Unregister("DrawGraphic");
    // Releasing the first also unregisters the fourth, as a plug-in that owns another might.
    FakePlugins::hook = [&](PluginSlot slot, FakePluginContext& c, const myeventinfo*) {
        // The nested release calls this hook again with module 3, which fails the test here and
        // ends the recursion.
        if (slot == PluginSlot::Destroy && c.module == 0)
            m_registry.Unregister("Fourth");
    };
    FakePlugins::ClearCalls();
    m_registry.DestroyAll();
    // Serial 4 comes before 3 because it is released from inside the release of 1. DestroyAll then
    // goes on to 3 and must not release 4 a second time.
    EXPECT_EQ(Log(), (Expected{{PluginSlot::Destroy, 1}, {PluginSlot::Destroy, 4}, {PluginSlot::Destroy, 3}}));
    EXPECT_EQ(m_registry.GetCount(), 0u);
    EXPECT_EQ(FakePlugins::LiveContexts(), 0);
    FakePlugins::ClearCalls();
    // Closing an empty registry calls nothing, which TearDown depends on when it closes this one
    // again.
    m_registry.DestroyAll();
    EXPECT_TRUE(FakePlugins::Calls().empty());
}

}  // namespace
