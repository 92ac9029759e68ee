/*
 * Collects corners from mouse and key events into one point list and turns them into a merged
 * selection mask. While the pointer is tracked, the last entry of the list is the provisional
 * rubber-band point, so clicks, moves and Delete all work around it. A double click or a tool
 * change leads to beginFinish, which freezes corners and feather, and a timer then runs
 * dealDoubleClick to merge them; clicks and keys do nothing in between. Replayed events leave the
 * gesture state alone and go from dealPlay to the same merge.
 */
#include "PolygonSelectionView.h"

#include "GLCurrentHook.h"
#include "GraphicsToBuffer.h"
#include "PluginNumbers.h"
#include "PluginTimers.h"
#include "PolygonSelectionOptions.h"
#include "SelectionPluginNames.h"
#include "ShellNotificationCenter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr COLOR_STRUCT kMaskWhite{255, 255, 255, 255};
const std::string kCornerSeparator = ",#,";
} // namespace

PolygonSelectionView::PolygonSelectionView(QWidget* parent) : SelectionBaseView(parent)
{
    // The callback captures this, so the destructor has to remove the observer.
    tavrin::ShellNotificationCenter::defaultCenter().addObserver(
        this, "keyUp", [this](const tavrin::ShellNotification& n) {
            if (const tavrin::ShellKeyEvent* key = n.keyEventObject())
                keyUp(key->characters, key->isAutoRepeat);
        });
}

PolygonSelectionView::~PolygonSelectionView()
{
    tavrin::ShellNotificationCenter::defaultCenter().removeObserver(this);
}

PolygonSelectionOptions* PolygonSelectionView::polygonOptions() const
{
    return dynamic_cast<PolygonSelectionOptions*>(options());
}

void PolygonSelectionView::mousePressEvent(QMouseEvent* e)
{
    // Between beginFinish and dealDoubleClick a press is accepted but does nothing, so it can't
    // start a new polygon over the one being finished.
    if (m_bFinishing) {
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) {
        e->ignore();
        return;
    }
    // Decided for every click: one over the tool panel or a bar is the application's even mid-polygon.
    m_bUnresponsive = unresponsiveAt(e->position());
    if (m_bUnresponsive) {
        e->ignore();
        return;
    }
    // The old mask goes at the first left press of a polygon, in mode 0 or without options; the
    // corner itself is added on release, in mouseUp.
    if (m_arrPoints.empty()) {
        if (e->button() == Qt::LeftButton) {
            const PolygonSelectionOptions* o = polygonOptions();
            if (!o || o->selectionMode() == 0)
                deleteSelectionMask();
        }
    }
    e->accept();
}

void PolygonSelectionView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click: its release has the click count 2.
    m_bDoubleClickPress = e->button() == Qt::LeftButton;
    mousePressEvent(e);
}

void PolygonSelectionView::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_bUnresponsive) {
        e->ignore();
        return;
    }
    e->accept();
    if (m_bFinishing)
        return;
    if (e->button() == Qt::RightButton) {
        rightMouseUp();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // The flag is used up here, so the next plain click counts as 1 again.
    const int clicks = m_bDoubleClickPress ? 2 : 1;
    m_bDoubleClickPress = false;
    mouseUp(viewPoint(e->position()), clicks);
}

void PolygonSelectionView::mouseMoveEvent(QMouseEvent* e)
{
    // A free move is decided where it is, like a click: the rubber-band corner waits at the panel's edge and
    // follows again over the canvas. A held one belongs with its press.
    const bool passOn = e->buttons() ? m_bUnresponsive : unresponsiveAt(e->position());
    if (!passOn && !m_bFinishing && m_trackingArea && !m_arrPoints.empty()) {
        // Overwrites the rubber-band entry in place, so moving adds no corner.
        m_arrPoints.back() = viewPoint(e->position());
        update();
        if (!e->buttons())
            setCursorAt(e->position());
        e->accept();
        return;
    }
    PluginToolView::mouseMoveEvent(e);
}

void PolygonSelectionView::mouseUp(CGPoint p, int clickCount)
{
    // The first click puts p in twice, as the fixed corner and as the rubber-band point. Later
    // clicks push one copy, and the former last entry becomes a fixed corner.
    if (m_arrPoints.empty()) {
        m_trackingArea = true;
        m_arrPoints.push_back(p);
    }
    m_arrPoints.push_back(p);
    // The first release of the double click has already fixed this corner. With A and B set and a
    // double click at C, the list is A,B,C,C after the first release and A,B,C,C,C after the
    // second; dropping two leaves A,B,C.
    if (clickCount == 2) {
        m_bDoubleClick = 1;
        m_arrPoints.pop_back();
        if (!m_arrPoints.empty())
            m_arrPoints.pop_back();
        beginFinish();
        return;
    }
    update();
}

