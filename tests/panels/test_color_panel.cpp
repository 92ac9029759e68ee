// The colour panel in the real main view: custom colour slots, the wheel, the canvas view's pick tool, and the
// colour it hands to the canvas view.
#include "ColorPanel.h"
#include "MainViewFixture.h"

#include "CIControlSlider.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cocos2d;
using namespace mainview_test;

namespace {

// Channels are ints because the panel's and the items' getters write through int pointers.
// Equality is exact, so a test that allows some drift must compare the channels one by one.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Lets gtest print a readable colour when a comparison fails, and serves PrintToString in the
// traces below.
std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Gives each test a fresh 1280 x 800 main view with a frame already shown. The helpers read the
// colour at separate places, the panel, a slot, the canvas view and the window's pixels, so a test
// can tell where a change stopped.
class ColourPanel : public MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // start would run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        start(1280, 800);
        showFrame();
    }

    ColorPanel* panel() const { return m_main->getColorPanel(); }
    // A bad index throws from at() instead of reading past the slots; a negative one becomes a
    // huge size_t and throws as well.
    CIColorItem* item(int i) const { return panel()->getColorItems().at(size_t(i)); }
    Rgb itemColour(int i) const
    {
        Rgb c{};
        item(i)->getColorItemRGB(&c.r, &c.g, &c.b);
        return c;
    }
    Rgb current() const
    {
        Rgb c{};
        panel()->getRGBColor(&c.r, &c.g, &c.b);
        return c;
    }
    // The canvas view packs its colour with red in the lowest byte, then green, then blue:
    // 0x00ff00 reads as (0, 255, 0). Bits above the third byte are dropped.
    Rgb strokeColour() const
    {
        const unsigned c = drawView()->getCurrentColor();
        return {int(c & 0xff), int(c >> 8 & 0xff), int(c >> 16 & 0xff)};
    }
    // Goes through the host's touch input at the node's centre, so the node must be in sight and
    // uncovered there.
    void tapNode(CCNode* node)
    {
        const CCPoint at = centreOf(node);
        m_host->tap(at.x, at.y);
    }
    // Collects all active slots in rising order instead of stopping at the first, so two slots
    // active at once fail the comparison.
    std::vector<int> activeItems() const
    {
        std::vector<int> out;
        for (int i = 0; i < 7; ++i) {
            if (item(i)->isColorItemActive())
                out.push_back(i);
        }
        return out;
    }
    // Same byte order as strokeColour: red is the lowest byte and the top byte is ignored.
    Rgb pixel(int x, int y) const
    {
        const uint32_t p = m_host->pixel(x, y);
        return {int(p & 0xff), int(p >> 8 & 0xff), int(p >> 16 & 0xff)};
    }
};

// One step of a sequence: a current colour set, then the add button or a press on an item.
struct Step {
    enum Kind { Add, Press } kind;
    Rgb colour;  // set before an Add
    int item;    // pressed item
};

// One row of the table: the steps to run from a fresh view and the state expected after the last
// one. Slots that are not listed in items are not checked.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<int, Rgb>> items;  // expected colours of these items
    std::vector<int> active;
    // The slot the next add fills. A press moves it to the pressed item, so after pressing item 1
    // it is 1 and an add would overwrite that colour.
    int nextSlot;
    Rgb current;
};

} // namespace

TEST_F(ColourPanel, AddButtonAndItemPressesFillTheSlotsInOrder)
{
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, grey{90, 90, 90};
    // An add stores the current colour in the next slot, makes that slot active and moves on by
    // one. With seven slots, adds one to seven fill 0 to 6, the eighth lands in slot 0 again and
    // leaves 1 as the next.
    const Sequence sequences[] = {
        {"three adds", {{Step::Add, red, 0}, {Step::Add, green, 0}, {Step::Add, blue, 0}},
         {{0, red}, {1, green}, {2, blue}, {3, white}}, {2}, 3, blue},
        {"item 4, two adds",
         {{Step::Press, {}, 4}, {Step::Add, red, 0}, {Step::Add, green, 0}},
         {{4, red}, {5, green}, {3, white}, {6, white}}, {5}, 6, green},
        {"an unfilled item gives white", {{Step::Add, red, 0}, {Step::Press, {}, 3}}, {{0, red}, {3, white}}, {3}, 3,
         white},
        {"a filled item gives its colour",
         {{Step::Add, red, 0}, {Step::Add, green, 0}, {Step::Add, grey, 0}, {Step::Press, {}, 1}},
         {{0, red}, {1, green}, {2, grey}}, {1}, 1, green},
        {"eight adds wrap to slot 0",
         {{Step::Add, red, 0}, {Step::Add, red, 0}, {Step::Add, red, 0}, {Step::Add, red, 0}, {Step::Add, red, 0},
          {Step::Add, red, 0}, {Step::Add, red, 0}, {Step::Add, blue, 0}},
         {{0, blue}, {6, red}}, {0}, 1, blue},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // Slots and the next slot carry over between steps, so every row needs a new view. The
        // view is destroyed while its host still exists; start then sets both up again.
        destroyMainView();
        m_host.reset();
        start(1280, 800);
        for (const Step& step : sequence.steps) {
            if (step.kind == Step::Add) {
                // The colour has to be set before the tap, because the button stores whatever is
                // current at that moment.
                panel()->setRGBColor(step.colour.r, step.colour.g, step.colour.b);
                tapNode(panel()->getAddButton());
            } else {
                tapNode(item(step.item));
            }
        }
        for (const auto& [index, colour] : sequence.items)
            EXPECT_EQ(itemColour(index), colour) << "item " << index;
        EXPECT_EQ(activeItems(), sequence.active);
        EXPECT_EQ(panel()->getNextSlot(), sequence.nextSlot);
        EXPECT_EQ(current(), sequence.current);
        EXPECT_EQ(strokeColour(), sequence.current) << "the canvas view paints with it";
        const ccColor3B swatch = panel()->getCurrentColorSwatch()->getColor();
        EXPECT_EQ((Rgb{swatch.r, swatch.g, swatch.b}), sequence.current);
    }
}

