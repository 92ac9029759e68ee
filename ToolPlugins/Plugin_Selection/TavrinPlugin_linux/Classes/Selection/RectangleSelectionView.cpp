/*
 * Turns a mouse drag into a rectangle, shows it as a dashed outline with a size box, and merges it
 * into the selection mask on release. Drag and release run one chain in a fixed order:
 * setSelectionSize finds the pixel size, calculateSelectionRect places it, then repaintOutline and
 * setShowSizeViewUI show it. This yields two rectangles, one in view points for the outline and
 * one in mask pixels for the merge. m_bIntermediate marks a gesture in progress. Replayed events
 * go from dealPlay directly to mergeRect.
 */
#include "RectangleSelectionView.h"

#include "GLCurrentHook.h"
#include "GraphicsToBuffer.h"
#include "PluginOverlayView.h"
#include "PluginResources.h"
#include "RectangleSelectionOptions.h"
#include "SelectionPluginNames.h"
#include "TrackingAreaRegistry.h"

#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr COLOR_STRUCT kMaskWhite{255, 255, 255, 255};

// Turns a rectangle with y counted upward into Qt's downward y, then rounds position and size
// separately. In a height of 600, a y of 100 with height 50 becomes 450 from the top.
QRect flipped(const QRectF& yUp, float inHeight)
{
    const tavrin::ShellRect r = tavrin::flipRectToTopLeft(
        tavrin::ShellRect{float(yUp.x()), float(yUp.y()), float(yUp.width()), float(yUp.height())}, inHeight);
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                 int(std::lround(r.height)));
}

QLabel* boxLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

// Zero counts as one digit and a sign is not counted; 150 gives 3.
int decimalDigits(int v)
{
    int n = 1;
    for (v = std::abs(v); v >= 10; v /= 10)
        ++n;
    return n;
}

// A float that a conversion to int may take.
int truncatedOrZero(float v)
{
    return usableCoordinate(v) ? int(v) : 0;
}

} // namespace

RectangleSelectionView::RectangleSelectionView(QWidget* parent) : SelectionBaseView(parent)
{
    initView();
}

void RectangleSelectionView::initView()
{
    m_viewShowSize = new QWidget(this);
    m_viewShowSize->resize(130, int(kBoxHeight));
    // The size box sits near the pointer, so it lets mouse events through instead of taking them
    // from the view.
    m_viewShowSize->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bgImageView = new QLabel(m_viewShowSize);
    m_bgImageView->setPixmap(QPixmap::fromImage(myLibraryImageNamed(kSelectionBundleFileName, "showSizeBg.png")));
    m_bgImageView->setScaledContents(true);
    m_bgImageView->setGeometry(0, 0, 130, int(kBoxHeight));
    // Label frames count y upward inside the box, so W at 22 lies above H at 5.
    boxLabel(m_viewShowSize, QStringLiteral("W:"))->setGeometry(flipped(QRectF(5, 22, 20, 17.5), kBoxHeight));
    boxLabel(m_viewShowSize, QStringLiteral("H:"))->setGeometry(flipped(QRectF(5, 5, 20, 17.5), kBoxHeight));
    m_labelWidthValue = boxLabel(m_viewShowSize, QString());
    m_labelWidthValue->setWordWrap(true);
    m_labelWidthValue->setGeometry(flipped(QRectF(25, 22, 100, 17.5), kBoxHeight));
    m_labelHeightValue = boxLabel(m_viewShowSize, QString());
    m_labelHeightValue->setWordWrap(true);
    m_labelHeightValue->setGeometry(flipped(QRectF(25, 5, 100, 17.5), kBoxHeight));
    m_viewShowSize->hide();
}

RectangleSelectionOptions* RectangleSelectionView::rectangleOptions() const
{
    return dynamic_cast<RectangleSelectionOptions*>(options());
}

