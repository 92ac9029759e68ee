// The brush preview strip over the canvas view: its private canvas and temporary document, the test stroke's
// points and timing read back from that document, the half-size display inside its own rectangle, the blur
// backdrop, restarts, refused and missing names, and the canvas view's brushes after the preview's package open.
#include "CanvasViewFixture.h"
#include "ShowBrushView.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace canvasview_test;
using namespace cocos2d;

namespace {

constexpr float kLeft = 40, kBottom = 30, kWidth = 300, kHeight = 120;
constexpr double kTick = 0.05;

struct Row {
    int eventClass;
    int x;
    int y;
    std::string name;
};

class BrushPreviewView : public CanvasViewTest {
protected:
    void SetUp() override
    {
        ::setenv("TMPDIR", m_home.file("tmp").c_str(), 1);
        fs::create_directories(m_home.file("tmp"));
        CanvasViewTest::SetUp();
        if (HasFatalFailure())
            return;
        m_viewCanvas = canvas();
        m_preview = new ShowBrushView();
        m_preview->setPosition(CCPoint(kLeft, kBottom));
        m_preview->setContentSize(CCSize(kWidth, kHeight));
        m_parent->addChild(m_preview, 3);
        m_host->step(kTick);
    }

    void TearDown() override
    {
        releasePreview();
        CanvasViewTest::TearDown();
        ::unsetenv("TMPDIR");
    }

    void releasePreview()
    {
        if (!m_preview)
            return;
        m_preview->removeFromParentAndCleanup(true);
        m_preview->release();
        m_preview = nullptr;
    }

    // The preview document's events in order, read from a consistent copy.
    std::vector<Row> previewEvents()
    {
        std::vector<Row> rows;
        const std::string copy = m_home.file("preview-copy.trdb");
        fs::remove(copy);
        EXPECT_EQ(XRD_SaveDocumentCopy(m_preview->getCanvas(), copy.c_str()), 0);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT EventClass, Para3, Para4, FileName FROM EventDataInfo ORDER BY EventIndex",
                               -1, &statement, nullptr);
            while (statement && sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* name = sqlite3_column_text(statement, 3);
                rows.push_back(Row{sqlite3_column_int(statement, 0), int(sqlite3_column_double(statement, 1)),
                                   int(sqlite3_column_double(statement, 2)),
                                   name ? reinterpret_cast<const char*>(name) : ""});
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return rows;
    }
    // The stroke points since the last stroke begin (class 10).
    std::vector<std::pair<int, int>> lastStrokePoints()
    {
        std::vector<std::pair<int, int>> points;
        for (const Row& row : previewEvents()) {
            if (row.eventClass == 10)
                points.clear();
            if (row.eventClass == 5)
                points.emplace_back(row.x, row.y);
        }
        return points;
    }
    // Stroke brackets around points; clearing the layer is a bracket of its own without any.
    int strokesEnded() { return brackets(11); }
    int strokesBegun() { return brackets(10); }
    int brackets(int eventClass)
    {
        const std::vector<Row> rows = previewEvents();
        int count = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].eventClass != eventClass)
                continue;
            const size_t neighbour = eventClass == 11 ? i - 1 : i + 1;
            count += i > 0 && neighbour < rows.size() && rows[neighbour].eventClass == 5;
        }
        return count;
    }
    int countOf(int eventClass)
    {
        int count = 0;
        for (const Row& row : previewEvents())
            count += row.eventClass == eventClass;
        return count;
    }
    std::vector<uint8_t> frame()
    {
        XRD_WaitRefreshed2(m_preview->getCanvas());
        XRD_WaitRefreshed2(m_viewCanvas);
        m_host->step(0);
        return m_host->target().readPixels();
    }
    // The host pixel of a canvas pixel of the preview: half size, the canvas centre at the rectangle's centre.
    uint32_t shown(int canvasX, int canvasY)
    {
        return m_host->pixel(int(kLeft + kWidth / 2 + canvasX / 2.0f), int(kBottom + kHeight / 2 - canvasY / 2.0f));
    }
    static bool inside(int x, int y)
    {
        return x >= kLeft && x < kLeft + kWidth && y >= kBottom && y < kBottom + kHeight;
    }

    TRContext* m_viewCanvas = nullptr;
    ShowBrushView* m_preview = nullptr;
};

