#pragma once
#include "PluginController.h"

// The selection plug-in's controller, one per registration with a canvas.
class TavrinPluginSelection : public PluginController {
protected:
    PluginOverlayView* makeMainView(QSize size) override;
};
