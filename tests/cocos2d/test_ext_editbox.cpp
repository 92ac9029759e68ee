// Edit box and message box through fakes of the shell's native widgets: settings reach the field, the user's
// actions reach the delegate, text set by the program is not echoed, the field follows the box's place and
// visibility (also its ancestors' and its leaving the scene), focus by program and by a release, and the
// message box's calls.
#include "test_ext_support.h"

#include <sstream>

using namespace extest;

namespace {

// Points at the running fixture's m_field from SetUp to TearDown and is null otherwise. The
// factory hands a field nothing but its owner, so this is how fields reach the log; FakeField::log
// drops its entry when the pointer is null.
std::vector<std::string>* g_field = nullptr;

// Gives "x,y WxH". Default stream formatting prints whole floats without decimals, so a frame
// compares as "70,30 100x30" and a failed check is readable.
std::string str(const CCRect& r)
{
    std::ostringstream s;
    s << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height;
    return s.str();
}

// Records what the edit box asks of its native field.
class FakeField : public CCEditBoxImpl {
public:
    explicit FakeField(CCEditBox* owner) : CCEditBoxImpl(owner) { log("made"); }
    ~FakeField() override { log("destroyed"); }
    void setText(const std::string& text) override
    {
        // Kept beside the log so that a test can ask what the field shows now, whatever was logged
        // or cleared before.
        shownText = text;
        log("text " + text);
    }
    void setFontSize(int size) override { log("font size " + std::to_string(size)); }
    void setFontColor(const ccColor3B& c) override
    {
        log("font colour " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
    }
    void setInputMode(EditBoxInputMode mode) override { log("input mode " + std::to_string(mode)); }
    void setReturnType(KeyboardReturnType type) override { log("return type " + std::to_string(type)); }
    // Frame and visibility keep just their last value and write no log entry, so the exact log
    // comparisons don't depend on how often a step places the field.
    void setFrame(const CCRect& f) override { frame = f; }
    void setVisible(bool v) override { shown = v; }
    void openKeyboard() override { log("focus"); }
    void closeKeyboard() override { log("unfocus"); }

    CCRect frame;
    // Starts false, so a field that has been told nothing counts as hidden.
    bool shown = false;
    std::string shownText;

private:
    void log(const std::string& s)
    {
        if (g_field)
            g_field->push_back(s);
    }
};

// Records the delegate calls in order. The optional onChanged hook lets a test act on the box from
// inside the callback, where a program would correct the text.
class BoxEvents : public CCEditBoxDelegate {
public:
    std::vector<std::string> log;
    std::function<void(CCEditBox*, const std::string&)> onChanged;
    void editBoxEditingDidBegin(CCEditBox*) override { log.push_back("begin"); }
    void editBoxEditingDidEnd(CCEditBox*) override { log.push_back("end"); }
    void editBoxTextChanged(CCEditBox* box, const std::string& text) override
    {
        // Logged before the hook runs, so the entry keeps the text as the user typed it even if
        // the hook then replaces it.
        log.push_back("changed " + text);
        if (onChanged)
            onChanged(box, text);
    }
    void editBoxReturn(CCEditBox*) override { log.push_back("return"); }
};

// Installs the fake field factory around each test. Boxes must be made through makeBox after
// SetUp, because the factory is asked when a box is created.
class EditBoxTest : public ExtTest {
protected:
    void SetUp() override
    {
        ExtTest::SetUp();
        g_field = &m_field;
        CCEditBoxImpl::setFactory([](CCEditBox* owner) { return std::make_unique<FakeField>(owner); });
    }
    void TearDown() override
    {
        // Runs while g_field is still set: a field destroyed in here logs into m_field, which is
        // still alive. The pointer is cleared last.
        ExtTest::TearDown();
        // The factory belongs to the class, not to one box, and would otherwise stay in place for
        // later tests.
        CCEditBoxImpl::setFactory(nullptr);
        g_field = nullptr;
    }
    // The caller gets no reference of its own: a box that is neither added to a node nor retained
    // goes at the next step.
    CCEditBox* makeBox()
    {
        CCEditBox* box = CCEditBox::create(CCSize(100, 30), nine("field.png", 20, 20, QColor(255, 255, 255)));
        box->setDelegate(&m_events);
        return box;
    }
    // The cast is unchecked, so it holds just for boxes made while the fixture's factory is
    // installed.
    static FakeField* field(CCEditBox* box) { return static_cast<FakeField*>(box->getImpl()); }
    std::vector<std::string> m_field;
    BoxEvents m_events;
};

} // namespace

TEST_F(EditBoxTest, SettingsReachTheFieldAndProgramTextIsNotEchoed)
{
    CCEditBox* box = makeBox();
    ASSERT_NE(box, nullptr);
    // Asserted because front() on an empty vector is undefined.
    ASSERT_FALSE(m_field.empty());
    EXPECT_EQ(m_field.front(), "made");
    EXPECT_TRUE(box->getContentSize().equals(CCSize(100, 30)));
    EXPECT_TRUE(box->getBackgroundSprite()->getPreferredSize().equals(CCSize(100, 30)));
    m_field.clear();

    box->setFontSize(8);
    box->setFontColor(ccc3(0, 0, 0));
    box->setInputMode(kEditBoxInputModeDecimal);
    box->setReturnType(kKeyboardReturnTypeDefault);
    box->setText("0.0");
    // Null is ignored: it adds no log entry and "0.0" stays the text, as the next two checks show.
    box->setText(nullptr);
    // Enumerators are logged as numbers, so decimal input appears as 5 and the default return type
    // as 0.
    EXPECT_EQ(m_field, (std::vector<std::string>{"font size 8", "font colour 0,0,0", "input mode 5", "return type 0",
                                                 "text 0.0"}));
    EXPECT_STREQ(box->getText(), "0.0");
    EXPECT_EQ(box->getInputMode(), kEditBoxInputModeDecimal);
    EXPECT_TRUE(m_events.log.empty()) << "text set by the program is not a change";

    m_field.clear();
    // The step drops the creating reference, which leaves the one taken here as the last; release
    // then destroys the box and its field.
    box->retain();
    m_host->step();
    box->release();  // the last reference: the field goes with the box
    EXPECT_EQ(m_field, (std::vector<std::string>{"destroyed"}));
}

TEST_F(EditBoxTest, UserActionsReachTheDelegate)
{
    CCEditBox* box = makeBox();
    // Like a transform bar: each change rewrites the text from a value the text was turned into.
    m_events.onChanged = [](CCEditBox* b, const std::string& text) {
        // Stands in for a range limit: "400" becomes "360.0", other text goes back unchanged.
        const std::string clamped = text == "400" ? "360.0" : text;
        // Sets the text from within the change callback. If that were reported as a change, this
        // hook would be entered again from inside itself.
        b->setText(clamped.c_str());
    };
    // The field... calls are what a native widget makes on its box when the user acts.
    box->fieldEditingDidBegin();
    box->fieldTextChanged("4");
    box->fieldTextChanged("40");
    box->fieldTextChanged("400");
    box->fieldReturn();
    box->fieldEditingDidEnd();
    // Three typed texts give three changes; there is no fourth entry for the "360.0" set by the
    // hook.
    EXPECT_EQ(m_events.log, (std::vector<std::string>{"begin", "changed 4", "changed 40", "changed 400", "return",
                                                      "end"}));
    EXPECT_STREQ(box->getText(), "360.0");
    EXPECT_EQ(field(box)->shownText, "360.0");

    // Without a delegate the box still takes the typed text, and the log stays at its six entries.
    box->setDelegate(nullptr);
    box->fieldTextChanged("7");
    box->fieldReturn();
    EXPECT_STREQ(box->getText(), "7");
    EXPECT_EQ(m_events.log.size(), 6u);
}

TEST_F(EditBoxTest, FieldFollowsPlaceAndVisibility)
{
    CCEditBox* box = makeBox();
    EXPECT_FALSE(field(box)->shown) << "not in the scene yet";

    CCLayer* bar = CCLayer::create();
    bar->setContentSize(CCSize(320, 50));
    bar->setPosition(CCPoint(10, 20));
    box->setAnchorPoint(CCPoint(0.f, 0.5f));
    box->setPosition(CCPoint(60, 25));
    bar->addChild(box);
    m_scene->addChild(bar);
    m_host->step();
    EXPECT_TRUE(field(box)->shown);
    // The bar's (10, 20) plus the box's (60, 25) is (70, 45); the anchor (0, 0.5) takes half the
    // height of 30 off y, giving 70,30.
    EXPECT_EQ(str(field(box)->frame), "70,30 100x30");

    struct Case {
        const char* name;
        std::function<void()> act;
        // False means the field must be right as soon as the action returns. Changes of a parent's
        // position or visibility get one step to arrive.
        bool stepFirst;
        bool shown;
        const char* frame;
    };
    // The cases share one box and build on each other, so their order matters. After the parent
    // moves, x is 110 + 80 = 190; the last anchor change takes off half the width, 190 - 50 = 140.
    // While hidden, the field keeps its last frame.
    const Case cases[] = {
        {"the box moves", [&] { box->setPosition(CCPoint(80, 25)); }, false, true, "90,30 100x30"},
        {"its parent moves", [&] { bar->setPosition(CCPoint(110, 20)); }, true, true, "190,30 100x30"},
        {"the box is hidden", [&] { box->setVisible(false); }, false, false, "190,30 100x30"},
        {"and shown", [&] { box->setVisible(true); }, false, true, "190,30 100x30"},
        {"its parent is hidden", [&] { bar->setVisible(false); }, true, false, "190,30 100x30"},
        {"and shown", [&] { bar->setVisible(true); }, true, true, "190,30 100x30"},
        {"its parent leaves the scene", [&] { bar->removeFromParentAndCleanup(false); }, false, false,
         "190,30 100x30"},
        {"and comes back", [&] { m_scene->addChild(bar); }, false, true, "190,30 100x30"},
        {"the anchor changes", [&] { box->setAnchorPoint(CCPoint(0.5f, 0.5f)); }, false, true, "140,30 100x30"},
    };
    // Removing the bar drops the scene's reference; without this one the bar and its box would be
    // gone before the later cases use them.
    bar->retain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        if (c.stepFirst)
            m_host->step();
        EXPECT_EQ(field(box)->shown, c.shown);
        EXPECT_EQ(str(field(box)->frame), c.frame);
    }
    bar->release();
}

