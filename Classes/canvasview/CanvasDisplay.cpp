#include "CanvasDisplay.h"

using namespace cocos2d;

int prepareCanvasDisplay(TRContext* canvas, const CCSize& visible)
{
    CCDirector* director = CCDirector::sharedDirector();
    director->beginOwnFramebufferDrawing();
    // The canvas's own work (cells going up into its display) comes before the frame's clear of the window: on a
    // software renderer an upload waits for every drawing queued before it.
    const int status = XRD_CanvasDisplayPrepare(canvas);
    director->beginOwnWindowDrawing();
    // A refresh in progress shows more of the picture at every frame until it is done.
    if (status != kCanvasRefreshIdle)
        if (CCNode* view = CCNode::nodeBeingDrawn())
            view->redraw();

    kmMat4 projection, modelView, product;
    kmGLGetMatrix(KM_GL_PROJECTION, &projection);
    kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);
    kmMat4Multiply(&product, &projection, &modelView);
    XRD_Set_GLShaderMatrix(canvas, 0, projection.mat);
    XRD_Set_GLShaderMatrix(canvas, 1, modelView.mat);
    XRD_Set_GLShaderMatrix(canvas, 2, product.mat);
    XRD_Set_ViewWindowSize(canvas, static_cast<int>(double(visible.width) + 0.0001),
                           static_cast<int>(double(visible.height) + 0.0001));
    return status;
}
