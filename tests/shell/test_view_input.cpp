// The GL view's input: pointer points as the scene wants them, tablet pressure before its touch, the right
// button, the wheel, keys, and the GL context current whenever the scene is called.
#include "ShellNotificationCenter.h"
#include "ShellTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWheelEvent>

#include <functional>

using namespace shelltest;

namespace {

// Sends a mouse event straight to the view, so its handler has run when this returns. `button` is
// the one that changed, NoButton for a move; `buttons` is what is held after the event, so the
// release of a lone button passes NoButton there. Passing stylus() as the device makes it the
// mouse event Qt derives from a pen.
void mouse(CIEAGLView* view, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           const QPointingDevice* device = QPointingDevice::primaryPointingDevice())
{
    view->doneCurrent();  // the handler must make it current itself
    QMouseEvent e(type, pos, view->mapToGlobal(pos), button, buttons, Qt::NoModifier, device);
    QApplication::sendEvent(view, &e);
}

// Static because events refer to their device by pointer, and so that pen events and the mouse
// events derived from them name the same device.
const QPointingDevice* stylus()
{
    static QPointingDevice device(QStringLiteral("test stylus"), 4242, QInputDevice::DeviceType::Stylus,
                                  QPointingDevice::PointerType::Pen,
                                  QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return &device;
}

// The pen's tip counts as the left button. A press reports it as changed and held, a move as held
// only, a release as changed only, following the same scheme as mouse().
void tablet(CIEAGLView* view, QEvent::Type type, QPointF pos, float pressure)
{
    view->doneCurrent();
    Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent e(type, stylus(), pos, view->mapToGlobal(pos), pressure, 0, 0, 0, 0, 0, Qt::NoModifier, button,
                   buttons);
    QApplication::sendEvent(view, &e);
}

// A pen event with the given button changing (press, release) or held (move).
void penButton(CIEAGLView* view, QEvent::Type type, QPointF pos, Qt::MouseButton button)
{
    view->doneCurrent();
    // Pressure stays at zero, as the tip is not what is pressed. The button that changed is left
    // out for a move and the held one for a release, as in tablet().
    QTabletEvent e(type, stylus(), pos, view->mapToGlobal(pos), 0.f, 0, 0, 0, 0, 0, Qt::NoModifier,
                   type == QEvent::TabletMove ? Qt::NoButton : button,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(button));
    QApplication::sendEvent(view, &e);
}

// Takes both kinds of delta because a device may give either: pixels from a touchpad, angles from
// a wheel with notches. A zero point means that kind is missing.
void wheel(CIEAGLView* view, QPointF pos, QPoint pixelDelta, QPoint angleDelta)
{
    view->doneCurrent();
    QWheelEvent e(pos, view->mapToGlobal(pos), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &e);
}

} // namespace

TEST(ViewPoints, ConvertWithTheOriginAtTheTopAndTheZoomFactor)
{
    // 600 high: a point 100 above the bottom is y 500 from the top.
    struct Case { QPointF pos; int height; float zoom; QPointF touch; QPointF view; } cases[] = {
        {{40, 500}, 600, 1.f, {40, 500}, {40, 100}},
        {{40, 500}, 600, 2.f, {20, 250}, {20, 50}},
        {{0, 0}, 600, 1.f, {0, 0}, {0, 600}},
        {{10.5, 599.5}, 600, 1.f, {10.5, 599.5}, {10.5, 0.5}},
    };
    // With zoom 2 and height 600, the point 40, 500 gives the touch point 40 / 2 = 20 and 500 / 2
    // = 250. The view point has the same x, but its y is counted from the bottom: (600 - 500) / 2
    // = 50.
    for (const Case& c : cases) {
        EXPECT_EQ(CIEAGLView::convertToTouchPoint(c.pos, c.height, c.zoom), c.touch);
        EXPECT_EQ(CIEAGLView::convertToViewPoint(c.pos, c.height, c.zoom), c.view);
    }
}

TEST(ViewInput, LeftButtonBecomesOneTouchPerEventWithAnIdPerPress)
{
    ViewWindow w(800, 600);
    SceneRecorder rec(w.view());
    std::vector<int> hostIds;
    // Notes the view's touch id after each event that should be a touch. The hovering move below
    // goes through mouse() directly, so hostIds and rec.events stay in step at six entries each.
    auto step = [&](QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        mouse(w.view(), type, pos, button, buttons);
        hostIds.push_back(w.view()->lastTouchId());
    };
    step(QEvent::MouseButtonPress, {40, 500}, Qt::LeftButton, Qt::LeftButton);
    step(QEvent::MouseMove, {41, 501}, Qt::NoButton, Qt::LeftButton);
    step(QEvent::MouseMove, {42, 502}, Qt::NoButton, Qt::LeftButton);
    step(QEvent::MouseButtonRelease, {43, 503}, Qt::LeftButton, Qt::NoButton);
    mouse(w.view(), QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::NoButton);  // hovering is no touch
    step(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    step(QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);

    ASSERT_EQ(rec.events.size(), 6u);
    const char* kinds[] = {"began", "moved", "moved", "ended", "began", "ended"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rec.events[i].what, kinds[i]) << i;
        EXPECT_TRUE(rec.events[i].contextCurrent) << i;
    }
    EXPECT_EQ(rec.events[0].x, 40.f);
    EXPECT_EQ(rec.events[0].y, 500.f);
    EXPECT_EQ(rec.events[3].y, 503.f);
    // One id from a press through its moves to its release, a new one for the next press.
    ASSERT_EQ(hostIds.size(), 6u);
    // Entries 0 to 3 are the first press, its two moves and its release; 4 and 5 are the second
    // press and release.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(hostIds[i], hostIds[0]);
    EXPECT_NE(hostIds[4], hostIds[0]);
    EXPECT_EQ(hostIds[5], hostIds[4]);
}

TEST(ViewInput, ZoomFactorDividesTheTouchPoint)
{
    ViewWindow w(800, 600);
    SceneRecorder rec(w.view());
    // Set after the window is made, so it is the event's conversion that has to apply it: 40 / 2 =
    // 20 and 500 / 2 = 250.
    w.view()->setFrameZoomFactor(2.f);
    mouse(w.view(), QEvent::MouseButtonPress, {40, 500}, Qt::LeftButton, Qt::LeftButton);
    mouse(w.view(), QEvent::MouseButtonRelease, {40, 500}, Qt::LeftButton, Qt::NoButton);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events[0].x, 20.f);
    EXPECT_EQ(rec.events[0].y, 250.f);
}

