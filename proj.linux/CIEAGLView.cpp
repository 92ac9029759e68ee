#include "CIEAGLView.h"

#include "GLCurrentHook.h"
#include "ShellBridgeHost.h"
#include "ShellNotificationCenter.h"
#include "ShellResources.h"
#include "cocos2d.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTabletEvent>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace cocos2d;
using tavrin::ShellRect;
using tavrin::ShellTrackingArea;
using tavrin::TrackingAreaRegistry;

namespace {

enum TouchPhase { kBegin, kMove, kEnd };

CIEAGLView* s_sharedView = nullptr;

TrackingAreaRegistry& registry()
{
    return TrackingAreaRegistry::sharedRegistry();
}

// Pointer events that Qt made from a tablet event; the tablet event itself already became the touch.
bool synthesizedFromTablet(const QMouseEvent* e)
{
    const QInputDevice* device = e->device();
    if (!device)
        return false;
    QInputDevice::DeviceType type = device->type();
    return type == QInputDevice::DeviceType::Stylus || type == QInputDevice::DeviceType::Airbrush;
}

void postTouchSet(const char* name, int id, QPointF point)
{
    CCSet* set = CCSet::create();
    CCTouch* touch = new CCTouch();
    touch->setTouchInfo(id, float(point.x()), float(point.y()));
    set->addObject(touch);
    touch->release();
    CCNotificationCenter::sharedNotificationCenter()->postNotification(name, set);
}

} // namespace

CIEAGLView::CIEAGLView(QWidget* parent) : QOpenGLWidget(parent)
{
    setFormat(glFormat());
    // A frame redraws only what changed over the frame before it, so the buffer must keep its pixels.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    if (const char* path = std::getenv("TAVRIN_FRAME_COUNT_FILE"))
        m_frameCountPath = QString::fromLocal8Bit(path);
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    s_sharedView = this;
    CCEGLView::sharedOpenGLView()->setFrameSize(float(width()), float(height()));
    registry().clear();
    registry().setViewBounds(bounds());
    m_mapTooltip.clear();
    setGLViewState(5);
    tavrin::setGLCurrentHook([this] { makeCurrent(); });
    m_clock.start();
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        m_tickDueMs = m_nextTickMs;
        // The frame re-arms the tick; while the view cannot draw (hidden), the ticks go on without it.
        armTick(loopIntervalMs());
        requestFrame();
    });
    m_inputFrameTimer.setTimerType(Qt::PreciseTimer);
    m_inputFrameTimer.setSingleShot(true);
    connect(&m_inputFrameTimer, &QTimer::timeout, this, [this] { requestFrame(); });
    m_runFrameTimer.setSingleShot(true);
    m_runFrameTimer.setInterval(0);
    connect(&m_runFrameTimer, &QTimer::timeout, this, [this] { runFrame(); });
}

CIEAGLView::~CIEAGLView()
{
    m_frameTimer.stop();
    m_inputFrameTimer.stop();
    m_runFrameTimer.stop();
    tavrin::setGLCurrentHook(nullptr);
    setShellGLContext(nullptr);
    registry().clear();
    if (s_sharedView == this)
        s_sharedView = nullptr;
}

CIEAGLView* CIEAGLView::sharedEGLView()
{
    return s_sharedView;
}

QSurfaceFormat CIEAGLView::glFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

QPointF CIEAGLView::convertToTouchPoint(QPointF widgetPos, int viewHeight, float zoom)
{
    const float h = float(viewHeight);
    const float yUp = h - float(widgetPos.y());
    return QPointF(float(widgetPos.x()) / zoom, (h - yUp) / zoom);
}

QPointF CIEAGLView::convertToViewPoint(QPointF widgetPos, int viewHeight, float zoom)
{
    const float yUp = float(viewHeight) - float(widgetPos.y());
    return QPointF(float(widgetPos.x()) / zoom, yUp / zoom);
}

ShellRect CIEAGLView::bounds() const
{
    return ShellRect{0.f, 0.f, float(width()), float(height())};
}

void CIEAGLView::initializeGL()
{
    setShellGLContext(context());
}

