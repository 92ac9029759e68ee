#pragma once
// The engine and the scene reach GL through epoxy, which must come before any GL header of the toolkit.
#include <epoxy/gl.h>

#include "TrackingAreaRegistry.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;

// A tool-tip rectangle of the scene (view points, lower-left origin), its text and the tag it is known by.
struct TOOL_TIP_INFO {
    tavrin::ShellRect rect;
    std::string text;
    int tag = 0;
};

// The window's one GL view: the scene and the engine draw in its context each frame, and it turns pointer,
// tablet, wheel, key and drop input into what the scene understands. It also keeps the cursor of the current
// tool, the tracking areas of the scene's bars and panels, and their tool tips.
//
// The scene draws into a frame buffer of the view's own context, kept between frames; the part a frame
// redrew is read back into the picture the widget paints. The window thus stays a plain widget window, whose
// repaints (a frame's part, a blinking text field) cost only what they cover, where a GL-composed window would
// be composed whole, on a software renderer tens of milliseconds each time.
class CIEAGLView : public QWidget {
    Q_OBJECT
public:
    enum class CursorKind { Arrow, Move, Brush, IBeam, PickColor };

    explicit CIEAGLView(QWidget* parent = nullptr);
    ~CIEAGLView() override;

    // The view created last and still alive, or null.
    static CIEAGLView* sharedEGLView();
    // Compatibility profile, GL 2.1 or later, 24-bit depth, double-buffered.
    static QSurfaceFormat glFormat();

    // The view's context and its frame buffer, made once the view is shown with a size.
    bool isValid() const { return m_context && m_framebuffer != 0; }
    QOpenGLContext* context() const { return m_context.get(); }
    // Makes the context current with the view's frame buffer bound; nothing before the view is valid.
    void makeCurrent();
    void doneCurrent();
    // What the view shows, with whatever the scene changed drawn first (rows run down from the top).
    QImage grabFramebuffer();

    // A position of the widget toolkit (origin top-left) as the scene's touch point: origin top-left, divided
    // by the zoom factor, with the view height taken as a whole number of points.
    static QPointF convertToTouchPoint(QPointF widgetPos, int viewHeight, float zoom);
    // The same position in view points with the origin at the bottom-left, divided by the zoom factor.
    static QPointF convertToViewPoint(QPointF widgetPos, int viewHeight, float zoom);

    float frameZoomFactor() const { return m_fFrameZoomFactor; }
    void setFrameZoomFactor(float zoom) { m_fFrameZoomFactor = zoom > 0 ? zoom : 1.f; }
    int getHeight() const { return height(); }

    // Tool state and cursor.
    void setGLViewState(int state) { m_glViewState = state; }
    int glViewState() const { return m_glViewState; }
    void setCursorByState();
    CursorKind currentCursor() const { return m_currentCursor; }

    // Keyed tracking areas (view points, lower-left origin).
    void addTrackingArea(const tavrin::ShellRect& rect, const std::string& key);
    void removeTrackingAreaForKey(const std::string& key);
    void mouseEntered(const tavrin::ShellTrackingArea& area);
    void mouseExited(const tavrin::ShellTrackingArea& area);
    void cursorUpdate();

    // Tool tips.
    void refreshTooltipArea(const tavrin::ShellRect& rect, const std::string& text, int key, bool enable);
    QString stringForToolTip(int tag) const;
    const std::map<int, TOOL_TIP_INFO>& toolTips() const { return m_mapTooltip; }

    // The id handed to the scene with the last touch: one per press, kept through its moves and release.
    int lastTouchId() const { return m_lastTouchId; }

    // Tablet proximity arrives at the application object; it is handed on here.
    void tabletProximity(bool entering) { m_isEnteringProximity = entering; }
    bool isEnteringProximity() const { return m_isEnteringProximity; }

    // Receives the path of a single local file dropped on the view; its answer is the drop's.
    void setOpenFileHandler(std::function<bool(const QString&)> handler) { m_openFile = std::move(handler); }

    // Brings the scene's frame and design sizes and the whole-view area to the view's size; the GL context
    // must be current.
    void reshape() { geometryChanged(); }

    // Gives the plug-ins' overlays (the view's child widgets other than its native text fields) the view's size.
    void resizeOverlays();