TEST_F(ColourPanel, ItStartsBlackWithWhiteInactiveItemsAndTheLayoutsNumbers)
{
    EXPECT_EQ(current(), (Rgb{0, 0, 0}));
    EXPECT_TRUE(activeItems().empty());
    // The items stand 27.5 apart from 7.5 on: item 3 is at 7.5 + 3 * 27.5 = 90.
    const float xs[] = {7.5f, 35.f, 62.5f, 90.f, 117.5f, 145.f, 172.5f};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(itemColour(i), (Rgb{255, 255, 255}));
        EXPECT_FLOAT_EQ(item(i)->getPositionX(), xs[i]);
        EXPECT_FLOAT_EQ(item(i)->getPositionY(), 30.f);
        EXPECT_EQ(item(i)->getTag(), i);
    }
    EXPECT_FLOAT_EQ(panel()->getColorPicker()->getContentSize().width, 200.f);
    EXPECT_FLOAT_EQ(panel()->getColorPicker()->getContentSize().height, 157.f);
    EXPECT_FLOAT_EQ(panel()->getColorPicker()->getPositionY(), 60.f);
    EXPECT_FLOAT_EQ(panel()->getAddButton()->getPositionX(), 180.f);
    EXPECT_EQ(panel()->getPanelBar()->getDoneButton(), nullptr);
}

// setRGBColor reaches the picker, which reports back (once per part it sets): every report reads the same colour.
TEST_F(ColourPanel, SetRGBColorPostsAndEveryReadIsTheColourSet)
{
    std::vector<Rgb> reads;
    // The notification centre calls a member function of a CCObject, so this small object passes
    // the call on to a lambda that can reach the test's locals.
    struct Reader : CCObject {
        std::function<void()> onPost;
        void heard(CCObject*) { onPost(); }
    };
    Reader* reader = new Reader();
    reader->onPost = [&] { reads.push_back(current()); };
    CCNotificationCenter::sharedNotificationCenter()->addObserver(
        reader, callfuncO_selector(Reader::heard), "notificationColorPickerValueChanged", nullptr);
    const Rgb colours[] = {{10, 200, 30}, {255, 255, 255}, {0, 0, 0}, {7, 7, 250}, {128, 64, 32}};
    for (const Rgb& c : colours) {
        SCOPED_TRACE(::testing::PrintToString(c));
        // Emptied for each colour, so the bounds below count the posts of one call only.
        reads.clear();
        panel()->setRGBColor(c.r, c.g, c.b);
        EXPECT_GE(reads.size(), 1u);
        EXPECT_LE(reads.size(), 2u);
        for (const Rgb& read : reads)
            EXPECT_EQ(read, c) << "a colour set comes back unchanged";
        EXPECT_EQ(current(), c);
        EXPECT_EQ(strokeColour(), c);
    }
    // Channels outside 0..255 are held at the ends.
    panel()->setRGBColor(-40, 300, 128);
    EXPECT_EQ(current(), (Rgb{0, 255, 128}));
    // Must come before the release, or the centre would keep a pointer to a deleted observer.
    CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(reader);
    reader->release();
}

