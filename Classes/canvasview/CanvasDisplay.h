#pragma once

#include <canvora/canvora.h>
#include "cocos2d.h"

// The display preparation's answer when no refresh is pending or running.
inline constexpr int kCanvasRefreshIdle = 6;

// A frame's hand-over to an engine canvas before its CanvasDisplay2 call: the display preparation, the scene's
// projection, model-view and product matrices as they stand now, and the visible size as the view window. The
// engine draws into frame buffers of its own from here on, so the frame's clipping is made safe for them (until
// the caller ends it, or the frame does). While a refresh is in progress the view drawing is drawn again at the
// next frame; a refresh that ends during this preparation has its finished picture drawn by this frame, which
// then asks for none after it, unless the frame is partial and its box leaves out part of the view. Answers the
// display preparation's status.
int prepareCanvasDisplay(TRContext* canvas, const cocos2d::CCSize& visible);

// For the refresh callbacks of the canvases shown through prepareCanvasDisplay, at the pair (1, 0), "all layers
// refreshed", which the engine sends on the calling thread: said during a preparation, the refresh ended there.
void noteCanvasRefreshCompleted();
