// Calls with values no user could make, and documents holding them: opacities and background ratios are
// clamped to their ranges, and a saved copy never lands on the document's own SQLite files.
#include "ExportedCanvasTest.h"

#include <SqlFixtures.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

using namespace canvastest;
using tavrin::test::ExecSql;
using tavrin::test::QueryTextRows;

namespace {

class HostileCalls : public ExportedCanvasTest {};

TEST_F(HostileCalls, AnOpacityOutsideItsRangeIsClamped)
{
    struct Case {
        int given;
        int kept;
    };
    const Case cases[] = {{INT_MAX, 255}, {INT_MIN, 0}, {-1, 0}, {256, 255}, {100, 100}};
    const std::string doc = Path("alpha.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int layer = XRD_Layer_GetActive(h);
    for (const Case& c : cases) {
        // From a value between, so every case changes the opacity.
        XRD_Layer_SetAlpha(h, layer, 128, 1);
        EXPECT_EQ(XRD_Layer_SetAlpha(h, layer, c.given, 1), 0) << c.given;
        EXPECT_EQ(XRD_Layer_GetAlpha(h, layer), c.kept) << c.given;
    }
    Close(h);
    for (const std::string& row :
         QueryTextRows(doc, "SELECT Para2 FROM EventDataInfo WHERE EventClass = 38 ORDER BY EventIndex")) {
        const double stored = std::stod(row);
        EXPECT_TRUE(stored >= 0.0 && stored <= 255.0) << row;
    }
    EXPECT_EQ(QueryTextRows(doc, "SELECT nAlpha FROM Layer WHERE layerID = " + std::to_string(layer)),
              std::vector<std::string>{"100|"});
}

TEST_F(HostileCalls, ABackgroundRatioOutsideThePanelsRangeIsClamped)
{
    struct Case {
        float given;
        float kept;
    };
    const Case cases[] = {{1e-30f, 0.2f}, {0.1f, 0.2f}, {1e30f, 5.0f}, {7.0f, 5.0f}, {1.5f, 1.5f}};
    const std::string doc = Path("ratio.trdb");
    for (const Case& c : cases) {
        TRContext* h = Open(doc);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(XRD_SetBackgroundRatio(h, c.given, 1), 0) << c.given;
        EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), c.kept) << c.given;
        Close(h);
        const auto stored = QueryTextRows(doc, "SELECT Para2 FROM EventDataInfo WHERE EventIndex = (SELECT "
                                               "MAX(EventIndex) FROM EventDataInfo WHERE EventClass = 14)");
        ASSERT_EQ(stored.size(), 1u) << c.given;
        EXPECT_NEAR(std::stod(stored.front()), double(c.kept), 1e-6) << c.given << ": the event keeps another ratio";
        TRContext* again = Open(doc);
        ASSERT_NE(again, nullptr);
        EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(again), c.kept) << c.given;
        Close(again);
    }

    // A document that holds such a ratio opens with the nearest one the panel offers.
    ExecSql(doc, "UPDATE EventDataInfo SET Para2 = 1e30 WHERE EventClass = 14");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), 5.0f);
}

TEST_F(HostileCalls, ACopyIsNeverSavedOverTheDocumentsOwnSQLiteFiles)
{
    const std::string doc = Path("work.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string companion = doc + suffix;
        EXPECT_EQ(XRD_SaveDocumentCopy(h, companion.c_str()), -1) << suffix;
        EXPECT_FALSE(std::filesystem::exists(companion)) << suffix;
    }
    EXPECT_EQ(XRD_SaveDocumentCopy(h, Path("work.trdb-backup").c_str()), 0);
    EXPECT_EQ(XRD_SaveDocumentCopy(h, Path("copy.trdb").c_str()), 0);
    Close(h);
    EXPECT_EQ(QueryTextRows(doc, "PRAGMA integrity_check"), std::vector<std::string>{"ok|"});
}

}  // namespace
