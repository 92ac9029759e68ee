// Events and layers: stepping through the log, the newest event of a class, counters, cutting the log,
// the text look-ups, layer rows, and the text form of a text format.
#include "CDatabase.h"
#include "CommaLocale.h"
#include "SqlFixtures.h"
#include "TextForms.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

using namespace tavrin::test;
using tavrin::test::TempDir;

using tavrin::test::CommaLocale;

namespace {

class StoreEvents : public ::testing::Test {
protected:
    void SetUp() override { m_store = std::make_unique<CDatabase>(m_dir.file("events.trdb").c_str(), 8000); }
    void Add(int index, int eventClass, int stroke, float para1 = 0, const std::string& name = "", float para2 = 0,
             float para3 = 0) {
        EVENT_INFO e;
        e.EventIndex = index;
        e.EventClass = eventClass;
        e.StrokeID = stroke;
        e.Para1 = para1;
        e.Para2 = para2;
        e.Para3 = para3;
        e.FileName = name;
        ASSERT_EQ(0, m_store->SaveEventInfo(e));
    }
    // The event queries read the file directly, so the tests let the queue drain first.
    void Saved() { m_store->WaitFinfishSaving(); }
    void AddStrokes() {
        Add(1, 3, 0, 0, "brush_1");
        Add(2, 10, 1, 1);
        Add(3, 5, 1, 1);
        Add(4, 5, 1, 1);
        Add(5, 5, 1, 1);
        Add(6, 11, 1, 1);
        Add(7, 10, 2, 1);
        Add(8, 5, 2, 1);
        Add(9, 11, 2, 1);
        Saved();
    }
    // Events of classes 1 to 10 under stroke 1 (indexes 1 to 10), then again under stroke 3 (11 to 20).
    void AddEveryClassTwice() {
        int index = 0;
        for (int stroke : {1, 3})
            for (int cls : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
                Add(++index, cls, stroke);
        Saved();
    }
    // The cuts are queued like the events; the file holds them once the queue is written.
    std::vector<int> Indexes() {
        Saved();
        RawDb raw(m_dir.file("events.trdb"));
        std::vector<int> out;
        for (auto& r : raw.Rows("SELECT EventIndex FROM EventDataInfo ORDER BY EventIndex"))
            out.push_back(std::stoi(r[0]));
        return out;
    }
    TempDir m_dir;
    std::unique_ptr<CDatabase> m_store;
};

TEST_F(StoreEvents, SteppingBackwardAndForwardThroughTheLog) {
    AddStrokes();
    struct Step {
        bool forward;
        int index;
        bool skipPoints;
        int found; // 0: nothing found
        int eventClass;
    };
    const Step table[] = {
        {false, 1, false, 0, 0},  {false, 6, true, 2, 10}, {false, 6, false, 5, 5}, {false, 100, true, 9, 11},
        {true, 2, false, 3, 5},   {true, 2, true, 6, 11},  {true, 4, false, 5, 5},  {true, 9, false, 0, 0},
        {true, 0, false, 1, 3},   {true, 6, true, 7, 10},
    };
    for (const Step& s : table) {
        SCOPED_TRACE(std::string(s.forward ? "next " : "last ") + std::to_string(s.index) + (s.skipPoints ? " skip" : ""));
        EVENT_INFO e;
        e.EventIndex = 77; // nothing found leaves the caller's record as it was
        e.FileName = "mine";
        int r = s.forward ? m_store->GetNextEventInfo(e, s.index, s.skipPoints)
                          : m_store->GetLastEventInfo(e, s.index, s.skipPoints);
        if (s.found == 0) {
            EXPECT_EQ(77, r);
            EXPECT_EQ("mine", e.FileName);
        } else {
            EXPECT_EQ(s.found, r);
            EXPECT_EQ(s.found, e.EventIndex);
            EXPECT_EQ(s.eventClass, e.EventClass);
        }
    }
}

TEST_F(StoreEvents, NewestEventOfAClassMatchesTheLayerWithinATolerance) {
    Add(1, 61, 4, 3.0f, "three");
    Add(2, 61, 5, 3.01f, "three-oh-one");
    Add(3, 61, 6, 2.0f, "two");
    Add(4, 61, 7, 3.0f, "three-again");
    Add(5, 60, 7, 3.0f, "font");
    Saved();
    struct Q {
        int eventClass, layer, stroke, result;
        const char* name;
    };
    const Q table[] = {{61, 3, -1, 0, "three-again"}, {61, 3, 4, 0, "three"}, {61, 3, 5, -1, ""},
                       {61, -1, -1, 0, "three-again"}, {61, -1, 5, 0, "three-oh-one"}, {61, 2, -1, 0, "two"},
                       {61, 4, -1, -1, ""},          {70, -1, -1, -1, ""}};
    auto run = [&] {
        for (const Q& q : table) {
            SCOPED_TRACE(std::to_string(q.layer) + "/" + std::to_string(q.stroke));
            EVENT_INFO e;
            EXPECT_EQ(q.result, m_store->GetMaxEventFromClass(e, q.eventClass, q.layer, q.stroke));
            if (q.result == 0) {
                EXPECT_EQ(q.name, e.FileName);
            }
        }
    };
    run();
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    run();
}

TEST_F(StoreEvents, CountersFollowTheLog) {
    EXPECT_EQ(0, m_store->GetMaxEventIndex());
    EXPECT_EQ(0, m_store->GetMaxStrokeClassFromEventIndex(100));
    AddStrokes();
    Add(10, 31, 5, 2);
    Add(11, 11, 4, 1);
    Saved();
    EXPECT_EQ(11, m_store->GetMaxEventIndex());
    EXPECT_EQ(6, m_store->GetMaxEventIndexStroke(1));
    EXPECT_EQ(0, m_store->GetMaxEventIndexStroke(9));
    EXPECT_EQ(2, m_store->GetStrokeFromEventIndex(7));
    EXPECT_EQ(-1, m_store->GetStrokeFromEventIndex(99));
    EXPECT_EQ(1, m_store->GetMaxStrokeClassFromEventIndex(6));
    EXPECT_EQ(2, m_store->GetMaxStrokeClassFromEventIndex(9));
    EXPECT_EQ(5, m_store->GetMaxStrokeClassFromEventIndex(11));
    EXPECT_EQ(5, m_store->GetEventClassFromEventIndex(3));
    EXPECT_EQ(-1, m_store->GetEventClassFromEventIndex(99));
}

TEST_F(StoreEvents, CuttingAboveAnIndexKeepsTheBrushEvents) {
    AddEveryClassTwice();
    // Above event 10 only the classes 3, 4, 7 and 8 stay.
    ASSERT_EQ(0, m_store->DeleteAboveEvents(10));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 17, 18}), Indexes());
}

