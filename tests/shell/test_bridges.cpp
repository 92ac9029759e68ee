// The colour and font dialogs as the scene's bars see them: which notification a colour makes for which
// owner, the components' arithmetic, the font's file, and the pointer position bridge.
#include "PanelDialogs.h"
#include "ShellBridge.h"
#include "ShellTestSupport.h"

#include <QColorDialog>
#include <QCursor>
#include <QFontDialog>
#include <QGuiApplication>
#include <QScreen>

#include <filesystem>
#include <memory>
#include <optional>

using namespace cocos2d;
using namespace shelltest;

namespace {

// One notification as received. ints holds only the keys that came as CCInteger, and an empty
// fontSize means that none came, which differs from a size of 0.
struct Posted {
    std::string name;
    std::map<std::string, int> ints;
    std::string fontName;
    std::optional<float> fontSize;
};

// Keeps the text and filter bar notifications in order of arrival. The centre calls its observers
// during the post, so posts is complete as soon as the signal that caused it returns.
class Recorder : public CCObject {
public:
    Recorder()
    {
        CCNotificationCenter* c = CCNotificationCenter::sharedNotificationCenter();
        c->addObserver(this, callfuncO_selector(Recorder::fontColor), "notificationTextFontColorChanged", nullptr);
        c->addObserver(this, callfuncO_selector(Recorder::edgeColor), "notificationTextEdgeColorChanged", nullptr);
        c->addObserver(this, callfuncO_selector(Recorder::filterColor), "notificationSetImageFilterBarColorBtn",
                       nullptr);
        c->addObserver(this, callfuncO_selector(Recorder::font), "notificationTextFontChanged", nullptr);
    }
    ~Recorder() override { CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(this); }

    void fontColor(CCObject* o) { record("notificationTextFontColorChanged", o); }
    void edgeColor(CCObject* o) { record("notificationTextEdgeColorChanged", o); }
    void filterColor(CCObject* o) { record("notificationSetImageFilterBarColorBtn", o); }
    void font(CCObject* o) { record("notificationTextFontChanged", o); }

    std::vector<Posted> posts;

private:
    // An entry that is missing or of another type is left out, not stored as 0. That lets the
    // tests check that a key is absent, and makes ints.at() throw when an expected one did not
    // come.
    void record(const char* name, CCObject* o)
    {
        Posted p{name, {}, {}, {}};
        auto* dict = dynamic_cast<CCDictionary*>(o);
        for (const char* key : {"red", "green", "blue", "alpha", "paramIndex", "type"})
            if (auto* v = dict ? dynamic_cast<CCInteger*>(dict->objectForKey(key)) : nullptr)
                p.ints[key] = v->getValue();
        if (auto* s = dict ? dynamic_cast<CCString*>(dict->objectForKey("fontName")) : nullptr)
            p.fontName = s->getCString();
        if (auto* f = dict ? dynamic_cast<CCFloat*>(dict->objectForKey("fontSize")) : nullptr)
            p.fontSize = f->getValue();
        posts.push_back(p);
    }
};

// Puts a colour into the shared dialog as a user's pick would.
void pick(const QColor& c)
{
    // Emits the signal without changing the dialog's own colour, so the same colour can be picked
    // twice in a row; setCurrentColor would stay silent the second time.
    emit sharedColorPanel()->currentColorChanged(c);
}

} // namespace

TEST(ColorPanel, ColoursBecomeTheNotificationOfTheirTag)
{
    app();
    Recorder rec;
    // Components are scaled by 255 and the fraction is dropped: 0.999 gives 254.7 and so 254, and
    // 0.5 gives 127.5 and so 127. Rounding would turn them into 255 and 128. For the two filter
    // rows paramIndex is the tag less 500, so 503 gives 3 and 500 gives 0.
    struct Case {
        int tag;
        QColor colour;
        const char* name;
        int r, g, b, a;
        int paramIndex;  // -1: no such key
    } cases[] = {
        {551, QColor::fromRgbF(1, 0, 0, 1), "notificationTextFontColorChanged", 255, 0, 0, 255, -1},
        {552, QColor::fromRgbF(0.999f, 0.5f, 0, 1), "notificationTextEdgeColorChanged", 254, 127, 0, 255, -1},
        {503, QColor::fromRgbF(0, 0, 1, 0.5f), "notificationSetImageFilterBarColorBtn", 0, 0, 255, 127, 3},
        {500, QColor(10, 20, 30, 40), "notificationSetImageFilterBarColorBtn", 10, 20, 30, 40, 0},
        // Colours of other forms give their RGB components.
        {551, QColor::fromCmykF(0, 1, 1, 0), "notificationTextFontColorChanged", 255, 0, 0, 255, -1},
        {551, QColor::fromHsvF(0, 0, 1), "notificationTextFontColorChanged", 255, 255, 255, 255, -1},
    };
    for (const Case& c : cases) {
        // Each round makes a new owner, which becomes the dialog's target and is gone before the
        // next round.
        auto owner = std::make_unique<MyColorPanelMac>(c.tag);
        // Cleared after the owner is made, so that only the pick is counted.
        rec.posts.clear();
        pick(c.colour);
        // Fatal, because posts[0] is read next. Exactly one post also shows that a colour does not
        // reach the other tags' notifications.
        ASSERT_EQ(rec.posts.size(), 1u) << c.tag;
        const Posted& p = rec.posts[0];
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.ints.at("red"), c.r) << c.tag;
        EXPECT_EQ(p.ints.at("green"), c.g) << c.tag;
        EXPECT_EQ(p.ints.at("blue"), c.b) << c.tag;
        EXPECT_EQ(p.ints.at("alpha"), c.a) << c.tag;
        if (c.paramIndex >= 0) {
            EXPECT_EQ(p.ints.at("paramIndex"), c.paramIndex);
            EXPECT_EQ(p.ints.at("type"), 4);
        } else {
            // The text colours must come without the filter bar's two keys, not with them set to
            // 0.
            EXPECT_EQ(p.ints.count("paramIndex"), 0u);
            EXPECT_EQ(p.ints.count("type"), 0u);
        }
    }
}

