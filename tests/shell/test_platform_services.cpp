// The shared platform services: notification order and re-entrancy, the tracking-area registry, the text
// lookup and the GL-current hook.
#include "GLCurrentHook.h"
#include "Localization.h"
#include "ShellNotificationCenter.h"
#include "TrackingAreaRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrin;

// The handlers are registered as b, a, c2 for "keyUp", an order that differs from the declaration
// order of the owners, so a center that sorted its observers by owner would fail here.
TEST(ShellNotificationCenter, DeliversSynchronouslyInRegistrationOrderToMatchingNamesOnly)
{
    ShellNotificationCenter center;
    std::vector<std::string> calls;
    // The values are never read. Each variable lends its address as an observer's identity, so
    // they can stay uninitialised.
    int a, b, c;
    center.addObserver(&b, "keyUp", [&](const ShellNotification&) { calls.push_back("b"); });
    center.addObserver(&a, "keyUp", [&](const ShellNotification&) { calls.push_back("a"); });
    center.addObserver(&c, "keyDown", [&](const ShellNotification&) { calls.push_back("c"); });
    // The owner &c now has two registrations. Posting "keyUp" must run the handler stored under
    // that name, recording "c2", and leave the "keyDown" one alone.
    center.addObserver(&c, "keyUp", [&](const ShellNotification&) { calls.push_back("c2"); });
    center.post("keyUp");
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "c2"}));
    calls.clear();
    center.post("KeyUp");  // names compare exactly
    EXPECT_TRUE(calls.empty());
}

TEST(ShellNotificationCenter, CarriesObjectAndUserInfoUnchanged)
{
    ShellNotificationCenter center;
    ShellNotification seen;
    int owner;
    // The notification is copied so that it can be examined after post() returns. The second post
    // further down overwrites the copy, which the final null check relies on.
    center.addObserver(&owner, "addMouseTrackingArea", [&](const ShellNotification& n) { seen = n; });
    // 10.5 and 20.25 are exact in binary. 1e-7 would come back as 0 if the value passed through
    // text with six decimals, so it shows that the float itself is carried.
    ShellDictionary dict{{"key", std::string("LayerPanel")}, {"x", 10.5f}, {"y", 20.25f}, {"width", 300.f},
                         {"height", 1e-7f}};
    center.post("addMouseTrackingArea", dict, ShellDictionary{{"extra", 3}});
    // This has to be an ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(seen.dictionaryObject(), nullptr);
    float x = 0, y = 0, h = 0, extra = 0;
    EXPECT_TRUE(shellDictFloat(*seen.dictionaryObject(), "x", &x));
    EXPECT_TRUE(shellDictFloat(*seen.dictionaryObject(), "y", &y));
    EXPECT_TRUE(shellDictFloat(*seen.dictionaryObject(), "height", &h));
    EXPECT_EQ(x, 10.5f);
    EXPECT_EQ(y, 20.25f);
    EXPECT_EQ(h, 1e-7f);
    EXPECT_EQ(shellDictString(*seen.dictionaryObject(), "key"), "LayerPanel");
    // "extra" was stored as the integer 3, so the lookup has to convert it to a float rather than
    // accept stored floats alone.
    EXPECT_TRUE(shellDictFloat(seen.userInfo, "extra", &extra));
    EXPECT_EQ(extra, 3.f);
    // A starting value that differs from 0 shows whether a failed lookup writes to its output.
    float unused = 7;
    // A value of the wrong type, here a string, fails in the same way as a missing key.
    EXPECT_FALSE(shellDictFloat(*seen.dictionaryObject(), "key", &unused));
    EXPECT_FALSE(shellDictFloat(*seen.dictionaryObject(), "missing", &unused));
    EXPECT_EQ(unused, 7);
    // The reverse mismatch gives an empty string. The float is not turned into the text "10.5".
    EXPECT_EQ(shellDictString(*seen.dictionaryObject(), "x"), "");

    // The same name is posted with a different kind of object. The accessor for the kind that was
    // sent returns it, and the dictionary accessor returns null.
    center.post("addMouseTrackingArea", ShellKeyEvent{"\x7f", 22, true});
    ASSERT_NE(seen.keyEventObject(), nullptr);
    EXPECT_EQ(seen.keyEventObject()->characters, "\x7f");
    EXPECT_TRUE(seen.keyEventObject()->command);
    EXPECT_EQ(seen.dictionaryObject(), nullptr);
}

