/*
 * Draws the cocos2d scene into an offscreen framebuffer, shows it in a plain widget and turns Qt's
 * pointer, pen, wheel, key and drop events into touches and notifications for the scene. ensureGL
 * makes the context and buffer, runFrame runs the director, takeDrawnPixels copies the redrawn
 * part into m_shown, and paintEvent paints from that image. A tick timer paces the frames, and
 * frameForInput can bring one forward. Scene calls that use GL need makeCurrent first, which also
 * binds the framebuffer. Touches use coordinates with y down, tracking areas and tool tips use y
 * up.
 */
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
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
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

// The view constructed last. The destructor clears it only if it still points to the view being
// destroyed, so a newer view stays registered.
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
    // The set retained the touch when it was added, so this gives up the reference from new and
    // leaves the set as its owner. The set comes from create() and is autoreleased.
    touch->release();
    CCNotificationCenter::sharedNotificationCenter()->postNotification(name, set);
}

} // namespace

// Makes no GL objects: a context waits until the view is shown with a real size. What is set up
// here is the state shared beyond the widget and the timers, which the destructor has to undo.
CIEAGLView::CIEAGLView(QWidget* parent) : QWidget(parent)
{
    // Every repaint covers its area with the picture shown.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With this variable set, framePainted writes its counts to the named file. Without it the
    // path stays empty and nothing is written.
    if (const char* path = std::getenv("TAVRIN_FRAME_COUNT_FILE"))
        m_frameCountPath = QString::fromLocal8Bit(path);
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    s_sharedView = this;
    CCEGLView::sharedOpenGLView()->setFrameSize(float(width()), float(height()));
    // The registry is shared by the whole process, so areas an earlier view left behind are
    // dropped before this view's bounds go in.
    registry().clear();
    registry().setViewBounds(bounds());
    m_mapTooltip.clear();
    setGLViewState(5);
    // The hook captures this, which is why the destructor must take it out again.
    tavrin::setGLCurrentHook([this] { makeCurrent(); });
    m_clock.start();
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        // Copied before armTick overwrites m_nextTickMs. runFrame uses this due time to keep the
        // ticks' rhythm and to tell a tick from any other frame.
        m_tickDueMs = m_nextTickMs;
        // The frame re-arms the tick; while the view cannot draw (hidden), the ticks go on without it.
        armTick(loopIntervalMs());
        requestFrame();
    });
    m_inputFrameTimer.setTimerType(Qt::PreciseTimer);
    m_inputFrameTimer.setSingleShot(true);
    connect(&m_inputFrameTimer, &QTimer::timeout, this, [this] { requestFrame(); });
    // A zero interval puts the frame into the next turn of the event loop, so several requests
    // made in one turn become a single frame.
    m_runFrameTimer.setSingleShot(true);
    m_runFrameTimer.setInterval(0);
    connect(&m_runFrameTimer, &QTimer::timeout, this, [this] { runFrame(); });
    // frameSwapped is sent from the event loop for the same reason, after the repaint that started
    // the timer has returned.
    m_swapSignalTimer.setSingleShot(true);
    m_swapSignalTimer.setInterval(0);
    connect(&m_swapSignalTimer, &QTimer::timeout, this, &CIEAGLView::frameSwapped);
}

CIEAGLView::~CIEAGLView()
{
    // The timers stop first and the hook goes next, so nothing calls into a view that is half
    // destroyed.
    m_frameTimer.stop();
    m_inputFrameTimer.stop();
    m_runFrameTimer.stop();
    m_swapSignalTimer.stop();
    tavrin::setGLCurrentHook(nullptr);
    setShellGLContext(nullptr);
    // The framebuffer can only be deleted with its context current, so this comes before the
    // members are destroyed. If the context cannot be made current, the GL calls are skipped.
    if (m_context && m_context->makeCurrent(m_surface.get())) {
        freeFramebuffer();
        m_context->doneCurrent();
    }
    registry().clear();
    if (s_sharedView == this)
        s_sharedView = nullptr;
}

CIEAGLView* CIEAGLView::sharedEGLView()
{
    return s_sharedView;
}

// ensureGL creates the context from this format. It asks for no stencil, because the stencil that
// partial frames need belongs to the framebuffer made in makeFramebuffer.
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

