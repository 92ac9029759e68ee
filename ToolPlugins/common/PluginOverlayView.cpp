/*
 * Lays a transparent widget over the GL view, holding the options bar and one shown tool view. The
 * bar's tool switch arrives through setSelectionView, replayed events through dealPlay, and the
 * event filter keeps the overlay as large as the GL view. Frames are y-up and flipped by
 * widgetRect. Mouse and tablet events that reach the overlay itself are ignored so that Qt offers
 * them to the parent, with moves also choosing the cursor from a stored copy of the tracking
 * areas.
 */
#include "PluginOverlayView.h"

#include "GLCurrentHook.h"
#include "PluginTimers.h"
#include "PluginToolView.h"
#include "ShellNotificationCenter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTimer>

#include <cmath>

using tavrin::ShellRect;

PluginOverlayView::PluginOverlayView(QSize size)
{
    resize(size);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
    // Without tracking, Qt sends moves only while a button is held, and those do not update the
    // cursor.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // The handler captures this, so the destructor has to remove the observer.
    tavrin::ShellNotificationCenter::defaultCenter().addObserver(
        this, "TrackingAreaCursorUpdated", [this](const tavrin::ShellNotification&) { setTrackingAreaCursor(); });
    pluginSingleShot(kTrackingSyncDelayMs, this, [this] { setTrackingAreaCursor(); });
}

PluginOverlayView::~PluginOverlayView()
{
    tavrin::ShellNotificationCenter::defaultCenter().removeObserver(this);
    if (m_glView)
        m_glView->removeEventFilter(this);
}

void PluginOverlayView::attachToView(QWidget* view)
{
    if (!view || m_glView == view)
        return;
    m_glView = view;
    // Qt hides a widget when its parent changes, so the caller must show the overlay after
    // attaching it; the controller does so with setVisible.
    setParent(view);
    view->installEventFilter(this);
    setGeometry(view->rect());
    raise();
    setTrackingAreaCursor();
}

void PluginOverlayView::setTRContext(TRContext* context)
{
    // Kept as well as passed on, so tools handed to setViews later still receive it.
    m_TRContext = context;
    for (PluginToolView* tool : m_tools)
        if (tool)
            tool->setTRContext(context);
}

void PluginOverlayView::setViews(QWidget* optionsBar, const std::array<PluginToolView*, kToolCount>& tools)
{
    m_optionsBar = optionsBar;
    m_tools = tools;
    if (m_optionsBar)
        m_optionsBar->setParent(this);
    for (PluginToolView* tool : m_tools)
        if (tool) {
            // Parenting gives the overlay ownership of the view under Qt's rules.
            tool->setParent(this);
            tool->setTRContext(m_TRContext);
            tool->hide();
        }
    // Only tool 0's view is laid at first; the bar's first switch shows it with its option view.
    if (m_tools[0]) {
        m_shownTool = 0;
        m_tools[0]->show();
    }
    layoutViews();
    if (m_optionsBar) {
        m_optionsBar->show();
        m_optionsBar->raise();
    }
}

PluginToolView* PluginOverlayView::toolView(int tool) const
{
    return tool >= 0 && tool < kToolCount ? m_tools[size_t(tool)] : nullptr;
}

ShellRect PluginOverlayView::barFrame() const
{
    const float W = float(width()), H = float(height());
    // In y-up coordinates the bar's lower edge is H - kBarInset, exactly where the tool area ends,
    // so the two do not overlap.
    return ShellRect{0.f, H - kBarInset, W, kBarHeight};
}

ShellRect PluginOverlayView::toolFrame() const
{
    const float W = float(width()), H = float(height());
    return ShellRect{0.f, 0.f, W, std::max(0.f, H - kBarInset)};
}

QRect PluginOverlayView::widgetRect(const ShellRect& frame) const
{
    const ShellRect r = tavrin::flipRectToTopLeft(frame, float(height()));
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                 int(std::lround(r.height)));
}

void PluginOverlayView::layoutViews()
{
    if (m_optionsBar)
        m_optionsBar->setGeometry(widgetRect(barFrame()));
    // Only the shown tool is laid out here; a hidden one gets its frame in setSelectionView,
    // before it is shown.
    if (PluginToolView* tool = toolView(m_shownTool))
        tool->setGeometry(widgetRect(toolFrame()));
}

void PluginOverlayView::toolChanging()
{
    if (PluginToolView* view = toolView(m_shownTool))
        view->toolChanging();
}

void PluginOverlayView::setSelectionView(int tool, QWidget* optionView)
{
    for (PluginToolView* view : m_tools)
        if (view)
            view->hide();
    // Reset first, so that an unknown tool number leaves no tool shown and layoutViews and
    // toolChanging find none.
    m_shownTool = -1;
    PluginToolView* view = toolView(tool);
    if (!view)
        return;
    m_shownTool = tool;
    view->setGeometry(widgetRect(toolFrame()));
    view->show();
    // The bar is put back on top of its sibling tool views.
    if (m_optionsBar)
        m_optionsBar->raise();
    view->setOptions(optionView);
}

int PluginOverlayView::toolForEvent(const myeventinfo* event)
{
    if (!event || !std::isfinite(event->Para3))
        return -1;
    // Para3 carries the tool number and its fraction is dropped, so 2.7 means tool 2. The range is
    // checked while still a float, because converting an out-of-range float to int is undefined.
    const float t = std::trunc(event->Para3);
    if (t < 0.f || t >= float(kToolCount))
        return -1;
    return int(t);
}

