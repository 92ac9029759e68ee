/*
 * Checks the catalogue of image filter algorithms, both through the exported XRD functions and
 * through the CImageFilterInfo singleton behind GetImageFilterInfoInstance. Expected values stand
 * in tables, and each test walks its rows and compares what the lookups return. An algorithm has a
 * position in the catalogue and a separate id: the exports take the position, GetAlogorithmItem
 * takes the id, and the name lookup returns both. Item records carry a hidden opacity as their
 * first parameter, which the exports leave out of their counts and indexes. The remaining tests
 * cover the binary layout of a parameter record, bad input, and the equality functions.
 */
#include <canvora/canvora.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "CImageFilterInfo.h"

namespace {

// The layout the application and the plug-ins were built against; the records cross the interface by value.
static_assert(sizeof(VARIABLE_VALUE) == 512);
// The parts add up as 200 bytes of name, 4 of type, 512 of value, 4 of range kind, then default,
// maximum and minimum of 512 each: 720 + 3 * 512 = 2256. Changing the size or order of a field
// shifts those after it and stops the build here.
static_assert(sizeof(UNI_VARIABLE) == 2256);
static_assert(offsetof(UNI_VARIABLE, nType) == 200);
static_assert(offsetof(UNI_VARIABLE, value) == 204);
static_assert(offsetof(UNI_VARIABLE, nRangeKind) == 716);
static_assert(offsetof(UNI_VARIABLE, defaultValue) == 720);
static_assert(offsetof(UNI_VARIABLE, maxValue) == 1232);
static_assert(offsetof(UNI_VARIABLE, minValue) == 1744);

// Index is the position the exports take, and id is the value stored in eAlgorithm. The two are
// not interchangeable: index 0 has id 1, and index 16 has id 21.
struct AlgorithmRow {
    int index;
    int id;
    const char* name;
    int paramCount;  // without "opacity"
};

// The names are lookup keys and must match letter for letter, including spellings such as Opactiy
// and WhiteBallance. The ids skip 2 and 16 and do not rise in step with the index near the end.
const AlgorithmRow kAlgorithms[] = {
    {0, 1, "Negative", 0},          {1, 3, "Grayscale", 0},         {2, 4, "Brightness", 1},
    {3, 5, "Contrast", 1},          {4, 6, "Exposure", 1},          {5, 7, "Gamma", 1},
    {6, 8, "HighlightShadow", 2},   {7, 9, "Hue", 1},               {8, 10, "Haze", 2},
    {9, 11, "Levels", 5},           {10, 12, "MonoChrome", 2},      {11, 13, "Opactiy", 1},
    {12, 14, "RGBFilter", 3},       {13, 15, "PixellatePosition", 0}, {14, 17, "Saturation", 1},
    {15, 18, "WhiteBallance", 2},   {16, 21, "BulgeDistortion", 3}, {17, 19, "CrossHatch", 2},
    {18, 20, "HalfTone", 3},        {19, 22, "Ridge", 3},
};

TEST(FilterCatalogue, CountsTwentyAlgorithmsThroughBothExports)
{
    EXPECT_EQ(XRD_GetSupportedCount(), 20);
    EXPECT_EQ(XRD_GetAlgorithmSupportedCount(), 20);
}

TEST(FilterCatalogue, NamesIdsAndParameterCountsByIndex)
{
    for (const AlgorithmRow& row : kAlgorithms) {
        SCOPED_TRACE(row.name);
        char buffer[XRD_TEXT_BUFFER_SIZE];
        // Filled with non-zero bytes, so the name can only match if the call writes its own
        // terminator.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(XRD_GetAlgorithmName(row.index, buffer), 0);
        EXPECT_STREQ(buffer, row.name);
        // The longest name, PixellatePosition, has exactly 17 characters.
        EXPECT_LE(std::strlen(buffer), 17u);
        // A value that no lookup returns, so a match below shows that the call has written the
        // index.
        int index = -7;
        EXPECT_EQ(XRD_GetAlgorithmFromName(row.name, &index), row.id);
        EXPECT_EQ(index, row.index);
        EXPECT_EQ(XRD_GetParamCount(row.index), row.paramCount);
        EXPECT_EQ(XRD_GetAlgorithmParamCount(row.index), row.paramCount);

        _structAlgorithmItem item;
        ASSERT_EQ(CImageFilterInfo::GetImageFilterInfoInstance()->GetAlogorithmItem(row.id, &item), 0);
        EXPECT_EQ(item.eAlgorithm, row.id);
        EXPECT_EQ(item.strName, row.name);
        EXPECT_EQ(item.nType, 0);
        // The item holds one more entry than the exports report. Levels, for example, has 5
        // exported parameters and 6 entries here.
        ASSERT_EQ(item.vectorParam.size(), size_t(row.paramCount) + 1);
        // Every algorithm starts with the hidden opacity the layer's alpha drives.
        const UNI_VARIABLE& opacity = item.vectorParam[0];
        EXPECT_STREQ(opacity.szName, "opacity");
        EXPECT_EQ(opacity.nType, 1);
        EXPECT_EQ(opacity.nRangeKind, 7);
        EXPECT_EQ(opacity.value.fValue, 1.0f);
        EXPECT_EQ(opacity.defaultValue.fValue, 1.0f);
        EXPECT_EQ(opacity.maxValue.fValue, 1.0f);
        EXPECT_EQ(opacity.minValue.fValue, 0.0f);
    }
}

TEST(FilterCatalogue, NameLookupIsExactAndCaseSensitive)
{
    const struct {
        const char* name;
        int id;
        int index;
    } cases[] = {
        {"Opactiy", 13, 11}, {"Opacity", -1, -5}, {"opactiy", -1, -5},  {"OPACTIY", -1, -5},
        {"", -1, -5},        {"Opactiy ", -1, -5}, {"WhiteBalance", -1, -5}, {"WhiteBallance", 18, 15},
        {"BulgeDistortion", 21, 16}, {"CrossHatch", 19, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to -5 before each lookup. A failed lookup returns -1 and leaves this variable alone,
        // which is why the rows that miss expect -5.
        int index = -5;
        EXPECT_EQ(XRD_GetAlgorithmFromName(c.name, &index), c.id);
        EXPECT_EQ(index, c.index);
    }
    // A null name counts as not found, and the index pointer may be null as well.
    EXPECT_EQ(XRD_GetAlgorithmFromName(nullptr, nullptr), -1);
}

// One expected parameter. Rows of type 1 use the three floats and leave the colour at 0, while
// rows of type 4 use the colour word and leave the floats at 0.
struct ParamRow {
    int index;
    int parameter;  // exported index, opacity not counted
    const char* name;
    int type;
    int rangeKind;
    float def, minimum, maximum;  // numbers
    uint32_t colour;              // colours
};

TEST(FilterCatalogue, ParameterRecordsHoldNameTypeDefaultAndRange)
{
    // Given as bits because the comparison is exact. These values lie one float step below the
    // floats nearest to pi / 2 and 2 pi, whose last hex digit is B, so computing them from pi
    // would fail.
    const float halfPi = std::bit_cast<float>(0x3FC90FDAu);
    const float twoPi = std::bit_cast<float>(0x40C90FDAu);
    const ParamRow rows[] = {
        {2, 0, "brightness", 1, 7, 0.0f, -1.0f, 1.0f, 0},
        {3, 0, "contrast", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {4, 0, "exposure", 1, 7, 0.0f, -1.0f, 1.5f, 0},
        {5, 0, "gamma", 1, 7, 1.0f, 0.5f, 1.5f, 0},
        {6, 0, "shadows", 1, 7, 0.0f, -1.0f, 1.0f, 0},
        {6, 1, "highlights", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {7, 0, "hueAdjust", 1, 7, halfPi, 0.0f, twoPi, 0},
        {8, 0, "distance", 1, 7, 0.2f, 0.0f, 1.0f, 0},
        {8, 1, "slope", 1, 7, 0.0f, -1.0f, 1.0f, 0},
        {9, 0, "min", 4, 1, 0, 0, 0, 0x000000u},
        {9, 1, "mid", 4, 1, 0, 0, 0, 0x808080u},
        {9, 2, "max", 4, 1, 0, 0, 0, 0xFFFFFFu},
        {9, 3, "minOutput", 4, 1, 0, 0, 0, 0x000000u},
        {9, 4, "maxOutput", 4, 1, 0, 0, 0, 0xFFFFFFu},
        {10, 0, "intensity", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {10, 1, "filterColor", 4, 1, 0, 0, 0, 0x5080A0u},
        {11, 0, "opacity1", 1, 7, 1.0f, 0.0f, 1.0f, 0},
        {12, 0, "red", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {12, 1, "green", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {12, 2, "blue", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {14, 0, "saturation", 1, 7, 0.5f, 0.0f, 1.0f, 0},
        {15, 0, "temperature", 1, 7, 5000.0f, 1000.0f, 8000.0f, 0},
        {15, 1, "tint", 1, 7, 0.0f, -1.0f, 1.0f, 0},
        {16, 0, "aspectRatio", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {16, 1, "radius", 1, 7, 0.5f, 0.0f, 1.0f, 0},
        {16, 2, "scale", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {17, 0, "crossHatchSpacing", 1, 7, 0.03f, 0.005f, 0.1f, 0},
        {17, 1, "lineWidth", 1, 7, 0.003f, 0.00005f, 0.01f, 0},
        {18, 0, "fractionalWidthOfPixel", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {18, 1, "aspectRatio", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {18, 2, "dotScaling", 1, 7, 1.0f, 0.0f, 2.0f, 0},
        {19, 0, "cordstepx", 1, 7, 0.00048828125f, 0.0f, 1.0f, 0},
        {19, 1, "coordstepy", 1, 7, 0.00048828125f, 0.0f, 2.0f, 0},
        {19, 2, "fAlpha", 1, 7, 0.50196081f, 0.0f, 1.0f, 0},
    };
    // Counts the rows seen for each algorithm. The loop at the end compares the counts with
    // paramCount, so a parameter added to the catalogue needs a row here and a new count in
    // kAlgorithms.
    int checked[20] = {};
    for (const ParamRow& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " of algorithm " + std::to_string(row.index));
        ++checked[row.index];
        const UNI_VARIABLE v = XRD_GetParamInfo(row.index, row.parameter);
        const UNI_VARIABLE same = XRD_GetAlgorithmParamInfo(row.index, row.parameter);
        // Both exports must return the same record byte for byte, including the parts of the
        // values that the checks below do not read.
        EXPECT_EQ(std::memcmp(&v, &same, sizeof v), 0);
        EXPECT_STREQ(v.szName, row.name);
        EXPECT_EQ(v.nType, row.type);
        EXPECT_EQ(v.nRangeKind, row.rangeKind);
        // The type decides which view of the value is meaningful. Colours are compared as whole
        // words, and their maximum and minimum are not checked.
        if (row.type == 1) {
            EXPECT_EQ(v.value.fValue, row.def);
            EXPECT_EQ(v.defaultValue.fValue, row.def);
            EXPECT_EQ(v.maxValue.fValue, row.maximum);
            EXPECT_EQ(v.minValue.fValue, row.minimum);
        } else {
            EXPECT_EQ(v.value.uValue, row.colour);
            EXPECT_EQ(v.defaultValue.uValue, row.colour);
        }
    }
    // The table above covers every parameter of the catalogue.
    for (const AlgorithmRow& row : kAlgorithms)
        EXPECT_EQ(checked[row.index], row.paramCount) << row.name;
}

TEST(FilterCatalogue, ParameterRecordCrossesByValueInThePinnedLayout)
{
    // Read the returned bytes at the fixed offsets, as a separately built caller would.
    const UNI_VARIABLE v = XRD_GetParamInfo(9, 2);
    unsigned char bytes[sizeof(UNI_VARIABLE)];
    std::memcpy(bytes, &v, sizeof bytes);
    int32_t type = 0, rangeKind = 0;
    uint32_t value = 0, defaultValue = 0;
    // Copied out with memcpy, since a byte array gives no guarantee of alignment for a direct
    // integer read.
    std::memcpy(&type, bytes + 200, 4);
    std::memcpy(&value, bytes + 204, 4);
    std::memcpy(&rangeKind, bytes + 716, 4);
    std::memcpy(&defaultValue, bytes + 720, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "max");
    EXPECT_EQ(type, 4);
    EXPECT_EQ(value, 0xFFFFFFu);
    EXPECT_EQ(rangeKind, 1);
    EXPECT_EQ(defaultValue, 0xFFFFFFu);

    // Default, then maximum, then minimum.
    const UNI_VARIABLE y = XRD_GetParamInfo(19, 1);
    std::memcpy(bytes, &y, sizeof bytes);
    float defaultF = 0, maxF = 0, minF = 0;
    std::memcpy(&defaultF, bytes + 720, 4);
    std::memcpy(&maxF, bytes + 1232, 4);
    std::memcpy(&minF, bytes + 1744, 4);
    EXPECT_EQ(defaultF, 0.00048828125f);
    EXPECT_EQ(maxF, 2.0f);
    EXPECT_EQ(minF, 0.0f);
    // The neighbouring parameter has a maximum of 1, which shows that the 2 belongs to parameter 1
    // alone.
    EXPECT_EQ(XRD_GetParamInfo(19, 0).maxValue.fValue, 1.0f);
}

TEST(FilterCatalogue, BadIndexesGiveEmptyResults)
{
    // The values are just below the range, just past the last index 19, far outside, and the
    // smallest int. The last is written as a subtraction because 2147483648 does not fit in an
    // int.
    for (int index : {-1, 20, 1000, -2147483647 - 1}) {
        SCOPED_TRACE(index);
        // Holds old text so that the check below proves a failed call empties the buffer and does
        // not just leave it.
        char buffer[XRD_TEXT_BUFFER_SIZE] = "stale";
        EXPECT_EQ(XRD_GetAlgorithmName(index, buffer), -1);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(XRD_GetAlgorithmName(index, nullptr), -1);
        EXPECT_EQ(XRD_GetParamCount(index), -1);
        EXPECT_EQ(XRD_GetAlgorithmParamCount(index), -1);
        const UNI_VARIABLE v = XRD_GetParamInfo(index, 0);
        EXPECT_STREQ(v.szName, "");
        // A type of -1 marks the record as not found, which callers need because the function
        // returns by value and has no error code.
        EXPECT_EQ(v.nType, -1);
    }
    // Parameter indexes: opacity is hidden, so index -1 and the count itself are outside.
    const struct {
        // {0, 0} asks an algorithm without parameters. {2, -1} would reach the hidden opacity if
        // the index were simply raised by one, and the largest int would overflow in that same
        // step.
        int index, parameter;
    } outside[] = {{0, 0}, {2, -1}, {2, 1}, {9, 5}, {19, 3}, {19, 2147483647}};
    for (const auto& c : outside) {
        const UNI_VARIABLE v = XRD_GetParamInfo(c.index, c.parameter);
        EXPECT_STREQ(v.szName, "") << c.index << "/" << c.parameter;
        EXPECT_EQ(v.nType, -1);
        EXPECT_EQ(v.value.uValue, 0u);
    }
    // A null buffer does not turn a valid index into an error, so the result still tells whether
    // the index exists.
    EXPECT_EQ(XRD_GetAlgorithmName(0, nullptr), 0);

    _structAlgorithmItem item;
    item.strName = "untouched";
    // 2 and 16 are the gaps in the id sequence, and the others lie outside it. A failed lookup
    // must leave the caller's item as it was.
    for (int id : {0, 2, 16, 23, -1})
        EXPECT_EQ(CImageFilterInfo::GetImageFilterInfoInstance()->GetAlogorithmItem(id, &item), -1) << id;
    EXPECT_EQ(item.strName, "untouched");
    // GetItem goes by position, so 20 is one past the end.
    EXPECT_EQ(CImageFilterInfo::GetImageFilterInfoInstance()->GetItem(20), nullptr);
}

// Builds a record with only name, type and value set. Zeroing it first gives the unused bytes a
// defined value and, as strncpy stops one byte short of the array, keeps the name terminated.
UNI_VARIABLE Param(const char* name, int type, float f)
{
    UNI_VARIABLE v;
    std::memset(&v, 0, sizeof v);
    std::strncpy(v.szName, name, sizeof v.szName - 1);
    v.nType = type;
    v.value.fValue = f;
    return v;
}

// The word replaces the float in the same storage, so the 0.0f passed to Param does not survive.
UNI_VARIABLE ColourParam(const char* name, uint32_t word)
{
    UNI_VARIABLE v = Param(name, 4, 0.0f);
    v.value.uValue = word;
    return v;
}

TEST(FilterCatalogue, ParametersCompareByTypeNameAndValue)
{
    // The first pair differs by one float step and must still be equal, so numbers are compared
    // with a tolerance. The fourth pair holds the same bits under different types and must be
    // unequal. Colours need an exact match, and a difference of 1 in the last digit is enough.
    const struct {
        UNI_VARIABLE a, b;
        bool equal;
    } cases[] = {
        {Param("opacity", 1, 0.5f), Param("opacity", 1, 0.50000005f), true},
        {Param("opacity", 1, 0.5f), Param("opacity", 1, 0.6f), false},
        {Param("opacity", 1, 0.5f), Param("brightness", 1, 0.5f), false},
        {Param("opacity", 1, 0.5f), ColourParam("opacity", std::bit_cast<uint32_t>(0.5f)), false},
        {ColourParam("mid", 0x808080u), ColourParam("mid", 0x808080u), true},
        {ColourParam("mid", 0x808080u), ColourParam("mid", 0x808081u), false},
        // Types outside 0, 1, 3 and 4 are not comparable and never equal (no abort).
        {Param("text", 2, 0.0f), Param("text", 2, 0.0f), false},
        {Param("odd", 7, 0.0f), Param("odd", 7, 0.0f), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUnivariableEqual(c.a, c.b), c.equal) << c.a.szName << " / " << c.b.szName;
}

TEST(FilterCatalogue, AlgorithmsCompareByIdAndParameters)
{
    CImageFilterInfo* info = CImageFilterInfo::GetImageFilterInfoInstance();
    _structAlgorithmItem levels, levels2, hue;
    // These are ids, not indexes: 11 is Levels and 9 is Hue.
    ASSERT_EQ(info->GetAlogorithmItem(11, &levels), 0);
    ASSERT_EQ(info->GetAlogorithmItem(11, &levels2), 0);
    ASSERT_EQ(info->GetAlogorithmItem(9, &hue), 0);
    EXPECT_TRUE(IsAlgorithmEqual(levels, levels2));
    levels2.strName = "renamed";
    levels2.nType = 5;
    EXPECT_TRUE(IsAlgorithmEqual(levels, levels2));  // names and type words are not compared
    // Entry 0 is the opacity and entry 1 is min, so entry 2 is mid. Its colour changes from
    // 0x808080 to 0x404040.
    levels2.vectorParam[2].value.uValue = 0x404040u;
    EXPECT_FALSE(IsAlgorithmEqual(levels, levels2));
    EXPECT_FALSE(IsAlgorithmEqual(levels, hue));

    _structAlgorithmItem emptyA, emptyB;
    // Both get the same id because ids are compared first-hand; with equal ids, two empty
    // parameter lists count as equal.
    emptyA.eAlgorithm = emptyB.eAlgorithm = 1;
    EXPECT_TRUE(IsAlgorithmEqual(emptyA, emptyB));
    // A shorter list (as a damaged document could give) is unequal rather than fatal.
    _structAlgorithmItem shorter = levels;
    // Leaves 5 entries against 6, with the first five still identical, so only the difference in
    // length can make the items unequal.
    shorter.vectorParam.pop_back();
    EXPECT_FALSE(IsAlgorithmEqual(levels, shorter));
}

}  // namespace
