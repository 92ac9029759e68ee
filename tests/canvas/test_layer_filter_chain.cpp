// A layer's image filter chain: restored whole from the newest recorded chain when the document opens, moved
// one step at a time towards a chain text (as undo, redo and replay do), and the recorded text kept in step
// with every change. Documents are written by raw SQL.
#include "StoreDocuments.h"
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "CVirtualLayer.h"
#include "PlatformHelpers.h"

#include <GLTestContext.h>
#include <TempDir.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using tavrin::test::LayerRow;

namespace {

// Each test writes a document with raw SQL into a temporary folder, opens a CPaintCanvas on it and
// takes a layer by its id. It then compares the filter names, single parameter values and two
// texts: the one serialised from the current filters and the one last recorded. The expected texts
// are built here in exactly the serialised form, so they can be compared as strings. Filters are
// changed through the layer's own calls or through a chain text, and both ways must leave the
// recorded text in the state a later undo relies on.
int NoCallback(int, int) { return 0; }

// Brightness 0.25; Levels at opacity 0.5 with a changed low and high input; Hue at its default.
const std::string kThreeFilters =
    "FiltersCount=3 nAlgorithm=4 Name=Brightness Type=0 ParamsCount=2 ParaType=1 opacity=1.000000 ParaType=1 "
    "brightness=0.250000 nAlgorithm=11 Name=Levels Type=0 ParamsCount=6 ParaType=1 opacity=0.500000 ParaType=4 "
    "min=16 ParaType=4 mid=8421504 ParaType=4 max=4294967295 ParaType=4 minOutput=0 ParaType=4 maxOutput=16777215 "
    "nAlgorithm=9 Name=Hue Type=0 ParamsCount=2 ParaType=1 opacity=1.000000 ParaType=1 hueAdjust=1.570796 ";

// Each filter text ends in a space because Chain joins the pieces without adding a separator.
const char* const kNegative = "nAlgorithm=1 Name=Negative Type=0 ParamsCount=1 ParaType=1 opacity=1.000000 ";
const char* const kBrightness =
    "nAlgorithm=4 Name=Brightness Type=0 ParamsCount=2 ParaType=1 opacity=1.000000 ParaType=1 brightness=0.000000 ";
const char* const kHue =
    "nAlgorithm=9 Name=Hue Type=0 ParamsCount=2 ParaType=1 opacity=1.000000 ParaType=1 hueAdjust=1.570796 ";

// Writes the count from the list itself, so the header always agrees with the filters after it.
// Chain({kNegative}) starts "FiltersCount=1 nAlgorithm=1 ", and an empty list gives
// "FiltersCount=0 ", the text of a layer without filters.
std::string Chain(std::initializer_list<const char*> filters)
{
    std::string text = "FiltersCount=" + std::to_string(filters.size()) + " ";
    for (const char* f : filters)
        text += f;
    return text;
}

// Makes an SQL string literal by doubling each single quote. The text ';DROP TABLE Layer;--
// becomes ''';DROP TABLE Layer;--' and is stored as plain text instead of ending the statement.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

class LayerFilterChain : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked here before going on.
        if (HasFatalFailure())
            return;
        // Set before any test constructs a canvas.
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    }

    std::string Document(const std::string& name, const std::string& sql)
    {
        return tavrin::test::MakeDocument(m_dir, name, sql);
    }

    // A filter chain change of a layer: class 70, Para1 the layer, the new chain and the old one.
    static std::string ChainEvent(int index, int layerID, const std::string& chain, const std::string& old = "")
    {
        // The new chain goes into FileName and the old one into FileNameFrom, both quoted.
        // EventIndex decides which of a layer's events is the newest.
        return "INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID, FileName, Para1, Para2, Para3, "
               "Para4, Para5, Para6, Para7, Para8, Para9, FileNameFrom) VALUES(" +
               std::to_string(index) + ", 0, 70, 0, " + Quoted(chain) + ", " + std::to_string(layerID) +
               ", 0, 0, 0, 0, 0, 0, 0, 0, " + Quoted(old) + ");";
    }

    // Gives the names in chain order, so one comparison checks the count, the order and the kind
    // of the filters.
    static std::vector<std::string> Names(CVirtualLayer* layer)
    {
        std::vector<std::string> names;
        for (int i = 0; i < layer->GetImageFiltersCount(); ++i)
            names.push_back(layer->GetFilterName(i));
        return names;
    }

    tavrin::test::TempDir m_dir;
    // Left, top, width and height: the view runs from -512 to 512 on both axes, centred on the
    // origin.
    XR_RECT m_view{-512, -512, 1024, 1024};
};

