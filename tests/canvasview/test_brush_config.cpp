// The brush settings memory: one record per name, first values kept, only the four ids addressed.
#include "BrushConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The table is process-wide; each test uses names of its own.
std::vector<float> read(const char* name, std::vector<float> start = {-1, -2, -3, -4})
{
    // The four starts double as the output storage, in the order radius, opaque, pressure,
    // hardness, so a read that finds no record hands them back unchanged.
    BrushConfig::sharedBrushConfig()->readBrushParam(name, &start[0], &start[1], &start[2], &start[3]);
    return start;
}

TEST(BrushConfig, ReadingANameWithoutARecordLeavesTheOutputs)
{
    EXPECT_EQ(read("never recorded"), (std::vector<float>{-1, -2, -3, -4}));
    EXPECT_EQ(BrushConfig::sharedBrushConfig()->isBrushInVector("never recorded"), -1);
    EXPECT_FALSE(BrushConfig::sharedBrushConfig()->doesHaveRecord(nullptr));
}

TEST(BrushConfig, RecordingTwiceKeepsTheFirstValuesAndNamesAreCaseSensitive)
{
    BrushConfig* config = BrushConfig::sharedBrushConfig();
    config->recordBrushParam("twice", 1.5f, 0.5f, 0.25f, 0.75f);
    config->recordBrushParam("twice", 9, 9, 9, 9);
    EXPECT_EQ(read("twice"), (std::vector<float>{1.5f, 0.5f, 0.25f, 0.75f}));
    EXPECT_FALSE(config->doesHaveRecord("Twice"));
    EXPECT_FALSE(config->doesHaveRecord("twic"));
    const int index = config->isBrushInVector("twice");
    config->recordBrushParam("after twice", 1, 1, 1, 1);
    // Had the second record call appended a duplicate, this name would sit at index + 2; index + 1
    // shows that it added nothing.
    EXPECT_EQ(config->isBrushInVector("after twice"), index + 1);
}

TEST(BrushConfig, ModifyAddressesOnlyTheFourIds)
{
    BrushConfig* config = BrushConfig::sharedBrushConfig();
    config->recordBrushParam("modified", 1, 2, 3, 4);
    struct Case {
        int id;
        std::vector<float> after;  // radius, opaque, pressure, hardness
    };
    // The rows run in order on one record, so each starts from the values the row before left. Ids
    // 1, 2, 6 and -1 change nothing; then id 0 writes 10 to opaque, id 3 writes 13 to radius, id 4
    // writes 14 to hardness and id 5 writes 15 to pressure.
    const Case cases[] = {{1, {1, 2, 3, 4}},   {2, {1, 2, 3, 4}},   {6, {1, 2, 3, 4}},   {-1, {1, 2, 3, 4}},
                          {0, {1, 10, 3, 4}},  {3, {13, 10, 3, 4}}, {4, {13, 10, 3, 14}}, {5, {13, 10, 15, 14}}};
    for (const Case& c : cases) {
        config->modifyBrushParam("modified", c.id, 10.0f + float(c.id));
        EXPECT_EQ(read("modified"), c.after) << "id " << c.id;
    }
    // Modifying an unknown name must not create a record for it.
    config->modifyBrushParam("no record", 3, 1.0f);
    EXPECT_FALSE(config->doesHaveRecord("no record"));
}

TEST(BrushConfig, GoingBackToABrushBringsItsMovedValueBack)
{
    BrushConfig* config = BrushConfig::sharedBrushConfig();
    config->recordBrushParam("brush A", 1, 1, 1, 1);
    // Id 3 is the radius, so only the first value moves to 2.5; recording another brush afterwards
    // must leave it there.
    config->modifyBrushParam("brush A", 3, 2.5f);
    config->recordBrushParam("brush B", 7, 7, 7, 7);
    EXPECT_EQ(read("brush A"), (std::vector<float>{2.5f, 1, 1, 1}));
    EXPECT_EQ(read("brush B"), (std::vector<float>{7, 7, 7, 7}));
}

TEST(BrushConfig, NamesOfSixtyFourBytesOrMoreAreNeitherRecordedNorFound)
{
    BrushConfig* config = BrushConfig::sharedBrushConfig();
    // 63 bytes and the terminator make 64, the largest size that is still recorded.
    const std::string longest(63, 'n');
    config->recordBrushParam(longest.c_str(), 1, 2, 3, 4);
    EXPECT_EQ(read(longest.c_str()), (std::vector<float>{1, 2, 3, 4}));
    for (size_t length : {64u, 65u, 200u}) {
        // Its first 63 bytes name the record above; the whole name must not find it.
        const std::string name(length, 'n');
        config->recordBrushParam(name.c_str(), 5, 6, 7, 8);
        EXPECT_FALSE(config->doesHaveRecord(name.c_str())) << length;
        EXPECT_EQ(read(name.c_str()), (std::vector<float>{-1, -2, -3, -4})) << length;
        // A name cut to 63 bytes would reach the record above and set its radius to 99; the last
        // check below still expects 1.
        config->modifyBrushParam(name.c_str(), 3, 99);
    }
    EXPECT_EQ(read(longest.c_str()), (std::vector<float>{1, 2, 3, 4}));
}

} // namespace