void RectangleSelectionView::toolMouseDown(CGPoint p)
{
    tavrin::makeGLViewCurrent();
    // Both ends start at p, so a click without a drag measures 0 by 0 unless the size is fixed.
    m_prevPoint = m_currentPoint = p;
    m_bIntermediate = true;
    const RectangleSelectionOptions* o = rectangleOptions();
    const int mode = o ? o->selectionMode() : 0;
    // A fixed size is known before any drag, so in mode 1 its outline appears at the press; in
    // other modes it waits for the first drag.
    if (mode == 1 && o && o->SelectionType() == RectangleSelectionOptions::kFixedSize) {
        setSelectionSize();
        calculateSelectionRect();
        repaintOutline();
        setShowSizeViewUI();
    }
    if (mode == 0)
        deleteSelectionMask();
}

void RectangleSelectionView::toolMouseDragged(CGPoint p)
{
    tavrin::makeGLViewCurrent();
    m_currentPoint = p;
    m_bIntermediate = true;
    setSelectionSize();
    calculateSelectionRect();
    repaintOutline();
    setShowSizeViewUI();
}

void RectangleSelectionView::toolMouseUp(CGPoint p)
{
    tavrin::makeGLViewCurrent();
    m_currentPoint = p;
    // Must be cleared before the calls below. calculateSelectionRect then empties the outline
    // rectangle but still fills the mask one, so outline and size box vanish while the merge keeps
    // its input.
    m_bIntermediate = false;
    setSelectionSize();
    calculateSelectionRect();
    repaintOutline();
    setShowSizeViewUI();
    // A plain click stops here with zero size, unless Fixed Size supplies one.
    if (m_nSelectionWidth <= 0 || m_nSelectionHeight <= 0)
        return;
    // The feather margin makes the box 3 + 2 x feather pixels larger than the selection.
    const RectangleSelectionOptions* o = rectangleOptions();
    const float feather = o ? o->feather() : 0.f;
    // A 1000 by 400 selection with feather 10 is tested as 1000 + 3 + 20 = 1023.
    const double side = double(std::max(m_nSelectionWidth, m_nSelectionHeight)) + 3.0 + 2.0 * feather;
    if (side > double(kMaxRasterSide)) {
        alertTooLarge();
        return;
    }
    mergeRect(m_selectionCanvasViewRect, feather, nullptr);
}

void RectangleSelectionView::gestureCutOff()
{
    if (!m_bIntermediate)
        return;
    // Cancelled: nothing merged or recorded.
    m_bIntermediate = false;
    m_selectionLogicRect = CGRect{};
    setShowSizeViewUI();
    // The whole view is repainted next, so no earlier outline needs to be remembered.
    m_outlineShown = QRect();
    update();
}

void RectangleSelectionView::setSelectionSize()
{
    const RectangleSelectionOptions* o = rectangleOptions();
    const int type = o ? o->SelectionType() : RectangleSelectionOptions::kNormal;
    if (type == RectangleSelectionOptions::kFixedSize) {
        // A type other than kNormal means o is set, so it needs no check here or in the ratio
        // part.
        const QSizeF size = o->getSelectionFixedSize();
        m_nSelectionWidth = int(size.width());
        m_nSelectionHeight = int(size.height());
        return;
    }
    const float z = canvasZoom();
    // View distances are divided by the zoom to get mask pixels: 300 points at zoom 2 give 150.
    m_nSelectionWidth = truncatedOrZero(std::fabs(m_currentPoint.x - m_prevPoint.x) / z);
    m_nSelectionHeight = truncatedOrZero(std::fabs(m_currentPoint.y - m_prevPoint.y) / z);
    // A height of 0 can't be a divisor below. The size stays as dragged and toolMouseUp refuses
    // it.
    if (type != RectangleSelectionOptions::kFixedRatio || m_nSelectionHeight == 0)
        return;
    float wr = 1.f, hr = 1.f;
    o->getSelectionRatio(&wr, &hr);
    const float r = wr / hr;
    const float c = float(m_nSelectionWidth) / float(m_nSelectionHeight);
    // Either branch shrinks one side, so the result fits inside the dragged box. With ratio 1:2
    // and a 100 by 100 drag, r is 0.5 and c is 1, so the width becomes 50; with 2:1 the height
    // becomes 50.
    if (r > c)
        m_nSelectionHeight = truncatedOrZero(hr * float(m_nSelectionWidth) / wr);
    else if (c > r)
        m_nSelectionWidth = truncatedOrZero(wr * float(m_nSelectionHeight) / hr);
}

