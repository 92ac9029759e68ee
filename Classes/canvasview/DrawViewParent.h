#pragma once
// What the canvas view asks of the node that holds it (the main view): tool switches, the picked colour, the
// plug-in tools to register with each canvas and the text caret on the canvas.
#include "CCGeometry.h"

struct TR_PLUGIN_MODULE;

class DrawViewParent {
public:
    virtual ~DrawViewParent() = default;
    virtual void toolBrush() = 0;
    virtual void toolText() = 0;
    virtual void setColor(int r, int g, int b) = 0;
    virtual int getPluginCount() = 0;
    virtual TR_PLUGIN_MODULE* getPluginAtIndex(int index) = 0;
    // The window the plug-ins lay their overlays on; the same for every module.
    virtual void* getPluginMainWindow() = 0;
    // Places the blinking caret at point (the parent's node space, y up), replacing any caret shown, and gives
    // the text bar's edit box the keyboard.
    virtual void addFocusOnCanvas(cocos2d::CCPoint point) = 0;
    // Removes the caret, if one is shown.
    virtual void removeFocusOnCanvas() = 0;
    // Whether a caret is shown; where, when point is given.
    virtual bool getFocusOnCanvas(cocos2d::CCPoint* point) = 0;
};