TEST_F(StoreEvents, CuttingBelowAStrokeKeepsTheBackgroundAndBrushLifeEvents) {
    AddEveryClassTwice();
    // Below stroke 2 only the classes 1, 2, 3, 6, 7 and 9 stay.
    ASSERT_EQ(0, m_store->DeleteBelowEvents(2));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 6, 7, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}), Indexes());
}

TEST_F(StoreEvents, CuttingEverythingAboveAnIndexKeepsNoClass) {
    AddEveryClassTwice();
    ASSERT_EQ(0, m_store->DeleteAboveAllEvents(9));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}), Indexes());
}

TEST_F(StoreEvents, StrokeIdsOfTheLogCanBeFolded) {
    AddStrokes();
    Add(10, 3, 5);
    Saved();
    ASSERT_EQ(0, m_store->AlterEventsStrokeID(1));
    Saved();
    EXPECT_EQ(1, m_store->GetStrokeFromEventIndex(7));
    EXPECT_EQ(1, m_store->GetStrokeFromEventIndex(10));
    EXPECT_EQ(0, m_store->GetStrokeFromEventIndex(1));
    // Cut above 4 (brush events stay), then fold the stroke ids above 4 when the newest event is not of stroke 4.
    Add(11, 10, 6);
    Add(12, 3, 7);
    Saved();
    EXPECT_EQ(0, m_store->DeleteAndAlterEvents(4));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 10, 12}), Indexes());  // waits for the fold too
    EXPECT_EQ(4, m_store->GetStrokeFromEventIndex(12));
}