void CIEAGLView::startFrameLoop()
{
    m_loopRunning = true;
    // The first frame runs at once, so that the scene has entered before any input reaches it.
    if (isValid())
        runFrame();
    else
        armTick(0);
}

void CIEAGLView::stopFrameLoop()
{
    m_loopRunning = false;
    m_frameTimer.stop();
    m_inputFrameTimer.stop();
    m_runFrameTimer.stop();
    m_framePending = false;
}

int CIEAGLView::loopIntervalMs()
{
    // The director's interval (1/30 s) in the timer's milliseconds.
    return std::max(1, int(CCDirector::sharedDirector()->getAnimationInterval() * 1000.0));
}

void CIEAGLView::armTick(int ms)
{
    ms = std::max(0, ms);
    m_nextTickMs = m_clock.elapsed() + ms;
    m_frameTimer.start(ms);
}

void CIEAGLView::requestFrame()
{
    m_inputFrameTimer.stop();
    m_framePending = true;
    m_runFrameTimer.start();
}

int CIEAGLView::inputFrameDelay(int sinceFrameMs, int untilTickMs)
{
    const int wait = sinceFrameMs < 0 ? 0 : std::max(0, kInputFrameGapMs - sinceFrameMs);
    // A tick within a millisecond of the earliest input frame draws the same frame.
    if (untilTickMs >= 0 && untilTickMs <= wait + 1)
        return -1;
    return wait;
}

// Called after the scene has taken an input event.
void CIEAGLView::frameForInput()
{
    if (!m_loopRunning || m_framePending || m_inputFrameTimer.isActive())
        return;
    const int since = m_lastFrameMs < 0 ? -1 : int(std::min<qint64>(m_clock.elapsed() - m_lastFrameMs, 1 << 30));
    const int delay = inputFrameDelay(since, m_frameTimer.isActive() ? m_frameTimer.remainingTime() : -1);
    if (delay == 0)
        requestFrame();
    else if (delay > 0)
        m_inputFrameTimer.start(delay);
}

void CIEAGLView::resizeGL(int, int)
{
    geometryChanged();
    // The buffer was made anew: nothing of the last frame is left in it.
    CCDirector::sharedDirector()->invalidateAll();
}

void CIEAGLView::geometryChanged()
{
    const float w = float(width()), h = float(height());
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    view->setFrameSize(w, h);
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getOpenGLView()) {
        director->setProjection(kCCDirectorProjection2D);
        director->setContentScaleFactor(1.0f);
        if (w > 0 && h > 0)
            view->setDesignResolutionSize(w, h, kResolutionNoBorder);
    }

    registry().setViewBounds(bounds());
}

void CIEAGLView::resizeOverlays()
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !qobject_cast<QLineEdit*>(child))
            child->setGeometry(rect());
}

void CIEAGLView::paintGL()
{
    // Qt asks for the buffer when it composes the window; a new or resized buffer gets the scene drawn whole.
    CCDirector* director = CCDirector::sharedDirector();
    if (!director->needsRedraw())
        return;
    const unsigned drawn = director->getDrawnFrames();
    director->drawChanged();
    if (director->getDrawnFrames() != drawn)
        framePainted();
}

void CIEAGLView::framePainted()
{
    ++m_framesPainted;
    if (CCDirector::sharedDirector()->wasLastRedrawFull())
        ++m_fullFramesPainted;
    if (m_frameCountPath.isEmpty())
        return;
    if (FILE* f = std::fopen(m_frameCountPath.toLocal8Bit().constData(), "w")) {
        std::fprintf(f, "%u %u\n", m_framesPainted, m_fullFramesPainted);
        std::fclose(f);
    }
}

