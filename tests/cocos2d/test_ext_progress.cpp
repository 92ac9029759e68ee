// Progress timer: percentage clamping and the part of the sprite a bar shows, read back as pixels; and the GL
// state the widgets leave for the engine after drawing (textures, programs, scissor).
#include "test_ext_support.h"

#include <cmath>
#include <limits>

using namespace extest;

namespace {

// Draws real bars and reads the frame back. Pixel i covers i to i + 1, so a bar from 110 to 210 is
// seen as columns 110 to 209, and its left half as 110 to 159.
class ProgressTest : public ExtTest {
protected:
    // A 100x20 red bar centred at (160, 120): x 110..210, y 110..130.
    CCProgressTimer* makeBar(CCPoint midpoint, CCPoint rate, float percentage)
    {
        CCProgressTimer* timer = CCProgressTimer::create(sprite("fill.png", 100, 20, QColor(255, 0, 0)));
        timer->setType(kCCProgressTimerTypeBar);
        timer->setMidpoint(midpoint);
        timer->setBarChangeRate(rate);
        timer->setPercentage(percentage);
        timer->setPosition(CCPoint(160, 120));
        // Not in the scene yet: the caller adds it and steps the host before reading pixels.
        return timer;
    }
    // The red columns and rows of the bar's box, as [first, last] (empty: first > last).
    std::pair<int, int> redSpan(bool columns)
    {
        // These start values survive when no red is found, so an empty result is [1000, -1].
        int first = 1000, last = -1;
        // Starts 10 pixels before the box and ends 10 after it, so red drawn outside the box would
        // widen the span and fail the check.
        for (int i = 100; i < (columns ? 220 : 140); ++i) {
            const uint32_t c = columns ? m_host->pixel(i, 120) : m_host->pixel(160, i);
            if (unpack(c).r > 128) {
                first = std::min(first, i);
                last = std::max(last, i);
            }
        }
        return {first, last};
    }
};

} // namespace

TEST_F(ProgressTest, PercentageIsClampedToZeroToHundred)
{
    CCProgressTimer* timer = makeBar(CCPoint(0, 0), CCPoint(1, 0), 0);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float set, got;
    };
    // NaN needs its own case: every ordered comparison with it is false, so a plain pair of limit
    // checks would let it through. It has to end up as 0.
    const Case cases[] = {{42.5f, 42.5f}, {-5, 0}, {0, 0}, {100, 100}, {250, 100}, {inf, 100}, {-inf, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        timer->setPercentage(c.set);
        EXPECT_FLOAT_EQ(timer->getPercentage(), c.got) << c.set;
    }
    // Each component is limited to 0..1 by itself: -1 becomes 0 and 2 becomes 1. Below, 3 becomes
    // 1 and NaN becomes 0.
    timer->setMidpoint(CCPoint(-1, 2));
    EXPECT_TRUE(timer->getMidpoint().equals(CCPoint(0, 1)));
    timer->setBarChangeRate(CCPoint(3, NAN));
    EXPECT_TRUE(timer->getBarChangeRate().equals(CCPoint(1, 0)));
    // The last case left the timer at 0 %, yet its size is still that of the whole sprite.
    EXPECT_TRUE(timer->getContentSize().equals(CCSize(100, 20)));
    EXPECT_EQ(CCProgressTimer::create(nullptr), nullptr);
}

