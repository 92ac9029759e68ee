// Drawing: colour layers, sprites, nine-slice sprites and labels rendered headless and read back; premultiplied
// blending; the GL state left for the engine; textures from files and raw data; font mapping.
#include "CocosTestHost.h"
#include "TempDir.h"

#include "CCFontResolver.h"
#include "cocos-ext.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace cocos2d;
using namespace cocos2d::extension;
using tavrin::test::CocosTest;
using tavrin::test::TempDir;

namespace {

// The default alpha lets an expected colour be written as three numbers.
struct RGBA {
    int r, g, b;
    int a = 255;
};

// Red is in the lowest byte and alpha in the highest: 0x80ff0010 gives r 16, g 0, b 255, a 128.
RGBA unpack(uint32_t c)
{
    return RGBA{int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff), int(c >> 24)};
}

::testing::AssertionResult near(uint32_t actual, RGBA expected, int tolerance = 2)
{
    // Each colour channel may be off by the tolerance, which takes up rounding in blending, such
    // as 127 for 128. Alpha is unpacked but not compared.
    const RGBA a = unpack(actual);
    if (std::abs(a.r - expected.r) <= tolerance && std::abs(a.g - expected.g) <= tolerance &&
        std::abs(a.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << a.r << ", " << a.g << ", " << a.b << ") expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// 30x30, straight alpha: an opaque white centre inside a 6-pixel white band at half alpha.
std::string writeFramedImage(const TempDir& dir)
{
    QImage image(30, 30, QImage::Format_RGBA8888);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // The band takes x and y from 0 to 5 and from 24 to 29, leaving an 18 x 18 centre: 324
            // opaque pixels and 576 at half alpha.
            const bool band = x < 6 || y < 6 || x >= 24 || y >= 24;
            image.setPixelColor(x, y, QColor(255, 255, 255, band ? 128 : 255));
        }
    }
    const std::string path = dir.file("framed.png");
    image.save(QString::fromStdString(path));
    return path;
}

// 30x10 in three opaque columns of 10: red, green, blue.
std::string writeColumnsImage(const TempDir& dir)
{
    QImage image(30, 10, QImage::Format_RGBA8888);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 30; ++x)
            image.setPixelColor(x, y, x < 10 ? QColor(255, 0, 0) : x < 20 ? QColor(0, 255, 0) : QColor(0, 0, 255));
    }
    const std::string path = dir.file("columns.png");
    image.save(QString::fromStdString(path));
    return path;
}

// Gives each test an empty picture directory and a black scene. The tests write their images into
// the directory, add nodes, step the host once or more and read single pixels back.
class RenderTest : public CocosTest {
protected:
    void SetUp() override
    {
        tavrin::test::ensureGuiApplication();
        CocosTest::SetUp();
        // A fatal failure in the base SetUp does not stop this function by itself, and m_scene is
        // needed below.
        if (HasFatalFailure())
            return;
        // Lets a test name a picture by its bare file name, such as columns.png.
        CCFileUtils::sharedFileUtils()->setSearchPaths({m_dir.path()});
        // Opaque black under everything, so a blended pixel is simply the source's own share:
        // white at alpha 128 reads as 128.
        m_scene->addChild(CCLayerColor::create(ccc4(0, 0, 0, 255)), -100);
    }
    // A sprite of the texture with its lower left corner at (x, y), scaled, in the scene.
    CCSprite* placeSprite(CCTexture2D* texture, float x, float y, float scale)
    {
        CCSprite* sprite = CCSprite::createWithTexture(texture);
        // With the anchor at zero, the position is the lower left corner, and expected pixels can
        // be counted from (x, y).
        sprite->setAnchorPoint(CCPointZero);
        sprite->setPosition(CCPoint(x, y));
        sprite->setScale(scale);
        // The scene's reference keeps the sprite alive once the autorelease pool drains, so the
        // returned pointer is good while the sprite stays in the scene.
        m_scene->addChild(sprite);
        return sprite;
    }
    // gtest builds a new fixture object for each test, so pictures written by one test are not
    // found through another's directory.
    TempDir m_dir;
};

} // namespace