TEST_F(StoreEvents, TextLookUpsGiveTheNewestValuesOrTheDefaults) {
    std::string text = "x", font = "x";
    int size = 0, style = 9;
    EXPECT_EQ(0, m_store->TEXT_GetText(text, 2, -1));
    EXPECT_EQ("", text);
    EXPECT_EQ(0, m_store->TEXT_GetFontInfo(font, size, style, 2, -1));
    EXPECT_EQ("", font);
    EXPECT_EQ(72, size);
    EXPECT_EQ(0, style);

    Add(1, 61, 3, 2.0f, "first text");
    Add(2, 61, 4, 2.0f, "second text");
    Add(3, 60, 4, 2.0f, "/fonts/a.ttf", 23.9999f, 2.9999f);
    DRAWING_TEXT_FORMAT wanted{};
    wanted.FontColor = 0xFF00FF00u;
    wanted.Spacing = 1.5f;
    wanted.BPx3 = -12.25f;
    wanted.Align = TR_ALIGN_RIGHT;
    wanted.TextStyleIndex = 11;
    Add(4, 62, 4, 2.0f, SerialStringDrawingTextFormat(wanted));
    Saved();
    EXPECT_EQ(0, m_store->TEXT_GetText(text, 2, -1));
    EXPECT_EQ("second text", text);
    EXPECT_EQ(0, m_store->TEXT_GetText(text, 2, 3));
    EXPECT_EQ("first text", text);
    EXPECT_EQ(0, m_store->TEXT_GetFontInfo(font, size, style, 2, -1));
    EXPECT_EQ("/fonts/a.ttf", font);
    EXPECT_EQ(24, size);
    EXPECT_EQ(3, style);

    DRAWING_TEXT_FORMAT format{};
    format.LineW = 42;
    EXPECT_EQ(0, m_store->TEXT_GetFormat(format, 2, 3)); // no format under stroke 3: left as it was
    EXPECT_EQ(42, format.LineW);
    EXPECT_EQ(0, m_store->TEXT_GetFormat(format, 2, -1));
    EXPECT_EQ(0, std::memcmp(&wanted, &format, sizeof format));
}

TEST_F(StoreEvents, StoredValuesReadBackRoundedToFloat) {
    {
        RawDb raw(m_dir.file("events.trdb"));
        raw.Exec("INSERT INTO EventDataInfo VALUES(1, 0.1, 5, 1, '', 0.3333333333333, 1e-3, 123456789.123, "
                 "0,0,0,0,0,0, '')");
    }
    EVENT_INFO e;
    ASSERT_EQ(1, m_store->GetNextEventInfo(e, 0, false));
    EXPECT_EQ(0.1f, e.Time);
    EXPECT_EQ(static_cast<float>(0.3333333333333), e.Para1);
    EXPECT_EQ(0.001f, e.Para2);
    EXPECT_EQ(123456792.0f, e.Para3);
}

tr_layer_info Layer(int id, int type, double order, int deleted = 0) {
    tr_layer_info l{};
    l.layerID = id;
    l.layerType = type;
    l.dOrder = order;
    l.bVisible = id % 2;
    l.nOffsetX = -id;
    l.nOffsetY = id * 3;
    l.nAlpha = 200 + id;
    l.nMethod = 2;
    l.bActive = id == 1;
    l.bDelete = deleted;
    l.nLeft = 1;
    l.nTop = 2;
    l.nWidth = 3;
    l.nHeight = 4;
    return l;
}

std::vector<double> Fields(const tr_layer_info& l) {
    return {double(l.layerID), double(l.layerType), l.dOrder, double(l.bVisible), double(l.nOffsetX),
            double(l.nOffsetY), double(l.nAlpha), double(l.nMethod), double(l.bActive), double(l.bDelete),
            double(l.nLeft), double(l.nTop), double(l.nWidth), double(l.nHeight)};
}

// Layers 5, 1, 3 and the mask 99999, written in that order.
void AddFourLayers(CDatabase& store) {
    for (const tr_layer_info& l : {Layer(5, 1, 3.0), Layer(1, 0, 1.0), Layer(3, 2, 2.5), Layer(99999, 3, 9.0)})
        ASSERT_EQ(0, store.UpdateOrCreateLayer(l));
}