void RectangleSelectionView::calculateSelectionRect()
{
    const RectangleSelectionOptions* o = rectangleOptions();
    const int type = o ? o->SelectionType() : RectangleSelectionOptions::kNormal;
    const float z = canvasZoom();
    float x = 0, y = 0;
    // With a fixed size the pointer holds the upper left corner, and the box hangs below it
    // because y counts upward. For 200 by 200 at zoom 0.5 and a pointer at (100, 500), y is 400
    // and the top stays at 500.
    if (type == RectangleSelectionOptions::kFixedSize) {
        x = float(truncatedOrZero(m_currentPoint.x));
        y = float(truncatedOrZero(m_currentPoint.y)) - float(m_nSelectionHeight) * z;
    } else {
        // The box starts at the lower left of the drag, whichever way it went. A side shortened by
        // the ratio is therefore cut at the right or the top.
        x = float(truncatedOrZero(std::min(m_prevPoint.x, m_currentPoint.x)));
        y = float(truncatedOrZero(std::min(m_prevPoint.y, m_currentPoint.y)));
    }
    m_selectionLogicRect = m_bIntermediate
                               ? CGRect{x, y, float(m_nSelectionWidth) * z, float(m_nSelectionHeight) * z}
                               : CGRect{};
    XRD_EnableSeletionLayerOperation(trContext(), 0);
    // The upper left view corner is mapped, because the mask rectangle is kept as that corner plus
    // a size in mask pixels, without the zoom.
    const CGPoint corner = maskPointFromViewPoint(CGPoint{x, y + float(m_nSelectionHeight) * z});
    m_selectionCanvasViewRect = CGRect{corner.x, corner.y, float(m_nSelectionWidth), float(m_nSelectionHeight)};
}

void RectangleSelectionView::setShowSizeViewUI()
{
    const RectangleSelectionOptions* o = rectangleOptions();
    const int type = o ? o->SelectionType() : RectangleSelectionOptions::kNormal;
    if (!m_bIntermediate || type == RectangleSelectionOptions::kFixedSize) {
        m_viewShowSize->hide();
        return;
    }
    const QString unit = SelectionOptionsBase::pixelsText();
    // The width is estimated from the longer number: 150 by 80 with a two-character unit gives 48
    // + 18 + 12 = 78, which leaves 48 for the value labels.
    const int boxWidth =
        48 + 6 * decimalDigits(std::max(m_nSelectionWidth, m_nSelectionHeight)) + 6 * int(unit.size());
    m_nShowValueLabelWidth = boxWidth - 30;
    float x = m_currentPoint.x + 20.f;
    // The box normally sits above and to the right of the pointer. After a drag toward the lower
    // left the selection lies there, so the box moves to the left.
    if (m_prevPoint.x > m_currentPoint.x && m_prevPoint.y > m_currentPoint.y)
        x = m_currentPoint.x - 20.f - float(boxWidth);
    m_sizeBoxFrame = QRectF(x, m_currentPoint.y + 20.f, boxWidth, kBoxHeight);
    m_viewShowSize->setGeometry(flipped(m_sizeBoxFrame, float(height())));
    m_labelWidthValue->setGeometry(flipped(QRectF(25, 22, m_nShowValueLabelWidth, 17.5), kBoxHeight));
    m_labelHeightValue->setGeometry(flipped(QRectF(25, 5, m_nShowValueLabelWidth, 17.5), kBoxHeight));
    m_labelWidthValue->setText(QStringLiteral("%1 %2").arg(m_nSelectionWidth).arg(unit));
    m_labelHeightValue->setText(QStringLiteral("%1 %2").arg(m_nSelectionHeight).arg(unit));
    m_viewShowSize->show();
}

// The merged shape comes from here and the drawn one from addOutline, so the two must describe the
// same figure.
int RectangleSelectionView::rasterise(MaskRaster& raster, CGRect rect, float feather) const
{
    return PlanMaskFromRect(raster, rect, kMaskWhite, feather);
}

