/*
 * Checks the brush text parser on single numbers, single lines, whole texts and files. A line
 * holds a setting name, a blank and a base value, and may go on with groups, each opened by a bar
 * and giving an input name and the points of its curve. A bad group is dropped while the base
 * value stays, and a file that cannot be read leaves the brush as it was. The tests read base
 * values and curves back from the brush and evaluate a setting as its base value plus what each
 * curve adds.
 */
#include "Brush.h"
#include "BrushText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace brushengine;
using brushtest::WriteFile;
using tavrin::test::TempDir;

namespace {

// Sets one input and leaves the others at 0. If the setting has curves for other inputs too, their
// values at 0 are part of the result.
float evaluateAt(const Brush& brush, int setting, int input, float value)
{
    float inputs[BRUSH_INPUTS_COUNT] = {};
    inputs[input] = value;
    return brush.get_mapping(setting)->calculate(inputs);
}

// Every curve of every setting: the data model's invariants that evaluation relies on.
void expectWellFormed(const Brush& brush)
{
    for (int s = 0; s < BRUSH_SETTINGS_COUNT; ++s) {
        const Mapping* m = brush.get_mapping(s);
        int used = 0;
        for (int i = 0; i < BRUSH_INPUTS_COUNT; ++i) {
            const MappingCurve& c = m->points[static_cast<size_t>(i)];
            // A curve is either absent or has at least two points, since one point gives no
            // segment to interpolate on. This is an ASSERT because the loop below indexes the
            // point arrays with n; it leaves only this helper, and the calling test goes on.
            ASSERT_TRUE(c.n == 0 || (c.n >= 2 && c.n <= kMappingMaxPoints)) << s << "/" << i << " n=" << c.n;
            for (int k = 1; k < c.n; ++k)
                EXPECT_GE(c.xvalues[k], c.xvalues[k - 1]) << s << "/" << i;
            used += c.n > 0 ? 1 : 0;
        }
        // inputs_used is stored separately from the curves, so it has to be compared with the
        // number of curves that really have points.
        EXPECT_EQ(m->inputs_used, used) << s;
    }
}

int curvePoints(const Brush& brush, int setting, int input)
{
    return brush.get_mapping(setting)->points[static_cast<size_t>(input)].n;
}

}  // namespace

TEST(BrushText, ParsesSettingLines)
{
    struct Case {
        const char* line;
        int setting;  // -1: no setting may change
        float value;
    };
    // A name must match in full, in either case, with a blank after it. The number is read as far
    // as it makes sense: .25xyz gives 0.25 and 0x10 gives 16. Text that is no number, such as abc,
    // gives 0, and that 0 still replaces the old value.
    const std::vector<Case> cases = {
        {"opaque 0.85", BRUSH_OPAQUE, 0.85f},
        {"OPAQUE 0.85", BRUSH_OPAQUE, 0.85f},
        {"Opaque_Multiply 2", BRUSH_OPAQUE_MULTIPLY, 2.0f},
        {"direction_filter 3", BRUSH_DIRECTION_FILTER, 3.0f},
        {"opaque", -1, 0},
        {"opaque0.5", -1, 0},
        {"opacity 0.5", -1, 0},
        {"", -1, 0},
        {"opaque +0.5", BRUSH_OPAQUE, 0.5f},
        {"opaque  \t 0.75", BRUSH_OPAQUE, 0.75f},
        {"opaque .25xyz", BRUSH_OPAQUE, 0.25f},
        {"opaque 1e-1", BRUSH_OPAQUE, 0.1f},
        {"opaque -2.5", BRUSH_OPAQUE, -2.5f},
        {"opaque abc", BRUSH_OPAQUE, 0.0f},
        {"opaque 0x10", BRUSH_OPAQUE, 16.0f},
        {"opaque 1e-999", BRUSH_OPAQUE, 0.0f},
        {"opaque 0.5\r", BRUSH_OPAQUE, 0.5f},
    };
    for (const auto& c : cases) {
        Brush brush;
        brush.set_base_value(BRUSH_OPAQUE, 9.0f);  // a value the line must replace or keep
        ParseBrushLine(c.line, &brush);
        for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i) {
            // Settings the line does not name are checked too. For "Opaque_Multiply 2" that means
            // 2 for opaque_multiply, the preset 9 for opaque and 0 for the rest.
            const float expected = (i == c.setting) ? c.value : (i == BRUSH_OPAQUE ? 9.0f : 0.0f);
            EXPECT_FLOAT_EQ(brush.get_base_value(i), expected) << "'" << c.line << "' setting " << i;
        }
    }
}