const uint32_t kWhite = tavrin::test::rgba(255, 255, 255, 255);

TEST_F(BrushPreviewView, OpensAnEmptyCanvasOnAPrivateTemporaryDocument)
{
    ASSERT_NE(m_preview->getCanvas(), nullptr);
    const std::string document = m_preview->getDocumentPath();
    EXPECT_EQ(document.rfind(m_home.file("tmp") + "/Tavrin-", 0), 0u) << document;
    EXPECT_TRUE(fs::exists(document));
    // A second size opens nothing new.
    m_preview->setContentSize(CCSize(kWidth, kHeight));
    EXPECT_EQ(m_preview->getDocumentPath(), document);
    frame();
    for (int y = int(kBottom); y < kBottom + kHeight; y += 7)
        for (int x = int(kLeft); x < kLeft + kWidth; x += 7)
            ASSERT_EQ(m_host->pixel(x, y), kWhite) << x << "," << y;
    EXPECT_EQ(countOf(5), 0);
}

TEST_F(BrushPreviewView, Brush1PaintsTheSineOnePointATickAtHalfSizeInsideItsRectangle)
{
    const int viewEvents = XRD_GetEventIndex(m_viewCanvas);
    const std::vector<uint8_t> before = frame();
    m_preview->showBrush("brush_1");
    EXPECT_EQ(lastStrokePoints().size(), 1u) << "the first point comes at once";
    for (int tick = 1; tick <= 31; ++tick) {
        m_host->step(kTick);
        if (tick == 1 || tick == 15 || tick == 31) {
            ASSERT_EQ(lastStrokePoints().size(), size_t(tick + 1)) << tick;
        }
    }
    EXPECT_EQ(strokesEnded(), 0) << "ended before the 32nd tick";
    m_host->step(kTick);
    EXPECT_EQ(strokesEnded(), 1);
    m_host->steps(10, kTick);

    // Step 0 from showBrush and again from the first tick, then 20 more a tick up to 600, spread over the
    // canvas from -240 to 240: 60 pixels from the shown window's ends, as the crests are from its top and bottom.
    auto point = [](int s) {
        return std::make_pair(s * 480 / 600 - 240, int(-(kHeight / 2) * std::sin(2.0 * s * M_PI / 600.0)));
    };
    std::vector<std::pair<int, int>> expected{point(0)};
    for (int s = 0; s <= 600; s += 20)
        expected.push_back(point(s));
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(lastStrokePoints(), expected);
    EXPECT_EQ(XRD_GetEventIndex(m_viewCanvas), viewEvents) << "the canvas view's document got an event";

    // The crest at s = 150 (canvas (-120, -60)) shows 30 points above the strip's middle, 60 left of its centre.
    const std::vector<uint8_t> after = frame();
    bool crest = false;
    for (int dy = -3; dy <= 3 && !crest; ++dy)
        for (int dx = -3; dx <= 3 && !crest; ++dx)
            crest = m_host->pixel(int(kLeft + 90 + dx), int(kBottom + 90 + dy)) != kWhite;
    EXPECT_TRUE(crest);
    // Everything that changed lies inside the strip.
    const int w = m_host->width();
    int changedInside = 0;
    for (size_t i = 0; i < after.size(); i += 4) {
        if (after[i] == before[i] && after[i + 1] == before[i + 1] && after[i + 2] == before[i + 2])
            continue;
        const int x = int(i / 4) % w, y = int(i / 4) / w;
        ASSERT_TRUE(inside(x, y)) << x << "," << y;
        ++changedInside;
    }
    EXPECT_GT(changedInside, 100);
}

// Every brush's test stroke is shown whole: its ends stay clear of the strip's left and right edges, while the
// stroke still reaches across most of the strip.
TEST_F(BrushPreviewView, EveryTestStrokeIsShownWholeInsideTheStrip)
{
    const char* const brushes[] = {"brush_1", "brush_3", "pen_1", "pencil_1", "chalk_1", "deco_scatter"};
    for (const char* name : brushes) {
        SCOPED_TRACE(name);
        m_preview->showBrush(name);
        m_host->steps(34, kTick);
        frame();
        int first = -1, last = -1;
        for (int x = int(kLeft); x < kLeft + kWidth; ++x)
            for (int y = int(kBottom); y < kBottom + kHeight; ++y)
                if (m_host->pixel(x, y) != kWhite) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        ASSERT_GE(first, 0) << "nothing painted";
        EXPECT_GT(first, int(kLeft) + 2) << "the stroke's start is cut at the strip's left edge";
        EXPECT_LT(last, int(kLeft + kWidth) - 3) << "the stroke's end is cut at the strip's right edge";
        EXPECT_LT(first, int(kLeft) + 40);
        EXPECT_GT(last, int(kLeft + kWidth) - 60);
    }
}