bool RectangleSelectionView::mergeRect(CGRect rect, float feather, const myeventinfo* replayed)
{
    TRContext* canvas = trContext();
    MaskRaster raster;
    // Returning before the import means a failed raster leaves no event.
    if (rasterise(raster, rect, feather) != kRasterDone)
        return false;
    ImportMaskRaster(canvas, raster);
    if (replayed) {
        // Copied because XRD_RecordEvent takes a non-const pointer; the original values, mask ID
        // included, are passed on.
        myeventinfo copy = *replayed;
        XRD_RecordEvent(canvas, &copy);
        return true;
    }
    myeventinfo e{};
    e.EventClass = kSelectionEventClass;
    e.Para1 = float(XRD_GetSelectionMaskID(canvas));
    e.Para3 = float(toolNumber());
    // dealPlay reads Para4 to Para7 and Para9 back, so both places must change together.
    e.Para4 = rect.x;
    e.Para5 = rect.y;
    e.Para6 = rect.width;
    e.Para7 = rect.height;
    e.Para9 = feather;
    e.FileName = "";
    e.FileNameFrom = kSelectionPluginName;
    XRD_RecordEvent(canvas, &e);
    return true;
}

void RectangleSelectionView::dealPlay(const myeventinfo* event)
{
    if (!event)
        return;
    // The size limit is the one toolMouseUp applies, but a rectangle over it is dropped without an
    // alert.
    const CGRect rect{event->Para4, event->Para5, event->Para6, event->Para7};
    const float feather = event->Para9;
    // A replayed event is outside input: a damaged one is skipped.
    if (!usableCoordinate(rect.x) || !usableCoordinate(rect.y) || !usableCoordinate(rect.width) ||
        !usableCoordinate(rect.height) || !(rect.width > 0.f) || !(rect.height > 0.f) ||
        !std::isfinite(feather) || feather < RectangleSelectionOptions::kFeatherMin ||
        feather > RectangleSelectionOptions::kFeatherMax ||
        double(rect.width) + 3.0 + 2.0 * feather > double(kMaxRasterSide) ||
        double(rect.height) + 3.0 + 2.0 * feather > double(kMaxRasterSide))
        return;
    tavrin::makeGLViewCurrent();
    mergeRect(rect, feather, event);
}

void RectangleSelectionView::addOutline(QPainterPath& path, const QRectF& rect) const
{
    path.addRect(rect);
}

QRect RectangleSelectionView::outlineRepaintRect() const
{
    // Both sides must be zero to count as hidden: a flat drag of 80 by 0 is still drawn as a line.
    if (m_selectionLogicRect.width <= 0.f && m_selectionLogicRect.height <= 0.f)
        return QRect();
    // The outline is one point wide and smoothed by no more than a pixel past it.
    constexpr int kMargin = 2;
    const QRect outline = flipped(QRectF(m_selectionLogicRect.x, m_selectionLogicRect.y, m_selectionLogicRect.width,
                                         m_selectionLogicRect.height),
                                  float(height()));
    return outline.adjusted(-kMargin, -kMargin, kMargin, kMargin).intersected(rect());
}

void RectangleSelectionView::repaintOutline()
{
    // The area shown before is repainted with the new one to erase the old outline. On release the
    // new area is empty, so the old one is simply cleared.
    const QRect now = outlineRepaintRect();
    // The two outlines, not the box around both.
    const QRegion dirty = QRegion(m_outlineShown) + now;
    m_outlineShown = now;
    if (!dirty.isEmpty())
        update(dirty);
}

void RectangleSelectionView::paintEvent(QPaintEvent*)
{
    if (m_selectionLogicRect.width <= 0.f && m_selectionLogicRect.height <= 0.f)
        return;
    QPainter p(this);
    QPen pen(Qt::black, 1.0);
    pen.setDashPattern({4.0, 3.0});
    p.setPen(pen);
    QPainterPath path;
    // Uses the same flip and rounding as outlineRepaintRect. If they differed, the repainted area
    // could miss part of the line and leave traces.
    addOutline(path, QRectF(flipped(QRectF(m_selectionLogicRect.x, m_selectionLogicRect.y,
                                           m_selectionLogicRect.width, m_selectionLogicRect.height),
                                    float(height()))));
    p.drawPath(path);
}
