// The canvas background on the screen: tiled and centred pictures at several ratios over views left of, at
// and right of the origin, checked on the pixels each side of the tile lines; undo, redo and reopen of the
// picture and ratio events; and input that cannot be used changing and logging nothing.
#include "ViewTestKit.h"

#include "CMovingBackgroundTexture.h"
#include "CPaintCanvas.h"
#include "TRContextCell.h"

#include <QImage>

#include <cmath>
#include <fstream>

namespace {

// Packed as At returns a pixel, with red in the lowest byte and alpha in the highest, so
// 0xFF0000FF is opaque red and 0xFFFF0000 opaque blue.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// Fixture for the background tests. The helpers make the picture files and the seeded log in
// m_dir; the tests then work through the exports and compare whole frames or single pixels.
class ViewBackground : public viewtest::ViewTest {
protected:
    // 100 x 100: the top ten rows green, the left ten columns below them red, the rest blue.
    std::string Picture(const std::string& name, int width = 100, int height = 100)
    {
        QImage image(width, height, QImage::Format_RGBA8888);
        // The row is tested before the column, so the corner where the two bands meet is green:
        // (5, 5) is green, (5, 10) red and (10, 10) blue. The bands stay ten pixels wide whatever
        // size is asked for.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelColor(x, y, y < 10 ? QColor(0, 255, 0) : x < 10 ? QColor(255, 0, 0) : QColor(0, 0, 255));
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // A log as the application's documents start: the first layer, then the first brush.
    std::string StartedDocument(const std::string& name)
    {
        // These rows take event indexes 1 and 2, so the first change a test records gets index 3.
        // The history test relies on this in its expected index and in its query for EventIndex >
        // 2.
        return Doc(name, tavrin::test::LayerRow(1, 1.0, 1) +
                             "INSERT INTO EventDataInfo VALUES(1, 0, 30, 0, '', 1, 0, 0, 0, 0, 0, 0, 0, 0, '');"
                             "INSERT INTO EventDataInfo VALUES(2, 0, 3, 0, 'brush_1.bru', 0, 0, 0, 0, 0, 0, 0, 0, 0, '');");
    }

    static std::string Name(TRContext* h)
    {
        char buffer[512] = {};
        XRD_GetBackground(h, buffer);
        return buffer;
    }
};

TEST_F(ViewBackground, TiledAndCentredPicturesLieOnTheirLinesAtEveryRatioAndPosition)
{
    const std::string picture = Picture("marked.png");
    for (bool tile : {true, false})
        for (float ratio : {0.5f, 1.0f, 2.0f}) {
            // Tiles fill the plane, so those views may lie far from the origin. A centred picture
            // reaches at most 100 pixels from the origin, at ratio 2, so its views stay close
            // enough to contain some of its edge.
            const std::vector<XR_RECT> views =
                tile ? std::vector<XR_RECT>{{-1000, -777, kSide, kSide}, {0, 0, kSide, kSide}, {333, 517, kSide, kSide}}
                     : std::vector<XR_RECT>{{-300, -260, kSide, kSide}, {0, 0, kSide, kSide}, {20, 10, kSide, kSide}};
            for (const XR_RECT& view : views) {
                SCOPED_TRACE(testing::Message() << (tile ? "tiled" : "centred") << " ratio " << ratio << " view "
                                                << view.left << "," << view.top);
                // Each combination gets a document of its own. Doubling the ratio gives the whole
                // numbers 1, 2 and 4, which keeps 0.5 apart from the others in the name.
                const std::string path = Doc("bg" + std::to_string(tile) + std::to_string(int(ratio * 2)) +
                                                 std::to_string(view.left) + ".trdb", "");
                TRContext* h = Open(path, view);
                ASSERT_NE(h, nullptr);
                ASSERT_EQ(XRD_SetBackground(h, picture.c_str(), 0, tile ? 1 : 0), 0);
                ASSERT_EQ(XRD_SetBackgroundRatio(h, ratio, 1), 0);
                const auto frame = Frame(h);
                // Side of the scaled picture and width of its coloured bands: 50 and 5 at ratio
                // 0.5, 100 and 10 at 1, 200 and 20 at 2.
                const int t = int(100 * ratio), band = int(10 * ratio);
                auto inView = [&](int x, int y) {
                    return x >= view.left && x < view.left + kSide && y >= view.top && y < view.top + kSide;
                };
                int checks = 0;
                auto expect = [&](int x, int y, uint32_t colour) {
                    // A point outside the view has no pixel in the frame; looking it up would read
                    // another row or run past the buffer. The loops below can therefore offer more
                    // points than the view holds.
                    if (!inView(x, y))
                        return;
                    ++checks;
                    EXPECT_EQ(AtLogical(frame, view, x, y), colour) << "at " << x << "," << y;
                };
                if (tile) {
                    // Integer division rounds towards zero, which would miss a partly visible tile
                    // at a negative start: for top -777 and t 200 it gives -3, while the floor
                    // gives -4, the tile from -800. The extra one at the far end may overshoot,
                    // and expect drops those points.
                    const int first = int(std::floor(double(view.left) / t)), last = (view.left + kSide) / t + 1;
                    const int firstRow = int(std::floor(double(view.top) / t)), lastRow = (view.top + kSide) / t + 1;
                    for (int i = first; i <= last; ++i)
                        for (int j = firstRow; j <= lastRow; ++j) {
                            // Across a column line, half way down the tile; across a row line, half way along.
                            expect(i * t, j * t + t / 2, kRed);
                            // The last column of the tile to the left. Half way down is below the
                            // green band, so a tile shifted by one pixel would show red here or
                            // blue one column further on.
                            expect(i * t - 1, j * t + t / 2, kBlue);
                            expect(i * t + t / 2, j * t, kGreen);
                            // The last row of the tile above, which is blue at half its width.
                            expect(i * t + t / 2, j * t - 1, kBlue);
                        }
                } else {
                    // The picture's middle lies on the canvas origin, so it covers -h2 to h2 - 1:
                    // at ratio 0.5 that is -25 to 24, with white from -26 and from 25 outwards.
                    const int h2 = t / 2;
                    expect(-h2, 0, kRed);
                    expect(-h2 - 1, 0, kWhite);
                    expect(h2 - 1, 0, kBlue);
                    expect(h2, 0, kWhite);
                    expect(0, -h2, kGreen);
                    expect(0, -h2 - 1, kWhite);
                    expect(0, h2 - 1, kBlue);
                    expect(0, h2, kWhite);
                    // Inside the picture, clear of where a magnified colour edge blends.
                    expect(-h2 + band - 2, h2 - 1, kRed);
                    // At ratio 2 blue begins at column -80, so this looks at -79 and the line
                    // before at -82, leaving out -81 and -80, which touch the edge.
                    expect(-h2 + band + 1, h2 - 1, kBlue);
                    expect(h2 - 1, h2 - 1, kBlue);
                    expect(h2, h2 - 1, kWhite);
                    expect(h2 - 1, h2, kWhite);
                    if (view.left == -300)
                        expect(-290, -250, kWhite);
                }
                // Guards against a pass in which every point was skipped. The tightest case is the
                // centred picture at ratio 0.5 in the view from (20, 10), where just (24, 24),
                // (25, 24) and (24, 25) are in view.
                EXPECT_GE(checks, 3) << "nothing of the picture in view";
                Close(h);
            }
        }
}

TEST_F(ViewBackground, UndoRedoAndReopenRestoreThePictureItsTilingAndTheRatio)
{
    const std::string a = Picture("a.png"), b = Picture("b.png", 200, 120);
    const std::string path = StartedDocument("history.trdb");
    // Puts the canvas origin at frame pixel (256, 256), the middle of the frame.
    const XR_RECT view{-256, -256, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Name(h), "null");
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), 1.0f);
    const auto white = Frame(h);
    EXPECT_EQ(At(white, 10, 10), kWhite);

