// Brush choice and settings through the view, the stroke colour and the colour pick.
#include "CanvasViewFixture.h"

#include "BrushConfig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace canvasview_test;

namespace {

const uint32_t kWhite = tavrin::test::rgba(255, 255, 255, 255);

class Brushes : public CanvasViewTest {
protected:
    // Painted rows of one column across a horizontal stroke at GL row 300.
    int paintedHeight(int column)
    {
        showFrame();
        int rows = 0;
        for (int y = 250; y < 350; ++y)
            rows += m_host->pixel(column, y) != kWhite;
        return rows;
    }
    void stroke() { drag({{300, 300}, {350, 300}, {400, 300}, {450, 300}, {500, 300}}); }
    int brushEvents()
    {
        return std::stoi(queryDocument("SELECT COUNT(*) FROM EventDataInfo WHERE EventClass IN (3, 7)")[0]);
    }
};

TEST_F(Brushes, SetBrushRecordsTheEngineBaseValuesOnce)
{
    BrushConfig* config = BrushConfig::sharedBrushConfig();
    ASSERT_FALSE(config->doesHaveRecord("pencil_2"));
    void* reference = XRD_CreateBrushFromPackage(canvas(), "pencil_2.bru");
    ASSERT_NE(reference, nullptr);
    const float radius = XRD_GetBrushParam(canvas(), reference, 3);
    const float opacity = XRD_GetBrushParam(canvas(), reference, 0);
    const float hardness = XRD_GetBrushParam(canvas(), reference, 4);
    XRD_DestroyBursh(canvas(), reference);

    m_view->setBrushProperty(5, 0.8f);
    m_view->setBrush("pencil_2");
    EXPECT_EQ(lastCreatedBrush(), "pencil_2.bru");
    float r = -1, o = -1, p = -1, h = -1;
    config->readBrushParam("pencil_2", &r, &o, &p, &h);
    EXPECT_EQ((std::vector<float>{r, o, p, h}), (std::vector<float>{radius, opacity, 0.8f, hardness}));

    m_view->setBrushProperty(3, radius + 1.0f);
    m_view->setBrushProperty(5, 0.2f);
    m_view->setBrush("pencil_2");
    config->readBrushParam("pencil_2", &r, &o, &p, &h);
    EXPECT_EQ((std::vector<float>{r, o, p, h}), (std::vector<float>{radius, opacity, 0.8f, hardness}));
}

TEST_F(Brushes, ASettingTheBrushAlreadyHasIsNeitherSentNorLogged)
{
    m_view->setBrush("brush_2");
    const auto settings = [&] {
        return std::stoi(queryDocument("SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 8")[0]);
    };
    const int before = settings();
    void* reference = XRD_CreateBrushFromPackage(canvas(), "brush_2.bru");
    ASSERT_NE(reference, nullptr);
    const float radius = XRD_GetBrushParam(canvas(), reference, 3), opacity = XRD_GetBrushParam(canvas(), reference, 4);
    XRD_DestroyBursh(canvas(), reference);
    // As the sliders do at every choice of a brush: its own values back.
    m_view->setBrushProperty(3, radius);
    m_view->setBrushProperty(4, opacity);
    EXPECT_EQ(settings(), before);
    // A changed one is set and logged, once; the same value again is not.
    m_view->setBrushProperty(3, radius + 0.5f);
    m_view->setBrushProperty(3, radius + 0.5f);
    EXPECT_EQ(settings(), before + 1);
    const auto rows = queryDocument("SELECT Para2 FROM EventDataInfo WHERE EventClass = 8 ORDER BY EventIndex DESC LIMIT 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FLOAT_EQ(std::stof(rows[0]), radius + 0.5f);
}

// A brush chosen while a stroke is painted (the start-up's choice of the bar's brush can land in the user's first
// stroke) is taken when the stroke ends, with the settings given after it: the stroke keeps its brush and its path.
TEST_F(Brushes, ABrushChosenMidStrokeIsTakenWhenTheStrokeEnds)
{
    m_view->setBrush("brush_2");
    m_host->touchBegin(300, 300);
    m_host->touchMove(350, 300);
    EXPECT_TRUE(m_view->setBrush("pencil_2"));
    m_view->setBrushProperty(3, std::log(6.0f));
    m_host->touchMove(400, 300);
    m_host->touchMove(450, 300);
    m_host->touchEnd(500, 300);
    EXPECT_EQ(lastCreatedBrush(), "pencil_2.bru");

    // Nothing painted off the stroke's row (a brush made mid-stroke starts at the canvas's origin, the view's
    // centre, and the stroke jumped there).
    showFrame();
    int off = 0, on = 0;
    for (int y = 0; y < m_host->height(); y += 2)
        for (int x = 0; x < m_host->width(); x += 2)
            if (m_host->pixel(x, y) != kWhite)
                (y >= 270 && y <= 330 && x >= 270 && x <= 530 ? on : off) += 1;
    EXPECT_GT(on, 0) << "the stroke painted nothing";
    EXPECT_EQ(off, 0) << "pixels painted away from the stroke";

    // No brush was made or set between the stroke's begin and end; the new one got the setting after it.
    const auto events = documentEvents();
    int begin = -1, end = -1;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i][0] == 10)
            begin = int(i);
        if (events[i][0] == 11)
            end = int(i);
    }
    ASSERT_GE(begin, 0);
    ASSERT_GT(end, begin);
    for (int i = begin; i < end; ++i)
        EXPECT_TRUE(events[size_t(i)][0] != 3 && events[size_t(i)][0] != 7 && events[size_t(i)][0] != 8)
            << "event " << events[size_t(i)][0] << " inside the stroke";
    const auto set = queryDocument("SELECT Para2 FROM EventDataInfo WHERE EventClass = 8 ORDER BY EventIndex DESC LIMIT 1");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_FLOAT_EQ(std::stof(set[0]), std::log(6.0f));

    // A brush the package lacks, chosen mid-stroke: the one in use stays, and so do its settings.
    const int settingsBefore = std::stoi(queryDocument("SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 8")[0]);
    m_host->touchBegin(300, 400);
    EXPECT_TRUE(m_view->setBrush("no_such_brush"));
    m_view->setBrushProperty(3, std::log(2.0f));
    m_host->touchEnd(400, 400);
    EXPECT_EQ(lastCreatedBrush(), "pencil_2.bru");
    EXPECT_EQ(std::stoi(queryDocument("SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 8")[0]), settingsBefore);
}

