// The toolbar and menus: which action each segment and key sends, the panel toggles, playback's disabled
// controls, the groups the user hides, and the Help menu's address.
#include "ToolbarMenus.h"
#include "TutorialWindow.h"
#include "test_toolbar_fixture.h"

#include "ShellBridge.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QMenu>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

#include <vector>

using namespace shelltest;

namespace {

// Every handler name the toolbar and menus may send, each recording itself.
const char* const kAllHandlers[] = {
    "newButtonPressed", "openButtonPressed", "saveButtonPressed", "saveAsButtonPressed", "importImage",
    "exportImage", "copy", "paste", "undo", "redo", "play", "showToolPanel", "showColorPanel", "showLayerPanel",
    "showPropertyPanel", "cancelSelection", "canvasZoomUp", "canvasZoomDown", "canvasZoomLeft", "canvasZoomRight",
    "layerZoomUp", "layerZoomDown", "layerZoomLeft", "layerZoomRight", "brushButtonPressed", "eraserButtonPressed",
    "textButtonPressed", "imageButtonPressed", "playButtonPressed", "pickColorButtonPressed",
    "canvasZoomButtonPressed", "toggleFullScreen", "exitFullScreen", "helpMenu", "terminate"};

// The names of the actions sent, in the order they were sent. Tests clear it before each step so
// that an extra call shows up as well as a missing one.
struct Recorded {
    std::vector<std::string> calls;
};

// Gives each test a fresh main window with its toolbar and menus, outside the application. The
// handlers do nothing but record their names, and settings go to the test's own temporary folder.
class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ::setenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").c_str(), 1);
        // Groups the user hid are remembered in the settings, and a new toolbar applies them. The
        // settings are therefore emptied after the folder is redirected and before make() builds
        // the toolbar.
        QSettings().clear();
        make();
    }
    void TearDown() override
    {
        // The window goes while the settings folder is still redirected, so a setting saved during
        // its destruction would not reach the user's real configuration.
        m_window.reset();
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Builds the window and its toolbar. A test may call this again to stand for the next window;
    // the previous window is destroyed then, so pointers to its controls must be fetched anew.
    void make()
    {
        m_window = std::make_unique<QMainWindow>();
        m_window->setCentralWidget(new QWidget());
        ToolbarMenus::Handlers handlers;
        // The name is captured by value. It points to a string literal in the static table, so it
        // stays valid for as long as the handler exists.
        for (const char* name : kAllHandlers)
            handlers[name] = [this, name] { m_record.calls.push_back(name); };
        m_bars = new ToolbarMenus(m_window.get(), handlers);
        m_window->resize(1000, 300);
    }

    // Keyboard shortcuts need an active window. A failed ASSERT in here returns from this helper
    // only, so the calling test carries on.
    void showActive()
    {
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Declared first and so destroyed last, after the window that may still use the folder.
    tavrin::test::TempDir m_dir;
    std::unique_ptr<QMainWindow> m_window;
    ToolbarMenus* m_bars = nullptr;
    Recorded m_record;
};

// What one toolbar group should look like. The three lists run in parallel, with the segment
// number as their index.
struct GroupCase {
    const char* identifier;
    std::vector<std::string> actions;  // segment order
    std::vector<std::string> labels;
    std::vector<std::string> toolTips;
};

// The order of the groups matters, because tags are numbered on from one group to the next: files
// 0 to 2, import and export 3 and 4, undo and redo 5 and 6, playback 7, panels 8 to 11.
const GroupCase kGroups[] = {
    {"File Operation Item Identifier",
     {"newButtonPressed", "openButtonPressed", "saveButtonPressed"},
     {"New", "Open", "Save"},
     {"New", "Open", "Save"}},
    {"Import Export Item Identifier", {"importImage", "exportImage"}, {"Import", "Export"},
     {"Import Image", "Export Image"}},
    {"Undo Redo Item Identifier", {"undo", "redo"}, {"Undo", "Redo"}, {"Undo", "Redo"}},
    {"Play Item Identifier", {"play"}, {"Playback"}, {"Playback"}},
    {"Panels Show Item Identifier",
     {"showToolPanel", "showColorPanel", "showLayerPanel", "showPropertyPanel"},
     {"Tool", "Color", "Layer", "Property"},
     {"Tool", "Color", "Layer", "Property"}},
};

} // namespace