// The set of observers changes in the middle of a delivery. A removal takes effect at once, even
// for an observer that was registered when the post began, while an addition takes effect from the
// next post.
TEST(ShellNotificationCenter, ObserverRemovedDuringPostIsNotCalledAndAddedOneWaitsForTheNextPost)
{
    ShellNotificationCenter center;
    std::vector<std::string> calls;
    int first, second, late;
    center.addObserver(&first, "n", [&](const ShellNotification&) {
        calls.push_back("first");
        center.removeObserver(&second);
        center.addObserver(&late, "n", [&](const ShellNotification&) { calls.push_back("late"); });
    });
    center.addObserver(&second, "n", [&](const ShellNotification&) { calls.push_back("second"); });
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    // "first" has to go before the second post, or it would run again and register "late" another
    // time.
    center.removeObserver(&first, "n");
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
}

TEST(ShellNotificationCenter, RemovalByNameKeepsTheOwnersOtherNamesAndNestedPostsRunInline)
{
    ShellNotificationCenter center;
    std::vector<std::string> calls;
    int owner;
    center.addObserver(&owner, "outer", [&](const ShellNotification&) {
        calls.push_back("outer-begin");
        // This posts from inside a running handler. "inner" must be recorded before "outer-end",
        // which would not happen if nested posts were queued.
        center.post("inner");
        calls.push_back("outer-end");
    });
    center.addObserver(&owner, "inner", [&](const ShellNotification&) { calls.push_back("inner"); });
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer-begin", "inner", "outer-end"}));
    // With a name, one registration of the owner goes. Without a name, as in the last removal
    // below, whatever the owner has left goes too.
    center.removeObserver(&owner, "outer");
    EXPECT_EQ(center.observerCount("outer"), 0u);
    EXPECT_EQ(center.observerCount("inner"), 1u);
    center.removeObserver(&owner);
    EXPECT_EQ(center.observerCount("inner"), 0u);
}

TEST(ShellNotificationCenter, DefaultCenterIsOneInstance)
{
    // The addresses are compared, so two separate centers with equal contents would fail.
    EXPECT_EQ(&ShellNotificationCenter::defaultCenter(), &ShellNotificationCenter::defaultCenter());
}

TEST(TrackingAreaRegistry, KeyedAreasReplaceByKeyAndTheListHoldsTheWholeViewArea)
{
    TrackingAreaRegistry reg;
    reg.setViewBounds({0, 0, 1000, 700});
    // The result tells whether the key already had an area: false for the first "LayerPanel", true
    // when it is replaced, false again for "PropertyBar".
    EXPECT_FALSE(reg.addArea("LayerPanel", {10, 20, 200, 300}));
    EXPECT_TRUE(reg.addArea("LayerPanel", {10.5f, 20.25f, 210, 310}));
    EXPECT_FALSE(reg.addArea("PropertyBar", {0, 650, 1000, 50}));
    std::vector<ShellTrackingArea> areas = reg.trackingAreas();
    // One area comes from setViewBounds() and has an empty key. The two others are the keyed ones,
    // as replacing "LayerPanel" did not add a second entry.
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(areas[0].key, "");
    EXPECT_EQ(areas[0].options, kShellWholeViewAreaOptions);
    // The number is written out beside the constant so that a change to the constant's value is
    // noticed as well.
    EXPECT_EQ(areas[0].options, 0x44u);
    EXPECT_TRUE(reg.isWholeViewRect(areas[0].rect));
    EXPECT_EQ(areas[1].key, "LayerPanel");
    EXPECT_EQ(areas[1].rect, (ShellRect{10.5f, 20.25f, 210, 310}));
    EXPECT_EQ(areas[1].options, 0x441u);
    EXPECT_EQ(areas[2].key, "PropertyBar");

    EXPECT_TRUE(reg.removeArea("LayerPanel"));
    // Removing a key that is already gone is harmless and reports false.
    EXPECT_FALSE(reg.removeArea("LayerPanel"));
    EXPECT_FALSE(reg.areaForKey("LayerPanel").has_value());
    EXPECT_EQ(reg.trackingAreas().size(), 2u);
}

