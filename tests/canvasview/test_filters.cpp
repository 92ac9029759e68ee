// The image-effect tool: choosing catalogue filters for the active layer, the description the filter bar gets,
// and the bar's live and recorded values.
#include "TextToolFixture.h"

#include <gtest/gtest.h>

#include <set>


using namespace canvasview_test;
using namespace cocos2d;

namespace {

constexpr const char* kFilterBar = "notificationSetImageFilterBar";

VARIABLE_VALUE number(float value)
{
    VARIABLE_VALUE v = {};
    v.fValue = value;
    return v;
}

// Packs a colour with red in the lowest byte, then green, then blue: (255, 128, 0) becomes
// 0x0080FF. Each part must lie in 0 to 255, or it spills into its neighbour.
VARIABLE_VALUE colour(int r, int g, int b)
{
    VARIABLE_VALUE v = {};
    v.nValue = r | g << 8 | b << 16;
    return v;
}

// The position in the engine's catalogue, which the bar gets as "index". It starts at -1, so a
// name for which the engine writes nothing is not mistaken for the first entry.
int catalogue(const char* name)
{
    int position = -1;
    XRD_GetAlgorithmFromName(name, &position);
    return position;
}

// Each test starts in the image tool with a painted active layer and no recorded posts. The tests
// act through the view, then compare the engine's filter chain, the posts to the bar, the event
// count or the frame.
class Filters : public TextToolTest {
protected:
    void SetUp() override
    {
        TextToolTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the drawing below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        m_paint = XRD_Layer_GetActive(canvas());
        // Warm grey strokes over the view's centre, which every filter below visibly changes.
        m_view->setCurrentColor(150, 110, 70);
        // Ten slightly zigzag strokes, 12 apart, from y = 240 to y = 348.
        for (int row = 0; row < 10; ++row) {
            const float y = 240 + 12 * float(row);
            drag({{300, y}, {350, y + 3}, {400, y}, {450, y + 3}, {500, y}});
        }
        // Entering the tool posts a description of its own; it is cleared so that a test counts
        // only the posts it causes.
        m_view->setTavrinState(kTavrinStateImage);
        clearPosts();
    }
    std::vector<PostedDictionary>& bar() { return dictionaries(kFilterBar); }
    // Read from the engine and not from the view, first filter first, so the view's own index can
    // be checked against it.
    std::vector<std::string> chain(int layer)
    {
        std::vector<std::string> names;
        const int count = XRD_Layer_GetImageFiltersCount(canvas(), layer);
        for (int i = 0; i < count; ++i) {
            char name[512] = {};
            XRD_Layer_GetFilterName(canvas(), layer, i, name);
            names.push_back(name);
        }
        return names;
    }