TEST_F(ToolbarTest, GroupsStandInTheirOrderWithSpacesAndSeparators)
{
    EXPECT_EQ(m_bars->toolbar()->objectName(), QStringLiteral("Tavrin Toolbar Identifier"));
    const QStringList expected = {
        "File Operation Item Identifier", "Space Item Identifier", "Separator Item Identifier",
        "Import Export Item Identifier", "Space Item Identifier", "Separator Item Identifier",
        "Undo Redo Item Identifier", "Space Item Identifier", "Separator Item Identifier", "Play Item Identifier",
        "Flexible Space Item Identifier", "Separator Item Identifier", "Panels Show Item Identifier"};
    EXPECT_EQ(ToolbarMenus::toolbarDefaultItemIdentifiers(), expected);
    EXPECT_EQ(ToolbarMenus::toolbarAllowedItemIdentifiers(), expected);

    // The toolbar's items are those, one widget or separator each, in that order.
    const QList<QAction*> items = m_bars->toolbar()->actions();
    // Both lists are walked with one index below, so differing lengths have to end the test here.
    ASSERT_EQ(items.size(), expected.size());
    for (int i = 0; i < items.size(); ++i) {
        if (expected[i] == QLatin1String("Separator Item Identifier")) {
            // Three kinds of item are told apart: separators, the groups, which carry their
            // identifier as object name, and spaces, of which it is only required that they are
            // not separators.
            EXPECT_TRUE(items[i]->isSeparator()) << i;
        } else if (ToolbarMenus::validateToolbarItem(expected[i]))
            EXPECT_EQ(items[i]->objectName(), expected[i]) << i;
        else
            EXPECT_FALSE(items[i]->isSeparator()) << i;
    }
}

TEST_F(ToolbarTest, EverySegmentGetsAtLeastItsOwnWidth)
{
    m_window->show();
    // The widths compared below are set by the layout, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    for (const GroupCase& g : kGroups) {
        SegmentedControl* control = m_bars->group(QString::fromLatin1(g.identifier));
        int sum = 0;
        for (int i = 0; i < control->segmentCount(); ++i) {
            EXPECT_GE(control->segment(i)->width(), control->segment(i)->minimumSizeHint().width()) << i;
            sum += control->segment(i)->minimumSizeHint().width();
        }
        // The group must be wide enough for its segments side by side. Segments needing 40, 42 and
        // 41 pixels would call for at least 123.
        EXPECT_GE(control->minimumWidth(), sum) << g.identifier;
        EXPECT_GE(control->maximumWidth(), control->minimumWidth()) << g.identifier;
    }
}

TEST_F(ToolbarTest, EachTagSendsItsOneActionAndOtherTagsNothing)
{
    // Runs on across the groups and is not reset for each one, which is how the toolbar numbers
    // its segments.
    int tag = 0;
    for (const GroupCase& g : kGroups) {
        SegmentedControl* control = m_bars->group(QString::fromLatin1(g.identifier));
        ASSERT_NE(control, nullptr) << g.identifier;
        ASSERT_EQ(control->segmentCount(), int(g.actions.size())) << g.identifier;
        for (int i = 0; i < control->segmentCount(); ++i, ++tag) {
            EXPECT_EQ(control->tagForSegment(i), tag);
            EXPECT_EQ(control->segment(i)->text().toStdString(), g.labels[size_t(i)]);
            EXPECT_EQ(control->segment(i)->toolTip().toStdString(), g.toolTips[size_t(i)]);
            EXPECT_FALSE(control->segment(i)->icon().isNull()) << tag;
            m_record.calls.clear();
            // The action is reached in two ways, through a click on the segment and directly by
            // its tag. Each must record exactly one call.
            control->click(i);
            EXPECT_EQ(m_record.calls, std::vector<std::string>{g.actions[size_t(i)]}) << "tag " << tag;
            m_record.calls.clear();
            m_bars->sendActionForTag(tag);
            EXPECT_EQ(m_record.calls, std::vector<std::string>{g.actions[size_t(i)]}) << "tag " << tag;
        }
    }
    EXPECT_EQ(tag, 12);
    m_record.calls.clear();
    // 12 is the first number past the last tag, 11. Tags out of range must be ignored without
    // sending anything.
    for (int outside : {12, -1, 100})
        m_bars->sendActionForTag(outside);
    EXPECT_TRUE(m_record.calls.empty());
}