TEST(ViewInput, TabletPressureComesBeforeEachTouchOnlyInProximityAndIsNotDoubled)
{
    ViewWindow w(800, 600);
    SceneRecorder rec(w.view());
    // Out of proximity: touches, no pressure.
    tablet(w.view(), QEvent::TabletPress, {10, 10}, 0.3f);
    tablet(w.view(), QEvent::TabletRelease, {10, 10}, 0.3f);
    ASSERT_EQ(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[0].what, "began");
    EXPECT_EQ(rec.events[1].what, "ended");
    rec.events.clear();

    // From here on each tablet event should record two entries, first the pressure and then the
    // touch, so that the scene knows the pressure by the time it handles the point.
    w.view()->tabletProximity(true);
    tablet(w.view(), QEvent::TabletPress, {10, 10}, 0.2f);
    // What Qt would make of the same stylus as a mouse: ignored, the tablet event already counted.
    mouse(w.view(), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton, stylus());
    tablet(w.view(), QEvent::TabletMove, {20, 20}, 0.4f);
    mouse(w.view(), QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::LeftButton, stylus());
    tablet(w.view(), QEvent::TabletRelease, {30, 30}, 0.8f);
    mouse(w.view(), QEvent::MouseButtonRelease, {30, 30}, Qt::LeftButton, Qt::NoButton, stylus());

    const char* kinds[] = {"notificationTabletPressure", "began", "notificationTabletPressure", "moved",
                           "notificationTabletPressure", "ended"};
    const float pressures[] = {0.2f, 0.4f, 0.8f};
    // Three tablet events make two entries each. The three mouse events in between add nothing;
    // had they counted, there would be nine.
    ASSERT_EQ(rec.events.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rec.events[i].what, kinds[i]) << i;
        EXPECT_TRUE(rec.events[i].contextCurrent) << i;
        // Even entries are the pressures, whose value the recorder keeps in x. Entry 4, for
        // example, belongs to the third tablet event and is checked against pressures[4 / 2],
        // which is 0.8.
        if (i % 2 == 0) {
            EXPECT_FLOAT_EQ(rec.events[i].x, pressures[i / 2]);
        }
    }
    // Entries 1 and 5 are the pen's press and release. Equal ids show that the derived mouse
    // events did not start a touch of their own in the middle.
    EXPECT_EQ(rec.events[1].id, rec.events[5].id);
    w.view()->tabletProximity(false);
}