void PolygonSelectionView::beginFinish()
{
    stopTracking();
    m_bDoubleClick = 1;
    m_finishCorners.clear();
    m_bFinishUsable = true;
    for (const CGPoint& p : m_arrPoints) {
        const CGPoint c = maskPointFromViewPoint(p);
        // One unusable corner spoils the whole finish: dealDoubleClick then returns before
        // merging.
        if (!usableCoordinate(c.x) || !usableCoordinate(c.y)) {
            m_bFinishUsable = false;
            break;
        }
        m_finishCorners.push_back(CGPoint{std::trunc(c.x), std::trunc(c.y)});
    }
    const PolygonSelectionOptions* o = polygonOptions();
    m_fFinishFeather = o ? o->feather() : 0.f;
    update();
    m_bFinishing = true;
    // Bound to the view: a view gone before it runs makes no engine call.
    pluginSingleShot(kFinishDelayMs, this, [this] { dealDoubleClick(); });
}

void PolygonSelectionView::toolChanging()
{
    if (m_bFinishing || m_arrPoints.empty())
        return;
    // The last entry is the rubber-band corner, wherever the pointer went to choose the tool.
    if (m_trackingArea)
        m_arrPoints.pop_back();
    // These are real corners now: two clicks leave 2 and are abandoned, three leave 3 and finish.
    if (m_arrPoints.size() < 3) {
        gestureCutOff();
        return;
    }
    beginFinish();
}

void PolygonSelectionView::stopTracking()
{
    m_trackingArea = false;
}

void PolygonSelectionView::rightMouseUp()
{
    if (m_arrPoints.empty())
        return;
    stopTracking();
    m_arrPoints.clear();
    update();
}

void PolygonSelectionView::keyUp(const std::string& characters, bool autoRepeat)
{
    // Holding Delete takes back one corner: the repeated releases are ignored.
    if (autoRepeat || m_bFinishing || characters.empty() || static_cast<unsigned char>(characters[0]) != kDeleteCharacter)
        return;
    if (m_arrPoints.size() < 2)
        return;
    // The last fixed corner sits just before the rubber-band point, so both come off and the
    // latter goes back: A,B,R becomes A,R. From A,R nothing is left, tracking ends and the next
    // click starts afresh.
    const CGPoint rubber = m_arrPoints.back();
    m_arrPoints.pop_back();
    m_arrPoints.pop_back();
    if (!m_arrPoints.empty())
        m_arrPoints.push_back(rubber);
    else
        stopTracking();
    update();
}

void PolygonSelectionView::gestureCutOff()
{
    // An unfinished polygon is abandoned; one being finished (a double click, a tool change) completes.
    if (m_bFinishing || m_arrPoints.empty())
        return;
    stopTracking();
    m_arrPoints.clear();
    update();
}

// Expects values within int range, since the cast has no check. Corners (12, 7) and (30, 7) give
// 12,#,7,#,30,#,7,#, with a closing separator.
std::string PolygonSelectionView::cornersText(const std::vector<CGPoint>& corners)
{
    std::string text;
    for (const CGPoint& c : corners)
        text += std::to_string(int(c.x)) + kCornerSeparator + std::to_string(int(c.y)) + kCornerSeparator;
    return text;
}

// Reads n pairs in order. On false the output may be untouched or partly filled, so it must not be
// used.
bool PolygonSelectionView::cornersFromText(const std::string& text, int n, std::vector<CGPoint>* corners)
{
    if (n < 3 || n > kMaxCorners)
        return false;
    const std::vector<std::string> pieces = pluginSplit(text, kCornerSeparator);
    // Extra pieces are ignored, such as whatever follows the closing separator.
    if (pieces.size() < size_t(n) * 2)
        return false;
    corners->clear();
    for (int i = 0; i < n; ++i) {
        long long x = 0, y = 0;
        if (!pluginParseInteger(pieces[size_t(2 * i)], &x) || !pluginParseInteger(pieces[size_t(2 * i + 1)], &y))
            return false;
        // Compared as double, because the absolute value of the smallest long long would overflow.
        if (std::fabs(double(x)) > kMaxPluginCoordinate || std::fabs(double(y)) > kMaxPluginCoordinate)
            return false;
        corners->push_back(CGPoint{float(x), float(y)});
    }
    return true;
}

