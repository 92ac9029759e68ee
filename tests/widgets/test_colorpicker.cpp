// The colour wheel: hues around the centre, greys and black from setRGBColor, brightness from the slider, values
// that are not finite; and the colour items: the notification, the inactive item, the frame in pixels.
#include "WidgetTestSupport.h"

#include "CIColorItem.h"
#include "CIColorPicker.h"
#include "CIControlSlider.h"

#include <cmath>
#include <limits>

using namespace widgettest;

namespace {

// Adds the exact comparison that Rgb lacks; Rgb is compared through pixelNear with a tolerance.
struct Rgb3 {
    int r, g, b;
    bool operator==(const Rgb3& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Keeps all reports and not just the last, because the tests also check how often the delegate is
// called.
class ColourLog : public CIColorPickerDelegate {
public:
    void colorPickerValueChanged(int r, int g, int b) override { heard.push_back({r, g, b}); }
    std::vector<Rgb3> heard;
};

// A picker of the colour panel's size (200 x 157) at (100, 100): wheel centre (182.5, 178.5), radius 68.5;
// the brightness slider centred at (283, 178.5), its background from y 110 to 247.
class PickerTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so this one has to
        // stop by itself before it uses the scene.
        if (HasFatalFailure())
            return;
        m_picker = CIColorPicker::create();
        m_picker->setContentSize(CCSize(200, 157));
        m_picker->setPosition(CCPoint(100, 100));
        m_scene->addChild(m_picker);
        m_picker->setColorPickerDelegate(&m_log);
        draw();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, and then the picker is still null. The
        // release comes before the base class destroys the host.
        if (m_picker)
            m_picker->release();
        WidgetTest::TearDown();
    }
    // In window coordinates: the picker's position (100, 100) plus the wheel centre (82.5, 78.5)
    // inside the picker. Touches use this one, cursor checks the other.
    const CCPoint kCentre{182.5f, 178.5f};
    CIColorPicker* m_picker = nullptr;
    ColourLog m_log;
};

} // namespace

