// Undo and redo through a stroke, a layer add, a move, a transform and a background change; copy, paste,
// import and drop of image files; backgrounds from the bundle and from files; the export of the whole picture.
#include "LayerTableFixture.h"

#include <QImage>

#include <cstring>

using namespace canvasview_test;
using namespace cocos2d;

namespace {

const uint32_t kRed = tavrin::test::rgba(220, 0, 0, 255);

class Document : public LayerTableTest {
protected:
    // Holds for a 1024 by 768 host at 100 % with the origin in the centre, and turns y over:
    // logical (0, 25) is GL (512, 359). After a pan or zoom these points no longer fit.
    static CCPoint gl(CCPoint logical) { return CCPoint(512 + logical.x, 384 - logical.y); }
    std::vector<uint8_t> frame()
    {
        showFrame();
        return m_host->target().readPixels();
    }
    void dragGL(CCPoint from, CCPoint to)
    {
        m_host->touchBegin(from.x, from.y);
        m_host->touchMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        m_host->touchMove(to.x, to.y);
        m_host->touchEnd(to.x, to.y);
    }
    // The layer's pixels where they are not transparent: the logical rectangle and the pixels, top row first.
    struct Inked {
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };
    // Copies the layer, turns it upright and narrows the copy to the smallest rectangle holding
    // every pixel with alpha. A failed copy and a fully transparent layer both give an empty
    // result, with width 0 and no pixels.
    Inked inked(int layer)
    {
        Inked out;
        // These go in as the room in the buffer and come back as the size copied. Rows are packed
        // cw pixels wide, so the indexes below use the returned cw and not 2048.
        int cw = 2048, ch = 2048;
        std::vector<uint32_t> buffer(size_t(cw) * size_t(ch));
        if (XRD_Layer_CopyToImageBuf(canvas(), layer, reinterpret_cast<unsigned char*>(buffer.data()), &cw, &ch) != 0)
            return out;
        int bx = 0, by = 0, bw = 0, bh = 0;
        XRD_GetBoundRect(canvas(), layer, &bx, &by, &bw, &bh);
        // The copy comes bottom row first.
        for (int y = 0; y < ch / 2; ++y)
            std::swap_ranges(buffer.begin() + long(y) * cw, buffer.begin() + long(y + 1) * cw,
                             buffer.begin() + long(ch - 1 - y) * cw);
        // The box starts inside out, so x1 stays -1 when no pixel has alpha in its top byte.
        int x0 = cw, y0 = ch, x1 = -1, y1 = -1;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                if (buffer[size_t(y) * size_t(cw) + size_t(x)] >> 24) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        if (x1 < 0)
            return out;
        // x0 and y0 count from the copy's corner, which lies at the bound rectangle's corner: with
        // bx -64 and the first ink in column 44, left is -20. The box includes both ends, hence
        // the + 1.
        out.left = bx + x0, out.top = by + y0, out.width = x1 - x0 + 1, out.height = y1 - y0 + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                out.pixels.push_back(buffer[size_t(y) * size_t(cw) + size_t(x)]);
        return out;
    }
    std::string writePng(const char* name, const QImage& image)
    {
        const std::string path = m_home.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
};

::testing::AssertionResult nearPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " pixels against " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)) > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel " << i << ": " << std::hex << a[i] << " against " << b[i];
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(Document, EachUndoGivesTheFrameBeforeItsActionAndEachRedoTheFrameAfter)
{
    // frames[0] is the start and frames[i] the picture after action i: stroke, layer add, second
    // stroke, move, rotation, background. Undo of action i must give frames[i - 1], and its redo
    // frames[i].
    std::vector<std::vector<uint8_t>> frames{frame()};
    m_view->setCurrentColor(0, 0, 255);
    dragGL(gl({-200, -100}), gl({-50, -100}));
    frames.push_back(frame());
    m_view->addLayer();
    frames.push_back(frame());
    m_view->setCurrentColor(255, 0, 0);
    dragGL(gl({0, 25}), gl({100, 25}));
    frames.push_back(frame());
    m_view->setTavrinState(kTavrinStateLayerPos);
    dragGL(gl({50, 25}), CCPoint(gl({50, 25}).x + 20, gl({50, 25}).y - 10));
    m_view->setTavrinState(kTavrinStateDraw);
    frames.push_back(frame());
    m_view->setTavrinState(kTavrinStateTransform);
    // The rotation and its apply must form one undo step, since they share one entry in frames.
    m_view->Transform_Rotate(30, false);
    m_view->setTavrinState(kTavrinStateDraw);
    m_view->applyTransform(true);
    frames.push_back(frame());
    clearPosts();
    ASSERT_EQ(m_view->setBackgroundImage(const_cast<char*>("bg_kraft.png"), true, true), 0);
    EXPECT_EQ(posts("notificationSetBackgroundCell"), std::vector<std::string>{"bg_kraft.png"});
    frames.push_back(frame());
    // Every action but the layer add (an empty layer shows nothing) changes the picture.
    for (size_t i = 1; i < frames.size(); ++i)
        if (i != 2) {
            EXPECT_NE(frames[i], frames[i - 1]) << "action " << i << " changed nothing";
        }

    // Cleared here so that the later check shows the undos themselves set it.
    m_view->setNeedSave(false);
    EXPECT_FALSE(m_view->doesNeedSave());
    clearPosts();
    for (size_t i = frames.size() - 1; i > 0; --i) {
        m_view->onUndo();
        const std::vector<uint8_t> now = frame();
        size_t differing = 0;
        for (size_t b = 0; b < now.size() && b < frames[i - 1].size(); ++b)
            differing += now[b] != frames[i - 1][b];
        int x0 = 99999, y0 = 99999, x1 = -1, y1 = -1;
        for (size_t b = 0; b < now.size() && b < frames[i - 1].size(); ++b)
            if (now[b] != frames[i - 1][b]) {
                // Four bytes a pixel and 1024 pixels a row: byte 4100 belongs to pixel 1025, so px
                // is 1 and py is 1.
                const int px = int(b / 4 % 1024), py = int(b / 4 / 1024);
                x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
            }
        // The message is evaluated only when the check fails, and then at least one differing
        // pixel has set the box. On a match x0 and y0 are still 99999 and the sample would index
        // far beyond the frame.
        EXPECT_EQ(differing, 0u) << "undo of action " << i << " box " << x0 << "," << y0 << " - " << x1 << "," << y1
                                 << " sample " << int(now[size_t(y0 * 1024 + x0) * 4]) << " was "
                                 << int(frames[i - 1][size_t(y0 * 1024 + x0) * 4]);
        // The first undo takes back the background, and having none is posted as "null".
        if (i == frames.size() - 1) {
            EXPECT_EQ(posts("notificationSetBackgroundCell"), std::vector<std::string>{"null"});
        }
    }
    EXPECT_EQ(posts("notificationSetBackgroundCell").size(), 1u);
    EXPECT_TRUE(m_view->doesNeedSave());
    for (size_t i = 1; i < frames.size(); ++i) {
        m_view->onRedo();
        EXPECT_TRUE(frame() == frames[i]) << "redo of action " << i;
    }
    // The posts were not cleared after the undos, so the redo's name follows the "null".
    EXPECT_EQ(posts("notificationSetBackgroundCell"), (std::vector<std::string>{"null", "bg_kraft.png"}));
    EXPECT_EQ(m_view->getBackgroundName(), "bg_kraft.png");
}