void CIEAGLView::runFrame()
{
    m_framePending = false;
    // Before the first show there is no buffer to draw in.
    if (!isValid())
        return;
    const qint64 start = m_clock.elapsed();
    // A tick is a frame of its own only when it draws (below): one that finds nothing changed costs no GL work
    // and holds back no input frame.
    const bool tick = m_tickDueMs >= 0;
    if (!tick)
        m_lastFrameMs = start;
    m_framePending = false;
    m_inputFrameTimer.stop();
    if (m_loopRunning) {
        // A tick's frame keeps the ticks' own pace, any other frame puts the next tick a whole interval after
        // itself.
        const int interval = loopIntervalMs();
        qint64 next = (m_tickDueMs >= 0 ? m_tickDueMs : start) + interval;
        if (next <= start)
            next = start + interval;  // a frame late by a whole interval is not caught up
        armTick(int(next - start));
    }
    m_tickDueMs = -1;
    ++m_framesDrawn;
    makeCurrent();
    CCDirector* director = CCDirector::sharedDirector();
    const unsigned drawn = director->getDrawnFrames();
    director->mainLoop();
    if (director->getDrawnFrames() == drawn)
        return;  // nothing changed: no composition either
    m_lastFrameMs = start;
    framePainted();
    // Only the redrawn part of the window needs composing; Qt's rectangles run down from the top.
    const CCRect r = director->getLastRedrawRect();
    const int top = int(std::floor(float(height()) - r.getMaxY()));
    QOpenGLWidget::update(QRect(int(r.getMinX()), top, int(std::ceil(r.size.width)), int(std::ceil(r.size.height))));
}

// ---- Cursors, tracking areas, tool tips ----

void CIEAGLView::applyCursor(CursorKind kind)
{
    m_currentCursor = kind;
    auto image = [this](const char* name, int hotX, int hotY) {
        QPixmap picture(shellResourcePath(QString::fromLatin1(name)));
        if (picture.isNull())
            setCursor(Qt::CrossCursor);
        else
            setCursor(QCursor(picture, hotX, hotY));
    };
    switch (kind) {
    case CursorKind::Arrow: setCursor(Qt::ArrowCursor); break;
    case CursorKind::IBeam: setCursor(Qt::IBeamCursor); break;
    case CursorKind::Move: image("cursor_move.png", 0, 0); break;
    case CursorKind::Brush: image("cursor_brush.png", 13, 13); break;
    case CursorKind::PickColor: image("cursor_pickcolor.png", 0, 25); break;
    }
}

void CIEAGLView::setCursorByState()
{
    switch (m_glViewState) {
    case 3: case 4: case 8: applyCursor(CursorKind::Move); break;
    case 5: case 6: case 11: applyCursor(CursorKind::Brush); break;
    case 7: applyCursor(CursorKind::IBeam); break;
    case 10: applyCursor(CursorKind::PickColor); break;
    default: break;
    }
}

QPointF CIEAGLView::pointerInView() const
{
    QPointF widgetPos = m_hasPointer ? m_lastPointer : QPointF(mapFromGlobal(QCursor::pos()));
    return convertToViewPoint(widgetPos, getHeight(), m_fFrameZoomFactor);
}