TEST(ColorPanel, TheNewestOwnerIsTheOnlyTargetAndAGoneOwnerHearsNothing)
{
    app();
    Recorder rec;
    auto text = std::make_unique<MyColorPanelMac>(551);
    QColorDialog* dialog = sharedColorPanel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // The first owner is still alive here, so the single post below shows that the newer one
    // replaced it instead of joining it.
    auto filter = std::make_unique<MyColorPanelMac>(503);
    EXPECT_EQ(sharedColorPanel(), dialog);  // one dialog for every owner
    rec.posts.clear();
    // The dialog's own colour change, as the user's picking makes it.
    dialog->setCurrentColor(dialog->currentColor() == Qt::green ? Qt::blue : Qt::green);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].name, "notificationSetImageFilterBarColorBtn");
    EXPECT_EQ(rec.posts[0].ints.at("paramIndex"), 3);

    // The target does not fall back to the older owner: text still exists, yet the next pick posts
    // nothing.
    filter.reset();
    rec.posts.clear();
    pick(Qt::red);
    EXPECT_TRUE(rec.posts.empty());
    EXPECT_TRUE(dialog->isVisible());  // the owner goes, the dialog stays

    // A static call that needs no owner. It hides the shared dialog although text is still alive.
    MyColorPanelMac::closeColorPanelMac();
    EXPECT_FALSE(dialog->isVisible());
    text.reset();
}

TEST(FontPanel, StartsAtSeventyTwoPointsAndPostsTheFontsFile)
{
    app();
    Recorder rec;
    auto owner = std::make_unique<MyFontPanelMac>();
    QFontDialog* dialog = sharedFontPanel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->currentFont().pointSize(), 72);

    rec.posts.clear();
    // The test needs DejaVu Sans installed, since the post must name a real file of that family.
    QFont dejavu(QStringLiteral("DejaVu Sans"));
    dejavu.setPointSizeF(20.5);
    emit dialog->currentFontChanged(dejavu);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].name, "notificationTextFontChanged");
    // Despite its key, fontName carries the path of the font's file and not the family name.
    EXPECT_TRUE(std::filesystem::is_regular_file(rec.posts[0].fontName)) << rec.posts[0].fontName;
    EXPECT_NE(std::filesystem::path(rec.posts[0].fontName).filename().string().find("DejaVuSans"),
              std::string::npos)
        << rec.posts[0].fontName;
    // Fatal, because the optional is dereferenced next.
    ASSERT_TRUE(rec.posts[0].fontSize.has_value());
    // 20.5 has an exact float value, so plain equality works, and the half point shows that the
    // size is not cut to a whole number.
    EXPECT_EQ(*rec.posts[0].fontSize, 20.5f);

    // A font fontconfig holds no file for changes nothing.
    rec.posts.clear();
    emit dialog->currentFontChanged(QFont(QStringLiteral("No Such Family For Tavrin")));
    EXPECT_TRUE(rec.posts.empty());

    // The same font posted a moment ago, so the silence after this comes from the missing owner
    // and not from the font.
    owner.reset();
    emit dialog->currentFontChanged(dejavu);
    EXPECT_TRUE(rec.posts.empty());
    MyFontPanelMac::closeFontPanelMac();
    EXPECT_FALSE(dialog->isVisible());
}

TEST(FontPanel, FileFollowsFamilyWeightAndSlant)
{
    app();
    QFont regular(QStringLiteral("DejaVu Sans"));
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setWeight(QFont::Bold);
    const std::string r = fontFilePath(regular), b = fontFilePath(bold);
    EXPECT_NE(r, "");
    EXPECT_NE(b, "");
    // One family, two weights: the file has to be chosen by more than the family name.
    EXPECT_NE(r, b);
    EXPECT_NE(b.find("Bold"), std::string::npos) << b;
    // A family that is not installed gives no path at all, where ordinary font matching would
    // offer a substitute.
    EXPECT_EQ(fontFilePath(QFont(QStringLiteral("No Such Family For Tavrin"))), "");
    EXPECT_EQ(fontFilePath(QFont(QString())), "");
}

TEST(MousePosition, ScreenPositionFromTheBottomLeft)
{
    app();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect g = screen->geometry();
    QCursor::setPos(screen, 123, 200);
    // The window system moves the pointer in its own time, so the test waits up to two seconds for
    // the new position before asking the bridge.
    ASSERT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(123, 200); }, 2000));
    // Starting values that differ from the expected ones, so an output left unwritten is noticed.
    int x = -1, y = -1;
    EXPECT_EQ(GetMousePotion(&x, &y), 0);
    EXPECT_EQ(x, 123);
    // Qt counts y down from the top and the bridge counts it up from the bottom. On a screen 768
    // high that starts at 0, 200 becomes 568.
    EXPECT_EQ(y, g.y() + g.height() - 200);
    // Both outputs may be null, and the call still reports 0.
    EXPECT_EQ(GetMousePotion(nullptr, nullptr), 0);
}