void PluginOverlayView::dealPlay(const myeventinfo* event)
{
    // The event goes to the tool it names, whether or not that tool is the one shown.
    if (PluginToolView* view = toolView(toolForEvent(event)))
        view->dealPlay(event);
}

CGPoint PluginOverlayView::convertPointNSViewToCavansView(CGPoint p) const
{
    tavrin::makeGLViewCurrent();
    int x0 = 0, y0 = 0, w = 0, h = 0, cw = 0, ch = 0;
    XRD_GetPos(m_TRContext, &x0, &y0, &w, &h);
    XRD_GetCanvasSize(m_TRContext, &cw, &ch);
    // View pixels per canvas unit, or 1 when the width is 0. With cw 800 and w 400 the scale is 2.
    const double s = w != 0 ? double(cw) / double(w) : 1.0;
    const double cx0 = double(x0 + w / 2), cy0 = double(y0 + h / 2);
    const double W = width(), H = height();
    // Measured from the centres, with y turned from down to up. In an 800 x 600 view at scale 2
    // with centre (200, 150), the point (600, 100) becomes (300, 250).
    return CGPoint{float(cx0 + (p.x - W / 2) / s), float(cy0 + ((H - p.y) - H / 2) / s)};
}

CGPoint PluginOverlayView::convertPointCanvasViewToNSView(CGPoint p) const
{
    tavrin::makeGLViewCurrent();
    int x0 = 0, y0 = 0, w = 0, h = 0, cw = 0, ch = 0;
    XRD_GetPos(m_TRContext, &x0, &y0, &w, &h);
    XRD_GetCanvasSize(m_TRContext, &cw, &ch);
    const double s = w != 0 ? double(cw) / double(w) : 1.0;
    const double cx0 = double(x0 + w / 2), cy0 = double(y0 + h / 2);
    const double W = width(), H = height();
    // The inverse of the conversion above, from the same centre and scale: (300, 250) goes back to
    // (600, 100). A change to one must be made in the other.
    return CGPoint{float((p.x - cx0) * s + W / 2), float(H - ((p.y - cy0) * s + H / 2))};
}

void PluginOverlayView::setTrackingAreaCursor()
{
    std::vector<ShellRect> application;
    if (m_glView)
        for (const tavrin::ShellTrackingArea& area : tavrin::TrackingAreaRegistry::sharedRegistry().trackingAreas())
            application.push_back(area.rect);
    // An unchanged list is not stored or counted again; an empty one is, since the comparison
    // counts only while areas are held.
    if (m_hasTrackingAreas && application == m_trackingAreas)
        return;
    m_trackingAreas = application;
    m_hasTrackingAreas = !application.empty();
    ++m_trackingAreaRebuilds;
}

void PluginOverlayView::setCursorAt(CGPoint p)
{
    const ShellRect frame{0.f, 0.f, float(width()), float(height())};
    // An area equal to the whole overlay is passed over, as it would otherwise turn every point
    // into an arrow and the tool's cursor would never appear.
    for (const ShellRect& area : m_trackingAreas)
        if (area.contains(p.x, p.y) && !(area == frame)) {
            setCursor(Qt::ArrowCursor);
            // The tool view covers part of the overlay and may have a cursor of its own, so it is
            // set on both.
            if (PluginToolView* view = toolView(m_shownTool))
                view->setCursor(Qt::ArrowCursor);
            return;
        }
    QCursor cursor;
    if (frame.contains(p.x, p.y)) {
        // When toolCursor answers false, the cursor stays as it was.
        if (toolCursor(&cursor)) {
            setCursor(cursor);
            if (PluginToolView* view = toolView(m_shownTool))
                view->setCursor(cursor);
        }
        return;
    }
    setCursor(Qt::ArrowCursor);
}

void PluginOverlayView::hideOptionView(bool hide)
{
    if (m_optionsBar)
        m_optionsBar->setHidden(hide);
}

bool PluginOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_glView && event->type() == QEvent::Resize) {
        // The new geometry leads to resizeEvent, which lays out the bar and the shown tool again.
        setGeometry(m_glView->rect());
        // The whole-view area moves with the view, without a notification and only once the view itself has
        // handled this resize: synchronise now and again right after.
        setTrackingAreaCursor();
        pluginSingleShot(0, this, [this] { setTrackingAreaCursor(); });
    }
    // The event is only observed, so the GL view still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void PluginOverlayView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutViews();
}

void PluginOverlayView::mousePressEvent(QMouseEvent* e)
{
    e->ignore();
}

void PluginOverlayView::mouseMoveEvent(QMouseEvent* e)
{
    // The cursor is left alone during a drag. Qt's y runs down while the areas run up, so y 100 in
    // a height of 600 becomes 500.
    if (!e->buttons())
        setCursorAt(CGPoint{float(e->position().x()), float(height() - e->position().y())});
    e->ignore();
}

void PluginOverlayView::mouseReleaseEvent(QMouseEvent* e)
{
    e->ignore();
}

void PluginOverlayView::tabletEvent(QTabletEvent* e)
{
    e->ignore();
}
