/*
 * Connects the director, a process-wide singleton, to an offscreen target and to a clock that
 * moves only when a test steps it. The constructor binds the target and configures view and
 * director; run() hands over a scene, step() advances the time and draws a frame, and the touch
 * methods feed the view directly. Comparisons redraw the scene into a second target and then bind
 * the first again. Since director and view are shared, one host has to be gone before the next is
 * made.
 */
#include "CocosTestHost.h"

#include "CCRetainedDrawing.h"

#include <QGuiApplication>

using namespace cocos2d;

namespace tavrin::test {

CocosTestHost::CocosTestHost(int width, int height) : m_width(width), m_height(height)
{
    m_target = std::make_unique<OffscreenTarget>(width, height);
    attachDepthStencil(*m_target);
    m_target->bind();
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    CCDirector* director = CCDirector::sharedDirector();
    // The lambda captures this, so the director must be ended before the host's memory goes; the
    // destructor does that.
    director->setClock([this] { return m_time; });
    director->setOpenGLView(view);
    director->setProjection(kCCDirectorProjection2D);
    director->setContentScaleFactor(1.f);
    // The design size equals the frame size, so one point is one pixel until a test sets another
    // resolution.
    view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height), kResolutionNoBorder);
    director->setAnimationInterval(1.0 / 30.0);
}

CocosTestHost::~CocosTestHost()
{
    // Another framebuffer may be bound by now, so the host's own is bound again for whatever GL
    // work ending the director does. The targets go before the renderbuffers attached to them.
    m_target->bind();
    CCDirector::sharedDirector()->end();
    m_target.reset();
    m_reference.reset();
    glDeleteRenderbuffers(GLsizei(m_renderbuffers.size()), m_renderbuffers.data());
}

// Leaves the target bound. The buffer has the target's size, and its name is kept in
// m_renderbuffers for the destructor.
unsigned CocosTestHost::attachDepthStencil(OffscreenTarget& target)
{
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, target.width(), target.height());
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    target.bind();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffer);
    m_renderbuffers.push_back(buffer);
    return buffer;
}

int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    // A pixel counts once however many of its channels differ: two differing bytes within one
    // group of four add 1.
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        n += (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3]) ? 1 : 0;
    return n;
}

CCTexture2D* makeTexture(int w, int h, const std::function<ccColor4B(int, int)>& texel)
{
    std::vector<GLubyte> data(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ccColor4B t = texel(x, y);
            // Rows are packed without padding: with w = 4, texel (1, 2) starts at byte (2*4 + 1)*4
            // = 36.
            GLubyte* p = &data[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = t.r;
            p[1] = t.g;
            p[2] = t.b;
            p[3] = t.a;
        }
    auto* texture = new CCTexture2D();
    const bool made = texture->initWithData(data.data(), kCCTexture2DPixelFormat_RGBA8888, unsigned(w), unsigned(h),
                                            CCSize(float(w), float(h)));
    // Done before the result is looked at, so the pool also frees a texture that failed to
    // initialise. A caller that needs it past the next drain must retain it.
    texture->autorelease();
    return made ? texture : nullptr;
}

int CocosTestHost::differingFromUsual()
{
    const std::vector<uint8_t> shown = pixels();
    CCRetainedDrawings* kept = CCDirector::sharedDirector()->retainedDrawings();
    const bool was = kept->isEnabled();
    // Kept drawings are off for the reference redraw only; the earlier setting comes back
    // afterwards, so the call can be made between frames.
    kept->setEnabled(false);
    const std::vector<uint8_t> usual = fullRedraw();
    kept->setEnabled(was);
    return differingPixels(shown, usual);
}

std::vector<uint8_t> CocosTestHost::fullRedraw()
{
    if (!m_reference) {
        m_reference = std::make_unique<OffscreenTarget>(m_width, m_height);
        attachDepthStencil(*m_reference);
    }
    m_reference->bind();
    CCDirector* director = CCDirector::sharedDirector();
    // Without this, drawChanged() could leave parts undrawn in a buffer that has not seen the
    // earlier frames.
    director->invalidateAll();
    director->drawChanged();
    std::vector<uint8_t> out = m_reference->readPixels();
    m_target->bind();
    return out;
}

void CocosTestHost::run(CCScene* scene)
{
    CCDirector::sharedDirector()->runWithScene(scene);
}

void CocosTestHost::step(double dt)
{
    // The clock moves before the loop runs, so this frame already sees dt.
    m_time += dt;
    m_target->bind();
    CCDirector::sharedDirector()->mainLoop();
}

void CocosTestHost::steps(int count, double dt)
{
    for (int i = 0; i < count; ++i)
        step(dt);
}

void CocosTestHost::touchBegin(float x, float y, int id)
{
    // The view takes y downwards from the top: in a host 240 high, y = 200 is passed as 40.
    float vy = static_cast<float>(m_height) - y;
    CCEGLView::sharedOpenGLView()->handleTouchesBegin(1, &id, &x, &vy);
}

void CocosTestHost::touchMove(float x, float y, int id)
{
    float vy = static_cast<float>(m_height) - y;
    CCEGLView::sharedOpenGLView()->handleTouchesMove(1, &id, &x, &vy);
}

void CocosTestHost::touchEnd(float x, float y, int id)
{
    float vy = static_cast<float>(m_height) - y;
    CCEGLView::sharedOpenGLView()->handleTouchesEnd(1, &id, &x, &vy);
}

void CocosTestHost::touchCancel(float x, float y, int id)
{
    float vy = static_cast<float>(m_height) - y;
    CCEGLView::sharedOpenGLView()->handleTouchesCancel(1, &id, &x, &vy);
}

// Both events arrive with no frame between them.
void CocosTestHost::tap(float x, float y, int id)
{
    touchBegin(x, y, id);
    touchEnd(x, y, id);
}

uint32_t CocosTestHost::pixel(int x, int y) const
{
    return m_target->pixel(x, y);
}

void ensureGuiApplication()
{
    if (QGuiApplication::instance())
        return;
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 3;
    static char arg0[] = "cocos2d_tests";
    static char arg1[] = "-platform";
    static char arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    // Kept for the whole process, like the application's own.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

} // namespace tavrin::test

namespace tavrin::test {

void CocosTest::SetUp()
{
    GLTest::SetUp();
    // A fatal failure in the base only returns from the base's function, so it is checked here
    // before a host is built without a context.
    if (HasFatalFailure())
        return;
    m_host = std::make_unique<CocosTestHost>(320, 240);
    m_scene = CCScene::create();
    m_host->run(m_scene);
    m_host->step();
    ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), m_scene);
}

void CocosTest::TearDown()
{
    // Ends the director, after which m_scene must not be used. Harmless if SetUp stopped before
    // making a host.
    m_host.reset();
}

} // namespace tavrin::test

namespace tavrin::test {

void Heard::heard(cocos2d::CCObject* payload)
{
    // A null payload fails both casts and is stored as "", as is one of another type, so the size
    // of payloads is the number of posts.
    if (auto* text = dynamic_cast<cocos2d::CCString*>(payload))
        payloads.push_back(text->getCString());
    else if (auto* number = dynamic_cast<cocos2d::CCInteger*>(payload))
        payloads.push_back(std::to_string(number->getValue()));
    else
        payloads.push_back("");
}

} // namespace tavrin::test