TEST_F(Document, CopyIntoTooSmallABufferFailsAndAPastedCopyLandsCentredAboveTheActiveLayer)
{
    // Opaque red with a translucent band at the bottom.
    const int source = paintedLayer(-20, -20, 100, 60, kRed);
    // Ten rows from y 30 fill 30 to 39, the last of the 60 rows that start at -20. The colour 60
    // stays below the alpha 128, as premultiplied pixels need.
    std::vector<uint32_t> band(size_t(100) * 10, tavrin::test::rgba(60, 0, 0, 128));
    XRD_LayerPaint_ImportImageData(canvas(), source, reinterpret_cast<unsigned char*>(band.data()), 100, 10, -20, 30);
    const Inked original = inked(source);
    int sx = 0, sy = 0, sw = 0, sh = 0;
    XRD_GetBoundRect(canvas(), source, &sx, &sy, &sw, &sh);
    ASSERT_EQ(original.width, 100);
    ASSERT_EQ(original.height, 60);

    // Ten by ten cannot hold the 100 by 60 layer; the fill of 0xAB shows whether the refused copy
    // wrote any byte.
    std::vector<unsigned char> small(size_t(10) * 10 * 4, 0xAB);
    int w = 10, h = 10;
    EXPECT_NE(m_view->onCopy(small.data(), &w, &h), 0);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](unsigned char b) { return b == 0xAB; }));

    int cw = 1024, ch = 1024;
    std::vector<unsigned char> copied(size_t(cw) * size_t(ch) * 4);
    ASSERT_EQ(m_view->onCopy(copied.data(), &cw, &ch), 0);
    // As the shell writes the clipboard file: the copy comes bottom row first.
    QImage image(copied.data(), cw, ch, cw * 4, QImage::Format_RGBA8888_Premultiplied);
    // The image only borrows the bytes in copied, with the returned cw as its row length; mirrored
    // makes an upright copy of its own to save.
    const std::string path = writePng("copy.png", image.mirrored());

    // Centres the view rectangle on the origin, -512 + 1024 / 2 = 0, so the expected positions
    // need only half the picture's size.
    XRD_MoivingToPos(canvas(), XR_RECT{-512, -384, 1024, 768});
    const int layers = layerCount();
    const int activeOrder = XRD_Layer_GetOrder(canvas(), source);
    clearPosts();
    ASSERT_EQ(m_view->onPaste(const_cast<char*>(path.c_str())), 0);
    EXPECT_EQ(posts("notificationTableViewAddLayer").size(), 1u);
    ASSERT_EQ(layerCount(), layers + 1);
    const int pasted = XRD_Layer_GetIDWithOrder(canvas(), activeOrder + 1);
    EXPECT_EQ(XRD_Layer_GetType(canvas(), pasted), 0);
    const Inked landed = inked(pasted);
    // The paste centres the whole copied region, transparent margin included, and the ink keeps
    // its offset within it. A region 256 wide whose ink starts 44 in would put the ink at -128 +
    // 44 = -84.
    EXPECT_EQ(landed.left, -cw / 2 + (original.left - sx)) << "copied region " << cw << " x " << ch;
    EXPECT_EQ(landed.top, -ch / 2 + (original.top - sy)) << "copied region " << cw << " x " << ch;
    EXPECT_EQ(landed.width, 100);
    EXPECT_EQ(landed.height, 60);
    // A PNG stores colour not multiplied by alpha, so the band is divided and multiplied again on
    // the way and may round by one.
    EXPECT_TRUE(nearPixels(landed.pixels, original.pixels, 1));

    // The name ends in .png but the content is text, so the content must cause the refusal, and no
    // layer may be left behind.
    const std::string notImage = m_home.file("notes.png");
    FILE* f = std::fopen(notImage.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a picture", f);
    std::fclose(f);
    EXPECT_EQ(m_view->onPaste(const_cast<char*>(notImage.c_str())), -1);
    EXPECT_EQ(layerCount(), layers + 1);
}

