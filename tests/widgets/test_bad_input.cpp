// Pictures that are missing or unreadable: each widget lays itself out without the picture, names the file
// once in the log however often it is laid out, and keeps working. The platform slider gives null instead.
#include "WidgetTestSupport.h"

#include "CCMyControlSlider.h"
#include "CIBar.h"
#include "CIColorItem.h"
#include "CIColorPicker.h"
#include "CIControlSlider.h"
#include "CIPanel.h"
#include "CIScrollView.h"
#include "CITabView.h"

#include <fstream>
#include <functional>

using namespace widgettest;

namespace {

// One parameter row. A test run breaks a single picture, so a failure points at that file.
struct BadPicture {
    const char* name;
    bool unreadable;  // present but not an image, else missing
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadPicture for failures to show the name instead of raw bytes.
void PrintTo(const BadPicture& p, std::ostream* os)
{
    *os << p.name << (p.unreadable ? " unreadable" : " missing");
}

// The stand-ins but one, which is missing or holds bytes that are no image.
class BadPictureTest : public WidgetTest, public ::testing::WithParamInterface<BadPicture> {
protected:
    void writePictures() override
    {
        writeStandIns(m_dir.path(), {GetParam().name});
        if (GetParam().unreadable)
            std::ofstream(m_dir.file(GetParam().name)) << "not a picture";
    }
};

// Counts matches that do not overlap, since the search resumes behind the word just found: "aa"
// occurs 2 times in "aaaa". The word must not be empty, or the position would never move on. A
// name inside a longer one counts too, as "bar2.png" does in "cipanel_bar2.png".
int occurrences(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

class NoDelegate : public CIPanelDelegate {
public:
    void closePanel(CCNode*) override { ++closes; }
    void minimizePanel(CCNode*) override {}
    void resizePanel(CCNode*) override {}
    void donePanel(CCNode*) override { ++dones; }
    int closes = 0;
    int dones = 0;
};

class ItemWatcher : public CCObject {
public:
    void onActive(CCObject*) { ++posted; }
    int posted = 0;
};

class Colours : public CIColorPickerDelegate {
public:
    void colorPickerValueChanged(int r, int g, int b) override { last = {r, g, b}; ++heard; }
    // -1 is no channel value, so a picker that reports nothing cannot pass the checks for 128.
    Rgb last{-1, -1, -1};
    int heard = 0;
};

} // namespace

TEST_P(BadPictureTest, TheWidgetWorksWithoutThePictureAndNamesItOnce)
{
    // Capturing starts before the first widget is made, so a message logged by a create() call is
    // counted too.
    testing::internal::CaptureStdout();
    Canvas* canvas = Canvas::create();
    m_scene->addChild(canvas);
    CCLayer* main = CCLayer::create();
    m_scene->addChild(main);

    // Every widget that uses a picture, each laid out twice and then pressed or set.
    CIBar* bar = CIBar::create();
    // If the second layout named the file again, the count checked at the end would be 2.
    bar->setContentSize(CCSize(800, 50));
    bar->setContentSize(CCSize(800, 50));
    bar->setPosition(CCPoint(0, 550));
    main->addChild(bar);

    NoDelegate panelLog;
    CIPanel* panel = CIPanel::create();
    // enable(false) at the end takes the panel off its layer; this reference keeps it alive until
    // the release that follows.
    panel->retain();
    panel->setTag(101);
    panel->setClassName("ColorPanel");
    panel->setContentSize(CCSize(200, 270));
    panel->setContentSize(CCSize(200, 270));
    panel->setPosition(20, 20);
    panel->setPanelDelegate(&panelLog);
    panel->setParentLayer(main);

    Colours colours;
    CIColorPicker* picker = CIColorPicker::create();
    picker->setContentSize(CCSize(200, 157));
    picker->setContentSize(CCSize(200, 157));
    picker->setPosition(CCPoint(300, 20));
    picker->setColorPickerDelegate(&colours);
    main->addChild(picker);

    CIColorItem* item = CIColorItem::create();
    item->setContentSize(CCSize(20, 20));
    item->setContentSize(CCSize(20, 20));
    item->setPosition(CCPoint(520, 20));
    main->addChild(item);

    CITabView* tabs = CITabView::create(2);
    tabs->setContentSize(CCSize(200, 150));
    tabs->setContentSize(CCSize(200, 150));
    tabs->setPosition(CCPoint(300, 300));
    main->addChild(tabs);

    CCLayer* content = CCLayer::create();
    content->setContentSize(CCSize(100, 400));
    CIScrollView* scroll = CIScrollView::create(CCSize(100, 200), content);
    scroll->setDirection(kCCScrollViewDirectionVertical);
    scroll->setPosition(CCPoint(600, 300));
    // The content is 400 high in a view of 200, so the least offset is 200 - 400 = -200, which
    // shows the content's top. The press on the strip's bottom must later bring it to 0.
    scroll->setContentOffset(scroll->minContainerOffset());
    scroll->setVerticalSliderVisible(true);
    scroll->setVerticalSliderVisible(true);
    main->addChild(scroll);
    draw();
    draw();

    m_host->tap(20 + 23.f / 4 + 5, 20 + 270 - 23.f / 2);  // close
    m_host->tap(20 + 200 - 23.f / 4, 20 + 247 + 23.f / 4);  // Done
    // The drag moves by (10, 5), which takes the panel from (20, 20) to the (30, 25) expected
    // below.
    m_host->touchBegin(120, 280);                          // drag by the title bar
    m_host->touchMove(130, 285);
    m_host->touchEnd(130, 285);
    // The press is level with the centre at (382.5, 98.5) and 30 to its right, the direction of
    // hue 0.
    m_host->tap(300 + 82.5f + 30, 20 + 78.5f);  // the wheel, right of its centre
    const double hue = picker->getHue();
    picker->setRGBColor(128, 128, 128);
    ItemWatcher items;
    CCNotificationCenter::sharedNotificationCenter()->addObserver(
        &items, callfuncO_selector(ItemWatcher::onActive), "notificationColorItemActive", nullptr);
    m_host->tap(530, 30);                   // the colour item
    // The watcher lives on the stack while the notification centre is shared by the process, so it
    // has to be taken out before the test returns.
    CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(&items);
    // The canvas hears presses that nobody claims. Comparing its count before and after this one
    // press shows whether the bar claimed it, whatever the earlier presses did.
    const int canvasBefore = canvas->began;
    m_host->tap(400, 575);                  // the bar, between its controls
    const int canvasAfter = canvas->began;
    // Local point (150, 135) of the 200 x 150 view: near the top and in the right half, where the
    // second of the two tabs is.
    m_host->tap(300 + 150, 300 + 135);      // tab 1
    m_host->tap(600 + 92, 300);             // the scroll strip's bottom
    draw();
    std::fflush(stdout);
    // The checks wait until the capture is over, because a failure printed during it would end up
    // in the log text. That is why the hue and the canvas counts were saved on the way.
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(occurrences(log, GetParam().name), 1) << log;
    EXPECT_EQ(panelLog.closes, 1);
    EXPECT_EQ(panelLog.dones, 1);
    EXPECT_TRUE(panel->getPosition().equals(CCPoint(30, 25)));
    EXPECT_EQ(hue, 0.0);
    EXPECT_EQ(colours.last.r, 128);
    EXPECT_EQ(colours.last.g, 128);
    EXPECT_EQ(tabs->getCurrentTab(), 1);
    EXPECT_NEAR(scroll->getContentOffset().y, 0, 1e-3);
    EXPECT_EQ(items.posted, 1);
    EXPECT_EQ(canvasAfter, canvasBefore);
    panel->enable(false);
    panel->release();
    picker->release();
}

// A row must name a picture that the widgets above really load: the test wants exactly one
// mention, and a picture nobody asks for would give 0.
INSTANTIATE_TEST_SUITE_P(
    EveryPicture, BadPictureTest,
    ::testing::Values(BadPicture{"property_bg.png", false}, BadPicture{"property_separator.png", true},
                      BadPicture{"cipanel_background.png", false}, BadPicture{"cipanel_content.png", true},
                      BadPicture{"cipanel_bar.png", false}, BadPicture{"cipanel_close.png", false},
                      BadPicture{"Icon.png", true}, BadPicture{"colour.png", false}, BadPicture{"slider.png", true},
                      BadPicture{"hdt-1.png", false}, BadPicture{"cicolorpicker_sliderbg.png", false},
                      BadPicture{"dian.png", true}, BadPicture{"coloritem.png", false},
                      BadPicture{"citabview_bg.png", true}, BadPicture{"bar2bg.png", false},
                      BadPicture{"bar2.png", true}),
    [](const ::testing::TestParamInfo<BadPicture>& info) {
        std::string name = info.param.name;
        // GoogleTest allows only letters, digits and underscores in these names, and they must be
        // unique: "hdt-1.png" when missing becomes "hdt_1_png_missing".
        for (char& ch : name) {
            // std::isalnum is undefined for negative values, which a plain char may hold, hence
            // the cast.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name + (info.param.unreadable ? "_unreadable" : "_missing");
    });

TEST_F(WidgetTest, ThePlatformSliderGivesNullForAMissingPicture)
{
    // The two calls differ only in the thumb, so the null can come from nothing but the missing
    // file.
    EXPECT_EQ(CCMyControlSlider::create("slider.png", "slider.png", "no_such_thumb.png"), nullptr);
    EXPECT_NE(CCMyControlSlider::create("slider.png", "slider.png", "hdt-1.png"), nullptr);
}
