#pragma once
#include <canvora/canvora.h>

#include <QPointer>
#include <QString>
#include <QWidget>

class DrawGraphicColorButton;
class QCheckBox;
class QColorDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The base of the shape option views: fill flag, fill and edge colours (through one colour dialog the
// plug-in shares between its option views; the last one to open it gets its colour) and the edge size with its
// slider. Numbers are read and written without the locale.
class DrawGraphicOptionBaseView : public QWidget {
public:
    static constexpr double kEdgeSizeMin = 0.0;
    static constexpr double kEdgeSizeMax = 100.0;
    static constexpr double kEdgeSizeStart = 2.0;

    explicit DrawGraphicOptionBaseView(QSize size, QWidget* parent = nullptr);
    ~DrawGraphicOptionBaseView() override;

    COLOR_STRUCT getEdgeColor() const { return m_edgeColor; }
    COLOR_STRUCT getFillColor() const { return m_fillColor; }
    float getEdgeSize() const { return float(m_edgeSize); }
    bool getIfFill() const;

    void fillColorButtonClicked();
    void edgeColorButtonClicked();
    // From the colour dialog: red, green, blue, alpha from 0 to 1 each.
    void changeColor(double red, double green, double blue, double alpha);
    void showHideEdgeSizeSilder();
    void changeEdgeSizeSilderValue(double value);
    // The edge size text's end of editing: its leading number, clamped to the slider, written back.
    bool textShouldEndEditing();
    void hideColorPanel();
    int colorPanelIndex() const { return m_colorPanelIndex; }

    QCheckBox* fillCheckButton() const { return m_pFillColorCheckButton; }
    DrawGraphicColorButton* fillColorButton() const { return m_pFillColorButton; }
    DrawGraphicColorButton* edgeColorButton() const { return m_pEdgeColorButton; }
    QLineEdit* edgeSizeTextField() const { return m_pEdgeSizeTextField; }
    QPushButton* edgeSizeSliderButton() const { return m_pShowEdgeSizeSliderButton; }
    QSlider* edgeSizeSlider() const { return m_pEdgeSizeSlider; }
    bool isShowEdgeSizeSlider() const { return m_isShowEdgeSizeSlider; }

    // The plug-in's shared colour dialog, made on first use; null when none is open or made.
    static QColorDialog* sharedColorPanel();
    // "%.1f <unit>" without the locale.
    static QString sizeText(double value);
    // The leading number of a text, without the locale; 0 when there is none.
    static double leadingNumber(const QString& text);

protected:
    // A y-up frame in the view (H its height) as a widget geometry.
    QRect frameRect(float x, float y, float w, float h) const;

private:
    void openColorPanel(int index, COLOR_STRUCT colour);
    void setEdgeSize(double value);

    QCheckBox* m_pFillColorCheckButton = nullptr;
    QLabel* m_pFillColorLabel = nullptr;
    DrawGraphicColorButton* m_pFillColorButton = nullptr;
    QLabel* m_pEdgeColorLabel = nullptr;
    DrawGraphicColorButton* m_pEdgeColorButton = nullptr;
    QLineEdit* m_pEdgeSizeTextField = nullptr;
    QPushButton* m_pShowEdgeSizeSliderButton = nullptr;
    QSlider* m_pEdgeSizeSlider = nullptr;
    bool m_isShowEdgeSizeSlider = false;
    int m_colorPanelIndex = 0;
    COLOR_STRUCT m_edgeColor{0, 255, 0, 255};
    COLOR_STRUCT m_fillColor{255, 0, 0, 255};
    double m_edgeSize = kEdgeSizeStart;
};