TEST_F(RenderTest, TintedNineSliceLabelAndColourLayer)
{
    const std::string framed = writeFramedImage(m_dir);
    // Caps of 10 pixels hold the 6-pixel band whole, with 4 opaque pixels inside it, so stretching
    // the middle does not widen the band.
    CCScale9Sprite* nine = CCScale9Sprite::create(framed.c_str(), CCRect(0, 0, 30, 30), CCRect(10, 10, 10, 10));
    ASSERT_NE(nine, nullptr);
    nine->setPreferredSize(CCSize(100, 60));
    nine->setColor(ccc3(255, 0, 0));
    nine->setPosition(CCPoint(80, 60));  // covers x 30..130, y 30..90
    m_scene->addChild(nine);

    CCLabelTTF* label = CCLabelTTF::create("Hello", "Arial", 20);
    ASSERT_NE(label, nullptr);
    label->setColor(ccc3(0, 255, 0));
    label->setPosition(CCPoint(230, 180));
    m_scene->addChild(label);

    CCLayerColor* blue = CCLayerColor::create(ccc4(0, 0, 255, 255), 40, 40);
    blue->setPosition(CCPoint(260, 20));
    m_scene->addChild(blue);
    // White at alpha 128 over black, which should come out as mid grey: 255 * 128 / 255 = 128.
    CCLayerColor* veil = CCLayerColor::create(ccc4(255, 255, 255, 128), 20, 20);
    veil->setPosition(CCPoint(200, 20));
    m_scene->addChild(veil);

    m_host->step();

    // Nine-slice: opaque centre, a translucent edge band in the caps and in the stretched edges; a premultiplied
    // texture blended as straight alpha would give 64 instead of 128 in the band.
    EXPECT_TRUE(near(m_host->pixel(80, 60), {255, 0, 0}));
    // Three pixels in from the left edge at x 30, so inside the band, and at mid height, where the
    // edge piece is stretched. The next two checks take the stretched top edge, 3 below y 90, and
    // the lower left corner.
    EXPECT_TRUE(near(m_host->pixel(33, 60), {128, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(80, 87), {128, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(32, 32), {128, 0, 0}));
    // Ten pixels in, just where the stretched middle begins, and already opaque. The two checks
    // after it lie 3 pixels outside the left and top edges, where the backdrop must show.
    EXPECT_TRUE(near(m_host->pixel(40, 60), {255, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(27, 60), {0, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(80, 93), {0, 0, 0}));

    // Colour layers, opaque and half transparent.
    EXPECT_TRUE(near(m_host->pixel(280, 40), {0, 0, 255}));
    EXPECT_TRUE(near(m_host->pixel(210, 30), {128, 128, 128}));

    // Label: green text pixels inside its box, nothing around it.
    const CCSize size = label->getContentSize();
    EXPECT_GT(size.width, size.height);
    // A range, since the line height for size 20 depends on the font that is found.
    EXPECT_GE(size.height, 18.f);
    EXPECT_LE(size.height, 32.f);
    const int left = int(230 - size.width / 2), right = int(230 + size.width / 2);
    const int bottom = int(180 - size.height / 2), top = int(180 + size.height / 2);
    int green = 0, stray = 0;
    // The scan reaches 6 pixels beyond the label's box on each side. The other nodes end at y 90
    // or lower, well below this area, so any colour outside the box comes from the label.
    for (int y = bottom - 6; y <= top + 6; ++y) {
        for (int x = left - 6; x <= right + 6; ++x) {
            const RGBA p = unpack(m_host->pixel(x, y));
            // One pixel of slack on each side for how the quad's edges fall on pixel centres.
            const bool inside = x >= left - 1 && x <= right && y >= bottom - 1 && y <= top;
            // Only nearly pure green counts. Softened glyph edges inside the box fall into neither
            // count.
            if (inside && p.g > 200 && p.r < 10 && p.b < 10)
                ++green;
            if (!inside && (p.r || p.g || p.b))
                ++stray;
        }
    }
    // Enough solid pixels to show that text was drawn, without tying the test to glyph shapes.
    EXPECT_GT(green, 20);
    EXPECT_EQ(stray, 0);
}

TEST_F(RenderTest, NineSliceCapsShrinkProportionallyBelowTheirSize)
{
    const std::string columns = writeColumnsImage(m_dir);
    struct Case {
        float width;
        // The two caps are 10 wide each. At width 100 the middle takes 80, from 10 to 90; at 20
        // nothing is left for it and blue starts at 10; at 10 the caps are scaled by 10 / 20 to 5
        // each. redEnd is the first offset past the red.
        int redEnd, blueStart;  // x offsets from the sprite's left edge
        bool green;
    } cases[] = {{100.f, 10, 90, true}, {20.f, 10, 10, false}, {10.f, 5, 5, false}};
    for (const Case& c : cases) {
        // The inner rectangle spans the full height of 10, so there are only left and right caps
        // and the slices follow the three colours.
        CCScale9Sprite* s = CCScale9Sprite::create(columns.c_str(), CCRect(0, 0, 30, 10), CCRect(10, 0, 10, 10));
        ASSERT_NE(s, nullptr);
        // Nearest sampling keeps the column edges sharp; smoothed, the pixels checked right beside
        // an edge would be mixtures.
        s->getTexture()->setAliasTexParameters();
        s->setAnchorPoint(CCPointZero);
        s->setPosition(CCPoint(100, 100));
        s->setPreferredSize(CCSize(c.width, 10));
        EXPECT_FLOAT_EQ(s->getContentSize().width, c.width);
        m_scene->addChild(s);
        m_host->step();
        EXPECT_TRUE(near(m_host->pixel(100, 105), {255, 0, 0})) << c.width;
        // The last red pixel and then the first blue one pin the cap widths exactly. The two
        // checks after them do the same for the sprite's right end.
        EXPECT_TRUE(near(m_host->pixel(100 + c.redEnd - 1, 105), {255, 0, 0})) << c.width;
        EXPECT_TRUE(near(m_host->pixel(100 + c.blueStart, 105), {0, 0, 255})) << c.width;
        EXPECT_TRUE(near(m_host->pixel(100 + int(c.width) - 1, 105), {0, 0, 255})) << c.width;
        EXPECT_TRUE(near(m_host->pixel(100 + int(c.width), 105), {0, 0, 0})) << c.width;
        if (c.green) {
            EXPECT_TRUE(near(m_host->pixel(100 + int(c.width) / 2, 105), {0, 255, 0})) << c.width;
        }
        // Taken out so that a wider sprite does not show beside the next, narrower one, where
        // black is expected.
        s->removeFromParent();
    }
}

TEST_F(RenderTest, SpriteTintOpacityAndFlip)
{
    const std::string columns = writeColumnsImage(m_dir);
    CCSprite* sprite = CCSprite::create(columns.c_str());
    ASSERT_NE(sprite, nullptr);
    sprite->getTexture()->setAliasTexParameters();
    sprite->setAnchorPoint(CCPointZero);
    sprite->setPosition(CCPoint(10, 10));
    // The picture covers x 10 to 70, with red up to 30, green up to 50 and blue beyond. The pixels
    // at 15, 40 and 65 lie well inside their columns.
    sprite->setScale(2);  // 60x20
    m_scene->addChild(sprite);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(15, 20), {255, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(65, 20), {0, 0, 255}));
    // The mirror image stays in the same place, so the two outer colours change sides.
    sprite->setFlipX(true);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(15, 20), {0, 0, 255}));
    EXPECT_TRUE(near(m_host->pixel(65, 20), {255, 0, 0}));
    sprite->setFlipX(false);
    // Tint and opacity multiply: red gives 255 * 128 / 255 * 128 / 255, about 64, while green,
    // with a full tint, keeps 128.
    sprite->setColor(ccc3(128, 255, 255));
    sprite->setOpacity(128);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(15, 20), {64, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(40, 20), {0, 128, 0}));
    EXPECT_EQ(sprite->getOpacity(), 128);
}