bool PolygonSelectionView::merge(const std::vector<CGPoint>& corners, float feather, const myeventinfo* replayed)
{
    TRContext* canvas = trContext();
    MaskRaster raster;
    // The raster is planned first, so a failure returns before anything is imported or recorded.
    const int result = PlanMaskFromPolygon(raster, corners.data(), int(corners.size()), kMaskWhite, feather);
    if (result != kRasterDone)
        return false;
    // Kept in a local that lives until merge returns, because FileName is a bare pointer into it.
    const std::string text = cornersText(corners);
    // The event is recorded after the import, before the refresh.
    ImportMaskRaster(
        canvas, raster,
        [&] {
            if (replayed) {
                // XRD_RecordEvent takes a non-const pointer, so the const event is copied; its
                // values are passed on unchanged.
                myeventinfo copy = *replayed;
                XRD_RecordEvent(canvas, &copy);
                return;
            }
            myeventinfo e{};
            e.EventClass = kSelectionEventClass;
            e.Para1 = float(XRD_GetSelectionMaskID(canvas));
            e.Para3 = float(kToolNumber);
            e.Para4 = float(corners.size());
            e.Para6 = feather;
            e.FileName = text.c_str();
            e.FileNameFrom = kSelectionPluginName;
            XRD_RecordEvent(canvas, &e);
        },
        MaskRecordStep::AfterImport);
    return true;
}

void PolygonSelectionView::dealDoubleClick()
{
    // Cleared ahead of the early returns below, or the view would go on ignoring clicks.
    m_bFinishing = false;
    tavrin::makeGLViewCurrent();
    TRContext* canvas = trContext();
    XRD_EnableSeletionLayerOperation(canvas, 0);
    if (!m_bFinishUsable)
        return;
    const std::vector<CGPoint> corners = std::move(m_finishCorners);
    m_finishCorners.clear();
    const float feather = m_fFinishFeather;
    if (!corners.empty()) {
        float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
        for (const CGPoint& c : corners) {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
        // A feather of 5 gives a margin of 13, so corners spanning 100 pixels are tested as 113.
        const double margin = 3.0 + 2.0 * double(feather);
        if (corners.size() >= 3 && (double(maxX - minX) + margin > double(kMaxRasterSide) ||
                                    double(maxY - minY) + margin > double(kMaxRasterSide))) {
            alertTooLarge();
            m_arrPoints.clear();
            update();
            return;
        }
    }
    if (!merge(corners, feather, nullptr))
        return;
    m_arrPoints.clear();
    update();
}

void PolygonSelectionView::dealPlay(const myeventinfo* event)
{
    // NaN would slip through the range comparisons below, so finiteness is tested first.
    if (!event || !std::isfinite(event->Para4) || !std::isfinite(event->Para6))
        return;
    const float feather = event->Para6;
    if (feather < PolygonSelectionOptions::kFeatherMin || feather > PolygonSelectionOptions::kFeatherMax)
        return;
    // Bounds the count before its cast to int. Negative or too small counts pass here and are
    // refused by cornersFromText.
    if (std::fabs(event->Para4) > float(kMaxCorners))
        return;
    std::vector<CGPoint> corners;
    if (!cornersFromText(event->FileName ? event->FileName : "", int(event->Para4), &corners))
        return;
    tavrin::makeGLViewCurrent();
    merge(corners, feather, event);
}

void PolygonSelectionView::paintEvent(QPaintEvent*)
{
    if (m_arrPoints.empty())
        return;
    QPainter p(this);
    QPen pen(Qt::black, 1.0);
    pen.setDashPattern({4.0, 3.0});
    p.setPen(pen);
    QPainterPath path;
    // Points count y upward and QPainter counts it downward, so in a view 600 high a y of 50 is
    // drawn at 550.
    const float h = float(height());
    path.moveTo(m_arrPoints[0].x, h - m_arrPoints[0].y);
    for (size_t i = 1; i < m_arrPoints.size(); ++i)
        path.lineTo(m_arrPoints[i].x, h - m_arrPoints[i].y);
    // Painting changes state here: the outline is closed for one paint and the flag is then
    // cleared.
    if (m_bDoubleClick) {
        path.closeSubpath();
        m_bDoubleClick = 0;
    }
    p.drawPath(path);
}