bool CIEAGLView::pointerIsInside() const
{
    if (m_hasPointer)
        return m_pointerInside;
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void CIEAGLView::addTrackingArea(const ShellRect& rect, const std::string& key)
{
    removeTrackingAreaForKey(key);
    registry().addArea(key, rect);
    QPointF p = pointerInView();
    if (pointerIsInside() && rect.contains(float(p.x()), float(p.y()))) {
        m_insideKeys.insert(key);
        applyCursor(CursorKind::Arrow);
    }
    tavrin::ShellNotificationCenter::defaultCenter().post("TrackingAreaCursorUpdated");
}

void CIEAGLView::removeTrackingAreaForKey(const std::string& key)
{
    if (!registry().removeArea(key))
        return;
    m_insideKeys.erase(key);
    setCursorByState();
    tavrin::ShellNotificationCenter::defaultCenter().post("TrackingAreaCursorUpdated");
}

void CIEAGLView::mouseEntered(const ShellTrackingArea& area)
{
    std::printf("mouseEntered\n");
    if (m_glViewState == 0)
        return;
    if (m_glViewState != 12 && area.rect == bounds())
        setCursorByState();
    else
        applyCursor(CursorKind::Arrow);
}

void CIEAGLView::mouseExited(const ShellTrackingArea& area)
{
    std::printf("mouseExited\n");
    if (m_glViewState == 0)
        return;
    if (m_glViewState == 12 || area.rect == bounds())
        applyCursor(CursorKind::Arrow);
    else
        cursorUpdate();
}

void CIEAGLView::cursorUpdate()
{
    QPointF p = pointerInView();
    const float x = float(p.x()), y = float(p.y());
    if (!pointerIsInside() || !bounds().contains(x, y)) {
        applyCursor(CursorKind::Arrow);
        return;
    }
    if (registry().keyedAreaAt(x, y))
        applyCursor(CursorKind::Arrow);
    else
        setCursorByState();
}

// Enter and exit of the keyed areas follow the pointer's motion, drags included.
void CIEAGLView::trackPointer(QPointF widgetPos, bool inside)
{
    m_lastPointer = widgetPos;
    m_hasPointer = true;
    m_pointerInside = inside;
    QPointF p = convertToViewPoint(widgetPos, getHeight(), m_fFrameZoomFactor);
    std::vector<ShellTrackingArea> left, entered;
    for (const ShellTrackingArea& area : registry().trackingAreas()) {
        if (area.options != tavrin::kShellKeyedAreaOptions)
            continue;
        bool nowInside = inside && area.rect.contains(float(p.x()), float(p.y()));
        bool wasInside = m_insideKeys.count(area.key) != 0;
        if (nowInside && !wasInside)
            entered.push_back(area);
        else if (!nowInside && wasInside)
            left.push_back(area);
    }
    for (const ShellTrackingArea& area : left) {
        m_insideKeys.erase(area.key);
        mouseExited(area);
    }
    for (const ShellTrackingArea& area : entered) {
        m_insideKeys.insert(area.key);
        mouseEntered(area);
    }
}

void CIEAGLView::enterEvent(QEnterEvent* e)
{
    m_lastPointer = e->position();
    m_hasPointer = true;
    m_pointerInside = true;
    cursorUpdate();
    trackPointer(e->position(), true);
}

void CIEAGLView::leaveEvent(QEvent*)
{
    trackPointer(m_lastPointer, false);
    applyCursor(CursorKind::Arrow);
}

void CIEAGLView::refreshTooltipArea(const ShellRect& rect, const std::string& text, int key, bool enable)
{
    m_mapTooltip.erase(key);
    if (!enable)
        return;
    m_mapTooltip[key] = TOOL_TIP_INFO{rect, text, m_nextToolTipTag++};
}

QString CIEAGLView::stringForToolTip(int tag) const
{
    for (const auto& [key, info] : m_mapTooltip)
        if (info.tag == tag)
            return QString::fromUtf8(info.text.data(), qsizetype(info.text.size()));
    return QString();
}

bool CIEAGLView::event(QEvent* e)
{
    if (e->type() == QEvent::WindowBlocked) {
        // A window opened over this one (an alert in the middle of a stroke) takes the release of what is
        // held now: it ends here instead, once the handler that opened the window has returned.
        QTimer::singleShot(0, this, &CIEAGLView::endHeldInput);
    }
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QPointF p = convertToViewPoint(help->pos(), getHeight(), m_fFrameZoomFactor);
        for (const auto& [key, info] : m_mapTooltip) {
            if (!info.rect.contains(float(p.x()), float(p.y())))
                continue;
            ShellRect r = tavrin::flipRectToTopLeft(info.rect, float(getHeight()));
            QRect area(int(r.x), int(r.y), int(r.width + 0.5f), int(r.height + 0.5f));
            QToolTip::showText(help->globalPos(), stringForToolTip(info.tag), this, area);
            return true;
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QOpenGLWidget::event(e);
}

// ---- Pointer and tablet ----

void CIEAGLView::touch(int phase, int id, QPointF widgetPos, bool withPressure, float pressure)
{
    makeCurrent();
    if (withPressure) {
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationTabletPressure",
                                                                           CCFloat::create(pressure));
    }
    QPointF p = convertToTouchPoint(widgetPos, getHeight(), m_fFrameZoomFactor);
    m_lastTouchId = id;
    m_leftTouchPos = widgetPos;
    int ids[1] = {id};
    float xs[1] = {float(p.x())};
    float ys[1] = {float(p.y())};
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    switch (phase) {
    case kBegin: view->handleTouchesBegin(1, ids, xs, ys); break;
    case kMove: view->handleTouchesMove(1, ids, xs, ys); break;
    default: view->handleTouchesEnd(1, ids, xs, ys); break;
    }
    frameForInput();
}

void CIEAGLView::rightMouse(int phase, QPointF widgetPos)
{
    makeCurrent();
    if (phase != kBegin && !m_bMouseDown)
        rightMouse(kBegin, widgetPos);
    m_rightPos = widgetPos;
    QPointF p = convertToTouchPoint(widgetPos, getHeight(), m_fFrameZoomFactor);
    switch (phase) {
    case kBegin:
        m_rightTouchId = ++m_nextTouchId;
        m_bMouseDown = true;
        postTouchSet("notificationRightMouseDown", m_rightTouchId, p);
        break;
    case kMove:
        postTouchSet("notificationRightMouseMove", m_rightTouchId, p);
        break;
    default:
        m_bMouseDown = false;
        postTouchSet("notificationRightMouseUp", m_rightTouchId, p);
        break;
    }
    frameForInput();
}

void CIEAGLView::endPenPan()
{
    if (m_tabletPanButton == Qt::NoButton)
        return;
    m_tabletPanButton = Qt::NoButton;
    rightMouse(kEnd, m_rightPos);
}

void CIEAGLView::endLeftTouch()
{
    if (m_leftTouchId < 0)
        return;
    touch(kEnd, m_leftTouchId, m_leftTouchPos, false, 0.f);
    m_leftTouchId = -1;
    m_tabletDown = false;
}

void CIEAGLView::endHeldInput()
{
    endLeftTouch();
    endPenPan();
    if (m_bMouseDown)
        rightMouse(kEnd, m_rightPos);
}

void CIEAGLView::mousePressEvent(QMouseEvent* e)
{
    trackPointer(e->position(), rect().contains(e->position().toPoint()));
    if (synthesizedFromTablet(e)) {
        e->accept();
        return;
    }
    // A press while a touch or a pen pan never saw its release (a window opened over the view while the
    // button was down and took it): that one ends where it was last seen, and this press is a new one.
    endPenPan();
    if (m_tabletDown)
        endLeftTouch();
    if (e->button() == Qt::LeftButton) {
        endLeftTouch();
        m_leftTouchId = ++m_nextTouchId;
        touch(kBegin, m_leftTouchId, e->position(), m_isEnteringProximity, float(e->points().first().pressure()));
    } else if (e->button() == Qt::RightButton) {
        rightMouse(kBegin, e->position());
    }
    e->accept();
}

void CIEAGLView::mouseMoveEvent(QMouseEvent* e)
{
    trackPointer(e->position(), rect().contains(e->position().toPoint()));
    if (synthesizedFromTablet(e) || m_tabletDown || m_tabletPanButton != Qt::NoButton) {
        e->accept();
        return;
    }
    if (m_leftTouchId >= 0 && (e->buttons() & Qt::LeftButton))
        touch(kMove, m_leftTouchId, e->position(), m_isEnteringProximity, float(e->points().first().pressure()));
    if (e->buttons() & Qt::RightButton)
        rightMouse(kMove, e->position());
    e->accept();
}

void CIEAGLView::mouseReleaseEvent(QMouseEvent* e)
{
    trackPointer(e->position(), rect().contains(e->position().toPoint()));
    if (synthesizedFromTablet(e) || m_tabletDown || m_tabletPanButton != Qt::NoButton) {
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton && m_leftTouchId >= 0) {
        touch(kEnd, m_leftTouchId, e->position(), m_isEnteringProximity, float(e->points().first().pressure()));
        m_leftTouchId = -1;
    } else if (e->button() == Qt::RightButton) {
        rightMouse(kEnd, e->position());
    }
    e->accept();
}

void CIEAGLView::tabletEvent(QTabletEvent* e)
{
    const float pressure = float(e->pressure());
    switch (e->type()) {
    case QEvent::TabletPress:
        if (e->button() != Qt::LeftButton) {
            // A side button of the pen pans the canvas, as the right mouse button does; not while the pen
            // paints. A pan whose release never came ends first.
            if (e->button() == Qt::NoButton || m_tabletDown) {
                e->accept();
                return;
            }
            endPenPan();
            trackPointer(e->position(), true);
            m_tabletPanButton = e->button();
            rightMouse(kBegin, e->position());
            break;
        }
        if (m_tabletPanButton != Qt::NoButton) {
            e->accept();
            return;
        }
        endLeftTouch();  // one whose release never came
        trackPointer(e->position(), true);
        m_tabletDown = true;
        m_leftTouchId = ++m_nextTouchId;
        touch(kBegin, m_leftTouchId, e->position(), m_isEnteringProximity, pressure);
        break;
    case QEvent::TabletMove:
        trackPointer(e->position(), rect().contains(e->position().toPoint()));
        if (m_tabletDown)
            touch(kMove, m_leftTouchId, e->position(), m_isEnteringProximity, pressure);
        else if (m_tabletPanButton != Qt::NoButton)
            rightMouse(kMove, e->position());
        break;
    case QEvent::TabletRelease:
        if (m_tabletPanButton != Qt::NoButton && e->button() == m_tabletPanButton) {
            trackPointer(e->position(), rect().contains(e->position().toPoint()));
            rightMouse(kEnd, e->position());
            m_tabletPanButton = Qt::NoButton;
            break;
        }
        if (!m_tabletDown || e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        touch(kEnd, m_leftTouchId, e->position(), m_isEnteringProximity, pressure);
        m_tabletDown = false;
        m_leftTouchId = -1;
        break;
    default:
        e->ignore();
        return;
    }
    e->accept();
}

void CIEAGLView::wheelEvent(QWheelEvent* e)
{
    makeCurrent();
    QPointF p = pointerInView();
    QPointF delta = !e->pixelDelta().isNull() ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta()) / 12.0;
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCFloat::create(float(p.x())), "MousePositionX");
    dict->setObject(CCFloat::create(float(p.y())), "MousePositionY");
    dict->setObject(CCFloat::create(float(delta.x())), "WheelDeltaX");
    dict->setObject(CCFloat::create(float(delta.y())), "WheelDeltaY");
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationScrollWheel", dict);
    frameForInput();
    e->accept();
}