TEST_F(RenderTest, RawDataTexturesAreBlendedAsPremultiplied)
{
    // Premultiplied half-transparent red, as the engine's thumbnails come.
    const unsigned char pixels[] = {128, 0, 0, 128, 128, 0, 0, 128, 128, 0, 0, 128, 128, 0, 0, 128};
    CCTexture2D* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithData(pixels, kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSize(2, 2)));
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    CCSprite* sprite = CCSprite::createWithTexture(texture);
    // The sprite holds its own reference by now. Released before the sprite was made, the texture
    // would be gone.
    texture->release();
    sprite->setScale(10);
    sprite->setPosition(CCPoint(50, 50));
    sprite->setFlipY(true);
    m_scene->addChild(sprite);
    m_host->step();
    // The stored red of 128 arrives unchanged over black. Multiplied by alpha a second time, it
    // would read 64.
    EXPECT_TRUE(near(m_host->pixel(50, 50), {128, 0, 0}));

    // One texture object is tried with three kinds of bad input, a zero width, the A8 format and a
    // width of 20000, and must answer false to each.
    CCTexture2D* bad = new CCTexture2D();
    EXPECT_FALSE(bad->initWithData(pixels, kCCTexture2DPixelFormat_RGBA8888, 0, 2, CCSize(0, 2)));
    EXPECT_FALSE(bad->initWithData(pixels, kCCTexture2DPixelFormat_A8, 2, 2, CCSize(2, 2)));
    // The array holds only 16 bytes, so the size has to be refused before any pixel is read.
    EXPECT_FALSE(bad->initWithData(pixels, kCCTexture2DPixelFormat_RGBA8888, 20000, 2, CCSize(2, 2)));
    bad->release();
}