TEST_F(EditBoxTest, FocusByProgramAndByARelease)
{
    CCEditBox* box = makeBox();
    box->setPosition(CCPoint(160, 120));  // x 110..210, y 105..135
    box->setTouchPriority(-10);
    m_scene->addChild(box);
    m_host->step();
    m_field.clear();

    // Calls the handler directly and with a null sender, as a program would to give the box focus.
    box->touchDownAction(nullptr, CCControlEventTouchUpInside);
    EXPECT_EQ(m_field, (std::vector<std::string>{"focus"}));

    // The tap lies inside the box and adds one more entry, so the log goes from one to two and
    // must stay there.
    m_host->tap(150, 120);
    EXPECT_EQ(m_field.size(), 2u);
    m_host->touchBegin(150, 120);
    // x 250 is past the right edge at 210, so the press ends outside the box.
    m_host->touchMove(250, 120);
    m_host->touchEnd(250, 120);
    EXPECT_EQ(m_field.size(), 2u) << "released outside";
    box->setEnabled(false);
    m_host->tap(150, 120);
    EXPECT_EQ(m_field.size(), 2u) << "disabled";
}

TEST_F(EditBoxTest, WithoutAFactoryTheBoxKeepsItsText)
{
    CCEditBoxImpl::setFactory(nullptr);
    CCEditBox* box = makeBox();
    ASSERT_NE(box, nullptr);
    // Checked with dynamic_cast because the unchecked cast in field() would be wrong for an object
    // that is not a FakeField.
    EXPECT_EQ(dynamic_cast<FakeField*>(box->getImpl()), nullptr);
    box->setText("abc");
    // Focus, entering the scene and a frame must all work without a native field and leave the
    // text alone.
    box->touchDownAction(nullptr, CCControlEventTouchUpInside);
    m_scene->addChild(box);
    m_host->step();
    EXPECT_STREQ(box->getText(), "abc");

    // A factory that makes nothing falls back the same way.
    CCEditBoxImpl::setFactory([](CCEditBox*) { return std::unique_ptr<CCEditBoxImpl>(); });
    CCEditBox* other = makeBox();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->getImpl(), nullptr);
    EXPECT_EQ(CCEditBox::create(CCSize(10, 10), nullptr), nullptr) << "no background";
}