// Gives y measured down from the top, as the two subtractions cancel out. With height 600 and zoom
// 2, the point (300, 100) has yUp 500 and becomes (150, 50). The zoom must not be zero.
QPointF CIEAGLView::convertToTouchPoint(QPointF widgetPos, int viewHeight, float zoom)
{
    const float h = float(viewHeight);
    const float yUp = h - float(widgetPos.y());
    return QPointF(float(widgetPos.x()) / zoom, (h - yUp) / zoom);
}

// Gives y measured up from the bottom, the system of the tracking areas and tool tips. With height
// 600 and zoom 2, the point (300, 100) becomes (150, 250).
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

// Can be called again at any time: it creates the context once and makes a new buffer only when
// the size has changed or the last attempt failed. A view without area gets nothing new.
bool CIEAGLView::ensureGL()
{
    if (width() <= 0 || height() <= 0)
        return isValid();
    if (!m_context) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(glFormat());
        if (!context->create())
            return false;
        auto surface = std::make_unique<QOffscreenSurface>();
        // The surface takes the format the context really got, which may differ from the one
        // requested, so that the two match.
        surface->setFormat(context->format());
        surface->create();
        if (!surface->isValid() || !context->makeCurrent(surface.get()))
            return false;
        // The members are filled only after every step has succeeded. After a failure m_context is
        // still null, and the next call starts over.
        m_context = std::move(context);
        m_surface = std::move(surface);
        initializeGL();
    }
    // m_shown always has the framebuffer's size, so comparing it with the widget's size tells
    // whether the buffer is out of date.
    if (m_framebuffer == 0 || m_shown.size() != size()) {
        m_context->makeCurrent(m_surface.get());
        // On failure this leaves m_framebuffer at 0, so resizeGL is skipped and the next ensureGL
        // tries again.
        makeFramebuffer(width(), height());
        if (m_framebuffer != 0)
            resizeGL(width(), height());
    }
    return isValid();
}

void CIEAGLView::makeFramebuffer(int w, int h)
{
    freeFramebuffer();
    GLuint color = 0, depthStencil = 0, framebuffer = 0;
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    // Partial frames clip the engine's drawing with the stencil.
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    // One packed buffer holds depth and stencil and is therefore attached at both points below.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    // Stored before the completeness check, so that freeFramebuffer finds the names and can delete
    // an incomplete buffer.
    m_colorBuffer = color;
    m_depthStencilBuffer = depthStencil;
    m_framebuffer = framebuffer;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        freeFramebuffer();
        return;
    }
    glViewport(0, 0, w, h);
    // The image starts black, which is what a repaint shows until the first frame has been read
    // back.
    m_shown = QImage(w, h, QImage::Format_RGB32);
    m_shown.fill(Qt::black);
}

void CIEAGLView::freeFramebuffer()
{
    // With no names to delete it returns before any GL call. Otherwise the context must be
    // current.
    if (m_framebuffer == 0 && m_colorBuffer == 0 && m_depthStencilBuffer == 0)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint framebuffer = m_framebuffer, buffers[2] = {m_colorBuffer, m_depthStencilBuffer};
    if (framebuffer != 0)
        glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, buffers);
    m_framebuffer = m_colorBuffer = m_depthStencilBuffer = 0;
    // A null image makes paintEvent fill with black and makes ensureGL see a size that no longer
    // matches.
    m_shown = QImage();
}

