#pragma once
#include "PluginToolView.h"

// The base of the five selection tool views: the crosshair over the canvas, pass-through over the
// application's areas. The tools themselves come on top of it.
class SelectionBaseView : public PluginToolView {
public:
    explicit SelectionBaseView(QWidget* parent = nullptr);
};
