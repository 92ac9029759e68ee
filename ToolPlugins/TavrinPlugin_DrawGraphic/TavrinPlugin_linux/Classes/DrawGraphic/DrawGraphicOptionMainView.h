#pragma once
#include "PluginOptionsBar.h"

#include <array>

class DrawGraphicOptionBaseView;

// The shape plug-in's options bar: one option view per tool, all kept for the life of the overlay, so the
// colours and sizes chosen stay across tool switches.
class DrawGraphicOptionMainView : public PluginOptionsBar {
public:
    DrawGraphicOptionMainView(QSize size, QWidget* parent = nullptr);

    void setOptionType() override;
    DrawGraphicOptionBaseView* optionView(int tool) const;
    void* optionType() const { return nullptr; }

private:
    DrawGraphicOptionBaseView* m_drawGraphicLineOptionView = nullptr;
    DrawGraphicOptionBaseView* m_drawGraphicRectangleOptionView = nullptr;
    DrawGraphicOptionBaseView* m_drawGraphicEllipseOptionView = nullptr;
    DrawGraphicOptionBaseView* m_drawGraphicRoundRectangleOptionView = nullptr;
    DrawGraphicOptionBaseView* m_drawGraphicPolygonOptionView = nullptr;
};
