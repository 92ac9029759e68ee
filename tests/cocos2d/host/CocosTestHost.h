#pragma once
// Drives the scene graph headless: the director steps frame by frame on a manual clock into an offscreen
// framebuffer of the shared EGL context (with a depth and stencil buffer, as the window's has, kept from frame to
// frame); touches are injected at GL coordinates; pixels are read back.
// Construct it inside a tavrin::test::GLTest (the context must be current).
#include "GLTestContext.h"
#include "cocos2d.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::test {

class CocosTestHost {
public:
    CocosTestHost(int width, int height);
    // Ends the director, which releases the scene, the caches and every registration.
    ~CocosTestHost();
    CocosTestHost(const CocosTestHost&) = delete;
    CocosTestHost& operator=(const CocosTestHost&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    double now() const { return m_time; }

    // Runs the scene; it enters at the next step.
    void run(cocos2d::CCScene* scene);
    // Advances the clock by dt and runs one frame.
    void step(double dt = 1.0 / 30.0);
    void steps(int count, double dt = 1.0 / 30.0);

    // GL coordinates: origin at the lower-left corner, y up, as node positions are given.
    void touchBegin(float x, float y, int id = 1);
    void touchMove(float x, float y, int id = 1);
    void touchEnd(float x, float y, int id = 1);
    void touchCancel(float x, float y, int id = 1);
    void tap(float x, float y, int id = 1);

    // GL coordinates; the colour word of GLTestContext.h (red in the low byte).
    uint32_t pixel(int x, int y) const;
    OffscreenTarget& target() { return *m_target; }
    // What the last frames left in the host's buffer, rows bottom first.
    std::vector<uint8_t> pixels() const { return m_target->readPixels(); }
    // The scene as it stands drawn whole into a buffer of its own (the scheduler does not run), rows bottom
    // first; the host's buffer keeps what the frames drew.
    std::vector<uint8_t> fullRedraw();
    // Pixels in which what the last frames left in the host's buffer differs from the scene drawn whole with
    // every node drawn as usual (no kept pictures), into a buffer of its own.
    int differingFromUsual();

private:
    // A depth and stencil buffer for a target, deleted with the host.
    unsigned attachDepthStencil(OffscreenTarget& target);

    int m_width;
    int m_height;
    double m_time = 1000.0;
    std::unique_ptr<OffscreenTarget> m_target;
    std::unique_ptr<OffscreenTarget> m_reference;
    std::vector<unsigned> m_renderbuffers;
};

// A QGuiApplication on the offscreen platform, made once per process; labels need one for fonts.
void ensureGuiApplication();

// Pixels (RGBA each) in which two buffers of the same size differ; -1 for buffers of different sizes.
int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// A texture of w x h premultiplied texels, rows from the bottom, autoreleased; null when it cannot be made.
cocos2d::CCTexture2D* makeTexture(int w, int h, const std::function<cocos2d::ccColor4B(int, int)>& texel);

// Listens to the posts of one notification name: each payload as text ("" for none, the value of a CCString or
// CCInteger).
class Heard : public cocos2d::CCObject {
public:
    void heard(cocos2d::CCObject* payload);
    std::vector<std::string> payloads;
};

} // namespace tavrin::test

namespace tavrin::test {

// A host of 320x240 running an empty scene that has entered (one frame has run).
class CocosTest : public GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CocosTestHost> m_host;
    cocos2d::CCScene* m_scene = nullptr;
};

} // namespace tavrin::test