namespace {

class FakePresenter : public CCMessageBoxPresenter {
public:
    void showMessageBox(const std::string& message, const std::string& title) override
    {
        // Title first, although the message is the first argument, so the expected strings read
        // the other way round from the calls.
        calls.push_back(title + " | " + message);
    }
    std::vector<std::string> calls;
};

} // namespace

TEST(MessageBoxTest, GoesToThePresenterWithoutWaiting)
{
    FakePresenter presenter;
    CCMessageBoxSetPresenter(&presenter);
    EXPECT_EQ(CCMessageBoxGetPresenter(), &presenter);
    CCMessageBox("The current layer is hidden", "Please set the layer visible!");
    CCMessageBox("", "Edit the playing Layer!");
    // Null arguments arrive as empty strings, which leaves just the separator, " | ".
    CCMessageBox(nullptr, nullptr);
    EXPECT_EQ(presenter.calls, (std::vector<std::string>{"Please set the layer visible! | The current layer is hidden",
                                                         "Edit the playing Layer! | ", " | "}));

    // The presenter is a local object, so the global pointer to it has to be cleared before the
    // test ends. The next message no longer reaches it and the count stays at 3.
    CCMessageBoxSetPresenter(nullptr);
    CCMessageBox("logged only", "no presenter");
    EXPECT_EQ(presenter.calls.size(), 3u);
    EXPECT_EQ(CCMessageBoxGetPresenter(), nullptr);
}