void CIEAGLView::makeCurrent()
{
    // Without a context this does nothing, so callers need not ask whether the view has been shown
    // yet.
    if (!m_context || !m_context->makeCurrent(m_surface.get()))
        return;
    // The picture lives in this framebuffer and not in the offscreen surface, so making the
    // context current is not enough: drawing would go to whichever buffer was bound last.
    if (m_framebuffer != 0)
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

void CIEAGLView::doneCurrent()
{
    if (m_context)
        m_context->doneCurrent();
}

QImage CIEAGLView::grabFramebuffer()
{
    // Draws pending changes first. The deep copy keeps the result unchanged when later frames
    // write into m_shown.
    paintGL();
    return m_shown.copy();
}

void CIEAGLView::takeDrawnPixels()
{
    const CCRect r = CCDirector::sharedDirector()->getLastRedrawRect();
    const int w = m_shown.width(), h = m_shown.height();
    // Rounded outwards so that partly covered pixels are included, then clamped to the image.
    // Edges at 10.4 and 20.2 give 10 to 21, which is 11 pixels.
    const int x0 = std::max(0, int(std::floor(r.getMinX()))), y0 = std::max(0, int(std::floor(r.getMinY())));
    const int x1 = std::min(w, int(std::ceil(r.getMaxX()))), y1 = std::min(h, int(std::ceil(r.getMaxY())));
    if (x1 <= x0 || y1 <= y0)
        return;
    const int rw = x1 - x0, rh = y1 - y0;
    m_readRows.resize(size_t(rw) * size_t(rh));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    // Clears whatever pack state the scene left behind. A bound pack buffer would turn the pointer
    // below into an offset, and a row length or skip would place the rows elsewhere in m_readRows.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // This format and type yield 32-bit values with alpha on top, then red, green and blue, which
    // is the layout of QRgb. The loop therefore has only the alpha to set.
    glReadPixels(x0, y0, rw, rh, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_readRows.data());
    // GL rows run up from the bottom; the widget shows the buffer opaque, as its alpha means nothing on screen.
    for (int j = 0; j < rh; ++j) {
        // Turns the rows over. With h 600 and y0 100, the first row read goes to image row 499.
        QRgb* to = reinterpret_cast<QRgb*>(m_shown.scanLine(h - 1 - (y0 + j))) + x0;
        const unsigned* from = m_readRows.data() + size_t(j) * size_t(rw);
        for (int i = 0; i < rw; ++i)
            to[i] = from[i] | 0xff000000u;
    }
    // The same area in widget coordinates. With h 600, y0 100 and y1 150 it starts at 450 and is
    // 50 high, rows 450 to 499.
    update(QRect(x0, h - y1, rw, rh));
}

void CIEAGLView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    ensureGL();
}

void CIEAGLView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A hidden view makes no buffer for its passing sizes: showEvent makes one for the final size.
    if (isVisible())
        ensureGL();
}

void CIEAGLView::paintEvent(QPaintEvent* e)
{
    paintGL();
    QPainter painter(this);
    // There is no picture without a framebuffer. The area must still be filled, because the widget
    // promised Qt to paint opaquely.
    if (m_shown.isNull()) {
        painter.fillRect(e->rect(), Qt::black);
        return;
    }
    // Copies the pixels without blending, as the picture is opaque.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : e->region())
        painter.drawImage(r.topLeft(), m_shown, r);
    painter.end();
    // The window flushes what was painted when this repaint is over: the signal follows that.
    m_swapSignalTimer.start();
}

void CIEAGLView::startFrameLoop()
{
    // If the view is not ready, the tick timer starts anyway and goes on ticking until a frame can
    // be drawn.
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
    // A pending mark left set would make frameForInput ignore input after a restart, since the
    // timer that would have cleared it has been stopped.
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
    // The due time is kept beside the timer, because a timer may fire late and runFrame counts
    // from when the tick should have come.
    m_nextTickMs = m_clock.elapsed() + ms;
    m_frameTimer.start(ms);
}

void CIEAGLView::requestFrame()
{
    // The frame asked for here also covers the input that timer was waiting for.
    m_inputFrameTimer.stop();
    m_framePending = true;
    m_runFrameTimer.start();
}

// Returns how long an input frame should wait, or -1 when the next tick will do. If the gap since
// the last frame is 3 ms short, the wait is 3: a tick due within 4 ms gives -1, one due in 5 ms
// gives 3. A negative first argument means no frame so far, a negative second one means no tick is
// armed.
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
    // A frame already requested or timed will show this input too.
    if (!m_loopRunning || m_framePending || m_inputFrameTimer.isActive())
        return;
    // Capped before the conversion, so that a very long pause still fits an int.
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
    // Before the director has its GL view, only the frame size and the registry's bounds are set.
    // The projection has to wait for a later call.
    if (director->getOpenGLView()) {
        director->setProjection(kCCDirectorProjection2D);
        director->setContentScaleFactor(1.0f);
        if (w > 0 && h > 0)
            view->setDesignResolutionSize(w, h, kResolutionNoBorder);
    }

    // The areas' bounds follow the widget, since the cursor code compares an area with the whole
    // view.
    registry().setViewBounds(bounds());
}