TEST_F(Brushes, TheRadiusChangesThePaintedWidthAndThePressureOnlyTheMemory)
{
    m_view->setBrush("brush_2");
    m_view->setBrushProperty(3, std::log(3.0f));
    stroke();
    const int thin = paintedHeight(400);
    m_view->newImage();
    m_view->setBrush("brush_2");
    m_view->setBrushProperty(3, std::log(15.0f));
    m_view->setBrushProperty(5, 0.95f);
    stroke();
    const int thick = paintedHeight(400);
    EXPECT_GT(thin, 0);
    EXPECT_GT(thick, thin + 10);
    for (const auto& row : documentEvents()) {
        if (row[0] != 5)
            continue;
        EXPECT_FLOAT_EQ(float(row[3]), 0.5f);
    }
}

TEST_F(Brushes, RefusedAndMissingNamesKeepTheBrushInUse)
{
    EXPECT_TRUE(m_view->setBrush("brush_4"));
    ASSERT_EQ(lastCreatedBrush(), "brush_4.bru");
    const int events = brushEvents();
    EXPECT_FALSE(m_view->setBrush(std::string(60, 'b').c_str()));
    EXPECT_FALSE(m_view->setBrush(nullptr));
    EXPECT_EQ(brushEvents(), events);
    EXPECT_FALSE(BrushConfig::sharedBrushConfig()->doesHaveRecord(std::string(60, 'b').c_str()));

    const std::string missing = "no_such_brush_" + std::string(45, 'x');
    ASSERT_EQ(missing.size(), 59u);
    EXPECT_FALSE(m_view->setBrush(missing.c_str())) << "the view tells that the brush was not made";
    EXPECT_EQ(lastCreatedBrush(), "brush_4.bru");
    EXPECT_FALSE(BrushConfig::sharedBrushConfig()->doesHaveRecord(missing.c_str()));
    stroke();
    EXPECT_GT(paintedHeight(400), 0);
}