// Covers both kinds of value in the text: ParaType=1 is read back as a float and ParaType=4 as an
// unsigned number.
TEST_F(LayerFilterChain, AStoredChainOfThreeFiltersIsRestoredWhole)
{
    const std::string path = Document("three.trdb", LayerRow(1, 1.0, 1) + ChainEvent(1, 1, kThreeFilters));
    CPaintCanvas canvas(path.c_str(), m_view, NoCallback, 1024, 1024);
    CVirtualLayer* layer = canvas.GetLayerFromLayerID(1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Names(layer), (std::vector<std::string>{"Brightness", "Levels", "Hue"}));
    EXPECT_EQ(layer->GetFilterParam(0, 1).fValue, 0.25f);
    EXPECT_EQ(layer->GetFilterParam(1, 0).fValue, 0.5f);
    EXPECT_EQ(layer->GetFilterParam(1, 1).uValue, 16u);
    // The text holds decimal numbers: 8421504 is 0x808080.
    EXPECT_EQ(layer->GetFilterParam(1, 2).uValue, 0x808080u);
    // 4294967295 is the largest 32-bit value, so this fails if the number is read through a signed
    // 32-bit type that stops at 2147483647.
    EXPECT_EQ(layer->GetFilterParam(1, 3).uValue, 0xFFFFFFFFu);
    EXPECT_EQ(layer->GetFilterParam(2, 1).fValue, 1.570796f);
    // Writing the restored filters gives the stored text back character for character, so opening
    // a document does not look like a change to the chain.
    EXPECT_EQ(layer->GetImgFiltersSerialString(), kThreeFilters);
    EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), kThreeFilters);
}

TEST_F(LayerFilterChain, EachLayerTakesItsOwnNewestChain)
{
    // Layer 2 has events 1 and 3, and event 3 must win. Event 2 lies between them but belongs to
    // layer 1. The last event names layer 21, which has no row here; its chain must not reach
    // layer 1 or 2, whose ids are digits of 21.
    const std::string path =
        Document("newest.trdb", LayerRow(1, 1.0, 1) + LayerRow(2, 2.0, 0) + LayerRow(3, 3.0, 0) +
                                    ChainEvent(1, 2, Chain({kNegative, kHue})) + ChainEvent(2, 1, Chain({kHue})) +
                                    ChainEvent(3, 2, Chain({kBrightness, kNegative, kHue}), Chain({kNegative, kHue})) +
                                    ChainEvent(4, 21, Chain({kNegative})));
    CPaintCanvas canvas(path.c_str(), m_view, NoCallback, 1024, 1024);
    EXPECT_EQ(Names(canvas.GetLayerFromLayerID(1)), (std::vector<std::string>{"Hue"}));
    EXPECT_EQ(Names(canvas.GetLayerFromLayerID(2)), (std::vector<std::string>{"Brightness", "Negative", "Hue"}));
    CVirtualLayer* plain = canvas.GetLayerFromLayerID(3);
    EXPECT_EQ(plain->GetImageFiltersCount(), 0);
    EXPECT_EQ(plain->GetLastSavedImgFiltersSerialString(), "") << "no recorded chain";
    EXPECT_EQ(plain->GetImgFiltersSerialString(), "FiltersCount=0 ");
}

TEST_F(LayerFilterChain, AStoredChainThatCannotBeReadLeavesTheLayerWithoutFilters)
{
    // Announces two filters, the first of them readable, and ends inside a second name of
    // 1,048,576 characters.
    std::string huge = "FiltersCount=2 " + std::string(kNegative) + "nAlgorithm=1 Name=" + std::string(1 << 20, 'N');
    // An unknown filter name, a count larger than the filters present, the largest 32-bit count, a
    // parameter type that no valid text here uses, the overlong name, a long run of separators and
    // a text with an SQL quote. Where a readable filter comes first it is dropped too: a chain is
    // restored whole or not at all.
    const std::vector<std::string> texts = {
        "FiltersCount=1 nAlgorithm=4 Name=Unknown Type=0 ParamsCount=2 ParaType=1 opacity=1 ParaType=1 x=0 ",
        "FiltersCount=2 " + std::string(kNegative),
        "FiltersCount=4294967295 " + std::string(kNegative),
        "FiltersCount=1 nAlgorithm=1 Name=Negative Type=0 ParamsCount=1 ParaType=7 opacity=1 ",
        huge,
        std::string(200000, '='),
        "';DROP TABLE Layer;--",
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].substr(0, 60));
        // The index in the file name gives each text a fresh document, so no case sees the events
        // of another.
        const std::string path = Document("bad" + std::to_string(i) + ".trdb", LayerRow(1, 1.0, 1) + ChainEvent(1, 1, texts[i]));
        CPaintCanvas canvas(path.c_str(), m_view, NoCallback, 1024, 1024);
        CVirtualLayer* layer = canvas.GetLayerFromLayerID(1);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetImageFiltersCount(), 0);
        // An unreadable chain is recorded as an empty one. A layer with no chain event at all has
        // "" here instead.
        EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), "FiltersCount=0 ");
        // The layer still takes filters.
        EXPECT_EQ(layer->AddImageFilter("Negative"), 0);
    }
}

