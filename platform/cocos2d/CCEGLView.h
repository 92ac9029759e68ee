#pragma once
#include "CCGeometry.h"

#include <functional>
#include <map>

namespace cocos2d {

class CCTouch;
class EGLTouchDelegate;

enum ResolutionPolicy {
    kResolutionExactFit,
    kResolutionNoBorder,
    kResolutionShowAll,
    kResolutionUnKnown,
};

// The window surface as the scene graph sees it: the frame size in device pixels, the design resolution the
// scene is laid out in, and the touches built from the host's pointer events. The host (the application's GL
// widget, or the headless test host) owns the real surface and feeds this object.
class CCEGLView {
public:
    static CCEGLView* sharedOpenGLView();
    virtual ~CCEGLView();

    // Forgets the touches in progress; called when the director is purged.
    virtual void end();
    virtual bool isOpenGLReady();
    // Calls the host's swap handler, when one is set.
    virtual void swapBuffers();
    virtual void setIMEKeyboardState(bool bOpen);

    const CCSize& getFrameSize() const { return m_obScreenSize; }
    // Also makes the design resolution the frame size, as a fresh view has it.
    virtual void setFrameSize(float width, float height);
    CCSize getVisibleSize() const;
    CCPoint getVisibleOrigin() const;
    void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
    const CCSize& getDesignResolutionSize() const { return m_obDesignResolutionSize; }
    ResolutionPolicy getResolutionPolicy() const { return m_eResolutionPolicy; }

    void setTouchDelegate(EGLTouchDelegate* pDelegate) { m_pDelegate = pDelegate; }

    // Design units, origin at the lower left of the design area.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    bool isScissorEnabled() const;
    CCRect getScissorRect() const;
    const CCRect& getViewPortRect() const { return m_obViewPortRect; }
    float getScaleX() const { return m_fScaleX; }
    float getScaleY() const { return m_fScaleY; }

    // Pointer events from the host: ids are the host's stable per-press numbers, coordinates are frame pixels
    // with the origin at the top-left. Unknown ids in moves and ends are ignored; at most 10 presses at once.
    virtual void handleTouchesBegin(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, int ids[], float xs[], float ys[]);

    void setSwapBuffersHandler(std::function<void()> handler) { m_swapHandler = std::move(handler); }

protected:
    CCEGLView();
    void handleTouchesEndOrCancel(int num, int ids[], float xs[], float ys[], bool cancel);

    EGLTouchDelegate* m_pDelegate = nullptr;
    CCSize m_obScreenSize;
    CCSize m_obDesignResolutionSize;
    CCRect m_obViewPortRect;
    float m_fScaleX = 1.f;
    float m_fScaleY = 1.f;
    ResolutionPolicy m_eResolutionPolicy = kResolutionUnKnown;
    std::map<int, CCTouch*> m_touches;  // host id -> touch, retained
    std::function<void()> m_swapHandler;
};

} // namespace cocos2d
