/*
 * Reads zoom and mask offset from the engine to turn view points into selection mask pixels, and
 * shows the warnings of refused selections. The engine is asked afresh on each call, so nothing
 * here caches a zoom or an offset. Only one alert is open at a time, held by a pointer that
 * empties itself when the box is destroyed.
 */
#include "SelectionBaseView.h"

#include "GLCurrentHook.h"
#include "Localization.h"
#include "PluginOverlayView.h"

SelectionBaseView::SelectionBaseView(QWidget* parent) : PluginToolView(parent) {}

SelectionBaseView::~SelectionBaseView()
{
    // The alert lives in the application's window; it goes with the view that raised it.
    delete m_alert.data();
}

PluginOverlayView* SelectionBaseView::overlay() const
{
    return dynamic_cast<PluginOverlayView*>(parentWidget());
}

float SelectionBaseView::canvasZoom() const
{
    tavrin::makeGLViewCurrent();
    int x = 0, y = 0, w = 0, h = 0, cw = 0, ch = 0;
    XRD_GetPos(trContext(), &x, &y, &w, &h);
    XRD_GetCanvasSize(trContext(), &cw, &ch);
    // A canvas size 800 wide over a view rectangle 400 wide gives 2; a zero width gives 1 instead
    // of a division by zero.
    return w != 0 ? float(cw) / float(w) : 1.f;
}

CGPoint SelectionBaseView::maskPointFromViewPoint(CGPoint p) const
{
    const PluginOverlayView* o = overlay();
    CGPoint c = o ? o->convertPointNSViewToCavansView(p) : p;
    int ox = 0, oy = 0;
    // The offset is used only when the call returns 0. With an offset of (10, 20), canvas point
    // (50, 50) becomes (40, 30).
    if (XRD_Layer_GetOffset(trContext(), XRD_GetSelectionMaskID(trContext()), &ox, &oy) == 0) {
        c.x -= float(ox);
        c.y -= float(oy);
    }
    return c;
}

void SelectionBaseView::deleteSelectionMask() const
{
    tavrin::makeGLViewCurrent();
    XRD_Layer_Delete(trContext(), XRD_GetSelectionMaskID(trContext()), 0);
}

void SelectionBaseView::popupAlertWithMsg(const QString& message, const QString& informative)
{
    // A message raised while a box is open is dropped. WA_DeleteOnClose destroys the closed box,
    // which clears the QPointer and lets the next one through.
    if (m_alert)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, window());
    box->setInformativeText(informative);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = box;
    box->open();
}

void SelectionBaseView::alertTooLarge()
{
    popupAlertWithMsg(QString::fromStdString(tavrin::localizedString("The selection is too large")),
                      QString::fromStdString(
                          tavrin::localizedString("A selection can be at most 16384 pixels on a side.")));
}