// The layer starts as Brightness, Hue. A text with more filters than the layer inserts one, a text
// with fewer removes one, and a text of equal length only sets values.
TEST_F(LayerFilterChain, ApplyingAChainTextTakesOneStepAtATime)
{
    const std::string path = Document("steps.trdb", LayerRow(1, 1.0, 1));
    CPaintCanvas canvas(path.c_str(), m_view, NoCallback, 1024, 1024);
    CVirtualLayer* layer = canvas.GetLayerFromLayerID(1);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->AddImageFilter("Brightness"), 0);
    ASSERT_EQ(layer->AddImageFilter("Hue"), 0);

    struct Step {
        const char* name;
        std::string text;
        std::vector<std::string> after;
    };
    const std::string brightHalf =
        "nAlgorithm=4 Name=Brightness Type=0 ParamsCount=2 ParaType=1 opacity=1.000000 ParaType=1 brightness=0.500000 ";
    // The steps run in order on one layer, each starting from the chain the previous one left. In
    // the fourth, the target Negative, Negative, Brightness, Hue meets Brightness, Hue: they
    // differ at position 0, so one Negative goes in there. The fifth repeats the text, now differs
    // at position 1 and inserts the second.
    const Step steps[] = {
        {"one more: inserted where the chains first differ", Chain({kBrightness, kNegative, kHue}),
         {"Brightness", "Negative", "Hue"}},
        {"the same text again changes nothing", Chain({kBrightness, kNegative, kHue}),
         {"Brightness", "Negative", "Hue"}},
        {"one fewer: the first differing filter goes", Chain({kBrightness, kHue}), {"Brightness", "Hue"}},
        {"two more: only one is inserted per call", Chain({kNegative, kNegative, kBrightness, kHue}),
         {"Negative", "Brightness", "Hue"}},
        {"... and the next call inserts the other", Chain({kNegative, kNegative, kBrightness, kHue}),
         {"Negative", "Negative", "Brightness", "Hue"}},
        {"all match: the last one goes", Chain({kNegative, kNegative, kBrightness}),
         {"Negative", "Negative", "Brightness"}},
        {"the same length: values only, algorithms not compared", Chain({kNegative, kNegative, brightHalf.c_str()}),
         {"Negative", "Negative", "Brightness"}},
        {"the empty chain removes from the front", "FiltersCount=0 ", {"Negative", "Brightness"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Success is 0 even when the text changes nothing or when further calls are still needed
        // to reach it.
        EXPECT_EQ(layer->SetImageFiltersFromSerialString(s.text), 0);
        EXPECT_EQ(Names(layer), s.after);
        EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), layer->GetImgFiltersSerialString())
            << "the recorded text follows every step";
    }
    // Brightness was at position 2 when it got 0.5. The last step removed a Negative from the
    // front and moved it to position 1, with its value kept.
    EXPECT_EQ(layer->GetFilterParam(1, 1).fValue, 0.5f) << "set by the equal-length step";

    // Values of another algorithm at the same position fill only the parameters the filter has.
    ASSERT_EQ(layer->SetImageFiltersFromSerialString(Chain({kHue, kNegative})), 0);
    // The text names Hue and Negative, but at equal length the filters stay what they are.
    EXPECT_EQ(Names(layer), (std::vector<std::string>{"Negative", "Brightness"}));
    // Negative has opacity as its only parameter and takes 1.0 from Hue's; the hueAdjust value has
    // no place to go.
    EXPECT_EQ(layer->GetFilterParam(0, 0).fValue, 1.0f);
    EXPECT_EQ(layer->GetFilterParam(1, 1).fValue, 0.5f) << "Negative has no parameter 1 to give";
}