    int m_paint = -1;
};

const PostedDictionary kNoFilter = {{"index", integerValue(-1)}};

TEST_F(Filters, ALayerWithoutFiltersIsDescribedByIndexMinusOneAlone)
{
    // SetUp has already entered the tool and dropped that post, so the tool is left and entered
    // again to get a new one.
    m_view->setTavrinState(kTavrinStateDraw);
    m_view->setTavrinState(kTavrinStateImage);
    ASSERT_EQ(bar().size(), 1u);
    EXPECT_EQ(bar()[0], kNoFilter);
    EXPECT_EQ(m_view->getFilterIndex(), -1);
}

TEST_F(Filters, TheDescriptionCarriesTheCataloguePositionNamesAndValues)
{
    // Pins the position that is written as a plain 2 in the expected dictionary below.
    ASSERT_EQ(catalogue("Brightness"), 2);
    m_view->layerChangeFilter("Brightness");
    EXPECT_EQ(chain(m_paint), (std::vector<std::string>{"Brightness"}));
    ASSERT_EQ(bar().size(), 1u);
    const PostedDictionary brightness = {
        {"index", integerValue(2)}, {"paramIndex0Name", PostedValue{'s', 0, "brightness"}},
        {"paramIndex0", floatValue(0)}};
    // The whole dictionary is compared, so a surplus key fails as well as a wrong value.
    EXPECT_EQ(bar()[0], brightness);

    // Position, not the catalogue's algorithm number.
    clearPosts();
    m_view->layerChangeFilter("MonoChrome");
    EXPECT_EQ(chain(m_paint), (std::vector<std::string>{"MonoChrome"}));
    ASSERT_EQ(bar().size(), 1u);
    // The number and the colour are numbered as parameters 0 and 1. The colour has no single value
    // entry: it is split into red, green and blue, here the default 0xA0, 0x80, 0x50.
    const PostedDictionary mono = {
        {"index", integerValue(catalogue("MonoChrome"))},
        {"paramIndex0", floatValue(1)},
        {"paramIndex0Name", PostedValue{'s', 0, "intensity"}},
        {"paramIndex1Red", integerValue(0xA0)},
        {"paramIndex1Green", integerValue(0x80)},
        {"paramIndex1Blue", integerValue(0x50)},
        {"paramIndex1Name", PostedValue{'s', 0, "filterColor"}},
    };
    EXPECT_EQ(bar()[0], mono);
    // This index is the place in the layer's chain, not the catalogue position posted as "index".
    EXPECT_EQ(m_view->getFilterIndex(), 0);
}

TEST_F(Filters, ChoosingReplacesTheLastFilterAndTheSameChoiceAddsNone)
{
    m_view->layerChangeFilter("Brightness");
    m_view->layerChangeFilter("MonoChrome");
    const int events = eventCount();
    clearPosts();
    m_view->layerChangeFilter("MonoChrome");
    EXPECT_EQ(chain(m_paint), (std::vector<std::string>{"MonoChrome"}));
    // Choosing the same filter again still posts its description, but records no event and so
    // leaves no empty undo step.
    EXPECT_EQ(eventCount(), events);
    ASSERT_EQ(bar().size(), 1u);
    EXPECT_EQ(bar()[0].at("index"), integerValue(catalogue("MonoChrome")));

    clearPosts();
    // "Null" is the choice that takes the filter away: the chain gets empty and the bar is told
    // index -1.
    m_view->layerChangeFilter("Null");
    EXPECT_TRUE(chain(m_paint).empty());
    ASSERT_EQ(bar().size(), 1u);
    EXPECT_EQ(bar()[0], kNoFilter);
    EXPECT_EQ(m_view->getFilterIndex(), -1);

    const int emptied = eventCount();
    clearPosts();
    m_view->layerChangeFilter("Null");
    // With nothing left to remove, a second "Null" neither posts nor records, unlike a repeated
    // choice of a real filter.
    EXPECT_TRUE(bar().empty());
    EXPECT_EQ(eventCount(), emptied);
}

TEST_F(Filters, AFilterAlreadyInTheChainIsEditedWhereItStands)
{
    // Added straight to the engine, because choosing the two through the view would replace the
    // first with the second.
    ASSERT_GE(XRD_Layer_AddImageFilter(canvas(), m_paint, "Brightness"), 0);
    ASSERT_GE(XRD_Layer_AddImageFilter(canvas(), m_paint, "Gamma"), 0);
    const int events = eventCount();
    clearPosts();
    m_view->layerChangeFilter("Brightness");
    EXPECT_EQ(chain(m_paint), (std::vector<std::string>{"Brightness", "Gamma"}));
    EXPECT_EQ(m_view->getFilterIndex(), 0);
    EXPECT_EQ(eventCount(), events);
    ASSERT_EQ(bar().size(), 1u);
    EXPECT_EQ(bar()[0].at("index"), integerValue(catalogue("Brightness")));
    // Values now go to the Brightness at position 0, not to the last filter.
    m_view->layerSetFilterParam(0, number(0.4f), true);
    EXPECT_FLOAT_EQ(XRD_Layer_GetFilterParam(canvas(), m_paint, 0, 0).fValue, 0.4f);
    // Gamma, last in the chain, still has its 1.0: the value went to the filter being edited.
    EXPECT_FLOAT_EQ(XRD_Layer_GetFilterParam(canvas(), m_paint, 1, 0).fValue, 1.0f);
}

TEST_F(Filters, AReopenedChainIsDescribedByItsLastFilter)
{
    ASSERT_GE(XRD_Layer_AddImageFilter(canvas(), m_paint, "Contrast"), 0);
    ASSERT_GE(XRD_Layer_AddImageFilter(canvas(), m_paint, "Saturation"), 0);
    ASSERT_EQ(XRD_Layer_SetFilterParam(canvas(), m_paint, 1, 0, number(0.75f), 1), 0);
    const std::string saved = m_home.file("chain.trdb");
    ASSERT_EQ(m_view->saveDocumentCopy(saved.c_str()), 0);
    ASSERT_EQ(m_view->openImage(saved.c_str()), 0);
    m_view->setTavrinState(kTavrinStateDraw);
    clearPosts();
    m_view->setTavrinState(kTavrinStateImage);
    // The layer is asked for again, as an id taken before the document was reopened need not hold
    // in the new one.
    const int layer = XRD_Layer_GetActive(canvas());
    EXPECT_EQ(chain(layer), (std::vector<std::string>{"Contrast", "Saturation"}));
    ASSERT_EQ(bar().size(), 1u);
    const PostedDictionary saturation = {{"index", integerValue(catalogue("Saturation"))},
                                         {"paramIndex0", floatValue(0.75)},
                                         {"paramIndex0Name", PostedValue{'s', 0, "saturation"}}};
    EXPECT_EQ(bar()[0], saturation);
    EXPECT_EQ(m_view->getFilterIndex(), 1);
}

TEST_F(Filters, AColourParameterPostsItsThreeBytes)
{
    m_view->layerChangeFilter("MonoChrome");
    m_view->layerSetFilterParam(1, colour(255, 128, 0), true);
    clearPosts();
    // Posts the description again without changing anything, so the bytes come from the stored
    // value.
    m_view->refreshImageFiltersBar();
    ASSERT_EQ(bar().size(), 1u);
    EXPECT_EQ(bar()[0].at("paramIndex1Red"), integerValue(255));
    EXPECT_EQ(bar()[0].at("paramIndex1Green"), integerValue(128));
    EXPECT_EQ(bar()[0].at("paramIndex1Blue"), integerValue(0));
}

TEST_F(Filters, TheFrameIsTheEnginesFilterOnACopy)
{
    // The copy's id is found by comparison: the one id that was not in the set before the copy was
    // made.
    std::set<int> before;
    for (int order = 0; order < XRD_Layer_GetCount(canvas()); ++order)
        before.insert(XRD_Layer_GetIDWithOrder(canvas(), order));
    XRD_Layer_Copy(canvas(), m_paint);
    int copy = -1;
    for (int order = 0; order < XRD_Layer_GetCount(canvas()); ++order)
        if (!before.count(XRD_Layer_GetIDWithOrder(canvas(), order)))
            copy = XRD_Layer_GetIDWithOrder(canvas(), order);
    ASSERT_GE(copy, 0);
    // Hidden so that the frames show the painted layer alone. That layer is then made active
    // again, because the view's filter calls work on the active layer.
    XRD_Layer_SetVisible(canvas(), copy, 0);
    XRD_Layer_SetActive(canvas(), m_paint);
    XRD_StartRefreshing(canvas());
    const std::vector<uint8_t> plain = frame();
    // The middle must hold paint; on blank canvas the comparison of the frames would say little
    // about the filter.
    ASSERT_NE(m_host->pixel(400, 300), tavrin::test::rgba(255, 255, 255, 255));

    m_view->layerChangeFilter("Brightness");
    m_view->layerSetFilterParam(0, number(0.3f), true);
    const std::vector<uint8_t> viewed = frame();
    EXPECT_NE(viewed, plain);

    // The two layers trade places: the untouched copy gets the same filter and value straight from
    // the engine, and its frame must match the view's pixel for pixel.
    XRD_Layer_SetVisible(canvas(), m_paint, 0);
    XRD_Layer_SetVisible(canvas(), copy, 1);
    XRD_Layer_AddImageFilter(canvas(), copy, "Brightness");
    XRD_Layer_SetFilterParam(canvas(), copy, 0, 0, number(0.3f), 1);
    XRD_StartRefreshing(canvas());
    EXPECT_EQ(frame(), viewed);
}

TEST_F(Filters, LiveValuesShowUnrecordedAndTheFinalOneIsOneUndoStep)
{
    m_view->layerChangeFilter("Brightness");
    const std::vector<uint8_t> start = frame();
    // Counted after the filter was chosen, so only events caused by the values are measured. The
    // two live ones add none and the final one adds one.
    const int events = eventCount();
    m_view->layerSetFilterParam(0, number(0.2f), false);
    const std::vector<uint8_t> sliding = frame();
    EXPECT_NE(sliding, start);
    m_view->layerSetFilterParam(0, number(0.5f), false);
    const std::vector<uint8_t> released = frame();
    EXPECT_NE(released, sliding);
    EXPECT_EQ(eventCount(), events);
    m_view->layerSetFilterParam(0, number(0.5f), true);
    EXPECT_EQ(eventCount(), events + 1);
    // Recording the value already shown must not change the picture.
    EXPECT_EQ(frame(), released);

    m_view->onUndo();
    // One undo goes from 0.5 back to the value before the slide began, not to the live 0.2 in
    // between.
    EXPECT_EQ(frame(), start);
    m_view->onRedo();
    EXPECT_EQ(frame(), released);
}

TEST_F(Filters, UnknownNamesPostNothingAndKeepTheChain)
{
    m_view->layerChangeFilter("Brightness");
    const int events = eventCount();
    clearPosts();
    // The last name differs from a real one only in its first letter: names are matched with case.
    for (const char* name : {"NoSuchFilter", "", "brightness"})
        m_view->layerChangeFilter(name);
    EXPECT_EQ(m_view->layerGetFilterParam("NoSuchFilter", 0), 0);
    EXPECT_TRUE(bar().empty());
    EXPECT_EQ(chain(m_paint), (std::vector<std::string>{"Brightness"}));
    EXPECT_EQ(eventCount(), events);
    EXPECT_EQ(m_view->getFilterIndex(), 0);
}

TEST_F(Filters, ALayerSwitchInTheToolDescribesTheNewLayer)
{
    m_view->layerChangeFilter("MonoChrome");
    // Added directly to the engine at the top of the stack, so the view has to be told by calling
    // its switch callback by hand.
    const int plain = XRD_Layer_Add2(canvas(), XRD_Layer_GetCount(canvas()), 0);
    ASSERT_GE(plain, 0);
    clearPosts();
    m_view->cbLayerswitched();
    ASSERT_EQ(bar().size(), 1u);
    EXPECT_EQ(bar()[0], kNoFilter);

    XRD_Layer_SetActive(canvas(), m_paint);
    clearPosts();
    m_view->cbLayerswitched();
    ASSERT_EQ(bar().size(), 1u);
    EXPECT_EQ(bar()[0].at("index"), integerValue(catalogue("MonoChrome")));

    // Outside the tool a switch says nothing to the filter bar.
    m_view->setTavrinState(kTavrinStateDraw);
    // Cleared after leaving the tool, so that only a post caused by the callback could fail the
    // check.
    clearPosts();
    m_view->cbLayerswitched();
    EXPECT_TRUE(bar().empty());
}

} // namespace