TEST(TrackingAreaRegistry, NewBoundsReplaceTheWholeViewAreaAndKeepKeyedOnes)
{
    TrackingAreaRegistry reg;
    reg.setViewBounds({0, 0, 800, 700});
    reg.addArea("ToolPanel", {0, 0, 50, 50});
    reg.setViewBounds({0, 0, 1200, 900});
    std::vector<ShellTrackingArea> areas = reg.trackingAreas();
    // The count of two shows that the 800 by 700 area was dropped. Its successor comes after
    // "ToolPanel", so the whole-view area is not always at index 0.
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].key, "ToolPanel");
    EXPECT_EQ(areas[1].rect, (ShellRect{0, 0, 1200, 900}));
    EXPECT_EQ(reg.viewBounds(), (ShellRect{0, 0, 1200, 900}));
}

TEST(TrackingAreaRegistry, KeyedAreaAtSkipsAreasEqualToTheBounds)
{
    TrackingAreaRegistry reg;
    reg.setViewBounds({0, 0, 800, 600});
    reg.addArea("Cover", {0, 0, 800, 600});  // as large as the view: counts as the whole-view area
    reg.addArea("Bar", {100, 100, 50, 20});
    // "Bar" spans x from 100 to 150 and y from 100 to 120. The low edges belong to it and the high
    // edges do not: (100, 100) hits, while (150, 110) and (125, 120) miss. (400, 300) lies in
    // "Cover" alone, so nothing is found.
    struct Case { float x, y; const char* key; } cases[] = {
        {125, 110, "Bar"}, {100, 100, "Bar"}, {150, 110, nullptr}, {125, 120, nullptr}, {99.9f, 110, nullptr},
        {400, 300, nullptr},
    };
    for (const Case& c : cases) {
        auto hit = reg.keyedAreaAt(c.x, c.y);
        if (c.key) {
            ASSERT_TRUE(hit.has_value()) << c.x << "," << c.y;
            EXPECT_EQ(hit->key, c.key);
        } else {
            EXPECT_FALSE(hit.has_value()) << c.x << "," << c.y;
        }
    }
}

TEST(TrackingAreaRegistry, FlipToTopLeftOrigin)
{
    // The new y is height - y - rect height, with x and the size unchanged. In the last case 700 -
    // 20.25 - 50 = 629.75.
    struct Case { ShellRect in; float height; ShellRect out; } cases[] = {
        {{0, 0, 10, 10}, 600, {0, 590, 10, 10}},
        {{5, 590, 20, 10}, 600, {5, 0, 20, 10}},
        {{10.5f, 20.25f, 100, 50}, 700, {10.5f, 629.75f, 100, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flipRectToTopLeft(c.in, c.height), c.out);
}

TEST(Localization, EnglishTextIsTheKeyAndShownWithoutATranslation)
{
    EXPECT_EQ(localizedString("Feather :"), "Feather :");
    EXPECT_EQ(localizedString(""), "");
    setLocalizedStrings({{"Pixels", "Pixel"}});
    EXPECT_EQ(localizedString("Pixels"), "Pixel");
    // A table is installed at this point but lacks this key, so the key itself is still returned.
    EXPECT_EQ(localizedString("Normal"), "Normal");
    // The table outlives the test, so it is emptied again. This also shows that a new table
    // replaces the old one instead of being merged into it.
    setLocalizedStrings({});
    EXPECT_EQ(localizedString("Pixels"), "Pixels");
}

TEST(GLCurrentHook, RunsTheInstalledHookAndReportsItsAbsence)
{
    // The hook is shared by the whole process, so the test sets its own starting state.
    setGLCurrentHook(nullptr);
    EXPECT_FALSE(makeGLViewCurrent());
    int made = 0;
    setGLCurrentHook([&] { ++made; });
    EXPECT_TRUE(makeGLViewCurrent());
    EXPECT_TRUE(makeGLViewCurrent());
    // Both calls ran the hook, so its effect is not remembered from one call to the next.
    EXPECT_EQ(made, 2);
    // The hook refers to the local counter and must be cleared before the counter goes out of
    // scope.
    setGLCurrentHook(nullptr);
    EXPECT_FALSE(makeGLViewCurrent());
}