class Colours : public CanvasViewTest {};

TEST_F(Colours, SetCurrentColorTakesOnlyComponentsOfOneByte)
{
    struct Case {
        int r, g, b;
        unsigned expected;  // from 0x00123456 set before
    };
    const Case cases[] = {
        {255, 0, 0, 0x000000FFu}, {0, 255, 0, 0x0000FF00u}, {0, 0, 255, 0x00FF0000u}, {1, 2, 3, 0x00030201u},
        {0, 0, 0, 0u},           {256, 0, 0, 0x00123456u}, {-1, 0, 0, 0x00123456u},  {0, 300, 0, 0x00123456u},
        {0, 0, -7, 0x00123456u},
    };
    for (const Case& c : cases) {
        m_view->setCurrentColor(0x56, 0x34, 0x12);
        m_view->setCurrentColor(c.r, c.g, c.b);
        EXPECT_EQ(m_view->getCurrentColor(), c.expected) << c.r << "," << c.g << "," << c.b;
    }
}

TEST_F(Colours, APickGivesTheCellColourOrTheTruncatedAverageAcrossAnEdge)
{
    const int layer = XRD_Layer_GetActive(canvas());
    // Red right of the view centre, blue left of it, both in the row of cells just below it.
    ASSERT_EQ(XRD_SetCellsColor(canvas(), layer, 0, 0, 0xFF0000FFu, 1, 1), 0);
    ASSERT_EQ(XRD_SetCellsColor(canvas(), layer, -1, 0, 0x0000FFFFu, 1, 1), 0);
    showFrame();
    m_view->setTavrinState(kTavrinStatePickColor);
    m_host->tap(432, 268);
    m_host->tap(368, 268);
    // Columns 399 (blue), 400 and 401 (red).
    m_host->tap(400, 268);
    // Across the frame's corner only its four pixels inside count.
    m_host->tap(0, 0);
    using Colour = std::vector<int>;
    ASSERT_EQ(m_parent->colours.size(), 8u);
    EXPECT_EQ(m_parent->colours[0], (Colour{255, 0, 0}));
    EXPECT_EQ(m_parent->colours[2], (Colour{0, 0, 255}));
    EXPECT_EQ(m_parent->colours[4], (Colour{170, 0, 85}));
    EXPECT_EQ(m_parent->colours[6], (Colour{255, 255, 255}));
    // The same pick at the release.
    for (size_t i = 0; i < 8; i += 2)
        EXPECT_EQ(m_parent->colours[i], m_parent->colours[i + 1]);
}

TEST_F(Colours, APickedColourBecomesTheStrokeColourThroughTheParent)
{
    // The colour panel answers setColor with setCurrentColor, as the main view wires it.
    struct Echo : RecordingParent {
        DrawView* view = nullptr;
        void setColor(int r, int g, int b) override { view->setCurrentColor(r, g, b); }
    };
    ASSERT_EQ(XRD_SetCellsColor(canvas(), XRD_Layer_GetActive(canvas()), 0, 0, 0x00FF00FFu, 1, 1), 0);
    showFrame();
    Echo* echo = new Echo();
    echo->init();
    m_view->retain();
    m_view->removeFromParentAndCleanup(false);
    echo->view = m_view;
    echo->addChild(m_view);
    m_scene->addChild(echo);
    echo->release();
    m_view->release();
    m_view->setTavrinState(kTavrinStatePickColor);
    m_host->tap(420, 280);
    EXPECT_EQ(m_view->getCurrentColor(), 0x0000FF00u);
}

} // namespace