TEST_F(Document, APastedImageIsCentredInTheView)
{
    QImage image(100, 60, QImage::Format_RGBA8888);
    image.fill(QColor(0, 200, 0));
    const std::string path = writePng("green.png", image);
    XRD_MoivingToPos(canvas(), XR_RECT{-512, -384, 1024, 768});
    ASSERT_EQ(m_view->onPaste(const_cast<char*>(path.c_str())), 0);
    // Order 1 is the place right above the starting layer at order 0.
    const Inked landed = inked(activeLayer() >= 0 ? XRD_Layer_GetIDWithOrder(canvas(), 1) : -1);
    EXPECT_EQ(landed.left, -50);
    EXPECT_EQ(landed.top, -30);
    EXPECT_EQ(landed.width, 100);
    EXPECT_EQ(landed.height, 60);
}

TEST_F(Document, ADroppedImageLandsUprightPremultipliedUnderTheDropPointAboveTheActiveLayer)
{
    // 3 x 2: top row red, green, blue; bottom row white, black, and half-transparent white.
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(0, 255, 0));
    image.setPixelColor(2, 0, QColor(0, 0, 255));
    image.setPixelColor(0, 1, QColor(255, 255, 255));
    image.setPixelColor(1, 1, QColor(0, 0, 0));
    image.setPixelColor(2, 1, QColor(255, 255, 255, 128));
    const std::string path = writePng("small.png", image);
    // With two layers above the active bottom one, an import placed on top of the stack would not
    // be found at order 1.
    m_view->addLayer();
    m_view->addLayer();
    const int bottom = XRD_Layer_GetIDWithOrder(canvas(), 0);
    XRD_Layer_SetActive(canvas(), bottom);
    const int layers = layerCount();

    // The drop point as the shell reports it, in the view's space.
    const CCPoint drop = gl({100, 40});
    CCTouch* touch = new CCTouch();
    // A touch takes y counted down from the top, so the GL y is turned over here.
    touch->setTouchInfo(0, drop.x, float(m_host->height()) - drop.y);
    touch->autorelease();
    CCSet* set = CCSet::create();
    set->addObject(touch);
    // The import takes no position, so the drop point must be handed over before it.
    m_view->dragInMousePosition(set);
    clearPosts();
    m_view->importImage(const_cast<char*>(path.c_str()), false, true);
    ASSERT_EQ(layerCount(), layers + 1);
    EXPECT_EQ(posts("notificationTableViewAddLayer").size(), 1u);
    const int imported = XRD_Layer_GetIDWithOrder(canvas(), 1);
    EXPECT_EQ(XRD_Layer_GetType(canvas(), imported), 2);
    const Inked landed = inked(imported);
    // Integer halves of 3 by 2 are 1 and 1, so the drop point (100, 40) gives the corner (99, 39).
    EXPECT_EQ(landed.left, 100 - 1);
    EXPECT_EQ(landed.top, 40 - 1);
    ASSERT_EQ(landed.width, 3);
    ASSERT_EQ(landed.height, 2);
    using tavrin::test::rgba;
    // White at alpha 128 becomes 255 * 128 / 255 = 128 in each colour; the opaque pixels keep
    // their values.
    const std::vector<uint32_t> expected = {rgba(255, 0, 0, 255),     rgba(0, 255, 0, 255), rgba(0, 0, 255, 255),
                                            rgba(255, 255, 255, 255), rgba(0, 0, 0, 255),   rgba(128, 128, 128, 128)};
    EXPECT_TRUE(nearPixels(landed.pixels, expected, 1));

    // Too large an image is refused before anything is allocated or added.
    QImage huge(16385, 1, QImage::Format_RGBA8888);
    huge.fill(Qt::red);
    const std::string hugePath = writePng("huge.png", huge);
    // The picture is one row high, so its width alone must get it refused. The import's own result
    // is not looked at; the layer count after both calls covers it.
    m_view->importImage(const_cast<char*>(hugePath.c_str()), false, false);
    EXPECT_EQ(m_view->onPaste(const_cast<char*>(hugePath.c_str())), -1);
    EXPECT_EQ(layerCount(), layers + 1);
}