TEST(BrushText, NumbersBeyondTheFloatRangeBecomeInfinite)
{
    EXPECT_EQ(ParseNumber("1e999"), HUGE_VALF);
    EXPECT_EQ(ParseNumber("-1e999"), -HUGE_VALF);
    // 1e39 fits in a double but exceeds the largest float, about 3.4e38, so it has to become
    // infinite as well.
    EXPECT_EQ(ParseNumber("1e39"), HUGE_VALF);
    // After a second sign no number can be read, which gives 0 and not 1.
    EXPECT_EQ(ParseNumber("--1"), 0.0f);
    EXPECT_TRUE(std::isnan(ParseNumber("nan")));
}

TEST(BrushText, ParsesInputGroups)
{
    Brush brush;
    ParseBrushLine("radius_logarithmic 2.0|pressure (0 0), (1 1.5)", &brush);
    EXPECT_FLOAT_EQ(brush.get_base_value(BRUSH_RADIUS_LOGARITHMIC), 2.0f);
    const MappingCurve& c = brush.get_mapping(BRUSH_RADIUS_LOGARITHMIC)->points[INPUT_PRESSURE];
    ASSERT_EQ(c.n, 2);
    EXPECT_FLOAT_EQ(c.xvalues[0], 0.0f);
    EXPECT_FLOAT_EQ(c.yvalues[0], 0.0f);
    EXPECT_FLOAT_EQ(c.xvalues[1], 1.0f);
    EXPECT_FLOAT_EQ(c.yvalues[1], 1.5f);
    // The base value 2 plus the curve at 0.5, halfway between 0 and 1.5: 2 + 0.75 = 2.75.
    EXPECT_FLOAT_EQ(evaluateAt(brush, BRUSH_RADIUS_LOGARITHMIC, INPUT_PRESSURE, 0.5f), 2.75f);

    Brush two;
    ParseBrushLine("Opaque 0.5|PRESSURE (0 0), (1 1)|speed1 (0 1), (2 0.5), (4 0)", &two);
    EXPECT_EQ(curvePoints(two, BRUSH_OPAQUE, INPUT_PRESSURE), 2);
    EXPECT_EQ(curvePoints(two, BRUSH_OPAQUE, INPUT_SPEED1), 3);
    EXPECT_EQ(two.get_mapping(BRUSH_OPAQUE)->inputs_used, 2);
    float inputs[BRUSH_INPUTS_COUNT] = {};
    inputs[INPUT_PRESSURE] = 0.5f;
    inputs[INPUT_SPEED1] = 3.0f;
    // Base 0.5, then 0.5 from pressure, then speed1 at 3, which is halfway between (2 0.5) and (4
    // 0) and adds 0.25.
    EXPECT_FLOAT_EQ(two.get_mapping(BRUSH_OPAQUE)->calculate(inputs), 0.5f + 0.5f + 0.25f);
}

TEST(BrushText, IgnoresBadGroupsButKeepsTheBaseValue)
{
    const char* lines[] = {
        "hardness 0.5|pressur (0 0), (1 1)",                           // unknown input
        "hardness 0.5|pressure(0 0), (1 1)",                           // no blank after the input name
        "hardness 0.5|pressure",                                       // no points at all
        "hardness 0.5|pressure (0 0)",                                 // one point
        "hardness 0.5|pressure (0 0),, (1 1)",                         // fewer points than commas + 1
        "hardness 0.5|pressure (0 0), (1 1),",                         // trailing comma
        "hardness 0.5|pressure (1 0), (0 1)",                          // decreasing x
        "hardness 0.5|pressure (0 0), (1)",                            // a point without its blank
        "hardness 0.5|pressure (0 0), (nan 1)",                        // x that cannot be ordered
        "hardness 0.5|pressure (0 0), (1 1), (2 2), (3 3), (4 4), (5 5), (6 6), (7 7), (8 8)",  // nine points
        "hardness 0.5|",
    };
    for (const char* line : lines) {
        Brush brush;
        ParseBrushLine(line, &brush);
        EXPECT_FLOAT_EQ(brush.get_base_value(BRUSH_HARDNESS), 0.5f) << line;
        // A refused group must not be counted as an input in use.
        EXPECT_EQ(brush.get_mapping(BRUSH_HARDNESS)->inputs_used, 0) << line;
        expectWellFormed(brush);
    }
}

