// A document as the original layout wrote it, with a log holding every layer-operation class: it opens with
// its image and mask layers, opening writes nothing, and undo and redo walk it one press per step.
#include "LayerTestKit.h"

#include "CDatabase.h"

#include <SqlFixtures.h>
#include <StoreDocuments.h>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace layertest;

// Unlike a minimal row, this one can be hidden, shifted, half transparent or marked as deleted.
// The values follow the table's column order, and the rectangle always starts at (0, 0).
std::string Row(int id, int type, double order, int visible, int ox, int oy, int alpha, int active, int deleted,
                int width = 0, int height = 0)
{
    return "INSERT INTO Layer VALUES(" + std::to_string(id) + ", " + std::to_string(type) + ", " +
           std::to_string(order) + ", " + std::to_string(visible) + ", " + std::to_string(ox) + ", " +
           std::to_string(oy) + ", " + std::to_string(alpha) + ", 0, " + std::to_string(active) + ", " +
           std::to_string(deleted) + ", 0, 0, " + std::to_string(width) + ", " + std::to_string(height) + ");";
}

// The parameter list is padded with zeros to the nine columns, so {1, 4} becomes 1, 4 and seven
// zeros. Values beyond the ninth would be cut off.
std::string Event(int index, int eventClass, int stroke, std::vector<float> p = {})
{
    p.resize(9, 0.0f);
    std::string sql = "INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID, FileName, Para1, Para2, "
                      "Para3, Para4, Para5, Para6, Para7, Para8, Para9, FileNameFrom) VALUES(" +
                      std::to_string(index) + ", 0, " + std::to_string(eventClass) + ", " + std::to_string(stroke) +
                      ", ''";
    for (float v : p)
        sql += ", " + std::to_string(v);
    return sql + ", '');";
}

// The blob is pasted in as an SQL expression, not as data, so SQLite evaluates randomblob or
// zeroblob while inserting.
std::string Cell(int stroke, int layer, const char* blob)
{
    return "INSERT INTO StrokesDataInfo VALUES(" + std::to_string(stroke) + ", 0, 0, " + std::to_string(layer) + ", " +
           blob + ");";
}

// Paint layers 1 and 2, image layer 3, the mask, and a copy 4 of layer 1 that was deleted again.
std::string StoredDocumentSql()
{
    // Layer 2 has the key 0.9 and so lies below layer 1. Rows 3 and 4 both carry the active flag,
    // but row 4 is marked deleted, which leaves 3 as the active layer.
    std::string sql = Row(1, 0, 1.0, 1, 10, 20, 100, 0, 0) + Row(2, 0, 0.9, 0, 0, 0, 255, 0, 0) +
                      Row(3, 2, 2.0, 1, 0, 0, 255, 1, 0, 64, 64) + Row(4, 0, 1.5, 1, 0, 0, 255, 1, 1) +
                      Row(99999, 3, 99999.0, 1, 0, 0, 255, 0, 0);
    sql += Cell(1, 1, "randomblob(16384)") + Cell(2, 3, "randomblob(16384)") + Cell(3, 99999, "randomblob(16384)") +
           Cell(5, 1, "zeroblob(16384)");
    // The copy's cell is selected from stroke 1, since a second randomblob call would give
    // different bytes and layer 4 would no longer match its source.
    sql += "INSERT INTO StrokesDataInfo SELECT 4, 0, 0, 4, getData FROM StrokesDataInfo WHERE StrokeID = 1;";
    // Each entry: class, stroke id, parameters; indexes count from 1. The second event creates the brush, as
    // the application's documents begin.
    const std::vector<std::tuple<int, int, std::vector<float>>> log = {
        {30, 0, {1, 0, 0}}, {3, 1, {}}, {10, 1, {1}}, {11, 1, {1}}, {30, 2, {2, 1, 0}}, {34, 2, {1, 2}},
        {36, 2, {2, 0}}, {38, 2, {1, 100, 255}}, {37, 2, {1, 10, 20, 0, 0}}, {35, 2, {2, 0, 1}}, {30, 2, {3, 2, 2}},
        {42, 2, {3, 0, 0, 64, 64, 0, 0, 0, 0}}, {10, 2, {3}}, {80, 2, {3, 64, 64, 0, 0}}, {11, 2, {3}},
        {44, 3, {99999, 99999, 3}}, {15, 3, {99999, 1}}, {10, 3, {99999}}, {80, 3, {99999, 64, 64, 0, 0}},
        {11, 3, {99999}}, {15, 4, {99999, 0}}, {31, 4, {1, 4}}, {10, 5, {1}}, {40, 5, {1}}, {11, 5, {1}},
        {32, 6, {4, 2, 1, 1, 0}}};
    // Incremented before use, so the 26 entries get the indexes 1 to 26.
    int index = 0;
    for (const auto& [eventClass, stroke, params] : log)
        sql += Event(++index, eventClass, stroke, params);
    return sql;
}