TEST_F(BrushPreviewView, ABlurBrushSmearsAGreenAndABlueBlock)
{
    m_preview->showBrush("Blur_1");
    frame();
    EXPECT_EQ(shown(-200, 20), tavrin::test::rgba(0, 255, 0, 255));
    EXPECT_EQ(shown(200, 20), tavrin::test::rgba(0, 0, 255, 255));
    m_host->steps(33, kTick);
    EXPECT_EQ(strokesEnded(), 1);
    frame();
    // Across the edge, where the stroke crosses it, green and blue are mixed.
    bool mixed = false;
    for (int x = -16; x <= 16 && !mixed; x += 2) {
        for (int y = -8; y <= 8 && !mixed; y += 2) {
            const uint32_t c = shown(x, y);
            const int g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            mixed = g > 40 && b > 40;
        }
    }
    EXPECT_TRUE(mixed);
    // Far from the stroke the blocks stay as they were.
    EXPECT_EQ(shown(-240, 56), tavrin::test::rgba(0, 255, 0, 255));
}

TEST_F(BrushPreviewView, ANewBrushMidStrokeEndsItAndStartsAtTheLeftEdgeAtOnce)
{
    m_preview->showBrush("brush_1");
    m_host->steps(10, kTick);
    ASSERT_EQ(lastStrokePoints().size(), 11u);
    m_preview->showBrush("brush_2");
    EXPECT_EQ(strokesEnded(), 1) << "the first stroke was not ended";
    EXPECT_EQ(strokesBegun(), 2);
    EXPECT_EQ(lastStrokePoints(), (std::vector<std::pair<int, int>>{{-240, 0}}));
    m_host->step(kTick);
    m_host->step(kTick);
    EXPECT_EQ(lastStrokePoints(), (std::vector<std::pair<int, int>>{{-240, 0}, {-240, 0}, {-224, -12}}));
    std::string created;
    for (const Row& row : previewEvents())
        if (row.eventClass == 3)
            created = row.name;
    EXPECT_EQ(created, "brush_2.bru");
}

TEST_F(BrushPreviewView, MissingAndOverlongNamesSendNoPoint)
{
    struct Case {
        std::string name;
        bool replaces;  // the running stroke ends
    };
    const Case cases[] = {
        {"no_such_brush", true},
        {std::string(59, 'b'), true},
        {std::string(60, 'b'), false},
        {std::string(4000, 'b'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        m_preview->showBrush("brush_1");
        m_host->steps(3, kTick);
        const int points = countOf(5);
        const int ends = strokesEnded();
        m_preview->showBrush(c.name.c_str());
        m_host->steps(3, kTick);
        if (c.replaces) {
            EXPECT_EQ(countOf(5), points);
            EXPECT_EQ(strokesEnded(), ends + 1);
        } else {
            EXPECT_EQ(countOf(5), points + 3);
            EXPECT_EQ(strokesEnded(), ends);
        }
        m_host->steps(40, kTick);
    }
    m_preview->showBrush(nullptr);
}

TEST_F(BrushPreviewView, TheDocumentGoesWithTheViewAndTheCanvasViewKeepsItsBrushes)
{
    const std::string document = m_preview->getDocumentPath();
    m_preview->showBrush("brush_1");
    m_host->steps(5, kTick);
    // The canvas view chooses and paints after the preview opened the package again.
    m_view->setBrush("brush_4");
    EXPECT_EQ(lastCreatedBrush(), "brush_4.bru");
    drag({{500, 400}, {550, 420}, {600, 440}});
    frame();
    EXPECT_NE(m_host->pixel(550, 420), kWhite);
    releasePreview();
    EXPECT_FALSE(fs::exists(document));
    // The package stays open for the canvas view.
    m_view->setBrush("brush_2");
    EXPECT_EQ(lastCreatedBrush(), "brush_2.bru");
}

} // namespace
