#pragma once
// What the window side hands to the bridges when it starts: the receiver of tool-tip rectangles (the controller)
// and the GL context that the engine is to draw in (the view's).
#include "TrackingAreaRegistry.h"

#include <functional>
#include <string>

class QOpenGLContext;

using ToolTipAreaReceiver =
    std::function<void(const tavrin::ShellRect& rect, const std::string& text, int key, bool enable)>;
// Until one is set (and after an empty one), tool-tip rectangles go nowhere.
void setToolTipAreaReceiver(ToolTipAreaReceiver receiver);

// The context GetCGLContextObject hands out; null when the view is gone.
void setShellGLContext(QOpenGLContext* context);

void* GetCGLContextObject(void** pixelFormat);
