// Cursors by tool state, keyed tracking areas worked out from pointer motion, and tool-tip rectangles.
#include "ShellNotificationCenter.h"
#include "ShellTestSupport.h"
#include "TrackingAreaRegistry.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

using namespace shelltest;
using Kind = CIEAGLView::CursorKind;

namespace {

// The position is in widget coordinates, with y growing downwards, while tracking areas and
// tool-tip rectangles count up from the lower left. sendEvent delivers synchronously, so the
// cursor can be checked on the line after the call.
void hover(CIEAGLView* view, QPointF pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent e(QEvent::MouseMove, pos, view->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
}

// The scene position is given the same value as the local one. Each cursor test sends this first,
// so that the pointer counts as inside the view before a cursor is expected.
void enterView(CIEAGLView* view, QPointF pos)
{
    QEnterEvent e(pos, pos, view->mapToGlobal(pos));
    QApplication::sendEvent(view, &e);
}

// One row of the state table. hotSpot is compared only when shape is a bitmap, so the I-beam row
// can leave it empty.
struct CursorCase {
    int state;
    Kind kind;
    Qt::CursorShape shape;
    QPoint hotSpot;
};

} // namespace

TEST(Cursors, ToolStateSetsItsCursorOverTheCanvasAndOthersLeaveIt)
{
    ViewWindow w(800, 600);
    CIEAGLView* v = w.view();
    enterView(v, {400, 300});
    const CursorCase cases[] = {
        {3, Kind::Move, Qt::BitmapCursor, {0, 0}},     {4, Kind::Move, Qt::BitmapCursor, {0, 0}},
        {8, Kind::Move, Qt::BitmapCursor, {0, 0}},     {5, Kind::Brush, Qt::BitmapCursor, {13, 13}},
        {6, Kind::Brush, Qt::BitmapCursor, {13, 13}},  {11, Kind::Brush, Qt::BitmapCursor, {13, 13}},
        {7, Kind::IBeam, Qt::IBeamCursor, {}},         {10, Kind::PickColor, Qt::BitmapCursor, {0, 25}},
    };
    // The message after each check is the state, which tells the rows apart when one fails. States
    // 3, 4 and 8 share one cursor, as do 5, 6 and 11.
    for (const CursorCase& c : cases) {
        v->setGLViewState(c.state);
        v->cursorUpdate();
        EXPECT_EQ(v->currentCursor(), c.kind) << c.state;
        EXPECT_EQ(v->cursor().shape(), c.shape) << c.state;
        if (c.shape == Qt::BitmapCursor) {
            EXPECT_EQ(v->cursor().hotSpot(), c.hotSpot) << c.state;
            EXPECT_FALSE(v->cursor().pixmap().isNull()) << c.state;
        }
    }
    // State 7 puts the I-beam back before each of these, so a state that set a cursor of its own,
    // or reset to the arrow, would show at once.
    for (int state : {0, 9, 12, 42}) {
        v->setGLViewState(7);
        v->cursorUpdate();
        v->setGLViewState(state);
        v->cursorUpdate();
        EXPECT_EQ(v->currentCursor(), Kind::IBeam) << state;
    }
}

TEST(Cursors, KeyedAreasGiveTheArrowAndTheToolCursorReturnsOutsideThem)
{
    ViewWindow w(800, 600);
    CIEAGLView* v = w.view();
    int updates = 0;
    // Only the address matters: it is the key under which the observer is added and later removed,
    // so the variable needs no value.
    int owner;
    // The callback counts into a local by reference, so it must be removed before the test
    // returns. The checks in between are EXPECTs, which let the test run on to the removal.
    tavrin::ShellNotificationCenter::defaultCenter().addObserver(
        &owner, "TrackingAreaCursorUpdated", [&](const tavrin::ShellNotification&) { ++updates; });
    enterView(v, {400, 300});
    EXPECT_EQ(v->currentCursor(), Kind::Brush);

    // A panel at the lower left (view points): 0..200 across, 0..100 up, that is widget y 500..600.
    v->addTrackingArea({0, 0, 200, 100}, "LayerPanel");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(v->currentCursor(), Kind::Brush);  // the pointer is not in it
    // In a view 600 high, widget y 550 is 50 points up and so inside 0..100. The next move, to y
    // 450, is 150 points up and outside.
    hover(v, {100, 550});
    EXPECT_EQ(v->currentCursor(), Kind::Arrow);
    hover(v, {100, 450});
    EXPECT_EQ(v->currentCursor(), Kind::Brush);
    // Enter and exit also while a button is held.
    hover(v, {100, 550}, Qt::LeftButton);
    EXPECT_EQ(v->currentCursor(), Kind::Arrow);
    // Same height as before, but x 300 is past the panel's right edge at 200.
    hover(v, {300, 550}, Qt::LeftButton);
    EXPECT_EQ(v->currentCursor(), Kind::Brush);

    // Replacing under the same key is a removal and an addition; an area added under the pointer gives the
    // arrow at once.
    updates = 0;
    v->addTrackingArea({250, 0, 100, 100}, "LayerPanel");
    // The pointer still rests at (300, 550), which is 50 points up, and the new area spans
    // 250..350 across and 0..100 up. No mouse event is needed for the arrow.
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(v->currentCursor(), Kind::Arrow);
    // A switch to text over an area changes nothing until the pointer leaves it.
    v->setGLViewState(7);
    EXPECT_EQ(v->currentCursor(), Kind::Arrow);
    hover(v, {500, 300});
    EXPECT_EQ(v->currentCursor(), Kind::IBeam);

    // Removing applies the tool's cursor wherever the pointer is, also over another area.
    v->setGLViewState(5);
    v->addTrackingArea({450, 250, 100, 100}, "PropertyBar");
    EXPECT_EQ(v->currentCursor(), Kind::Arrow);
    updates = 0;
    // The pointer is still at (500, 300), inside "PropertyBar" (450..550 across, 250..350 up), and
    // yet the brush comes back.
    v->removeTrackingAreaForKey("LayerPanel");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(v->currentCursor(), Kind::Brush);
    v->removeTrackingAreaForKey("LayerPanel");  // none left under the key: nothing, no notification
    EXPECT_EQ(updates, 1);
    tavrin::ShellNotificationCenter::defaultCenter().removeObserver(&owner);
}

TEST(Cursors, PluginStateLeavesEnterAndExitAlonePlaybackGivesTheArrow)
{
    ViewWindow w(800, 600);
    CIEAGLView* v = w.view();
    enterView(v, {400, 300});
    v->addTrackingArea({0, 0, 200, 100}, "ToolPanel");
    v->setGLViewState(7);
    v->cursorUpdate();
    // The I-beam was set over the canvas in state 7. In state 0 neither entering the panel nor
    // leaving it may touch that cursor, so it must survive both moves below.
    v->setGLViewState(0);
    hover(v, {100, 550});
    EXPECT_EQ(v->currentCursor(), Kind::IBeam);
    hover(v, {400, 300});
    EXPECT_EQ(v->currentCursor(), Kind::IBeam);

    // Unlike state 0, state 12 reacts to the pointer: the arrow appears on entering the panel, and
    // further down also on leaving it, where a tool state would bring back its own cursor.
    v->setGLViewState(12);
    hover(v, {100, 550});
    EXPECT_EQ(v->currentCursor(), Kind::Arrow);
    v->setGLViewState(7);
    v->cursorUpdate();
    v->setGLViewState(12);
    hover(v, {400, 300});
    EXPECT_EQ(v->currentCursor(), Kind::Arrow);
}

TEST(Cursors, AreaAsLargeAsTheViewCountsAsTheWholeViewAndLeavingTheViewGivesTheArrow)
{
    ViewWindow w(800, 600);
    CIEAGLView* v = w.view();
    enterView(v, {400, 300});
    v->setGLViewState(10);
    v->cursorUpdate();
    v->addTrackingArea({0, 0, 800, 600}, "Cover");
    // Under the pointer it gives the arrow, but it is no bar: the canvas cursor decides afresh.
    v->cursorUpdate();
    EXPECT_EQ(v->currentCursor(), Kind::PickColor);
    std::vector<tavrin::ShellTrackingArea> areas = tavrin::TrackingAreaRegistry::sharedRegistry().trackingAreas();
    // The test added one area, yet two are expected, so one was registered without it. The
    // registry is shared, which means an area left behind by an earlier test would also upset this
    // count. The assertion guards the index below.
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_TRUE(tavrin::TrackingAreaRegistry::sharedRegistry().isWholeViewRect(areas[0].rect));
    // A leave event carries no position, so a plain QEvent is enough. The state is still 10, which
    // shows that the arrow comes from leaving and not from a change of tool.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v, &leave);
    EXPECT_EQ(v->currentCursor(), Kind::Arrow);
}

TEST(ToolTips, RefreshReplacesByKeyDisableRemovesAndTextsStayHarmless)
{
    ViewWindow w(800, 600);
    CIEAGLView* v = w.view();
    // The number after the text is the key, and the last argument says whether the area is wanted.
    // The same key is used for all three calls, so each one acts on the entry left by the one
    // before.
    v->refreshTooltipArea({10, 10, 50, 20}, "Brush", 7, true);
    ASSERT_EQ(v->toolTips().count(7), 1u);
    const int firstTag = v->toolTips().at(7).tag;
    EXPECT_EQ(v->stringForToolTip(firstTag), QStringLiteral("Brush"));
    v->refreshTooltipArea({10, 40, 50, 20}, "Eraser", 7, true);
    const int secondTag = v->toolTips().at(7).tag;
    // A refresh hands out a new tag and does not reuse the old one. Looking up the replaced tag
    // gives an empty string and not the new text.
    EXPECT_NE(secondTag, firstTag);
    EXPECT_EQ(v->stringForToolTip(firstTag), QString());
    EXPECT_EQ(v->stringForToolTip(secondTag), QStringLiteral("Eraser"));
    v->refreshTooltipArea({0, 0, 0, 0}, "", 7, false);
    EXPECT_EQ(v->toolTips().count(7), 0u);
    EXPECT_EQ(v->stringForToolTip(secondTag), QString());

    // Invalid UTF-8 shows replacement characters, never fails.
    v->refreshTooltipArea({100, 100, 40, 40}, std::string("ok\xff\xfe!", 5), 9, true);
    // The explicit length of 5 covers 'o', 'k', the two bytes that are not UTF-8, and '!'. How
    // many replacement characters appear is left open; the text around them must survive.
    QString shown = v->stringForToolTip(v->toolTips().at(9).tag);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ok")));
    EXPECT_TRUE(shown.contains(QChar(0xfffd)));
    EXPECT_TRUE(shown.endsWith(QLatin1Char('!')));
}

TEST(ToolTips, HelpEventShowsTheTextOfTheRectangleUnderThePointer)
{
    ViewWindow w(800, 600);
    CIEAGLView* v = w.view();
    v->refreshTooltipArea({100, 100, 40, 40}, "Layer", 3, true);  // widget y 460..500
    // Widget y 480 is 120 points up, within the rectangle's 100..140.
    QPoint inside(120, 480);
    QHelpEvent help(QEvent::ToolTip, inside, v->mapToGlobal(inside));
    QApplication::sendEvent(v, &help);
    // Tool tips appear and disappear through Qt's own timers, so both checks poll for up to two
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Layer"));
    // Widget y 420 is 180 points up, above the rectangle. A help event over no rectangle must take
    // the earlier tip away.
    QPoint outside(120, 420);
    QHelpEvent away(QEvent::ToolTip, outside, v->mapToGlobal(outside));
    QApplication::sendEvent(v, &away);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}