void CIEAGLView::resizeOverlays()
{
    // Line edits keep their own place and size, and child windows are handled by the controller.
    // The other direct children cover the whole view.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !qobject_cast<QLineEdit*>(child))
            child->setGeometry(rect());
}

void CIEAGLView::paintGL()
{
    // A repaint shows the scene as it stands; a new or resized buffer gets it drawn whole.
    CCDirector* director = CCDirector::sharedDirector();
    if (!isValid() || !director->needsRedraw())
        return;
    makeCurrent();
    // The count tells whether drawChanged really drew. If it did not, the buffer is unchanged and
    // reading it back would be wasted work.
    const unsigned drawn = director->getDrawnFrames();
    director->drawChanged();
    if (director->getDrawnFrames() == drawn)
        return;
    takeDrawnPixels();
    framePainted();
}

void CIEAGLView::framePainted()
{
    ++m_framesPainted;
    if (CCDirector::sharedDirector()->wasLastRedrawFull())
        ++m_fullFramesPainted;
    if (m_frameCountPath.isEmpty())
        return;
    // Opened anew each time, so the file holds just the latest totals. A content of "12 3" means
    // 12 frames painted, 3 of them in full.
    if (FILE* f = std::fopen(m_frameCountPath.toLocal8Bit().constData(), "w")) {
        std::fprintf(f, "%u %u\n", m_framesPainted, m_fullFramesPainted);
        std::fclose(f);
    }
}

void CIEAGLView::runFrame()
{
    // Cleared before the validity test: otherwise a request made while the view cannot draw would
    // stay pending and block every later input frame.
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
        // Counting from the due time keeps delays from adding up. With an interval of 33, a tick
        // due at 1000 that runs at 1004 puts the next one at 1033. If it runs at 1040, then 1033
        // has passed and the next one is 1073.
        qint64 next = (m_tickDueMs >= 0 ? m_tickDueMs : start) + interval;
        if (next <= start)
            next = start + interval;  // a frame late by a whole interval is not caught up
        // Armed before the scene runs, so the time spent drawing counts towards the interval and
        // does not lengthen it.
        armTick(int(next - start));
    }
    // Used up by this frame. The next one counts as a tick only if the tick timer sets it again.
    m_tickDueMs = -1;
    // Counts every run that gets this far, even one that draws nothing, unlike m_framesPainted.
    ++m_framesDrawn;
    makeCurrent();
    CCDirector* director = CCDirector::sharedDirector();
    const unsigned drawn = director->getDrawnFrames();
    director->mainLoop();
    if (director->getDrawnFrames() == drawn)
        return;  // nothing changed: no composition either
    m_lastFrameMs = start;
    // Only the redrawn part of the window is read back and repainted.
    takeDrawnPixels();
    framePainted();
}

// ---- Cursors, tracking areas, tool tips ----

