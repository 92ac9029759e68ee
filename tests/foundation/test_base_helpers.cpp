/*
 * Table-driven checks of the path splitting and float-to-int helpers, where each row pairs an
 * input with its exact result. The rows sit on the edges: empty paths, a trailing slash, the
 * limits of int, infinities and NaN.
 */
#include "FloatToInt.h"
#include "PathNames.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PathNames, SplitAPathAsDirnameAndBasenameDo)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
    };
    // A trailing slash ends the folder, so "a/b/" gives "a/b" and an empty base name; a path with
    // no slash gives "." as its folder.
    const Case cases[] = {
        {"doc.trdb", ".", "doc.trdb"},
        {"/doc.trdb", "/", "doc.trdb"},
        {"/home/a/doc.trdb", "/home/a", "doc.trdb"},
        {"a/b/", "a/b", ""},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(BaseNameOf(c.path), c.base) << c.path;
    }
}

TEST(FloatToInt, TruncatesOrGivesTheFallback)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int expected;
    };
    // The fallback -7 is no row's truncated value, so it can't be mistaken for a conversion.
    // 2147483647.0 still fits an int, while one more gives -7.
    const Case cases[] = {
        {2.9, 2},           {-2.9, -2},         {2147483647.0, 2147483647}, {2147483648.0, -7},
        {-2147483648.0, -2147483647 - 1},       {-2147483649.0, -7},        {inf, -7},
        {-inf, -7},         {std::numeric_limits<double>::quiet_NaN(), -7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TruncToInt(c.value, -7), c.expected) << c.value;
}

TEST(FloatToInt, ClampedTruncationSaturates)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int expected;
    };
    // 2147483520 is 2^31 - 128, the largest float below 2^31, and the negative limit mirrors it.
    // NaN has no nearer end and gives 0.
    const Case cases[] = {
        {10.75f, 10},      {-10.75f, -10},     {3e9f, 2147483520}, {-3e9f, -2147483520},
        {inf, 2147483520}, {-inf, -2147483520}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TruncToIntClamped(c.value), c.expected) << c.value;
}

} // namespace