TEST(BrushText, ABadGroupLeavesAnEarlierCurveAsItWas)
{
    Brush brush;
    // The second group goes wrong only at its third point, where x falls from 0.5 to 0.2. Points
    // written straight into the brush would have damaged the first curve by then, so a group must
    // be checked in full before it replaces anything.
    LoadBrushText("hardness 0.5|pressure (0 0), (1 1)\nhardness 0.7|pressure (0 0), (0.5 1), (0.2 1)\n",
                  BrushTextKind::PackageEntry, &brush);
    EXPECT_FLOAT_EQ(brush.get_base_value(BRUSH_HARDNESS), 0.7f);
    EXPECT_EQ(curvePoints(brush, BRUSH_HARDNESS, INPUT_PRESSURE), 2);
    // The new base value 0.7 plus the first line's curve, which is 1 at pressure 1.
    EXPECT_FLOAT_EQ(evaluateAt(brush, BRUSH_HARDNESS, INPUT_PRESSURE, 1.0f), 1.7f);
}

TEST(BrushText, GroupsOfAnUnknownSettingChangeNothing)
{
    Brush brush;
    ParseBrushLine("opacity 0.5|pressure (0 0), (1 1)", &brush);
    // The bar follows the name directly, so there is no base value and the line sets nothing; its
    // well-formed group is dropped with it.
    ParseBrushLine("opaque|pressure (0 0), (1 1)", &brush);
    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i) {
        EXPECT_EQ(brush.get_base_value(i), 0.0f);
        EXPECT_EQ(brush.get_mapping(i)->inputs_used, 0);
    }
}

TEST(BrushText, LaterLinesOverrideEarlierOnes)
{
    Brush brush;
    LoadBrushText("opaque 0.2\nhardness 0.9\nopaque 0.7\n", BrushTextKind::PlainFile, &brush);
    EXPECT_FLOAT_EQ(brush.get_base_value(BRUSH_OPAQUE), 0.7f);
    EXPECT_FLOAT_EQ(brush.get_base_value(BRUSH_HARDNESS), 0.9f);
}

TEST(BrushText, HostileLinesNeitherCrashNorBreakTheBrush)
{
    // The points run from (0 0) to (19 1) and are well formed; only their number is wrong.
    std::string twentyPoints = "opaque 1|pressure (0 0)";
    for (int i = 1; i < 20; ++i)
        twentyPoints += ", (" + std::to_string(i) + " 1)";
    // These lines strain the length limits, the separators and the number range. The one with a
    // zero byte is built with its length, 10 + 1 + 22 = 33, because a plain literal would end at
    // that byte and lose the group behind it.
    const std::vector<std::string> lines = {
        std::string(5000, 'a') + " 1",
        "opaque_multiplyxxxxxxxxxxxxxxx 1",
        "opaque 0.5" + std::string(600, ' ') + "|pressure (0 0), (1 1)",
        "opaque 0.5|pressure " + std::string(600, ' ') + "(0 0), (1 1)",
        "opaque 0.5|pressure (" + std::string(60, '1') + " 0), (1 1)",
        std::string(2000, '|'),
        std::string(2000, ','),
        "opaque 0.5|" + std::string(300, ',') + "|pressure (0 0), (1 1)",
        twentyPoints,
        std::string("opaque 0.5\0|pressure (0 0), (1 1)", 33),
        "opaque 0.5|pressure ((((((((((((",
        "opaque 0.5|pressure )))))) , )))",
        "opaque 0.5|custom (1e999 0), (-1e999 1)",
        "opaque 0.5|custom (-1e999 0), (1e999 1)",
        "radius_logarithmic nan|pressure (nan nan), (nan nan)",
        "opaque " + std::string(1100, '1'),
    };
    for (const auto& line : lines) {
        Brush brush;
        ParseBrushLine(line, &brush);
        expectWellFormed(brush);
        // No result is compared: the evaluation only has to cope with whatever curves the line
        // left behind.
        float inputs[BRUSH_INPUTS_COUNT] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 90.0f, 0.0f};
        for (int s = 0; s < BRUSH_SETTINGS_COUNT; ++s)
            brush.get_mapping(s)->calculate(inputs);
    }
    // Too many points refuse the whole group rather than shortening it, and the base value before
    // it still counts.
    Brush brush;
    ParseBrushLine(twentyPoints, &brush);
    EXPECT_EQ(brush.get_mapping(BRUSH_OPAQUE)->inputs_used, 0);
    EXPECT_FLOAT_EQ(brush.get_base_value(BRUSH_OPAQUE), 1.0f);
}

