#pragma once
#include "PluginController.h"

// The shape plug-in's controller, one per registration with a canvas.
class TavrinPluginDrawGraphic : public PluginController {
protected:
    PluginOverlayView* makeMainView(QSize size) override;
};
