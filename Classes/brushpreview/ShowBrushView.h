#pragma once
// The strip of the brush selector that shows what a brush paints: a private engine canvas on a temporary document
// of its own, where a sine-shaped test stroke is painted across the strip one point every 0.05 s; every frame the
// canvas is drawn at half size into the view's rectangle. It takes no input.
#include "cocos2d.h"

#include <canvora/canvora.h>

#include <string>

class ShowBrushView : public cocos2d::CCLayer {
public:
    ShowBrushView();
    ~ShowBrushView() override;

    // Sets the size, then opens the private canvas (once).
    void setContentSize(const cocos2d::CCSize& size) override;
    void draw() override;

    void initData(float width, float height);
    // Loads the brush "name.bru" from the brush package and starts its test stroke; a name of 60 bytes or more
    // is refused.
    void showBrush(const char* name);
    void drawTest(float dt = 0);
    void releaseData();
    static int NotifyRefreshCallback1(int what, int arg);

    TRContext* getCanvas() const { return m_canvas; }
    const std::string& getDocumentPath() const { return m_documentPath; }

private:
    // The canvas point of the test stroke at the given step.
    void strokePoint(int step, int* x, int* y);
    // The canvas side that shows a view side at the scale.
    int canvasSide(float viewSide) const;

    TRContext* m_canvas = nullptr;
    void* m_brush = nullptr;
    int m_step = 0;
    int m_scale = 2;
    // The private canvas's size in pixels, its view rectangle centred on the canvas origin.
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    std::string m_documentPath;
    // A test stroke is open on the canvas: drawTest is scheduled and its end is still to be sent.
    bool m_stroking = false;
};