TEST_F(Document, BackgroundsFromTheBundleAndFromFilesShowUnderTheLayersAndPostTheirName)
{
    paintedLayer(0, 0, 100, 50, kRed);
    const std::vector<uint8_t> plain = frame();
    QImage tile(16, 16, QImage::Format_RGBA8888);
    tile.fill(QColor(10, 120, 200));
    const std::string file = writePng("paper.png", tile);
    struct Case {
        std::string name;
        bool resource;
        bool tiled;
    };
    // The file's two rows come last, so the failed calls below must leave its name in place.
    const Case cases[] = {{"bg_kraft.png", true, true}, {"bg_linen.png", true, false}, {file, false, true},
                          {file, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearPosts();
        ASSERT_EQ(m_view->setBackgroundImage(const_cast<char*>(c.name.c_str()), c.resource, c.tiled), 0);
        EXPECT_EQ(posts("notificationSetBackgroundCell"), std::vector<std::string>{c.name});
        EXPECT_EQ(m_view->getBackgroundName(), c.name);
        showFrame();
        EXPECT_EQ(m_host->pixel(int(gl({50, 25}).x), int(gl({50, 25}).y)), kRed);
        EXPECT_NE(m_host->pixel(int(gl({-200, 200}).x), int(gl({-200, 200}).y)), plain[0] | 0u);
        EXPECT_NE(m_host->target().readPixels(), plain);
    }
    clearPosts();
    EXPECT_EQ(m_view->setBackgroundImage(const_cast<char*>("no-such-paper.png"), true, false), -1);
    EXPECT_EQ(m_view->setBackgroundImage(const_cast<char*>(m_home.file("missing.png").c_str()), false, false), -1);
    EXPECT_TRUE(posts("notificationSetBackgroundCell").empty());
    EXPECT_EQ(m_view->getBackgroundName(), file);

    EXPECT_EQ(m_view->setBackgroundRatio(2.0f, true), 0);
    EXPECT_FLOAT_EQ(m_view->getBackgroundRatio(), 2.0f);
    EXPECT_NE(m_view->setBackgroundRatio(0.0f, true), 0);
    EXPECT_NE(m_view->setBackgroundRatio(-1.0f, false), 0);
    EXPECT_FLOAT_EQ(m_view->getBackgroundRatio(), 2.0f);
}

TEST_F(Document, SaveImageHandsBackTheWorkingPathAndTheWholePicture)
{
    paintedLayer(-100, -50, 200, 100, kRed);
    // Room for 8192 by 8192 pixels at four bytes, 256 MiB; w and h come back as the picture's real
    // size.
    int w = 8192, h = 8192;
    std::vector<unsigned char> buffer(size_t(w) * size_t(h) * 4);
    const char* path = nullptr;
    ASSERT_EQ(m_view->saveImage(buffer.data(), &w, &h, &path), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), workingPath());
    EXPECT_GE(w, 200);
    EXPECT_GE(h, 100);
    // Counts the pixels whose four bytes equal the layer colour: 200 * 100 = 20000 means that the
    // layer came out whole and at its own size.
    size_t red = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        red += std::memcmp(&buffer[i * 4], &kRed, 4) == 0;
    EXPECT_EQ(red, size_t(200) * 100);

    int sw = 16, sh = 16;
    std::vector<unsigned char> small(size_t(16) * 16 * 4, 0xCD);
    EXPECT_NE(m_view->saveImage(small.data(), &sw, &sh, &path), 0);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](unsigned char b) { return b == 0xCD; }));
}