TEST_F(StoreEvents, LayerRowsAreWrittenAtOnceAndReadBackById) {
    EXPECT_EQ(0, m_store->GetMaxLayerID(true));
    AddFourLayers(*m_store);
    std::vector<tr_layer_info> layers{Layer(7, 0, 0)};
    ASSERT_EQ(0, m_store->GetLayerInfo(-1, layers));
    ASSERT_EQ(4u, layers.size());
    std::vector<int> ids;
    for (auto& l : layers)
        ids.push_back(l.layerID);
    EXPECT_EQ((std::vector<int>{1, 3, 5, 99999}), ids);
    EXPECT_EQ(Fields(Layer(3, 2, 2.5)), Fields(layers[1]));
    EXPECT_EQ(Fields(Layer(99999, 3, 9.0)), Fields(layers[3]));
}

TEST_F(StoreEvents, WritingALayerRowAgainReplacesIt) {
    AddFourLayers(*m_store);
    tr_layer_info moved = Layer(3, 2, 2.5);
    moved.nOffsetX = 640;
    ASSERT_EQ(0, m_store->UpdateOrCreateLayer(moved));
    std::vector<tr_layer_info> layers;
    ASSERT_EQ(0, m_store->GetLayerInfo(3, layers));
    ASSERT_EQ(1u, layers.size());
    EXPECT_EQ(640, layers[0].nOffsetX);
}

TEST_F(StoreEvents, DeletedLayersStayCountedForNewIds) {
    AddFourLayers(*m_store);
    std::vector<tr_layer_info> layers;
    ASSERT_EQ(0, m_store->UpdateDeleteLayer(1, 5));
    EXPECT_EQ(-1, m_store->GetLayerInfo(5, layers));
    EXPECT_TRUE(layers.empty());
    EXPECT_EQ(5, m_store->GetMaxLayerID(false)); // deleted ids are never given out again
    EXPECT_EQ(99999, m_store->GetMaxLayerID(true));
    ASSERT_EQ(0, m_store->UpdateDeleteLayer(0, 5));
    EXPECT_EQ(0, m_store->GetLayerInfo(5, layers));
}

TEST_F(StoreEvents, RemovedLayerRowsAreGone) {
    AddFourLayers(*m_store);
    std::vector<tr_layer_info> layers;
    ASSERT_EQ(0, m_store->DeleteLayer(99999));
    EXPECT_EQ(5, m_store->GetMaxLayerID(true));
    ASSERT_EQ(0, m_store->DeleteLayersInfo());
    EXPECT_EQ(-1, m_store->GetLayerInfo(-1, layers));
    EXPECT_EQ(0, m_store->GetMaxLayerID(true));
}

TEST_F(StoreEvents, BackgroundEventsAreAppended) {
    Add(1, 6, 0, 0, "paper");
    Add(2, 5, 1);
    Add(3, 6, 2, 0, "canvas");
    Saved();
    std::vector<EVENT_INFO> events(1);
    ASSERT_EQ(0, m_store->GetAllSetBackgroundEvents(events));
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("paper", events[1].FileName);
    EXPECT_EQ("canvas", events[2].FileName);
}

TEST(EventRecord, CrossesTheInterfaceWithBorrowedTexts) {
    myeventinfo in{};
    in.EventIndex = 4;
    in.Time = 1.5f;
    in.EventClass = 90;
    in.StrokeID = 2;
    in.Para1 = 3;
    in.Para9 = 9;
    in.FileName = nullptr;
    in.FileNameFrom = "plugin";
    EVENT_INFO e = EventFromABI(in);
    EXPECT_EQ("", e.FileName);
    EXPECT_EQ("plugin", e.FileNameFrom);
    EXPECT_EQ(9.0f, e.Para9);
    myeventinfo out = EventToABI(e);
    EXPECT_EQ(e.FileName.c_str(), out.FileName);
    EXPECT_STREQ("plugin", out.FileNameFrom);
    EXPECT_EQ(90, out.EventClass);
    EXPECT_EQ(1.5f, out.Time);
}

} // namespace