    // The frame loop: a tick every animation interval schedules one frame of the scene. Input that reaches the
    // scene asks for a frame of its own, so that what it changed shows without waiting for the tick; the tick
    // after any frame comes a whole interval after that frame began.
    void startFrameLoop();
    void stopFrameLoop();
    bool isFrameLoopRunning() const { return m_loopRunning; }
    // Schedules one frame now.
    void drawFrame() { requestFrame(); }
    // Frames of the loop run so far (ticks and frames for input), whether or not they had anything to draw.
    unsigned framesDrawn() const { return m_framesDrawn; }
    // Frames that drew anything. With TAVRIN_FRAME_COUNT_FILE naming a file, each such frame writes the count
    // there, then the count of those that drew the whole window, for tests that watch the program from outside.
    unsigned framesPainted() const { return m_framesPainted; }
    // Milliseconds until the next tick of the loop, or -1 when none is due.
    int msUntilTick() const { return m_loopRunning ? m_frameTimer.remainingTime() : -1; }

    // Input frames come at least this far apart, counted from the start of the frame before.
    static constexpr int kInputFrameGapMs = 16;
    // When a frame asked for by input should start, in ms from now, given the ms since the last frame began
    // and until the next tick (negative: none due): -1 when the tick comes as soon anyway.
    static int inputFrameDelay(int sinceFrameMs, int untilTickMs);

signals:
    // The window has shown what the view painted in its last repaint.
    void frameSwapped();

protected:
    void initializeGL();
    void resizeGL(int w, int h);
    void paintGL();
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void tabletEvent(QTabletEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool ensureGL();  // the context, the surface it is current on and a buffer of the view's size
    void makeFramebuffer(int w, int h);
    void freeFramebuffer();
    void takeDrawnPixels();  // the part the last frame redrew, into the picture shown
    void geometryChanged();  // the scene sizes and the whole-view area follow the view
    void applyCursor(CursorKind kind);
    void touch(int phase, int id, QPointF widgetPos, bool withPressure, float pressure);
    void rightMouse(int phase, QPointF widgetPos);
    // End the left touch, or the pen's pan, in progress at the point last seen (no-ops without one).
    void endLeftTouch();
    void endPenPan();
    void endHeldInput();  // the left touch, the pen's pan and the right button's
    void trackPointer(QPointF widgetPos, bool inside);
    QPointF pointerInView() const;
    bool pointerIsInside() const;
    tavrin::ShellRect bounds() const;
    void requestFrame();
    void runFrame();
    void framePainted();
    void frameForInput();
    void armTick(int ms);
    static int loopIntervalMs();

    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOffscreenSurface> m_surface;
    unsigned m_framebuffer = 0, m_colorBuffer = 0, m_depthStencilBuffer = 0;
    QImage m_shown;  // what the widget paints: the buffer's pixels as of the last frame drawn
    std::vector<unsigned> m_readRows;
    bool m_isEnteringProximity = false;
    int m_glViewState = 5;
    std::map<int, TOOL_TIP_INFO> m_mapTooltip;
    bool m_bMouseDown = false;

    float m_fFrameZoomFactor = 1.f;
    CursorKind m_currentCursor = CursorKind::Arrow;
    std::set<std::string> m_insideKeys;  // keyed areas the pointer is in, as last seen
    int m_nextTouchId = 0;
    int m_lastTouchId = 0;
    int m_leftTouchId = -1;  // the left press in progress, or -1
    bool m_tabletDown = false;
    Qt::MouseButton m_tabletPanButton = Qt::NoButton;  // the pen's side button panning now, if any
    int m_rightTouchId = 0;
    QPointF m_leftTouchPos;  // widget position of the left touch's last event
    QPointF m_rightPos;  // widget position of the last right-button (or pen pan) event
    int m_nextToolTipTag = 1;
    QTimer m_frameTimer;  // single-shot, re-armed by every frame
    QTimer m_inputFrameTimer;  // single-shot: an input frame held back to keep the gap
    QTimer m_runFrameTimer;  // zero-delay single-shot: the frame scheduled, run from the event loop
    QTimer m_swapSignalTimer;  // zero-delay single-shot: frameSwapped once the repaint is flushed
    QElapsedTimer m_clock;
    qint64 m_lastFrameMs = -1;  // when the last frame that drew, or that input asked for, began; or -1
    qint64 m_nextTickMs = -1;  // when the armed tick is due
    qint64 m_tickDueMs = -1;  // when the tick that scheduled the pending frame was due, or -1
    bool m_loopRunning = false;
    bool m_framePending = false;  // a frame is scheduled and has not begun
    unsigned m_framesDrawn = 0;
    unsigned m_framesPainted = 0;
    unsigned m_fullFramesPainted = 0;
    QString m_frameCountPath;
    std::function<bool(const QString&)> m_openFile;
    QPointF m_lastPointer;  // widget position of the pointer, as the last pointer event gave it
    bool m_hasPointer = false;
    bool m_pointerInside = false;
};