TEST_F(LayerFilterChain, TextThatIsNoChainChangesNothing)
{
    const std::string path = Document("refuse.trdb", LayerRow(1, 1.0, 1));
    CPaintCanvas canvas(path.c_str(), m_view, NoCallback, 1024, 1024);
    CVirtualLayer* layer = canvas.GetLayerFromLayerID(1);
    ASSERT_EQ(layer->AddImageFilter("Gamma"), 0);
    VARIABLE_VALUE v{};
    v.fValue = 1.25f;
    // The last argument says whether the value is committed.
    ASSERT_EQ(layer->SetFilterParam(0, 1, v, false), 0); // not committed: the recorded text is older
    const std::string recorded = layer->GetLastSavedImgFiltersSerialString();
    const std::string current = layer->GetImgFiltersSerialString();
    // The test needs the two texts to differ. If they were equal, a refused call that copied the
    // current text over the recorded one would go unnoticed.
    ASSERT_NE(recorded, current);
    // The first text has the layer's own filter and count but breaks off before its parameters. It
    // would take the equal-length path, so it shows that nothing is set before the whole text has
    // been read.
    for (const std::string& text : {std::string("FiltersCount=1 nAlgorithm=7 Name=Gamma"), std::string("garbage"),
                                    std::string("FiltersCount=5000 ") + kNegative, std::string(100000, 'x')}) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(layer->SetImageFiltersFromSerialString(text), -1);
        EXPECT_EQ(layer->GetImgFiltersSerialString(), current);
        EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), recorded);
    }
}

TEST_F(LayerFilterChain, TheRecordedTextFollowsAddRemoveAndCommittedValues)
{
    const std::string path = Document("recorded.trdb", LayerRow(1, 1.0, 1));
    CPaintCanvas canvas(path.c_str(), m_view, NoCallback, 1024, 1024);
    CVirtualLayer* layer = canvas.GetLayerFromLayerID(1);
    // Nothing is recorded before the first change, although the current text would already be
    // "FiltersCount=0 ".
    EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), "");
    EXPECT_EQ(layer->AddImageFilter("Opacity"), -1) << "the catalogue spells it Opactiy";
    EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), "");
    EXPECT_EQ(layer->GetImageFiltersCount(), 0);

    ASSERT_EQ(layer->AddImageFilter("Brightness"), 0);
    ASSERT_EQ(layer->AddImageFilter("Negative"), 0);
    // Each successful add records the whole chain, not just the added filter.
    EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), Chain({kBrightness, kNegative}));

    VARIABLE_VALUE v{};
    v.fValue = -0.5f;
    ASSERT_EQ(layer->SetFilterParam(0, 1, v, false), 0);
    v.fValue = 0.75f;
    ASSERT_EQ(layer->SetFilterParam(0, 1, v, false), 0);
    EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), Chain({kBrightness, kNegative}))
        << "a drag keeps the text from before it";
    // The value is the same 0.75 the drag ended on. The commit still has to record it, because the
    // recorded text dates from before the drag.
    ASSERT_EQ(layer->SetFilterParam(0, 1, v, true), 0);
    const std::string committed = layer->GetImgFiltersSerialString();
    // Floats are written with six decimals, followed by the separating space.
    EXPECT_NE(committed.find("brightness=0.750000 "), std::string::npos);
    EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), committed);

    // Two filters have positions 0 and 1, so 2 is one past the end and is refused without touching
    // the record.
    EXPECT_EQ(layer->RemoveImageFilter(2), -1);
    EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), committed);
    ASSERT_EQ(layer->RemoveImageFilter(1), 0);
    EXPECT_EQ(layer->GetLastSavedImgFiltersSerialString(), layer->GetImgFiltersSerialString());
    EXPECT_EQ(Names(layer), (std::vector<std::string>{"Brightness"}));
}

// If rounding made the first filter look different, the chains would first differ at position 0,
// and undo would remove that filter instead of the added Negative.
TEST_F(LayerFilterChain, UndoingAnAddRemovesTheAddedFilterEvenAfterAValueThatTheTextRounds)
{
    // Hue's default 1.57079625 is written 1.570796, 2.4e-7 away: the chain before the add must still match it.
    for (const char* first : {"Hue", "Ridge"}) {
        SCOPED_TRACE(first);
        const std::string path = Document(std::string(first) + ".trdb", LayerRow(1, 1.0, 1));
        CPaintCanvas canvas(path.c_str(), m_view, NoCallback, 1024, 1024);
        CVirtualLayer* layer = canvas.GetLayerFromLayerID(1);
        ASSERT_EQ(layer->AddImageFilter(first), 0);
        const std::string before = layer->GetImgFiltersSerialString();
        ASSERT_EQ(layer->AddImageFilter("Negative"), 0);
        const std::string after = layer->GetImgFiltersSerialString();
        // The undo: one filter fewer in the text, and the first one matches, so the last one goes.
        ASSERT_EQ(layer->SetImageFiltersFromSerialString(before), 0);
        EXPECT_EQ(Names(layer), (std::vector<std::string>{first}));
        // The redo: the first filter matches again, so Negative is inserted at position 1, behind
        // it.
        ASSERT_EQ(layer->SetImageFiltersFromSerialString(after), 0);
        EXPECT_EQ(Names(layer), (std::vector<std::string>{first, "Negative"}));
    }
}

}  // namespace