TEST_F(RenderTest, LeavesTheGLStateTheEngineExpects)
{
    const std::string framed = writeFramedImage(m_dir);
    // A sprite, a nine-slice and a label are drawn before the probe, so that whatever state their
    // drawing changes has to be put back by the time the probe looks.
    m_scene->addChild(CCSprite::create(framed.c_str()));
    m_scene->addChild(CCScale9Sprite::create(framed.c_str()));
    m_scene->addChild(CCLabelTTF::create("state", "Helvetica", 12));
    // Reads the state from inside its own draw, in the middle of a frame, since a reading after
    // the step would miss what nodes drawn later find.
    class EngineProbe : public CCNode {
    public:
        // None of the expected values is -1, so a probe that was never drawn fails the checks.
        GLint arrayBuffer = -1, elementBuffer = -1, program = -1, texture = -1, blend = -1, src = -1, dst = -1;
        GLint attribs[3] = {-1, -1, -1};
        void draw() override
        {
            // Drawn last: what an engine call from a view's draw would find.
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
            glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            blend = glIsEnabled(GL_BLEND);
            glGetIntegerv(GL_BLEND_SRC_RGB, &src);
            glGetIntegerv(GL_BLEND_DST_RGB, &dst);
            for (GLuint i = 0; i < 3; ++i)
                glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribs[i]);
        }
    };
    EngineProbe* probe = new EngineProbe();
    probe->autorelease();
    // The highest z order here, so the probe draws after the nodes whose traces it looks for.
    m_scene->addChild(probe, 100);
    m_host->step();
    EXPECT_EQ(probe->arrayBuffer, 0);
    EXPECT_EQ(probe->elementBuffer, 0);
    EXPECT_EQ(probe->program, 0);
    EXPECT_EQ(probe->texture, 0);
    EXPECT_EQ(probe->blend, GL_TRUE);
    // Source factor one suits premultiplied colours, which already carry their alpha.
    EXPECT_EQ(probe->src, GL_ONE);
    EXPECT_EQ(probe->dst, GL_ONE_MINUS_SRC_ALPHA);
    for (GLint enabled : probe->attribs)
        EXPECT_EQ(enabled, GL_FALSE);
    // Reports an error left by any earlier GL call that was not yet asked about, not only by the
    // probe's own.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTest, TexturesFromSearchPathsAbsolutePathsAndTheCache)
{
    writeColumnsImage(m_dir);
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* byName = cache->addImage("columns.png");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->getPixelsWide(), 30u);
    EXPECT_EQ(byName->getPixelsHigh(), 10u);
    // The absolute path gives the very same texture as the bare name, so the cache must know a
    // picture by the file it resolves to, not by the spelling.
    EXPECT_EQ(cache->addImage(m_dir.file("columns.png").c_str()), byName);
    EXPECT_EQ(cache->textureForKey("columns.png"), byName);
    // A file that is not found gives null, and the two create functions below pass that on rather
    // than return an empty node.
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(CCSprite::create("missing.png"), nullptr);
    EXPECT_EQ(CCScale9Sprite::create("missing.png"), nullptr);
    // Not an image at all.
    FILE* f = std::fopen(m_dir.file("junk.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a picture", f);
    std::fclose(f);
    // The file exists but cannot be decoded, which must end as a missing one does.
    EXPECT_EQ(cache->addImage("junk.png"), nullptr);
    // byName is not used from here on, as the cache may have held the last reference.
    // textureForKey only looks up and does not load, so it shows the removal.
    cache->removeTextureForKey("columns.png");
    EXPECT_EQ(cache->textureForKey("columns.png"), nullptr);
}