TEST(ViewInput, RightButtonPostsDownMoveUpAndMakesUpAMissingPress)
{
    ViewWindow w(800, 600);
    SceneRecorder rec(w.view());
    mouse(w.view(), QEvent::MouseButtonPress, {100, 500}, Qt::RightButton, Qt::RightButton);
    mouse(w.view(), QEvent::MouseMove, {110, 490}, Qt::NoButton, Qt::RightButton);
    mouse(w.view(), QEvent::MouseButtonRelease, {120, 480}, Qt::RightButton, Qt::NoButton);
    // A drag whose press went elsewhere: the press is made up from the first event.
    mouse(w.view(), QEvent::MouseMove, {200, 300}, Qt::NoButton, Qt::RightButton);
    mouse(w.view(), QEvent::MouseButtonRelease, {210, 310}, Qt::RightButton, Qt::NoButton);

    const char* kinds[] = {"notificationRightMouseDown", "notificationRightMouseMove", "notificationRightMouseUp",
                           "notificationRightMouseDown", "notificationRightMouseMove", "notificationRightMouseUp"};
    // Five mouse events give six notifications, because the move without a press yields both a
    // down and a move.
    ASSERT_EQ(rec.events.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rec.events[i].what, kinds[i]) << i;
        EXPECT_TRUE(rec.events[i].contextCurrent) << i;
    }
    // Right-button points keep the y from the top, as touches do; only the wheel test below
    // expects it from the bottom.
    EXPECT_EQ(rec.events[0].y, 500.f);
    EXPECT_EQ(rec.events[3].x, 200.f);
    EXPECT_EQ(rec.events[4].x, 200.f);  // the made-up press and the move come from the same event
    EXPECT_EQ(rec.events[1].id, rec.events[0].id);
    // The made-up press opens a new pan and so takes a new id, just as a real press would.
    EXPECT_NE(rec.events[3].id, rec.events[0].id);
}

TEST(ViewInput, WheelReportsThePointerFromTheBottomAndNotchOrPixelDeltas)
{
    ViewWindow w(800, 600);
    SceneRecorder rec(w.view());
    mouse(w.view(), QEvent::MouseMove, {40, 500}, Qt::NoButton, Qt::NoButton);
    // Without pixels, a twelfth of the angle is expected: 120 gives 10, -240 gives -20 and a
    // sideways 60 gives 5. In the last case the pixels 3 and 7 are passed on unscaled and the
    // angle of 120 is left out.
    struct Case { QPoint pixel, angle; float dx, dy; } cases[] = {
        {{0, 0}, {0, 120}, 0.f, 10.f},     // one notch
        {{0, 0}, {0, -240}, 0.f, -20.f},
        {{0, 0}, {60, 0}, 5.f, 0.f},
        {{3, 7}, {0, 120}, 3.f, 7.f},      // a device that gives pixels wins
    };
    for (const Case& c : cases) {
        wheel(w.view(), {40, 500}, c.pixel, c.angle);
        EXPECT_EQ(rec.wheel[0], 40.f);
        // The pointer is 500 from the top of a view 600 high, so 600 - 500 = 100 from the bottom.
        EXPECT_EQ(rec.wheel[1], 100.f);
        EXPECT_FLOAT_EQ(rec.wheel[2], c.dx);
        EXPECT_FLOAT_EQ(rec.wheel[3], c.dy);
        ASSERT_FALSE(rec.events.empty());
        EXPECT_TRUE(rec.events.back().contextCurrent);
    }
}

