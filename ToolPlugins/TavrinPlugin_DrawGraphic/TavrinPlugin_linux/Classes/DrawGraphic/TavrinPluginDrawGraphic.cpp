/*
 * Gives the base controller a new DrawGraphicMainView of the requested size.
 */
#include "TavrinPluginDrawGraphic.h"

#include "DrawGraphicMainView.h"

PluginOverlayView* TavrinPluginDrawGraphic::makeMainView(QSize size)
{
    return new DrawGraphicMainView(size);
}