void CIEAGLView::applyCursor(CursorKind kind)
{
    m_currentCursor = kind;
    auto image = [this](const char* name, int hotX, int hotY) {
        // A picture that cannot be loaded gives a cross cursor. The two numbers are the hot spot,
        // the pixel of the picture that does the pointing.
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
    // States not listed leave the cursor as it is.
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
    // Until a first pointer event has arrived, the position is asked from the system.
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
    // Adding under a key that is in use replaces the old area, including its mark in m_insideKeys.
    removeTrackingAreaForKey(key);
    registry().addArea(key, rect);
    QPointF p = pointerInView();
    // The pointer may already rest where the area appears. Recording the key now gives the arrow
    // at once, without waiting for a movement, and keeps trackPointer from reporting an entry
    // later.
    if (pointerIsInside() && rect.contains(float(p.x()), float(p.y()))) {
        m_insideKeys.insert(key);
        applyCursor(CursorKind::Arrow);
    }
    tavrin::ShellNotificationCenter::defaultCenter().post("TrackingAreaCursorUpdated");
}

void CIEAGLView::removeTrackingAreaForKey(const std::string& key)
{
    // An unknown key changes nothing and sends no notification.
    if (!registry().removeArea(key))
        return;
    // A later area under the same key must start as not entered.
    m_insideKeys.erase(key);
    setCursorByState();
    tavrin::ShellNotificationCenter::defaultCenter().post("TrackingAreaCursorUpdated");
}

void CIEAGLView::mouseEntered(const ShellTrackingArea& area)
{
    std::printf("mouseEntered\n");
    // In state 0 entering and leaving areas do not touch the cursor.
    if (m_glViewState == 0)
        return;
    // An area as large as the view stands for the canvas and gets the tool's cursor. A smaller one
    // lies over the canvas and gets the arrow, as everything does in state 12.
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
    // Outside the view the arrow is used whatever the state.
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
    // The changes are collected as copies and reported after the loop, so the handlers do not run
    // while the registry is being walked.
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
    // Exits come before entries, so when the pointer goes straight from one area to its neighbour
    // the cursor of the new area is the one that stays.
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
    // Stored before cursorUpdate, which reads the position and the inside flag from these members.
    m_lastPointer = e->position();
    m_hasPointer = true;
    m_pointerInside = true;
    cursorUpdate();
    trackPointer(e->position(), true);
}

void CIEAGLView::leaveEvent(QEvent*)
{
    // Reported as outside at the last known position, so every keyed area the pointer was in gets
    // its exit. The arrow is set last, over whatever those exits chose.
    trackPointer(m_lastPointer, false);
    applyCursor(CursorKind::Arrow);
}

void CIEAGLView::refreshTooltipArea(const ShellRect& rect, const std::string& text, int key, bool enable)
{
    // The old entry goes first, so calling this with enable false simply removes the tip. A
    // refreshed one gets a new tag, and the old tag then finds no text.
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
            // The first area found to hold the point supplies the tip.
            if (!info.rect.contains(float(p.x()), float(p.y())))
                continue;
            ShellRect r = tavrin::flipRectToTopLeft(info.rect, float(getHeight()));
            // Qt hides the tip when the pointer leaves this rectangle, so it has to be in widget
            // coordinates. Adding 0.5 rounds the size to the nearest pixel.
            QRect area(int(r.x), int(r.y), int(r.width + 0.5f), int(r.height + 0.5f));
            QToolTip::showText(help->globalPos(), stringForToolTip(info.tag), this, area);
            return true;
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

// ---- Pointer and tablet ----

void CIEAGLView::touch(int phase, int id, QPointF widgetPos, bool withPressure, float pressure)
{
    // Every left touch goes through here, whether from mouse, pen or the forced endings. The
    // pressure is posted first, so the scene has this event's value when the touch itself arrives.
    makeCurrent();
    if (withPressure) {
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationTabletPressure",
                                                                           CCFloat::create(pressure));
    }
    QPointF p = convertToTouchPoint(widgetPos, getHeight(), m_fFrameZoomFactor);
    m_lastTouchId = id;
    // Kept in widget coordinates, so endLeftTouch can end the touch where it was last seen and
    // convert it afresh.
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
    // A move or release without a known press gets its press first, at the same point. The nested
    // call cannot repeat, because it passes kBegin.
    if (phase != kBegin && !m_bMouseDown)
        rightMouse(kBegin, widgetPos);
    // endPenPan and endHeldInput finish the drag at this point when the real release is lost.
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
    // No button means no pen pan is running. A mouse drag is left alone.
    if (m_tabletPanButton == Qt::NoButton)
        return;
    m_tabletPanButton = Qt::NoButton;
    rightMouse(kEnd, m_rightPos);
}

void CIEAGLView::endLeftTouch()
{
    // A negative id means no touch is open, so callers need not test for one.
    if (m_leftTouchId < 0)
        return;
    // Sent without pressure, as no device event stands behind it. The id is reset afterwards,
    // because the scene must see the end under the number it knew at the start.
    touch(kEnd, m_leftTouchId, m_leftTouchPos, false, 0.f);
    m_leftTouchId = -1;
    m_tabletDown = false;
}

void CIEAGLView::endHeldInput()
{
    endLeftTouch();
    endPenPan();
    // A pen pan also sets m_bMouseDown, but endPenPan has just cleared it. What is left here is a
    // drag with the mouse's own right button.
    if (m_bMouseDown)
        rightMouse(kEnd, m_rightPos);
}

void CIEAGLView::mousePressEvent(QMouseEvent* e)
{
    trackPointer(e->position(), rect().contains(e->position().toPoint()));
    if (synthesizedFromTablet(e)) {
        // Accepted so that it does not go on to the parent. The pointer has been tracked above, so
        // cursors still follow the pen.
        e->accept();
        return;
    }
    // A press while a touch or a pen pan never saw its release (a window opened over the view while the
    // button was down and took it): that one ends where it was last seen, and this press is a new one.
    endPenPan();
    if (m_tabletDown)
        endLeftTouch();
    if (e->button() == Qt::LeftButton) {
        // Ends an older left touch, so two never overlap, and the new one gets a fresh number.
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
    // While the pen paints or pans, mouse motion moves only the cursor and the tracked areas.
    if (synthesizedFromTablet(e) || m_tabletDown || m_tabletPanButton != Qt::NoButton) {
        e->accept();
        return;
    }
    // Needs an open touch as well as the button: after endHeldInput, a left drag that goes on is
    // ignored until the next press. A right drag that goes on begins anew inside rightMouse.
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
    // A left release without an open touch does nothing, for instance when the touch was already
    // ended by force.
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
                // Accepting matters even where nothing is done: Qt makes a mouse event out of a
                // tablet event that was ignored.
                e->accept();
                return;
            }
            endPenPan();
            trackPointer(e->position(), true);
            m_tabletPanButton = e->button();
            rightMouse(kBegin, e->position());
            break;
        }
        // The tip touching down during a pan does not start a stroke. The side button has to be
        // released first.
        if (m_tabletPanButton != Qt::NoButton) {
            e->accept();
            return;
        }
        endLeftTouch();  // one whose release never came
        trackPointer(e->position(), true);
        // Marks the open touch as the pen's, which keeps the mouse handlers from moving or ending
        // it.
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
        // Only the button that began the pan ends it, so lifting the tip or releasing another
        // button leaves it running.
        if (m_tabletPanButton != Qt::NoButton && e->button() == m_tabletPanButton) {
            trackPointer(e->position(), rect().contains(e->position().toPoint()));
            rightMouse(kEnd, e->position());
            m_tabletPanButton = Qt::NoButton;
            break;
        }
        // A release that belongs to no stroke is passed on, for example that of a tip press
        // swallowed during a pan.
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
    // Devices that report pixels are taken at their word. A wheel reports 120 for one notch, so
    // dividing by 12 makes that 10.
    QPointF delta = !e->pixelDelta().isNull() ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta()) / 12.0;
    CCDictionary* dict = CCDictionary::create();
    // The position has y up, unlike a touch, and travels with the deltas in one dictionary, which
    // is autoreleased.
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
    // Both keys are reported as character 127, so the receiver can treat them alike. keyCode still
    // tells them apart.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        record.characters.assign(1, char(127));
    else
        record.characters = e->text().toStdString();
    // The Control key fills the record's command flag.
    record.command = e->modifiers() & Qt::ControlModifier;
    record.shift = e->modifiers() & Qt::ShiftModifier;
    record.alt = e->modifiers() & Qt::AltModifier;
    record.isAutoRepeat = e->isAutoRepeat();
    return record;
}
} // namespace

void CIEAGLView::keyPressEvent(QKeyEvent* e)
{
    // The receivers act inside post(), so the context is made current before it, and the frame is
    // asked for after the scene has taken the key.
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
    // Missing data and data without addresses both give an empty list. Addresses that are not
    // local files are left out.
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
    // Refusing here keeps the move and drop events away from the view, so a drag without local
    // files ends at this point.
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
    // The scene learns where the drag is from these moves. dropEvent hands over the file name but
    // no position.
    postTouchSet("notificationDragInMouseUp", 1, p);
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void CIEAGLView::dropEvent(QDropEvent* e)
{
    QStringList files = localFiles(e->mimeData());
    e->setDropAction(Qt::CopyAction);
    // Several files at once, or no handler to open one, end the drop quietly: it is accepted and
    // nothing is opened.
    if (files.size() != 1 || !m_openFile) {
        e->accept();
        return;
    }
    makeCurrent();
    // The handler's answer becomes the answer to the drag's source: a file that was not opened is
    // reported as a refused drop.
    if (m_openFile(files.first()))
        e->accept();
    else
        e->ignore();
    frameForInput();
}