TEST(ViewInput, KeysBecomeShellNotificationsWithTheirRecords)
{
    ViewWindow w(800, 600);
    SceneRecorder rec(w.view());
    std::vector<std::pair<std::string, tavrin::ShellKeyEvent>> seen;
    // Only its address matters: it is the key under which both observers are added and later
    // removed together.
    int owner;
    auto& center = tavrin::ShellNotificationCenter::defaultCenter();
    // The name is captured by value, since the loop variable is gone by the time a key arrives;
    // the rest is captured by reference and must outlive the observers.
    for (const char* name : {"keyDown", "keyUp"})
        center.addObserver(&owner, name, [&, name](const tavrin::ShellNotification& n) {
            ASSERT_NE(n.keyEventObject(), nullptr);
            // Copies the record, so the checks after sendEvent need nothing that belongs to the
            // notification.
            seen.emplace_back(name, *n.keyEventObject());
        });
    // The control modifier sets `command`, while the control character it produces is passed on
    // unchanged. Backspace's "\b" is turned into "\x7f", the same character as Delete's, so only
    // keyCode tells those two apart.
    struct Case { int key; Qt::KeyboardModifiers mods; QString text; std::string chars; bool command; } cases[] = {
        {Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), "a", false},
        {Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"), "\x1a", true},
        {Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), "\x7f", false},
        {Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"), "\x7f", false},
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), "\r", false},
    };
    for (const Case& c : cases) {
        seen.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
        QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, c.text);
        QApplication::sendEvent(w.view(), &press);
        QApplication::sendEvent(w.view(), &release);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].first, "keyDown");
        EXPECT_EQ(seen[1].first, "keyUp");
        for (auto& [name, record] : seen) {
            EXPECT_EQ(record.characters, c.chars) << c.key;
            EXPECT_EQ(record.keyCode, c.key);
            EXPECT_EQ(record.command, c.command);
        }
    }
    // The center is shared by the whole process and the observers refer to `seen` on this stack,
    // so they have to be gone before the test returns.
    center.removeObserver(&owner);
    EXPECT_TRUE(rec.events.empty());  // keys never become touches or scene notifications
}

