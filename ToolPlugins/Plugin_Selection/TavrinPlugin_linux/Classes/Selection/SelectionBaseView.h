#pragma once
#include "PluginToolView.h"

#include <QMessageBox>
#include <QPointer>

class PluginOverlayView;

// The base of the five selection tool views: the crosshair over the canvas, pass-through over the
// application's areas, and what the tools share: the zoom, the conversion of view points into the selection
// mask's pixels, the mask's deletion for a new selection, and the alert for a selection refused for its size.
class SelectionBaseView : public PluginToolView {
public:
    static constexpr int kSelectionEventClass = 90;

    explicit SelectionBaseView(QWidget* parent = nullptr);
    ~SelectionBaseView() override;

    // View points per canvas pixel: the canvas size's width over the view rectangle's.
    float canvasZoom() const;
    // A view point in the canvas's logical coordinates, less the selection mask's offset.
    CGPoint maskPointFromViewPoint(CGPoint viewPoint) const;
    // Deletes the selection mask layer: a new-mode selection replaces the old one.
    void deleteSelectionMask() const;
    // A window-modal warning with one button "OK".
    void popupAlertWithMsg(const QString& message, const QString& informative);
    QMessageBox* alert() const { return m_alert; }
    // Says that a selection is too large to be made.
    void alertTooLarge();

protected:
    PluginOverlayView* overlay() const;

private:
    QPointer<QMessageBox> m_alert;
};
