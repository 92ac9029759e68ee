#pragma once
// What the canvas view asks of the node that holds it (the main view): tool switches, the picked colour and the
// plug-in tools to register with each canvas.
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
};
