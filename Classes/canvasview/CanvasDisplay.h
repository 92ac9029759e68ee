#pragma once

#include <canvora/canvora.h>
#include "cocos2d.h"

// A frame's hand-over to an engine canvas before its CanvasDisplay2 call: the display preparation, the scene's
// projection, model-view and product matrices as they stand now, and the visible size as the view window.
void prepareCanvasDisplay(TRContext* canvas, const cocos2d::CCSize& visible);
