#include "CanvasDisplay.h"

using namespace cocos2d;

namespace {

// Main thread only: the engine sends the pair on the thread that called it.
bool s_preparing = false;
bool s_completedWhilePreparing = false;

} // namespace

void noteCanvasRefreshCompleted()
{
    if (s_preparing)
        s_completedWhilePreparing = true;
}

int prepareCanvasDisplay(TRContext* canvas, const CCSize& visible)
{
    CCDirector* director = CCDirector::sharedDirector();
    director->beginOwnFramebufferDrawing();
    // The canvas's own work (cells going up into its display) comes before the frame's clear of the window: on a
    // software renderer an upload waits for every drawing queued before it.
    s_preparing = true;
    s_completedWhilePreparing = false;
    const int status = XRD_CanvasDisplayPrepare(canvas);
    s_preparing = false;
    director->beginOwnWindowDrawing();
    // A refresh in progress shows more of the picture at every frame until it is done; the frame in which it ends
    // shows the finished picture, all of it unless a partial frame's box leaves out part of the view.
    CCNode* view = CCNode::nodeBeingDrawn();
    CCRect box;
    bool shownWhole = s_completedWhilePreparing;
    if (shownWhole && director->getPartialFrameRect(&box)) {
        const CCRect drawn = view ? view->getDrawnRect() : CCRectZero;
        shownWhole = drawn.size.width > 0.f && drawn.size.height > 0.f && box.getMinX() <= drawn.getMinX() &&
                     box.getMinY() <= drawn.getMinY() && box.getMaxX() >= drawn.getMaxX() &&
                     box.getMaxY() >= drawn.getMaxY();
    }
    if (status != kCanvasRefreshIdle && !shownWhole && view)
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
