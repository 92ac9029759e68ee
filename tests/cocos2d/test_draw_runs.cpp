// The renderer's run over a frame: draws leave state for the next one, and an engine view drawing in the middle of
// the frame (changing program, textures, arrays, buffers and blending behind the renderer's back) neither sees that
// state nor spoils the draws after it: the frame is the same, pixel for pixel, as the scene drawn with every draw
// setting and resetting all it needs.
#include "CocosTestHost.h"
#include "TempDir.h"

#include "CCRenderer.h"
#include "cocos-ext.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;
using tavrin::test::CocosTest;
using tavrin::test::TempDir;

namespace {

// Three opaque columns (red, green, blue) above a half transparent white band.
std::string writePicture(const TempDir& dir, const char* name, QColor band)
{
    QImage image(30, 20, QImage::Format_RGBA8888);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            const QColor c = y >= 14 ? band : x < 10 ? QColor(255, 0, 0) : x < 20 ? QColor(0, 255, 0) : QColor(0, 0, 255);
            image.setPixelColor(x, y, c);
        }
    }
    const std::string path = dir.file(name);
    image.save(QString::fromStdString(path));
    return path;
}

// What the engine's views do in the middle of a frame: a program, buffer, textures on two units and arrays of their
// own, blending off, another blend function, all left as they are; a solid quad drawn with them.
class EngineStandIn : public CCNode {
public:
    static EngineStandIn* create()
    {
        auto* node = new EngineStandIn();
        node->autorelease();
        return node;
    }
    ~EngineStandIn() override
    {
        if (m_program)
            glDeleteProgram(m_program);
        if (m_buffer)
            glDeleteBuffers(1, &m_buffer);
        if (m_textures[0])
            glDeleteTextures(2, m_textures);
    }

    // What the renderer left for this draw.
    GLint program = -1, arrayBuffer = -1, texture = -1, blend = -1, src = -1, dst = -1;
    GLint attribs[3] = {-1, -1, -1};
    int draws = 0;

    void draw() override
    {
        ++draws;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        for (GLuint i = 0; i < 3; ++i)
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribs[i]);
        if (!m_program && !build())
            return;
        // Normalised device coordinates: a square in the left half of the lower half.
        const GLfloat quad[] = {-0.9f, -0.9f, -0.5f, -0.9f, -0.9f, -0.3f, -0.5f, -0.3f};
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glUseProgram(m_program);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_textures[1]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glDisableVertexAttribArray(kCCVertexAttrib_Color);
        glDisableVertexAttribArray(kCCVertexAttrib_TexCoords);
        glEnableVertexAttribArray(kCCVertexAttrib_Position);
        glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // A texture unit other than the first left active, as some engine passes do.
        glActiveTexture(GL_TEXTURE1);
    }

private:
    bool build()
    {
        const char* vert = "attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }";
        const char* frag = "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }";
        GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        glShaderSource(shaders[0], 1, &vert, nullptr);
        glShaderSource(shaders[1], 1, &frag, nullptr);
        m_program = glCreateProgram();
        for (GLuint s : shaders) {
            glCompileShader(s);
            glAttachShader(m_program, s);
        }
        glBindAttribLocation(m_program, kCCVertexAttrib_Position, "a_position");
        glLinkProgram(m_program);
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        GLint linked = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        glGenBuffers(1, &m_buffer);
        // Textures of its own: a grey one, so a sprite drawn with it by mistake shows.
        glGenTextures(2, m_textures);
        const GLubyte grey[4] = {90, 90, 90, 255};
        for (GLuint t : m_textures) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
        }
        return linked == GL_TRUE;
    }

    GLuint m_program = 0;
    GLuint m_buffer = 0;
    GLuint m_textures[2] = {0, 0};
};

// The clean state at the end of the frame, for whatever draws next in the context.
class StateAfterFrame {
public:
    void read()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        for (GLuint i = 0; i < 3; ++i)
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribs[i]);
    }
    GLint program = -1, texture = -1, blend = -1, src = -1, dst = -1;
    GLint attribs[3] = {-1, -1, -1};
};

class DrawRunTest : public CocosTest {
protected:
    void SetUp() override
    {
        tavrin::test::ensureGuiApplication();
        CocosTest::SetUp();
        if (HasFatalFailure())
            return;
        CCFileUtils::sharedFileUtils()->setSearchPaths({m_dir.path()});
        m_scene->addChild(CCLayerColor::create(ccc4(20, 30, 40, 255)), -100);
    }

    // The scene drawn outside the director's frame, where every draw sets and puts back all it needs; rows bottom
    // first, as the host reads them.
    std::vector<uint8_t> drawnDrawByDraw()
    {
        EXPECT_FALSE(CCRenderer::inRun());
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        kmGLPushMatrix();
        m_scene->visit();
        kmGLPopMatrix();
        return m_host->pixels();
    }