TEST_F(RenderTest, PrefetchedImagesGiveTheTexturesAndFailuresAddImageGives)
{
    writeColumnsImage(m_dir);
    writeFramedImage(m_dir);
    FILE* f = std::fopen(m_dir.file("junk.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a picture", f);
    std::fclose(f);
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // The cache is shared by the whole process, so the test begins by emptying it.
    cache->removeAllTextures();
    // Good names are mixed with a missing file, one that is no picture and a repeated name. The
    // prefetch itself reports nothing; failures show as null when addImage is called.
    cache->prefetchImages({"columns.png", "framed.png", "missing.png", "junk.png", "", "columns.png"});
    EXPECT_EQ(cache->textureForKey("columns.png"), nullptr) << "a prefetch makes no texture by itself";
    CCTexture2D* columns = cache->addImage("columns.png");
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->getPixelsWide(), 30u);
    EXPECT_EQ(columns->getPixelsHigh(), 10u);
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->addImage("junk.png"), nullptr);
    CCTexture2D* framed = cache->addImage("framed.png");
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->getPixelsWide(), 30u);

    // The pixels are those of the file, premultiplied as addImage makes them.
    columns->setAliasTexParameters();
    CCSprite* sprite = placeSprite(columns, 10, 10, 2);
    // Its corner is at (100, 10), so (102, 12) lies 2 pixels into the half-alpha band and (115,
    // 25) in the opaque centre.
    CCSprite* band = placeSprite(framed, 100, 10, 1);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(15, 20), {255, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(40, 20), {0, 255, 0}));
    EXPECT_TRUE(near(m_host->pixel(65, 20), {0, 0, 255}));
    EXPECT_TRUE(near(m_host->pixel(102, 12), {128, 128, 128}));
    EXPECT_TRUE(near(m_host->pixel(115, 25), {255, 255, 255}));

    // What draws learn of the pixels (clear and opaque blocks) is worked out with the decoding, the same as
    // for a picture loaded without a prefetch: the half-alpha band, the opaque centre, the clear left half.
    {
        QImage image(20, 10, QImage::Format_RGBA8888);
        // A new QImage has undefined contents, so the left half is cleared explicitly before the
        // right is painted.
        image.fill(Qt::transparent);
        for (int y = 0; y < 10; ++y)
            for (int x = 10; x < 20; ++x)
                image.setPixelColor(x, y, QColor(255, 255, 255));
        image.save(QString::fromStdString(m_dir.file("halfclear.png")));
    }
    cache->prefetchImages({"halfclear.png"});
    CCTexture2D* halfClear = cache->addImage("halfclear.png");
    ASSERT_NE(halfClear, nullptr);
    // x1 and y1 are exclusive: the block from 6 to 24 counts as opaque although the band begins
    // again at 24.
    struct Block {
        CCTexture2D* texture;
        int x0, y0, x1, y1;
        bool clear, opaque;
    };
    // Clear and opaque are not opposites. The half-alpha band is neither, and widening the clear
    // half from 10 to 11 columns takes in one opaque column and ends its being clear.
    const Block blocks[] = {
        {framed, 6, 6, 24, 24, false, true},  {framed, 0, 0, 24, 24, false, false},
        {framed, 0, 0, 6, 30, false, false},  {halfClear, 0, 0, 10, 10, true, false},
        {halfClear, 0, 0, 11, 10, false, false}, {halfClear, 10, 0, 20, 10, false, true},
        {columns, 0, 0, 30, 10, false, true},
    };
    for (const Block& b : blocks) {
        EXPECT_EQ(b.texture->isBlockClear(b.x0, b.y0, b.x1, b.y1), b.clear) << b.x0 << "," << b.y0;
        EXPECT_EQ(b.texture->isBlockOpaque(b.x0, b.y0, b.x1, b.y1), b.opaque) << b.x0 << "," << b.y0;
    }
    // These bounds are inclusive, unlike the blocks above, and are changed in place. The ten clear
    // columns are cut off, which moves left from 0 to 10.
    int halfClearLeft = 0, halfClearTop = 0, halfClearRight = 19, halfClearBottom = 9;
    ASSERT_TRUE(halfClear->shrinkToUnclear(&halfClearLeft, &halfClearTop, &halfClearRight, &halfClearBottom));
    EXPECT_EQ(halfClearLeft, 10);
    EXPECT_FALSE(framed->isOpaqueWhite());
    CCTexture2D* white = new CCTexture2D();
    const std::vector<uint32_t> whitePixels(4, 0xffffffffu);
    ASSERT_TRUE(white->initWithData(whitePixels.data(), kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSize(2, 2)));
    EXPECT_TRUE(white->isOpaqueWhite());
    white->release();
    // The table still points at this texture and the loop below compares against it. The reference
    // keeps it alive after the cache lets go, so the fresh texture cannot take over its address.
    halfClear->retain();
    cache->removeTextureForKey("halfclear.png");
    // Loaded this time without a prefetch, to show that both ways give the same answers about
    // clear blocks.
    CCTexture2D* direct = cache->addImage("halfclear.png");
    ASSERT_NE(direct, nullptr);
    for (const Block& b : blocks) {
        if (b.texture == halfClear) {
            EXPECT_EQ(direct->isBlockClear(b.x0, b.y0, b.x1, b.y1), b.clear) << b.x0 << "," << b.y0;
        }
    }
    halfClear->release();

    // Dropping everything while images are still decoding waits for them; the names load again after.
    cache->prefetchImages({"framed.png", "columns.png"});
    // The sprites leave the scene before the textures they show are dropped.
    m_scene->removeChild(sprite, true);
    m_scene->removeChild(band, true);
    cache->removeAllTextures();
    EXPECT_EQ(cache->textureForKey("framed.png"), nullptr);
    EXPECT_NE(cache->addImage("framed.png"), nullptr);
}

