/*
 * Creates the selection overlay that the controller uses as its main view.
 */
#include "TavrinPluginSelection.h"

#include "SelectionMainView.h"

PluginOverlayView* TavrinPluginSelection::makeMainView(QSize size)
{
    return new SelectionMainView(size);
}