// ---- Keys ----

namespace {
tavrin::ShellKeyEvent keyRecord(const QKeyEvent* e)
{
    tavrin::ShellKeyEvent record;
    record.keyCode = e->key();
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        record.characters.assign(1, char(127));
    else
        record.characters = e->text().toStdString();
    record.command = e->modifiers() & Qt::ControlModifier;
    record.shift = e->modifiers() & Qt::ShiftModifier;
    record.alt = e->modifiers() & Qt::AltModifier;
    record.isAutoRepeat = e->isAutoRepeat();
    return record;
}
} // namespace

void CIEAGLView::keyPressEvent(QKeyEvent* e)
{
    makeCurrent();
    tavrin::ShellNotificationCenter::defaultCenter().post("keyDown", keyRecord(e));
    frameForInput();
    e->accept();
}

void CIEAGLView::keyReleaseEvent(QKeyEvent* e)
{
    makeCurrent();
    tavrin::ShellNotificationCenter::defaultCenter().post("keyUp", keyRecord(e));
    frameForInput();
    e->accept();
}

bool CIEAGLView::focusNextPrevChild(bool)
{
    return false;  // Tab is a key of the scene, not focus navigation
}

// ---- Drops ----

namespace {
QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}
} // namespace

void CIEAGLView::dragEnterEvent(QDragEnterEvent* e)
{
    if (localFiles(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void CIEAGLView::dragMoveEvent(QDragMoveEvent* e)
{
    makeCurrent();
    QPointF p = convertToTouchPoint(e->position(), getHeight(), m_fFrameZoomFactor);
    postTouchSet("notificationDragInMouseUp", 1, p);
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void CIEAGLView::dropEvent(QDropEvent* e)
{
    QStringList files = localFiles(e->mimeData());
    e->setDropAction(Qt::CopyAction);
    if (files.size() != 1 || !m_openFile) {
        e->accept();
        return;
    }
    makeCurrent();
    if (m_openFile(files.first()))
        e->accept();
    else
        e->ignore();
    frameForInput();
}