TEST_F(RenderTest, APictureShownAtASizeIsItsSmoothCopyOfThatSize)
{
    writeColumnsImage(m_dir);
    writeFramedImage(m_dir);
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    cache->removeAllTextures();
    // Thirty by ten shown at 3 x 1, so each texel stands for a 10 x 10 block that lies within one
    // colour column.
    CCTexture2D* small = cache->addImageShownAt("columns.png", 3, 1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getPixelsWide(), 3u);
    EXPECT_EQ(small->getPixelsHigh(), 1u);
    EXPECT_EQ(cache->addImageShownAt("columns.png", 3, 1), small) << "kept under the path and the size";
    CCTexture2D* whole = cache->addImage("columns.png");
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(whole, small);
    EXPECT_EQ(whole->getPixelsWide(), 30u) << "the picture's own texture is apart";
    // Another size of the same picture is a texture of its own; sharing would show one size's
    // pixels at the other.
    EXPECT_NE(cache->addImageShownAt("columns.png", 6, 2), small);
    // A missing file, a zero width and an excessive height must each give null.
    EXPECT_EQ(cache->addImageShownAt("missing.png", 3, 1), nullptr);
    EXPECT_EQ(cache->addImageShownAt("columns.png", 0, 1), nullptr);
    EXPECT_EQ(cache->addImageShownAt("columns.png", 3, 20000), nullptr);

    // Each texel of the copy is the average of the block it stands for: the columns' colours, and the framed
    // picture's half-alpha band averaged with its opaque middle by coverage (premultiplied, as drawn).
    small->setAliasTexParameters();
    // The three texels become squares of 10 from x 10 to 40, and the pixels at 15, 25 and 35 are
    // their middles.
    placeSprite(small, 10, 10, 10);
    CCTexture2D* framed = cache->addImageShownAt("framed.png", 1, 1);
    ASSERT_NE(framed, nullptr);
    placeSprite(framed, 100, 10, 10);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(15, 15), {255, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(25, 15), {0, 255, 0}));
    EXPECT_TRUE(near(m_host->pixel(35, 15), {0, 0, 255}));
    // 324 opaque texels and 576 at alpha 128 over black: about (324 * 255 + 576 * 128) / 900 = 174.
    EXPECT_TRUE(near(m_host->pixel(105, 15), {174, 174, 174}, 4));
}