class StoredLog : public LayerTest {};

TEST_F(StoredLog, OpensWithItsLayersAndWritesNothing)
{
    const std::string doc = tavrin::test::MakeDocument(m_dir, "stored.trdb", StoredDocumentSql());
    const std::string before = tavrin::test::DumpDatabase(doc);
    {
        auto canvas = Open(doc);
        const auto layers = canvas->GetLayers();
        // Five rows are stored, but the deleted copy does not become a layer.
        ASSERT_EQ(layers.size(), 4u);
        EXPECT_EQ(layers[0]->GetLayerID(), 2);
        EXPECT_EQ(layers[1]->GetLayerID(), 1);
        EXPECT_EQ(layers[2]->GetLayerType(), IMAGE_LAYER);
        EXPECT_EQ(layers[3]->GetLayerType(), SELECTION_LAYER);
        EXPECT_EQ(canvas->Layer_GetActive(), 3);
        // The counters continue from the log: its last event has index 26 and stroke id 6,
        // although the newest stored cell belongs to stroke 5.
        EXPECT_EQ(canvas->GetStrokeID(), 6);
        EXPECT_EQ(canvas->GetEventIndex(), 26);
    }
    EXPECT_EQ(tavrin::test::DumpDatabase(doc), before);
}

// The log is undone to its beginning and redone to its end, checking the event index after each
// press. A wrong stop ends neither loop, but a press that fails does, since later stops would then
// mean nothing.
TEST_F(StoredLog, UndoAndRedoWalkOnePressPerStep)
{
    const std::string doc = tavrin::test::MakeDocument(m_dir, "walk.trdb", StoredDocumentSql());
    auto canvas = Open(doc);
    const std::string opened = LayerState(*canvas);
    // Where each press of undo leaves the position: the event that ended the step, minus one.
    const int undoStops[] = {25, 22, 21, 17, 15, 12, 10, 9, 8, 7, 6, 5, 4, 2};
    for (int stop : undoStops) {
        ASSERT_EQ(canvas->UndoStroke(), 0) << "undo towards " << stop;
        EXPECT_EQ(canvas->GetEventIndex(), stop);
    }
    EXPECT_EQ(canvas->UndoStroke(), -1);
    canvas->WaitRefreshedOnly();
    // Only layer 1 remains at this point, and without cells, since its first stroke has been
    // undone too.
    ASSERT_EQ(canvas->GetLayers().size(), 1u) << LayerState(*canvas);
    EXPECT_TRUE(LayerCells(*canvas, 1).empty());

    // Redo groups some events differently, so 13 presses undo what 14 did. Undo stops at 12 and 10
    // around the image layer's creation, while redo stops at 11 and then runs on to 15.
    const int redoStops[] = {4, 5, 6, 7, 8, 9, 10, 11, 15, 20, 22, 25, 26};
    for (int stop : redoStops) {
        ASSERT_EQ(canvas->RedoStroke(), 0) << "redo towards " << stop;
        EXPECT_EQ(canvas->GetEventIndex(), stop);
    }
    EXPECT_EQ(canvas->RedoStroke(), -1);
    canvas->WaitRefreshedOnly();
    EXPECT_EQ(LayerState(*canvas), opened);
}

}  // namespace