// Every swatch of the process posts the same name; another owner's item changes nothing here.
TEST_F(ColourPanel, AForeignColourItemChangesNothing)
{
    // Fills slot 0 and moves the next slot to 1, which gives the foreign posts a known state they
    // could disturb.
    panel()->setRGBColor(255, 0, 0);
    tapNode(panel()->getAddButton());
    CIColorItem* foreign = CIColorItem::create();
    // The tag of an own slot, together with the active flag and a blue colour, makes the item look
    // like slot 2. A panel that went by the tag alone would turn blue and activate that slot.
    foreign->setTag(2);
    foreign->setColorItemActive(true);
    foreign->setColorItemRGB(0, 0, 255);
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationColorItemActive", foreign);
    // A post without an object, then one with an object of another class: neither may be taken for
    // an item.
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationColorItemActive");
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationColorItemActive",
                                                                       CCInteger::create(3));
    EXPECT_EQ(current(), (Rgb{255, 0, 0}));
    EXPECT_EQ(activeItems(), std::vector<int>{0});
    EXPECT_EQ(panel()->getNextSlot(), 1);
    EXPECT_EQ(panel()->getActiveSlot(), 0);
    EXPECT_EQ(strokeColour(), (Rgb{255, 0, 0}));
}

// Brightness up on the slider, a press right of the wheel's centre and a drag there: the next stroke is red.
TEST_F(ColourPanel, TheWheelRightOfItsCentreAtFullBrightnessPaintsRed)
{
    m_main->toolBrush();
    CIColorPicker* picker = panel()->getColorPicker();
    CIControlSlider* slider = picker->getSlider();
    const CCPoint sliderAt = centreOf(slider);
    // Dragging up from the middle by the bar's whole height runs past its upper end, so the
    // brightness has to stop at its maximum.
    const float travel = slider->getBackgroundSprite()->getContentSize().height;
    m_host->touchBegin(sliderAt.x, sliderAt.y);
    for (float dy = 4.f; dy <= travel; dy += 4.f)
        m_host->touchMove(sliderAt.x, sliderAt.y + dy);
    // The loop moves in steps of 4 and may stop short of the full travel; the release lands
    // exactly on it.
    m_host->touchEnd(sliderAt.x, sliderAt.y + travel);
    EXPECT_NEAR(picker->getBrightness(), 1.0, 1e-6);

    const CCPoint centre = picker->convertToWorldSpace(picker->getWheelCentre());
    const float radius = picker->getWheelRadius();
    // Starts halfway out and ends at 0.95 of the radius, staying inside the wheel. The height
    // stays that of the centre, which keeps the hue at 0.
    m_host->touchBegin(centre.x + radius * 0.5f, centre.y);
    for (float f = 0.55f; f <= 0.95f; f += 0.05f)
        m_host->touchMove(centre.x + radius * f, centre.y);
    m_host->touchEnd(centre.x + radius * 0.95f, centre.y);
    const Rgb colour = current();
    EXPECT_EQ(colour.r, 255);
    // The drag ends just short of the rim, so a little green and blue may remain.
    EXPECT_LE(colour.g, 40);
    EXPECT_EQ(colour.b, colour.g) << "hue 0: as much green as blue";
    EXPECT_EQ(strokeColour(), colour);

    stroke(300.f, 500.f, 400.f);
    // The middle of the stroke, which runs from x 300 to 500 at y 400. The bounds are looser than
    // for the panel's own colour.
    const Rgb painted = pixel(400, 400);
    EXPECT_GT(painted.r, 200);
    EXPECT_LT(painted.g, 60);
    EXPECT_LT(painted.b, 60);
}

// The pick tool on a green stroke: the panel's swatch turns green, and so does the next stroke.
TEST_F(ColourPanel, ThePickToolOnGreenSetsTheSwatchAndTheNextStroke)
{
    m_main->toolBrush();
    m_main->setColor(0, 255, 0);
    // Five strokes 2 points apart, from 296 to 304, make a band with the later tap at y 300 in its
    // middle.
    for (float y = 296.f; y <= 304.f; y += 2.f)
        stroke(300.f, 500.f, y);
    // Moves the current colour away from green, so a green reading afterwards can only come from
    // the pick.
    m_main->setColor(0, 0, 255);
    ASSERT_EQ(current(), (Rgb{0, 0, 255}));
    m_main->toolPickColor();
    m_host->tap(400.f, 300.f);
    m_host->steps(2);
    // The picked colour may differ slightly from pure green, but the swatch and the canvas view
    // must match it exactly.
    const Rgb picked = current();
    EXPECT_LT(picked.r, 40);
    EXPECT_GT(picked.g, 215);
    EXPECT_LT(picked.b, 40);
    const ccColor3B swatch = panel()->getCurrentColorSwatch()->getColor();
    EXPECT_EQ((Rgb{swatch.r, swatch.g, swatch.b}), picked);
    EXPECT_EQ(strokeColour(), picked);

    m_main->toolBrush();
    // Drawn at y 200, well away from the band at 300, so the pixel read there shows the new stroke
    // and not the old green.
    stroke(300.f, 500.f, 200.f);
    const Rgb painted = pixel(400, 200);
    EXPECT_LT(painted.r, 60);
    EXPECT_GT(painted.g, 190);
    EXPECT_LT(painted.b, 60);
}