    // Draws of each kind the renderer has, some sharing a texture, so that a draw after the engine's finds the
    // texture, program and blending of the draw before it.
    void addInterfaceDraws(float y, const std::string& picture, const std::string& other)
    {
        CCSprite* first = CCSprite::create(picture.c_str());
        first->setPosition(CCPoint(30, y));
        m_scene->addChild(first);
        CCSprite* tinted = CCSprite::create(picture.c_str());
        tinted->setColor(ccc3(255, 128, 0));
        tinted->setPosition(CCPoint(70, y));
        m_scene->addChild(tinted);
        CCScale9Sprite* nine = CCScale9Sprite::create(other.c_str(), CCRect(0, 0, 30, 20), CCRect(8, 6, 14, 8));
        nine->setPreferredSize(CCSize(50, 26));
        nine->setPosition(CCPoint(130, y));
        m_scene->addChild(nine);
        CCLayerColor* veil = CCLayerColor::create(ccc4(255, 255, 255, 100), 30, 20);
        veil->setPosition(CCPoint(170, y - 10));
        m_scene->addChild(veil);
        CCSprite* faded = CCSprite::create(picture.c_str());
        faded->setOpacity(120);
        faded->setPosition(CCPoint(220, y));
        m_scene->addChild(faded);
        CCLabelTTF* label = CCLabelTTF::create("run", "Arial", 14);
        label->setColor(ccc3(255, 255, 0));
        label->setPosition(CCPoint(270, y));
        m_scene->addChild(label);
    }

    TempDir m_dir;
};

} // namespace

TEST_F(DrawRunTest, InterfaceDrawsAroundAnEngineDrawGiveTheSamePixelsAsDrawsSettingEverything)
{
    const std::string picture = writePicture(m_dir, "picture.png", QColor(255, 255, 255, 128));
    const std::string other = writePicture(m_dir, "other.png", QColor(0, 0, 0, 0));
    addInterfaceDraws(200, picture, other);
    EngineStandIn* engine = EngineStandIn::create();
    m_scene->addChild(engine);
    // The same textures again after the engine, then an opaque sprite (blending off) and a plain quad.
    addInterfaceDraws(150, picture, other);
    CCSprite* opaque = CCSprite::create(picture.c_str(), CCRect(0, 0, 30, 12));
    opaque->setPosition(CCPoint(200, 100));
    m_scene->addChild(opaque);
    m_scene->addChild(CCLayerColor::create(ccc4(0, 200, 100, 255), 20, 20));

    CCDirector::sharedDirector()->invalidateAll();
    m_host->step();
    ASSERT_EQ(engine->draws, 1);
    StateAfterFrame after;
    after.read();
    const std::vector<uint8_t> inFrame = m_host->pixels();

    // The engine found the clean state, though interface draws came before it within the frame.
    EXPECT_EQ(engine->program, 0);
    EXPECT_EQ(engine->arrayBuffer, 0);
    EXPECT_EQ(engine->texture, 0);
    EXPECT_EQ(engine->blend, GL_TRUE);
    EXPECT_EQ(engine->src, GL_ONE);
    EXPECT_EQ(engine->dst, GL_ONE_MINUS_SRC_ALPHA);
    for (GLint enabled : engine->attribs)
        EXPECT_EQ(enabled, GL_FALSE);
    // And the frame ends clean.
    EXPECT_EQ(after.program, 0);
    EXPECT_EQ(after.texture, 0);
    EXPECT_EQ(after.blend, GL_TRUE);
    EXPECT_EQ(after.src, GL_ONE);
    EXPECT_EQ(after.dst, GL_ONE_MINUS_SRC_ALPHA);
    for (GLint enabled : after.attribs)
        EXPECT_EQ(enabled, GL_FALSE);

    // What each draw shows is the frame's: the sprites after the engine's draw are in their own colours.
    EXPECT_EQ(m_host->pixel(20, 153), 0xff0000ffu);  // red column of the sprite after the engine
    EXPECT_EQ(m_host->pixel(30, 153), 0xff00ff00u);  // green
    const uint32_t engineQuad = m_host->pixel(50, 50);
    EXPECT_EQ(engineQuad & 0xffff00ffu, 0xff0000ffu);  // orange, opaque
    EXPECT_NEAR(int((engineQuad >> 8) & 0xff), 128, 1);

    const std::vector<uint8_t> drawByDraw = drawnDrawByDraw();
    ASSERT_EQ(inFrame.size(), drawByDraw.size());
    size_t differing = 0, first = inFrame.size();
    for (size_t i = 0; i < inFrame.size(); ++i) {
        if (inFrame[i] != drawByDraw[i]) {
            ++differing;
            first = std::min(first, i);
        }
    }
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 << " (x " << (first / 4) % size_t(m_host->width())
                             << ", y " << (first / 4) / size_t(m_host->width()) << ")";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawRunTest, RunsNestAndOnlyTheOutermostEndPutsTheCleanStateBack)
{
    const std::string picture = writePicture(m_dir, "picture.png", QColor(255, 255, 255, 128));
    CCSprite* sprite = CCSprite::create(picture.c_str());
    sprite->setPosition(CCPoint(40, 40));
    kmGLPushMatrix();
    CCRenderer::beginRun();
    CCRenderer::beginRun();
    EXPECT_TRUE(CCRenderer::inRun());
    sprite->visit();
    CCRenderer::endRun();
    // Still within the outer run: the sprite's program and texture stay for a next draw.
    GLint program = 0, texture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_NE(program, 0);
    EXPECT_EQ(GLuint(texture), sprite->getTexture()->getName());
    // A pause hands over the clean state and draws as outside a run until resumed.
    const int run = CCRenderer::pauseRun();
    EXPECT_FALSE(CCRenderer::inRun());
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    sprite->visit();
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(texture, 0);
    CCRenderer::resumeRun(run);
    EXPECT_TRUE(CCRenderer::inRun());
    sprite->visit();
    CCRenderer::endRun();
    EXPECT_FALSE(CCRenderer::inRun());
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(texture, 0);
    // An end without a run changes nothing.
    CCRenderer::endRun();
    EXPECT_FALSE(CCRenderer::inRun());
    kmGLPopMatrix();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
