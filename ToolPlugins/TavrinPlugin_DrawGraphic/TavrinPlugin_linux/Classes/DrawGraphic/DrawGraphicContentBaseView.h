#pragma once
#include "PluginToolView.h"

#include <QMessageBox>
#include <QPointer>

class DrawGraphicOptionBaseView;
class QLabel;


// The base of the five shape tool views: the live size box shown next to the pointer while a shape is dragged,
// the alert for a layer that cannot take a shape, and the drawing parameters of the option view.
class DrawGraphicContentBaseView : public PluginToolView {
public:
    static constexpr int kStartLabelWidth = 100;
    static constexpr float kBoxHeight = 45.f;

    explicit DrawGraphicContentBaseView(QWidget* parent = nullptr);
    ~DrawGraphicContentBaseView() override;

    float getCanvasScale() const;
    GRAPHIC_STRUCT getDrawGraphicParameters() const;
    void updateViewAfterDelaySeconds();
    void setShowSizeViewUI();
    // A window-modal warning with one button "OK".
    void popupAlertWithMsg(const QString& message, const QString& informative);

    // The drag state the size box follows (the tools set it).
    void setIntermediate(bool on) { m_bIntermediate = on; }
    void setDragPoints(CGPoint start, CGPoint current);
    void setSelectionSize(int width, int height);

    QWidget* sizeBox() const { return m_viewShowSize; }
    QLabel* widthValueLabel() const { return m_labelWidthValue; }
    QLabel* heightValueLabel() const { return m_labelHeightValue; }
    int showValueLabelWidth() const { return m_nShowValueLabelWidth; }
    QMessageBox* alert() const { return m_alert; }
    // The box's frame in the view's y-up coordinates.
    QRectF sizeBoxFrame() const { return m_sizeBoxFrame; }

protected:
    void beginPress() override;

private:
    DrawGraphicOptionBaseView* optionView() const;
    QRect frameRect(const QRectF& yUp, float inHeight) const;

    bool m_bIntermediate = false;
    CGPoint m_prevPoint;
    CGPoint m_currentPoint;
    QWidget* m_viewShowSize = nullptr;
    QLabel* m_bgImageView = nullptr;
    QLabel* m_labelWidthValue = nullptr;
    QLabel* m_labelHeightValue = nullptr;
    int m_nShowValueLabelWidth = kStartLabelWidth;
    int m_nSelectionWidth = 0;
    int m_nSelectionHeight = 0;
    QRectF m_sizeBoxFrame;
    QPointer<QMessageBox> m_alert;
};