TEST_F(PickerTest, PressesRightAboveLeftAndBelowTheCentreGiveHues0To270)
{
    EXPECT_TRUE(m_picker->getWheelCentre().equals(CCPoint(82.5f, 78.5f)));
    EXPECT_FLOAT_EQ(m_picker->getWheelRadius(), 68.5f);
    m_picker->setRGBColor(255, 255, 255);  // full brightness
    struct Case {
        CCPoint offset;
        double hue;
        const char* channels;  // which channel is full, which is least
    };
    // The presses are 30 points from the centre, so saturation is 30 / 68.5, about 0.44, and at
    // full brightness the least channel is near 143. Hues 90 and 270 lie midway between two main
    // hues, which puts the third channel near 199 and makes the "greater than" checks below
    // strict.
    const Case cases[] = {
        {{30, 0}, 0, "r full, g = b"},
        {{0, 30}, 90, "g full, r > b"},
        {{-30, 0}, 180, "g = b full"},
        {{0, -30}, 270, "b full, r > g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        // Setting the colour and the earlier presses are heard as well; clearing here lets the
        // count of 1 stand for this press alone.
        m_log.heard.clear();
        m_host->tap(kCentre.x + c.offset.x, kCentre.y + c.offset.y);
        EXPECT_NEAR(m_picker->getHue(), c.hue, 1e-3);
        EXPECT_NEAR(m_picker->getSaturation(), 30.0 / 68.5, 1e-4);
        ASSERT_EQ(m_log.heard.size(), 1u);
        const Rgb3 h = m_log.heard[0];
        if (c.hue == 0) {
            EXPECT_EQ(h.r, 255);
            EXPECT_EQ(h.g, h.b);
        } else if (c.hue == 90) {
            EXPECT_EQ(h.g, 255);
            EXPECT_GT(h.r, h.b);
        } else if (c.hue == 180) {
            EXPECT_EQ(h.g, 255);
            EXPECT_EQ(h.b, 255);
            EXPECT_LT(h.r, 255);
        } else {
            EXPECT_EQ(h.b, 255);
            EXPECT_GT(h.r, h.g);
        }
        // The cursor is placed in the picker's own coordinates, exactly under the press, as 30 is
        // well within the radius of 68.5.
        EXPECT_TRUE(m_picker->getCursor()->getPosition().equals(CCPoint(82.5f, 78.5f) + c.offset));
    }
    // Exactly on the centre: hue 0, no saturation, a grey.
    m_log.heard.clear();
    m_host->tap(kCentre.x, kCentre.y);
    EXPECT_EQ(m_picker->getHue(), 0.0);
    EXPECT_EQ(m_picker->getSaturation(), 0.0);
    ASSERT_EQ(m_log.heard.size(), 1u);
    EXPECT_TRUE((m_log.heard[0] == Rgb3{255, 255, 255}));
}

TEST_F(PickerTest, AGreyPutsTheCursorAtTheCentreAndTheSliderAtItsLevelAndIsHeardTwice)
{
    // Moves the cursor off the centre first, so that finding it there afterwards is the work of
    // setRGBColor.
    m_host->tap(kCentre.x + 40, kCentre.y + 20);
    m_log.heard.clear();
    m_picker->setRGBColor(128, 128, 128);
    EXPECT_TRUE(m_picker->getCursor()->getPosition().equals(CCPoint(82.5f, 78.5f)));
    EXPECT_NEAR(m_picker->getSlider()->getValue(), 128.f / 255.f, 1e-6);
    ASSERT_EQ(m_log.heard.size(), 2u);
    for (const Rgb3& h : m_log.heard) {
        // The level goes through a fraction, 128 / 255, and back to a whole number, so it may come
        // out one off; the channels must still be equal to each other.
        EXPECT_NEAR(h.r, 128, 1);
        EXPECT_EQ(h.r, h.g);
        EXPECT_EQ(h.g, h.b);
    }
}

TEST_F(PickerTest, BlackDarkensTheWheelsPixelsAndPutsTheThumbAtTheBottom)
{
    const CCPoint sample(kCentre.x + 30, kCentre.y - 30);  // clear of the cursor at the centre
    m_picker->setRGBColor(255, 255, 255);
    draw();
    EXPECT_TRUE(pixelNear(pixel(sample.x, sample.y), {255, 255, 255}));
    // The thumb's height is the value times the slider's 137: 137 at full brightness and 0 at
    // black.
    EXPECT_NEAR(m_picker->getSlider()->getThumbSprite()->getPositionY(), 137.f, 1e-3);

    m_picker->setRGBColor(0, 0, 0);
    draw();
    EXPECT_TRUE(pixelNear(pixel(sample.x, sample.y), {0, 0, 0}));
    EXPECT_EQ(m_picker->getSlider()->getValue(), 0.f);
    EXPECT_EQ(m_picker->getSlider()->getThumbSprite()->getPositionY(), 0.f);
}

TEST_F(PickerTest, ACentrePressAtHalfBrightnessReportsGrey127)
{
    m_picker->getSlider()->setValue(0.5f);
    // Clears what the slider change may have reported, so that only the press is counted.
    m_log.heard.clear();
    m_host->tap(kCentre.x, kCentre.y);
    ASSERT_EQ(m_log.heard.size(), 1u);
    // 0.5 * 255 is 127.5, and the fraction is cut off, not rounded up to 128.
    EXPECT_TRUE((m_log.heard[0] == Rgb3{127, 127, 127}));
}

TEST_F(PickerTest, TheSliderChangesOnlyBrightnessAndLeavesTheCursor)
{
    m_picker->setRGBColor(255, 255, 255);
    m_host->tap(kCentre.x + 50, kCentre.y);  // a red of saturation 50 / 68.5
    const CCPoint cursor = m_picker->getCursor()->getPosition();
    const double hue = m_picker->getHue(), saturation = m_picker->getSaturation();
    m_log.heard.clear();

    // The press alone already sets a value: 68.5 of 137 is 0.5, heard as 127. The move to the top
    // then gives 255.
    m_host->touchBegin(283, 110 + 137.f / 2);  // half brightness
    m_host->touchMove(283, 247);              // full
    m_host->touchEnd(283, 247);
    EXPECT_TRUE(m_picker->getCursor()->getPosition().equals(cursor));
    EXPECT_EQ(m_picker->getHue(), hue);
    EXPECT_EQ(m_picker->getSaturation(), saturation);
    // The number of reports in between is left open; only the first and the last have fixed
    // values.
    ASSERT_GE(m_log.heard.size(), 2u);
    EXPECT_EQ(m_log.heard.front().r, 127);
    EXPECT_EQ(m_log.heard.back().r, 255);
    // The press to the right of the centre gave hue 0, where green equals blue at any brightness.
    for (const Rgb3& h : m_log.heard)
        EXPECT_EQ(h.g, h.b);
}

TEST_F(PickerTest, ColoursThatAreNotFiniteChangeNothing)
{
    // Starts from a colour with three different channels, so a fall back to some default would be
    // noticed.
    m_picker->setRGBColor(10, 200, 30);
    const double hue = m_picker->getHue(), saturation = m_picker->getSaturation(), value = m_picker->getBrightness();
    const CCPoint cursor = m_picker->getCursor()->getPosition();
    m_log.heard.clear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, plus and minus infinity each go into a different channel, so a check of just one
    // channel would not pass. The comparisons below are exact because nothing may be recomputed; a
    // NaN that got into the state would fail them too, as it equals nothing.
    m_picker->setRGBColor(nan, 0, 0);
    m_picker->setRGBColor(0, inf, 0);
    m_picker->setRGBColor(0, 0, -inf);
    EXPECT_EQ(m_picker->getHue(), hue);
    EXPECT_EQ(m_picker->getSaturation(), saturation);
    EXPECT_EQ(m_picker->getBrightness(), value);
    EXPECT_TRUE(m_picker->getCursor()->getPosition().equals(cursor));
    EXPECT_TRUE(m_log.heard.empty());
}

namespace {

// The pointers are stored without a reference and serve only to compare identity.
class ItemWatcher : public CCObject {
public:
    void onActive(CCObject* object) { posted.push_back(object); }
    std::vector<CCObject*> posted;
};

// A 20 x 20 item at (300, 300) over the dark blue background.
class ColorItemTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (HasFatalFailure())
            return;
        m_item = CIColorItem::create();
        m_item->setContentSize(CCSize(20, 20));
        m_item->setPosition(CCPoint(300, 300));
        m_scene->addChild(m_item);
        // The null sender lets posts from any item through; the item itself arrives as the
        // callback's argument.
        CCNotificationCenter::sharedNotificationCenter()->addObserver(
            &m_watcher, callfuncO_selector(ItemWatcher::onActive), "notificationColorItemActive", nullptr);
        draw();
    }
    void TearDown() override
    {
        // The watcher dies with the fixture but the notification centre does not, so a forgotten
        // observer would be called on a destroyed object in a later test.
        CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(&m_watcher);
        WidgetTest::TearDown();
    }
    CIColorItem* m_item = nullptr;
    ItemWatcher m_watcher;
};

} // namespace