TEST_F(ToolbarTest, MomentaryGroupsKeepNothingSelectedAndPanelTogglesStartSelected)
{
    SegmentedControl* undoRedo = m_bars->group(QStringLiteral("Undo Redo Item Identifier"));
    ASSERT_NE(undoRedo, nullptr);
    undoRedo->click(1);
    EXPECT_EQ(m_record.calls, std::vector<std::string>{"redo"});
    // In a momentary group a click sends its action and leaves no selection behind, which reads as
    // tag -1.
    EXPECT_EQ(undoRedo->selectedTag(), -1);
    EXPECT_FALSE(undoRedo->isSelectedForSegment(1));
    EXPECT_FALSE(undoRedo->segment(1)->isCheckable());

    SegmentedControl* panels = m_bars->segControl();
    // The shortcut accessor must return the same control as the lookup by identifier, not a second
    // one.
    ASSERT_EQ(panels, m_bars->group(QStringLiteral("Panels Show Item Identifier")));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(panels->segment(i)->isCheckable());
        EXPECT_TRUE(m_bars->panelSegment(i)) << i;
    }
    // Switching one panel off must leave its neighbours alone. The constant stands for segment 1,
    // as the next line reads it back.
    m_bars->setPanelSegment(ToolbarMenus::kColorPanel, false);
    EXPECT_FALSE(m_bars->panelSegment(1));
    EXPECT_TRUE(m_bars->panelSegment(0));
}

TEST_F(ToolbarTest, OnlyTheFiveGroupIdentifiersMakeItems)
{
    for (const GroupCase& g : kGroups) {
        EXPECT_TRUE(ToolbarMenus::validateToolbarItem(QString::fromLatin1(g.identifier)));
        // The returned control belongs to the caller here, and the unique_ptr deletes it.
        std::unique_ptr<SegmentedControl> made(m_bars->itemForItemIdentifier(QString::fromLatin1(g.identifier)));
        EXPECT_NE(made, nullptr);
    }
    // A space is a valid toolbar entry but not a group, so it makes no item. The last name differs
    // from a real one in letter case alone, which shows that identifiers are compared exactly.
    for (const char* other : {"New Document Item Identifier", "Space Item Identifier", "", "Play item identifier"}) {
        EXPECT_FALSE(ToolbarMenus::validateToolbarItem(QString::fromLatin1(other))) << other;
        EXPECT_EQ(m_bars->itemForItemIdentifier(QString::fromLatin1(other)), nullptr) << other;
    }
}

TEST_F(ToolbarTest, KeysSendTheirActions)
{
    // Without an active window the key presses below would not trigger the shortcuts.
    showActive();
    // Ctrl+S and Ctrl+Z also appear with Shift, where they must send a different action and not
    // the plain one as well.
    struct Case { Qt::Key key; Qt::KeyboardModifiers mods; const char* action; } cases[] = {
        {Qt::Key_N, Qt::ControlModifier, "newButtonPressed"},
        {Qt::Key_O, Qt::ControlModifier, "openButtonPressed"},
        {Qt::Key_S, Qt::ControlModifier, "saveButtonPressed"},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "saveAsButtonPressed"},
        {Qt::Key_I, Qt::ControlModifier, "importImage"},
        {Qt::Key_E, Qt::ControlModifier, "exportImage"},
        {Qt::Key_Z, Qt::ControlModifier, "undo"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "redo"},
        {Qt::Key_C, Qt::ControlModifier, "copy"},
        {Qt::Key_V, Qt::ControlModifier, "paste"},
        {Qt::Key_D, Qt::ControlModifier, "cancelSelection"},
        {Qt::Key_F11, Qt::NoModifier, "toggleFullScreen"},
        {Qt::Key_Q, Qt::ControlModifier, "terminate"},
    };
    for (const Case& c : cases) {
        m_record.calls.clear();
        QTest::keyClick(m_window.get(), c.key, c.mods);
        EXPECT_EQ(m_record.calls, std::vector<std::string>{c.action}) << c.action;
    }
}