TEST_F(RenderTest, LabelMeasuresItsTextAndFollowsItsString)
{
    // Never added to the scene and never drawn: the size has to be right as soon as the text or
    // font size is set.
    CCLabelTTF* label = CCLabelTTF::create("Zoom: 100%", "Arial", 12);
    const CCSize one = label->getContentSize();
    EXPECT_GT(one.width, 30.f);
    label->setString("Zoom: 100% and more");
    EXPECT_GT(label->getContentSize().width, one.width);
    // A longer single line grows in width only, so the height does not depend on which characters
    // are in it.
    EXPECT_FLOAT_EQ(label->getContentSize().height, one.height);
    label->setString("two\nlines");
    // Short of twice the height, to allow for how lines are spaced.
    EXPECT_GT(label->getContentSize().height, 1.8f * one.height);
    // An empty label has no texture at all. Filling it again below shows that it recovers from
    // that.
    label->setString("");
    EXPECT_FLOAT_EQ(label->getContentSize().width, 0.f);
    EXPECT_EQ(label->getTexture(), nullptr);
    label->setString("X");
    label->setFontSize(24);
    // Doubling the font size should about double the height; the bound of 1.5 allows for rounding
    // and font metrics.
    EXPECT_GT(label->getContentSize().height, 1.5f * one.height);
    EXPECT_STREQ(label->getString(), "X");
}

// Only a part of the file's path is given, so the test does not depend on the directory the fonts
// are in.
struct FontCase {
    const char* name;
    const char* fileContains;
};

// Needs no fixture, as it asks the resolver directly without a scene. It does need the fonts named
// in the table to be installed on the machine.
TEST(FontResolverTest, InterfaceFontNamesMapToInstalledFonts)
{
    const FontCase cases[] = {
        {"Arial", "LiberationSans-Regular"},
        {"Arial-BoldMT", "LiberationSans-Bold"},
        {"Helvetica", "LiberationSans"},
        {"DejaVu Sans", "DejaVuSans"},
    };
    for (const FontCase& c : cases) {
        const std::string file = CCFontResolver::fileFor(c.name);
        // The bold name must reach the bold file rather than fall back to the regular one, while
        // for Helvetica any file of the family will do.
        EXPECT_NE(file.find(c.fileContains), std::string::npos) << c.name << " -> " << file;
    }
}