    ASSERT_EQ(XRD_SetBackground(h, a.c_str(), 0, 1), 0);
    const auto tiledA = Frame(h);
    // A drag: two changes that are shown only, then the one that is recorded.
    ASSERT_EQ(XRD_SetBackgroundRatio(h, 1.5f, 0), 0);
    ASSERT_EQ(XRD_SetBackgroundRatio(h, 1.75f, 0), 0);
    ASSERT_EQ(XRD_SetBackgroundRatio(h, 2.0f, 1), 0);
    const auto tiledA2 = Frame(h);
    ASSERT_EQ(XRD_SetBackground(h, b.c_str(), 0, 0), 0);
    const auto centredB = Frame(h);
    // If these frames were alike, the comparisons after undo and redo below would prove nothing.
    EXPECT_TRUE(tiledA != tiledA2);
    EXPECT_TRUE(tiledA2 != centredB);
    // The two seeded events plus picture a, the recorded ratio and picture b; the two ratios that
    // were only shown add none.
    EXPECT_EQ(XRD_GetEventIndex(h), 5);

    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(Name(h), a);
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), 2.0f);
    EXPECT_TRUE(Frame(h) == tiledA2);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    // One undo passes over the whole drag, back to the ratio before it and not to 1.75.
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), 1.0f);
    EXPECT_TRUE(Frame(h) == tiledA);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(Name(h), "null");
    EXPECT_TRUE(Frame(h) == white);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_TRUE(Frame(h) == tiledA);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_TRUE(Frame(h) == tiledA2);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_EQ(Name(h), b);
    EXPECT_TRUE(Frame(h) == centredB);
    Close(h);

    const auto events = tavrin::test::QueryTextRows(
        path, "SELECT EventClass, FileName, Para2, Para3, FileNameFrom, Para5, Para6 FROM EventDataInfo "
              "WHERE EventIndex > 2 ORDER BY EventIndex");
    ASSERT_EQ(events.size(), 3u) << "the unrecorded ratio changes were logged";
    // In picture events Para3 holds the new tiling, and FileNameFrom and Para6 the picture and
    // tiling being replaced, which undo has to bring back.
    EXPECT_EQ(events[0], "12|" + a + "|0.0|1.0||0.0|0.0|");
    // Para2 is the new ratio and Para3 the one before the drag, so the values shown in between
    // leave no trace.
    EXPECT_EQ(events[1], "14||2.0|1.0||0.0|0.0|");
    EXPECT_EQ(events[2], "12|" + b + "|0.0|0.0|" + a + "|0.0|1.0|");

    TRContext* reopened = Open(path, view);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Name(reopened), b);
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(reopened), 2.0f);
    CMovingBackgroundTexture* background = CanvasFromHandle(reopened)->GetMovingBackground();
    EXPECT_FALSE(background->IsTiled());
    EXPECT_FALSE(background->IsNamedResource());
    EXPECT_TRUE(Frame(reopened) == centredB);
    // After the undo of the ratio in a reopened document, the next recorded change names the ratio shown.
    ASSERT_EQ(XRD_UndoStroke(reopened), 0);
    ASSERT_EQ(XRD_UndoStroke(reopened), 0);
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(reopened), 1.0f);
    ASSERT_EQ(XRD_SetBackgroundRatio(reopened, 0.5f, 1), 0);
    Close(reopened);
    // The newest ratio event must start from 1.0, the value after the undo, and not from the 2.0
    // that was undone.
    EXPECT_EQ(tavrin::test::QueryTextRows(path, "SELECT Para2, Para3 FROM EventDataInfo WHERE EventClass = 14 "
                                                "ORDER BY EventIndex DESC LIMIT 1"),
              std::vector<std::string>{"0.5|1.0|"});
}