TEST_F(ToolbarTest, EveryActionHasAMenuItem)
{
    for (const char* name : kAllHandlers) {
        // Menu items are looked up by the name of the handler they send, so a handler without an
        // item is found here as null.
        QAction* item = m_bars->menuAction(name);
        ASSERT_NE(item, nullptr) << name;
        m_record.calls.clear();
        item->trigger();
        EXPECT_EQ(m_record.calls, std::vector<std::string>{name});
    }
    EXPECT_EQ(m_bars->fileMenu()->title(), QStringLiteral("&File"));
    EXPECT_EQ(m_bars->helpMenu()->title(), QStringLiteral("&Help"));
}

TEST_F(ToolbarTest, PlaybackSwitchesOffFiveGroupsThreeMenusAndFourItemsButNotQuit)
{
    showActive();
    m_bars->makeToolbarAndMenuEnable(false);
    for (const GroupCase& g : kGroups) {
        SegmentedControl* control = m_bars->group(QString::fromLatin1(g.identifier));
        EXPECT_FALSE(control->isEnabled()) << g.identifier;
    }
    for (QMenu* menu : {m_bars->fileMenu(), m_bars->editMenu(), m_bars->toolMenu()})
        for (QAction* item : menu->actions()) {
            // Quit sits in one of these menus and is the one item that must stay usable during
            // playback.
            if (!item->isSeparator() && item != m_bars->quitAction()) {
                EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
            }
        }
    // These four items are switched off one by one, while the property panel and full screen items
    // checked below stay enabled.
    for (QAction* item : {m_bars->canvasZoomMenuItem(), m_bars->colorPanelMenuItem(), m_bars->toolPanelMenuItem(),
                          m_bars->layerPanelMenuItem()})
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    EXPECT_TRUE(m_bars->quitAction()->isEnabled());
    EXPECT_TRUE(m_bars->menuAction("showPropertyPanel")->isEnabled());
    EXPECT_TRUE(m_bars->menuAction("toggleFullScreen")->isEnabled());

    // Keys follow their items: Save is off, Quit still works.
    m_record.calls.clear();
    // The shortcut of a disabled item must send nothing, so the record holds just the call from
    // Ctrl+Q.
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(m_record.calls, std::vector<std::string>{"terminate"});

    m_bars->makeToolbarAndMenuEnable(true);
    for (const GroupCase& g : kGroups)
        EXPECT_TRUE(m_bars->group(QString::fromLatin1(g.identifier))->isEnabled());
    // One item from a disabled menu and one that is disabled singly stand for the two ways in
    // which items were switched off.
    EXPECT_TRUE(m_bars->menuAction("saveButtonPressed")->isEnabled());
    EXPECT_TRUE(m_bars->canvasZoomMenuItem()->isEnabled());
}

TEST_F(ToolbarTest, GroupsHiddenFromTheContextMenuStayHiddenInTheNextWindow)
{
    // The menu is made anew for the caller, who has to delete it.
    std::unique_ptr<QMenu> menu(m_bars->makeToolbarContextMenu());
    ASSERT_EQ(menu->actions().size(), 5);
    QAction* undoEntry = nullptr;
    for (QAction* entry : menu->actions()) {
        EXPECT_TRUE(entry->isChecked());
        // The entry is found by the identifier in its data, not by its text, so the wording of the
        // menu can change.
        if (entry->data().toString() == QLatin1String("Undo Redo Item Identifier"))
            undoEntry = entry;
    }
    ASSERT_NE(undoEntry, nullptr);
    // Changing the check mark is enough to hide the group. No separate confirmation follows.
    undoEntry->setChecked(false);
    EXPECT_FALSE(m_bars->isGroupShown(QStringLiteral("Undo Redo Item Identifier")));
    EXPECT_TRUE(m_bars->isGroupShown(QStringLiteral("Play Item Identifier")));
    // The window's own menu offers no way to drop the whole toolbar.
    EXPECT_FALSE(m_bars->toolbar()->toggleViewAction()->isVisible());

    // The menu's entries act on the current toolbar, so the menu is deleted before that toolbar is
    // replaced.
    menu.reset();
    make();
    EXPECT_FALSE(m_bars->isGroupShown(QStringLiteral("Undo Redo Item Identifier")));
    EXPECT_TRUE(m_bars->isGroupShown(QStringLiteral("File Operation Item Identifier")));
    // Showing the group again must be remembered just as hiding it was, or the third window would
    // still come up without it.
    m_bars->setGroupShown(QStringLiteral("Undo Redo Item Identifier"), true);
    make();
    EXPECT_TRUE(m_bars->isGroupShown(QStringLiteral("Undo Redo Item Identifier")));
}