TEST(BrushText, OverLongTextIsIgnoredAsAWhole)
{
    Brush brush;
    // Longer than a line may be: nothing of it counts, not even its first 1023 characters.
    ParseBrushLine("opaque 0.5 " + std::string(1100, 'x'), &brush);
    // A base part longer than a part may be, with a group after it.
    ParseBrushLine("hardness 0.5" + std::string(600, ' ') + "|pressure (0 0), (1 1)", &brush);
    // A name of 30 characters.
    ParseBrushLine("radius_logarithmicxxxxxxxxxxxx 2", &brush);
    // If one of the three texts had been cut to fit instead of ignored, opaque, hardness or
    // radius_logarithmic would no longer be 0.
    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i)
        EXPECT_EQ(brush.get_base_value(i), 0.0f) << i;
}

TEST(BrushText, PlainFilesReadEveryLineOnceWithOrWithoutAFinalNewline)
{
    TempDir folder;
    // The last line has both a base value and a curve, so dropping it for want of a newline would
    // show in both.
    const std::string body = "opaque 0.6\n\nhardness 0.8\nradius_logarithmic 1.5|pressure (0 0), (1 1)";
    const std::string withNewline = WriteFile(folder, "a.txt", body + "\n");
    const std::string withoutNewline = WriteFile(folder, "b.txt", body);
    Brush a, b;
    ASSERT_EQ(LoadBrushSetting(withNewline.c_str(), &a), 0);
    ASSERT_EQ(LoadBrushSetting(withoutNewline.c_str(), &b), 0);
    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i)
        EXPECT_EQ(a.get_base_value(i), b.get_base_value(i)) << i;
    EXPECT_FLOAT_EQ(b.get_base_value(BRUSH_RADIUS_LOGARITHMIC), 1.5f);
    EXPECT_EQ(curvePoints(b, BRUSH_RADIUS_LOGARITHMIC, INPUT_PRESSURE), 2);
    // For a plain file the source name is the path as it was passed in.
    EXPECT_STREQ(a.source_name, withNewline.c_str());
}

TEST(BrushText, FilesThatCannotBeReadLeaveTheBrushUnchanged)
{
    TempDir folder;
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A loader
    // that did not turn it down would hang the test instead of failing it.
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // This is 11 bytes over the limit and starts with a valid line, which must not be applied.
    const std::string huge = WriteFile(folder, "huge.txt", "opaque 0.5\n" + std::string(kMaxBrushTextSize, '\n'));
    const std::string paths[] = {folder.file("missing.txt"), folder.path(), fifo, huge};
    for (const auto& path : paths) {
        Brush brush;
        brush.set_base_value(BRUSH_OPAQUE, 0.25f);
        EXPECT_EQ(LoadBrushSetting(path.c_str(), &brush), -1) << path;
        EXPECT_FLOAT_EQ(brush.get_base_value(BRUSH_OPAQUE), 0.25f);
        // A failed load must not leave its path behind as the source name.
        EXPECT_STREQ(brush.source_name, "");
    }
    Brush brush;
    EXPECT_EQ(LoadBrushSetting(nullptr, &brush), -1);
}

TEST(BrushText, SourceNameIsCutToItsBuffer)
{
    Brush brush;
    const std::string longName(2000, 'n');
    brush.set_source_name(longName.c_str());
    // One byte of the buffer is needed for the terminating zero, so one character fewer than its
    // size fits.
    EXPECT_EQ(std::string(brush.source_name), longName.substr(0, Brush::kSourceNameSize - 1));
}