TEST_F(ProgressTest, BarShowsThePartOfTheSpriteItsSettingsSay)
{
    struct Case {
        const char* name;
        CCPoint midpoint, rate;
        float percentage;
        std::pair<int, int> columns, rows;  // red pixels along y 120 and along x 160
    };
    // The midpoint is where the bar grows from and the rate picks the axis. Half of 100 columns
    // around the middle, 160, is 135 to 184; 30 % from the right edge at 210 is 180 to 209; three
    // quarters of 20 rows from 110 is 110 to 124.
    const Case cases[] = {
        {"left to right, half", {0, 0}, {1, 0}, 50, {110, 159}, {110, 129}},
        {"left to right, a quarter", {0, 0}, {1, 0}, 25, {110, 134}, {110, 129}},
        {"left to right, full", {0, 0}, {1, 0}, 100, {110, 209}, {110, 129}},
        {"from the middle outwards", {0.5f, 0}, {1, 0}, 50, {135, 184}, {110, 129}},
        {"right to left", {1, 0}, {1, 0}, 30, {180, 209}, {110, 129}},
        {"bottom up, three quarters", {0, 0}, {0, 1}, 75, {110, 209}, {110, 124}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCProgressTimer* timer = makeBar(c.midpoint, c.rate, c.percentage);
        m_scene->addChild(timer);
        m_host->step();
        EXPECT_EQ(redSpan(true), c.columns);
        // redSpan reads rows along x 160, so they can be checked only where that column is filled.
        // "Left to right, half" ends at 159 and is skipped; "full" is checked.
        if (c.columns.first <= 160 && 160 <= c.columns.second) {
            EXPECT_EQ(redSpan(false), c.rows);
        }
        // All bars sit at the same place, so one left behind would show in the next case.
        timer->removeFromParentAndCleanup(true);
    }

    // Nothing at 0 %; the timer's own scale stretches what it shows, as a relaid track would.
    CCProgressTimer* timer = makeBar(CCPoint(0, 0), CCPoint(1, 0), 0);
    m_scene->addChild(timer);
    m_host->step();
    // First greater than last is redSpan's answer for no red at all.
    EXPECT_GT(redSpan(true).first, redSpan(true).second);
    timer->setPercentage(50);
    timer->setScaleX(0.5f);  // x 135..185
    m_host->step();
    // Scaled to half about its centre, the bar is 50 wide from 135; half of that is 25 columns,
    // 135 to 159.
    EXPECT_EQ(redSpan(true), std::make_pair(135, 159));
    // A tint multiplies channel by channel: red (255, 0, 0) times green (0, 255, 0) gives black.
    timer->setColor(ccc3(0, 255, 0));
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(140, 120), {0, 0, 0})) << "tinted green, the red is gone";
    EXPECT_TRUE(ccc3BEqual(timer->getSprite()->getColor(), ccc3(0, 255, 0)));
}

TEST_F(ProgressTest, WidgetsLeaveTheGLStateTheEngineExpects)
{
    m_scene->addChild(makeBar(CCPoint(0, 0), CCPoint(1, 0), 60));
    CCControlSwitch* sw =
        CCControlSwitch::create(sprite("mask.png", 40, 20, QColor(255, 255, 255, 128)),
                                sprite("on.png", 40, 20, QColor(255, 0, 0)), sprite("off.png", 40, 20, QColor(0, 0, 255)),
                                sprite("knob.png", 20, 20, QColor(255, 255, 255)));
    sw->setPosition(CCPoint(40, 40));
    m_scene->addChild(sw);
    CCLayer* content = CCLayer::create();
    // Four times as tall as the view that shows it, so the view has something to clip.
    content->setContentSize(CCSize(50, 200));
    content->addChild(CCLayerColor::create(ccc4(0, 255, 0, 255), 50, 200));
    CCScrollView* view = CCScrollView::create(CCSize(50, 50), content);
    view->setPosition(CCPoint(250, 150));
    m_scene->addChild(view);

    // Reads the GL state from inside its own draw call, in the middle of the frame, as an engine
    // node drawn after the widgets would find it. The initial values differ from the expected
    // ones, so the checks also fail if draw never ran.
    class EngineProbe : public CCNode {
    public:
        GLint program = -1, texture0 = -1, texture1 = -1, active = -1, arrayBuffer = -1, src = -1, dst = -1;
        GLboolean scissor = GL_TRUE;
        GLint attribs[3] = {-1, -1, -1};
        void draw() override
        {
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            // Reads the binding of whichever unit is active; the later check that this is
            // GL_TEXTURE0 is what makes it the binding of unit 0.
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture0);
            glActiveTexture(GL_TEXTURE1);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture1);
            // The probe draws within the frame too and must not leave unit 1 active for what
            // follows.
            glActiveTexture(GL_TEXTURE0);
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
            glGetIntegerv(GL_BLEND_SRC_RGB, &src);
            glGetIntegerv(GL_BLEND_DST_RGB, &dst);
            scissor = glIsEnabled(GL_SCISSOR_TEST);
            for (GLuint i = 0; i < 3; ++i)
                glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribs[i]);
        }
    };
    EngineProbe* probe = new EngineProbe();
    probe->autorelease();
    // The high z order draws the probe after the widgets. The scene's reference keeps it alive
    // past the step, so its fields can be read afterwards.
    m_scene->addChild(probe, 100);
    m_host->step();
    EXPECT_EQ(probe->program, 0);
    EXPECT_EQ(probe->active, GL_TEXTURE0);
    EXPECT_EQ(probe->texture0, 0);
    EXPECT_EQ(probe->texture1, 0);
    EXPECT_EQ(probe->arrayBuffer, 0);
    // This source and destination pair is blending for premultiplied alpha.
    EXPECT_EQ(probe->src, GL_ONE);
    EXPECT_EQ(probe->dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(probe->scissor, GL_FALSE);
    for (GLint enabled : probe->attribs)
        EXPECT_EQ(enabled, GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The half-transparent mask halves the switch's red.
    EXPECT_TRUE(near(m_host->pixel(30, 40), {128, 0, 0}, 4));
}