// ---- With the application running ----

namespace {

// Takes the place of the browser. QDesktopServices calls its handler as a slot looked up by name,
// so this has to be a QObject with Q_OBJECT, and the generated moc file is included further down.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

using ToolbarInAppTest = LaunchedControllerTest;

TEST_F(ToolbarInAppTest, TogglesFromMenuAndSegmentEndAlike)
{
    launch();
    ToolbarMenus* bars = m_controller->toolbarMenus();
    ASSERT_NE(bars, nullptr);
    SegmentedControl* panels = bars->segControl();
    ASSERT_NE(panels, nullptr);
    struct Case {
        int segment;
        const char* menuAction;
        // A pointer to the member function that tells whether the panel is shown, so that one loop
        // can check all four panels.
        bool (AppDelegate::*shown)();
    } cases[] = {
        {0, "showToolPanel", &AppDelegate::isToolPanelShow},
        {1, "showColorPanel", &AppDelegate::isColorPanelShow},
        {2, "showLayerPanel", &AppDelegate::isLayerPanelShow},
        {3, "showPropertyPanel", &AppDelegate::isPropertyPanelShow},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE((s_sharedApplication.*c.shown)());
        // The sequence is click, menu, menu, click. Each of the two therefore both hides and shows
        // the panel once, and after each step the application's state and the segment must agree.
        // The panel ends up shown, as it began.
        panels->click(c.segment);
        EXPECT_FALSE((s_sharedApplication.*c.shown)()) << c.segment;
        EXPECT_FALSE(bars->panelSegment(c.segment)) << c.segment;
        bars->menuAction(c.menuAction)->trigger();
        EXPECT_TRUE((s_sharedApplication.*c.shown)()) << c.segment;
        EXPECT_TRUE(bars->panelSegment(c.segment)) << c.segment;
        bars->menuAction(c.menuAction)->trigger();
        EXPECT_FALSE((s_sharedApplication.*c.shown)()) << c.segment;
        EXPECT_FALSE(bars->panelSegment(c.segment)) << c.segment;
        panels->click(c.segment);
        EXPECT_TRUE((s_sharedApplication.*c.shown)()) << c.segment;
        EXPECT_TRUE(bars->panelSegment(c.segment)) << c.segment;
    }
}

TEST_F(ToolbarInAppTest, APanelClosedByItselfUnselectsItsSegment)
{
    launch();
    ToolbarMenus* bars = m_controller->toolbarMenus();
    // First the application marks the panel as hidden, then closePanel() reports the closing,
    // after which the segment has to follow.
    s_sharedApplication.showColorPanel(false);
    closePanel(1);
    EXPECT_FALSE(bars->panelSegment(1));
    // The neighbouring segments are checked too, so that unselecting the wrong one would be
    // noticed.
    EXPECT_TRUE(bars->panelSegment(0));
    EXPECT_TRUE(bars->panelSegment(2));
    // Clicking the segment again shows the panel and selects the segment.
    bars->segControl()->click(1);
    EXPECT_TRUE(s_sharedApplication.isColorPanelShow());
    EXPECT_TRUE(bars->panelSegment(1));

    s_sharedApplication.showToolPanel(false);
    s_sharedApplication.showLayerPanel(false);
    closePanel(0);
    closePanel(2);
    closePanel(3);  // no such panel: nothing moves
    EXPECT_FALSE(bars->panelSegment(0));
    EXPECT_FALSE(bars->panelSegment(2));
    EXPECT_TRUE(bars->panelSegment(3));
}

TEST_F(ToolbarInAppTest, PlaybackDisablesUntilItsEnd)
{
    launch();
    ToolbarMenus* bars = m_controller->toolbarMenus();
    SegmentedControl* play = bars->group(QStringLiteral("Play Item Identifier"));
    ASSERT_NE(play, nullptr);
    play->click(0);
    // The controls are checked straight after the click, without waiting, so they have to be off
    // by the time the click returns.
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(bars->group(QStringLiteral("Panels Show Item Identifier"))->isEnabled());
    EXPECT_FALSE(bars->menuAction("undo")->isEnabled());
    EXPECT_TRUE(bars->quitAction()->isEnabled());
    // The end of playback is reported through the bridge, and this is what must enable the
    // controls again.
    exitFromPlayState();
    EXPECT_TRUE(play->isEnabled());
    EXPECT_TRUE(bars->menuAction("undo")->isEnabled());
}

TEST_F(ToolbarInAppTest, HelpOpensTheConfiguredAddressElseTheShippedPage)
{
    launch();
    UrlCatcher catcher;
    // The handler covers the scheme of the address configured below, so opening it reaches the
    // catcher and no real browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QSettings().setValue(QStringLiteral("HelpPageAddress"), QStringLiteral("https://example.org/tavrin-help"));
    m_controller->toolbarMenus()->menuAction("helpMenu")->trigger();
    // With an address configured, no tutorial window is even created.
    EXPECT_EQ(m_controller->tutorialWindow(), nullptr);
    // Without an address of the user's, no browser: the tutorial window shows the shipped page, also when
    // its start-up box is ticked.
    QSettings().remove(QStringLiteral("HelpPageAddress"));
    QSettings().setValue(QStringLiteral("HideFennickHelpWindow"), true);
    ASSERT_TRUE(HelpWindow::hiddenAtStartup());
    m_controller->toolbarMenus()->menuAction("helpMenu")->trigger();
    // The handler refers to the local catcher, so it is taken out before the ASSERT below can end
    // the test and destroy that object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Help was chosen twice but just one address was opened, so the second time went to the
    // tutorial window.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://example.org/tavrin-help")));
    auto* tutorial = qobject_cast<HelpWindow*>(m_controller->tutorialWindow());
    ASSERT_NE(tutorial, nullptr);
    // The window may appear after a delay, so the test waits for up to three seconds instead of
    // checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tutorial->isVisible(); }, 3000));
    EXPECT_FALSE(tutorial->page()->toPlainText().trimmed().isEmpty());
    EXPECT_TRUE(tutorial->checkButton()->isChecked());
    tutorial->closeHelpWindow();
    QSettings().remove(QStringLiteral("HideFennickHelpWindow"));
}

#include "test_toolbar.moc"

// A press where a segment is drawn reaches that segment at every window width: no group reaches over its
// neighbour.
TEST_F(ToolbarTest, APressOnEachSegmentWhereItIsDrawnSendsItsAction)
{
    // Presses go to the widget without the window being active, which other tests' windows may take.
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    for (int width : {1000, 1280, 1920}) {
        m_window->resize(width, 700);
        // Lets the event loop run for 20 ms so that the layout follows the new width before
        // positions are taken.
        QTest::qWait(20);
        for (const GroupCase& g : kGroups) {
            SegmentedControl* control = m_bars->group(QString::fromLatin1(g.identifier));
            ASSERT_NE(control, nullptr) << g.identifier;
            for (int i = 0; i < control->segmentCount(); ++i) {
                QToolButton* button = control->segment(i);
                const QPoint centre = button->mapTo(m_window.get(), button->rect().center());
                // Asks the window which widget lies at that point. If a neighbouring group reached
                // over the segment, the neighbour would be returned here.
                QWidget* hit = m_window->childAt(centre);
                EXPECT_EQ(hit, button) << g.labels[size_t(i)] << " at width " << width;
                m_record.calls.clear();
                // The press goes to the widget that was found, not to the expected button, so an
                // overlapping neighbour would record its own action. If nothing was found, nothing
                // is recorded and the check below fails.
                if (hit)
                    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(m_window.get(), centre));
                EXPECT_EQ(m_record.calls, std::vector<std::string>{g.actions[size_t(i)]})
                    << g.labels[size_t(i)] << " at width " << width;
            }
        }
    }
}