TEST_F(ViewBackground, PicturesThatCannotBeReadAndBadRatiosChangeAndLogNothing)
{
    const std::string good = Picture("good.png");
    const std::string text = m_dir.file("notes.png");
    // The name ends like a picture's but the content is text, so the refusal has to come from
    // reading the file.
    std::ofstream(text) << "not a picture";
    const std::string path = StartedDocument("refuse.trdb");
    const XR_RECT view{-256, -256, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(XRD_SetBackground(h, good.c_str(), 0, 1), 0);
    ASSERT_EQ(XRD_SetBackgroundRatio(h, 0.5f, 1), 0);
    // After an undo a refusal must not cut the history either.
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    const auto before = Frame(h);
    // Taken with one event undone, so the checks below can tell whether a refusal moved the
    // position or dropped the event waiting to be redone.
    const int index = XRD_GetEventIndex(h);

    testing::internal::CaptureStdout();
    // Within this test the struct hides the fixture's Picture method, so picture files have to be
    // made above this point.
    struct Picture {
        std::string name;
        int named;
    };
    // In turn: a file that does not exist, one that is no picture, a resource name that climbs out
    // of its folder, an unknown resource name, and a directory.
    for (const Picture& p : {Picture{m_dir.file("missing.png"), 0}, Picture{text, 0}, Picture{"../images/x.png", 1},
                             Picture{"no_such_background.png", 1}, Picture{m_dir.path(), 0}})
        EXPECT_EQ(XRD_SetBackground(h, p.name.c_str(), p.named, 0), -1) << p.name;
    // NaN compares false with everything, so a test such as ratio <= 0 lets it through, and
    // positive infinity passes such a test too.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY, -INFINITY})
        EXPECT_EQ(XRD_SetBackgroundRatio(h, bad, 1), -1) << bad;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "");

    EXPECT_EQ(XRD_GetEventIndex(h), index);
    EXPECT_EQ(Name(h), good);
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), 1.0f);
    EXPECT_TRUE(Frame(h) == before);
    EXPECT_EQ(XRD_RedoStroke(h), 0) << "a refusal cut the redo history";
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), 0.5f);
    EXPECT_EQ(XRD_SetBackground(nullptr, good.c_str(), 0, 0), -1);
    EXPECT_EQ(XRD_GetBackgroundRatio(nullptr), 0.0f);
    Close(h);
    // The picture and the ratio recorded at the start; the redo brings the second back into use
    // without logging another event.
    EXPECT_EQ(tavrin::test::QueryFirstInt(path, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass IN (12, 14)"), 2);
}

TEST_F(ViewBackground, LargePicturesAreKeptAt2048OnTheirLongerSide)
{
    const std::string wide = Picture("wide.png", 4000, 1000);
    TRContext* h = Open(Doc("large.trdb", ""), XR_RECT{-256, -256, kSide, kSide});
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(XRD_SetBackground(h, wide.c_str(), 0, 0), 0);
    CMovingBackgroundTexture* background = CanvasFromHandle(h)->GetMovingBackground();
    // The scale is 2048 / 4000 = 0.512 and applies to both sides, so the height of 1000 becomes
    // 512.
    EXPECT_EQ(background->GetImageWidth(), 2048);
    EXPECT_EQ(background->GetImageHeight(), 512);
    // Removing the picture logs "null" and shows white again.
    ASSERT_EQ(XRD_SetBackground(h, "null", 0, 0), 0);
    EXPECT_EQ(Name(h), "null");
    // This pixel is the canvas origin, where the centre of the picture was.
    EXPECT_EQ(At(Frame(h), 256, 256), kWhite);
}

}  // namespace