TEST_F(ColorItemTest, APressPostsTheItemAndChangesNothingItself)
{
    m_scene->addChild(Canvas::create());
    m_host->tap(310, 310);
    ASSERT_EQ(m_watcher.posted.size(), 1u);
    EXPECT_EQ(m_watcher.posted[0], m_item);
    EXPECT_FALSE(m_item->isColorItemActive());
    EXPECT_TRUE(touchLog().empty());  // claimed: the canvas heard nothing

    // The item ends at x 320. That the canvas hears this press proves it was listening before, so
    // the empty log above does mean the item claimed the first one.
    m_host->tap(322, 310);  // outside
    EXPECT_EQ(m_watcher.posted.size(), 1u);
    EXPECT_EQ(touchLog(), std::vector<std::string>{"canvas"});
}

TEST_F(ColorItemTest, OnlyAnActiveItemTakesAColourAndItsFrameTurnsBlack)
{
    // The item is not active yet, so this colour is ignored and the white read back below is the
    // one it had from the start.
    m_item->setColorItemRGB(10, 200, 30);
    int r = 0, g = 0, b = 0;
    m_item->getColorItemRGB(&r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    draw();
    EXPECT_TRUE(pixelNear(pixel(310, 310), {255, 255, 255}));
    EXPECT_TRUE(pixelNear(pixel(300, 310), {192, 192, 192}));

    m_item->setColorItemActive(true);
    m_item->setColorItemRGB(10, 200, 30);
    m_item->getColorItemRGB(&r, &g, &b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(b, 30);
    draw();
    EXPECT_TRUE(pixelNear(pixel(310, 310), {10, 200, 30}));
    // The item covers pixels 300 to 319 both ways, so these are the middles of its four outermost
    // rows and columns.
    for (const CCPoint& edge : {CCPoint(300, 310), CCPoint(319, 310), CCPoint(310, 300), CCPoint(310, 319)})
        EXPECT_TRUE(pixelNear(pixel(edge.x, edge.y), {0, 0, 0})) << edge.x << ", " << edge.y;

    m_item->setColorItemActive(false);
    draw();
    EXPECT_TRUE(pixelNear(pixel(300, 310), {192, 192, 192}));
}