TEST(ViewInput, DropsOfOneLocalFileGoToTheHandlerOthersAreAcceptedAndIgnored)
{
    ViewWindow w(800, 600);
    SceneRecorder rec(w.view());
    std::vector<QString> opened;
    bool answer = false;
    // Reads `answer` when it is called, so one handler set once can accept or refuse as each case
    // asks.
    w.view()->setOpenFileHandler([&](const QString& path) {
        opened.push_back(path);
        return answer;
    });
    // Hands back a raw pointer that the caller must own; the loop below puts it in a unique_ptr.
    auto mime = [](std::initializer_list<const char*> paths) {
        auto* data = new QMimeData();
        QList<QUrl> urls;
        for (const char* p : paths)
            urls.append(QUrl::fromLocalFile(QString::fromUtf8(p)));
        data->setUrls(urls);
        return data;
    };
    // Two files are accepted without asking the handler. With a single file the handler is asked
    // once and its answer decides whether the drop is accepted. `handed` is the number of calls it
    // should get.
    struct Case { std::initializer_list<const char*> files; bool answer; bool accepted; size_t handed; } cases[] = {
        {{"/tmp/a.png", "/tmp/b.png"}, false, true, 0},
        {{"/tmp/picture.png"}, true, true, 1},
        {{"/tmp/other.xyz"}, false, false, 1},
    };
    for (const Case& c : cases) {
        opened.clear();
        rec.events.clear();
        answer = c.answer;
        // The enter, move and drop events only point at this data, so it has to live until the
        // last of them has been sent.
        std::unique_ptr<QMimeData> data(mime(c.files));
        QDragEnterEvent enter(QPoint(40, 500), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.view(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(QPoint(40, 500), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        w.view()->doneCurrent();
        QApplication::sendEvent(w.view(), &move);
        // The list was cleared at the start of the case, so a size of one also shows that the
        // enter event posted nothing to the scene.
        ASSERT_EQ(rec.events.size(), 1u);
        EXPECT_EQ(rec.events[0].what, "notificationDragInMouseUp");
        EXPECT_EQ(rec.events[0].id, 1);
        EXPECT_EQ(rec.events[0].y, 500.f);
        EXPECT_TRUE(rec.events[0].contextCurrent);
        QDropEvent drop(QPointF(40, 500), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.view(), &drop);
        // For two files this is true although the handler was not called; for one file it must
        // equal what the handler returned.
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        EXPECT_EQ(opened.size(), c.handed);
    }
    // A drag without local files is refused at the door.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.view(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST(FramePacing, AnInputFrameStartsAtOnceOrAfterTheGapUnlessTheTickComesAsSoon)
{
    const int gap = CIEAGLView::kInputFrameGapMs;
    // A delay of -1 means that no extra frame is started, because the tick will serve. Otherwise
    // it is what remains of the gap, or 0 once that has passed. With the last frame 5 ms ago, gap
    // - 5 remains: a tick due in gap - 4 comes 1 ms after that and takes over, while one due in
    // gap - 3 comes 2 ms after and does not.
    struct Case { int sinceFrame, untilTick, delay; } cases[] = {
        {-1, 30, 0},             // no frame yet
        {-1, -1, 0},             // no tick due
        {gap + 20, 25, 0},       // the last frame is long past
        {gap, 20, 0},
        {5, 28, gap - 5},        // held back to keep the gap
        {5, -1, gap - 5},
        {5, gap - 5, -1},        // the tick comes as soon
        {5, gap - 4, -1},        // a millisecond apart is the same frame
        {5, gap - 3, gap - 5},
        {gap + 20, 1, -1},
        {gap + 20, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIEAGLView::inputFrameDelay(c.sinceFrame, c.untilTick), c.delay)
            << c.sinceFrame << " " << c.untilTick;
}

namespace {

// Runs the event loop without sleeping until the condition holds or the time is up; whether it held.
bool spinUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is looked at before the clock, so one that already holds succeeds even when no
    // time is left.
    while (!condition()) {
        // The time is checked only between passes, and a single pass may run past the limit. A
        // caller that needs a hard limit has to measure for itself, as the next test does with
        // sinceTick.
        if (clock.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

} // namespace

// framesDrawn() goes up with every tick or input frame, framesPainted() only when something was
// painted. The gap has to be counted from a frame that painted: if an empty tick counted as well,
// a press right after it would have to wait.
TEST(FramePacing, ATickThatDrawsNothingHoldsBackNoInputFrame)
{
    ViewWindow w(400, 300);
    SceneRecorder rec(w.view());
    cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
    // The director is shared between tests, so its interval is kept here and put back at the end.
    const double interval = director->getAnimationInterval();
    // Ticks far enough apart that the next one is never as soon as the gap.
    director->setAnimationInterval(0.1);
    CIEAGLView* view = w.view();
    view->startFrameLoop();
    // The first frames draw the window; after them nothing in the scene changes.
    QTest::qWait(300);
    const unsigned painted = view->framesPainted();
    const int gap = CIEAGLView::kInputFrameGapMs;
    bool atOnce = false;
    // A stalled machine can let the gap pass before the frame is looked for: a few tries.
    for (int attempt = 0; attempt < 5 && !atOnce; ++attempt) {
        unsigned frames = view->framesDrawn();
        // Caught as it runs: a tick that finds nothing to draw.
        ASSERT_TRUE(spinUntil([&] { return view->framesDrawn() > frames; }, 1000));
        // The tick just caught must be an empty one; had it painted, holding back the next input
        // frame would be right and the attempt would prove nothing.
        ASSERT_EQ(view->framesPainted(), painted);
        QElapsedTimer sinceTick;
        sinceTick.start();
        // Read again just before the press, so that only a frame that follows it can satisfy the
        // wait.
        frames = view->framesDrawn();
        mouse(view, QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
        // A frame held back by the gap would come about `gap` ms after the tick, so one seen at
        // least 2 ms earlier was not held back. The clock is read a second time because the last
        // pass of the event loop may have overrun.
        atOnce = spinUntil([&] { return view->framesDrawn() > frames; }, gap - 2) && sinceTick.elapsed() < gap - 2;
        mouse(view, QEvent::MouseButtonRelease, {40, 40}, Qt::LeftButton, Qt::NoButton);
        // Lets the frame asked for by the release go by, so that it cannot be taken for a tick in
        // the next attempt.
        QTest::qWait(gap + 5);
    }
    EXPECT_TRUE(atOnce);
    // The press did not change the scene, so its frame ran the scene without painting, just as the
    // ticks did.
    EXPECT_EQ(view->framesPainted(), painted);
    view->stopFrameLoop();
    director->setAnimationInterval(interval);
}

TEST(FramePacing, ATouchDrawsAFrameBeforeTheTickAndTheNextTickIsAWholeIntervalLater)
{
    ViewWindow w(400, 300);
    SceneRecorder rec(w.view());
    cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
    const double interval = director->getAnimationInterval();
    // Ticks half a second apart: a frame soon after an input cannot be the tick's.
    director->setAnimationInterval(0.5);
    CIEAGLView* view = w.view();
    view->startFrameLoop();
    // Begins shortly after a frame, with most of the 500 ms interval still ahead, so the tick
    // stays out of the way of the first check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->framesDrawn() > 0 && view->msUntilTick() > 300; }, 5000));
    // Let the gap after that frame pass, with the tick still far off.
    QTest::qWait(CIEAGLView::kInputFrameGapMs + 5);
    unsigned frames = view->framesDrawn();

    mouse(view, QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->framesDrawn() > frames; }, 250));
    // The input frame moves the tick to a whole interval after itself, 500 ms; asking for more
    // than 300 allows for the time until the wait above notices the frame.
    EXPECT_GT(view->msUntilTick(), 300);

    // A burst of moves waits for one frame; none of them asks for a second.
    QTest::qWait(CIEAGLView::kInputFrameGapMs + 5);
    frames = view->framesDrawn();
    for (int i = 0; i < 100; ++i)
        mouse(view, QEvent::MouseMove, {41.f + i, 40}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->framesDrawn() > frames; }, 250));
    QTest::qWait(60);
    // The 60 ms pause would let a second frame show itself, yet is short against the 500 ms to the
    // tick. One frame more therefore means that all hundred moves shared it.
    EXPECT_EQ(view->framesDrawn(), frames + 1);
    mouse(view, QEvent::MouseButtonRelease, {141, 40}, Qt::LeftButton, Qt::NoButton);
    // One press, a hundred moves and one release: frames are merged, but each touch still reaches
    // the scene.
    EXPECT_EQ(rec.events.size(), 102u);

    // Hovering reaches no scene and asks for no frame; a stopped loop draws nothing for input.
    QTest::qWait(CIEAGLView::kInputFrameGapMs + 5);
    frames = view->framesDrawn();
    mouse(view, QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::NoButton);
    view->stopFrameLoop();
    mouse(view, QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, {40, 40}, Qt::LeftButton, Qt::NoButton);
    QTest::qWait(60);
    // Neither the hovering move, sent while the loop ran, nor the click after it stopped may have
    // added a frame.
    EXPECT_EQ(view->framesDrawn(), frames);
    // With the loop stopped no tick is due, which is the -1 that inputFrameDelay() takes for its
    // second argument.
    EXPECT_EQ(view->msUntilTick(), -1);
    director->setAnimationInterval(interval);
}

TEST(ViewInput, PenSideButtonsPostWhatTheRightButtonPostsAndNoTouch)
{
    ViewWindow w(800, 600);
    const QPointF path[] = {{100, 500}, {130, 470}, {160, 440}};
    SceneRecorder mouseRec(w.view());
    mouse(w.view(), QEvent::MouseButtonPress, path[0], Qt::RightButton, Qt::RightButton);
    mouse(w.view(), QEvent::MouseMove, path[1], Qt::NoButton, Qt::RightButton);
    mouse(w.view(), QEvent::MouseButtonRelease, path[2], Qt::RightButton, Qt::NoButton);
    // A copy of the right button's pan, which is the standard the pen's events are held to below.
    const std::vector<SceneEvent> byMouse = mouseRec.events;
    ASSERT_EQ(byMouse.size(), 3u);

    for (Qt::MouseButton side : {Qt::MiddleButton, Qt::RightButton}) {
        SCOPED_TRACE(int(side));
        SceneRecorder rec(w.view());
        penButton(w.view(), QEvent::TabletPress, path[0], side);
        // What Qt would make of the same pen as a mouse: the tablet event already counted.
        mouse(w.view(), QEvent::MouseButtonPress, path[0], side, side, stylus());
        penButton(w.view(), QEvent::TabletMove, path[1], side);
        mouse(w.view(), QEvent::MouseMove, path[1], Qt::NoButton, side, stylus());
        penButton(w.view(), QEvent::TabletRelease, path[2], side);
        mouse(w.view(), QEvent::MouseButtonRelease, path[2], side, Qt::NoButton, stylus());
        // Six events are sent, three from the pen and three derived from it as a mouse; only the
        // pen's may be recorded, giving the same three as the right button.
        ASSERT_EQ(rec.events.size(), byMouse.size());
        for (size_t i = 0; i < byMouse.size(); ++i) {
            EXPECT_EQ(rec.events[i].what, byMouse[i].what) << i;
            EXPECT_EQ(rec.events[i].x, byMouse[i].x) << i;
            EXPECT_EQ(rec.events[i].y, byMouse[i].y) << i;
            EXPECT_TRUE(rec.events[i].contextCurrent) << i;
        }
        // Ids are compared within this pan only, not with the mouse's, because each new press
        // takes a new id.
        EXPECT_EQ(rec.events[1].id, rec.events[0].id);
        EXPECT_EQ(rec.events[2].id, rec.events[0].id);
    }

    // A side button pressed while the pen paints is no pan; the stroke goes on to its end.
    SceneRecorder rec(w.view());
    tablet(w.view(), QEvent::TabletPress, {10, 10}, 0.5f);
    penButton(w.view(), QEvent::TabletPress, {12, 12}, Qt::MiddleButton);
    tablet(w.view(), QEvent::TabletMove, {20, 20}, 0.5f);
    penButton(w.view(), QEvent::TabletRelease, {22, 22}, Qt::MiddleButton);
    tablet(w.view(), QEvent::TabletRelease, {30, 30}, 0.5f);
    std::vector<std::string> kinds;
    for (const SceneEvent& e : rec.events)
        kinds.push_back(e.what);
    // The middle button's press and release fall inside the stroke and leave no entry. No pressure
    // appears either, since this view was not told that the pen is in proximity.
    EXPECT_EQ(kinds, (std::vector<std::string>{"began", "moved", "ended"}));
}

TEST(ViewInput, APressAfterAReleaseThatNeverCameEndsTheOldTouchWhereItWasLastSeen)
{
    // A window opening over the view while a button is down takes its release.
    struct Case {
        const char* what;
        bool penFirst;  // the touch left hanging is the pen's, else the mouse's
        bool penNext;   // the next press is the pen's, else the mouse's
    };
    const Case cases[] = {
        {"mouse, then mouse", false, false},
        {"pen, then mouse", true, false},
        {"mouse, then pen", false, true},
        {"pen, then pen", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewWindow w(800, 600);
        SceneRecorder rec(w.view());
        auto press = [&](bool pen, QPointF at) {
            if (pen)
                tablet(w.view(), QEvent::TabletPress, at, 0.5f);
            else
                mouse(w.view(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        };
        auto move = [&](bool pen, QPointF at) {
            if (pen)
                tablet(w.view(), QEvent::TabletMove, at, 0.5f);
            else
                mouse(w.view(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        };
        press(c.penFirst, {100, 100});
        const int firstId = w.view()->lastTouchId();
        move(c.penFirst, {150, 120});
        // No release was sent, so this press has to end the hanging touch first and only then
        // begin its own. The id read next belongs to the new touch.
        press(c.penNext, {400, 300});
        const int nextId = w.view()->lastTouchId();
        move(c.penNext, {410, 310});
        if (c.penNext)
            tablet(w.view(), QEvent::TabletRelease, {420, 320}, 0.5f);
        else
            mouse(w.view(), QEvent::MouseButtonRelease, {420, 320}, Qt::LeftButton, Qt::NoButton);
        std::vector<std::string> kinds;
        for (const SceneEvent& e : rec.events)
            kinds.push_back(e.what);
        // Five events give six entries: the third, "ended", is made up by the second press.
        ASSERT_EQ(kinds, (std::vector<std::string>{"began", "moved", "ended", "began", "moved", "ended"}));
        // The made-up end lies at the last move, 150, 120, and not at 400, 300, where the new
        // press landed.
        EXPECT_EQ(rec.events[2].x, 150.f);
        EXPECT_EQ(rec.events[2].y, 120.f);
        EXPECT_NE(nextId, firstId);
        EXPECT_EQ(rec.events[3].x, 400.f);
        // The mouse is the mouse again once the pen's touch is over.
        rec.events.clear();
        mouse(w.view(), QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
        mouse(w.view(), QEvent::MouseButtonRelease, {200, 200}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(rec.events.size(), 2u);
    }

    // A pen pan whose release never came: the next side press ends it and pans anew; a mouse press ends it too.
    ViewWindow w(800, 600);
    SceneRecorder rec(w.view());
    penButton(w.view(), QEvent::TabletPress, {100, 100}, Qt::MiddleButton);
    penButton(w.view(), QEvent::TabletMove, {120, 110}, Qt::MiddleButton);
    penButton(w.view(), QEvent::TabletPress, {300, 300}, Qt::MiddleButton);
    mouse(w.view(), QEvent::MouseButtonPress, {500, 500}, Qt::LeftButton, Qt::LeftButton);
    mouse(w.view(), QEvent::MouseButtonRelease, {500, 500}, Qt::LeftButton, Qt::NoButton);
    std::vector<std::string> kinds;
    for (const SceneEvent& e : rec.events)
        kinds.push_back(e.what);
    // Five events give seven entries. The second side press ends the first pan at its last point,
    // x 120, and starts another at 300. The left press then ends that one, which never moved, at
    // 300 before it begins a touch.
    EXPECT_EQ(kinds, (std::vector<std::string>{"notificationRightMouseDown", "notificationRightMouseMove",
                                               "notificationRightMouseUp", "notificationRightMouseDown",
                                               "notificationRightMouseUp", "began", "ended"}));
    ASSERT_EQ(rec.events.size(), 7u);
    EXPECT_EQ(rec.events[2].x, 120.f);
    EXPECT_EQ(rec.events[4].x, 300.f);
}

TEST(ViewInput, AWindowOpenedOverTheViewEndsWhatIsHeldWhereItWasLastSeen)
{
    struct Case {
        const char* what;
        // Presses at 100, 100 and moves to 150, 120 without a release, so something is still held
        // when the box opens.
        std::function<void(CIEAGLView*)> hold;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"the left button",
         [](CIEAGLView* v) {
             mouse(v, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
             mouse(v, QEvent::MouseMove, {150, 120}, Qt::NoButton, Qt::LeftButton);
         },
         {"began", "moved", "ended"}},
        {"the pen",
         [](CIEAGLView* v) {
             tablet(v, QEvent::TabletPress, {100, 100}, 0.5f);
             tablet(v, QEvent::TabletMove, {150, 120}, 0.5f);
         },
         {"began", "moved", "ended"}},
        {"the pen's side button",
         [](CIEAGLView* v) {
             penButton(v, QEvent::TabletPress, {100, 100}, Qt::MiddleButton);
             penButton(v, QEvent::TabletMove, {150, 120}, Qt::MiddleButton);
         },
         {"notificationRightMouseDown", "notificationRightMouseMove", "notificationRightMouseUp"}},
        {"the right button",
         [](CIEAGLView* v) {
             mouse(v, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
             mouse(v, QEvent::MouseMove, {150, 120}, Qt::NoButton, Qt::RightButton);
         },
         {"notificationRightMouseDown", "notificationRightMouseMove", "notificationRightMouseUp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewWindow w(800, 600);
        SceneRecorder rec(w.view());
        c.hold(w.view());
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tavrin"), QStringLiteral("over the view"),
                        QMessageBox::Ok, w.window());
        // Window modality blocks the window that holds the view, which is how the view comes to
        // lose a release.
        box.setWindowModality(Qt::WindowModal);
        // open() returns at once, where exec() would stop the test here; the wait that follows
        // lets the event loop show the box and the view react to it.
        box.open();
        QTest::qWait(50);
        std::vector<std::string> kinds;
        for (const SceneEvent& e : rec.events)
            kinds.push_back(e.what);
        EXPECT_EQ(kinds, c.kinds);
        // Two events were sent, so the third entry is the end that the view made up when the box
        // opened.
        ASSERT_EQ(rec.events.size(), 3u);
        EXPECT_EQ(rec.events[2].x, 150.f);
        EXPECT_EQ(rec.events[2].y, 120.f);
        EXPECT_TRUE(rec.events[2].contextCurrent);
        box.close();
        QTest::qWait(10);
        // The release that comes after all is nothing more.
        mouse(w.view(), QEvent::MouseButtonRelease, {160, 130}, Qt::LeftButton, Qt::NoButton);
        // The late release is the left mouse button's in each case, including the pen's and the
        // right button's; with nothing held any more, it must leave no entry.
        EXPECT_EQ(rec.events.size(), 3u);
    }
}
