/*
 * Runs CTRContextInfo through scripted steps and compares the outcome with hand-written
 * expectations. Each table row gets a fresh registry; its steps switch contexts, save tagged
 * objects, look them up and free contexts, and then the release log, the remaining records, the
 * context list, the current context and the printed text are checked. Releases are seen only
 * through a global log, so a test that reads the log clears it first. Separate tests cover
 * destruction, lookups made from inside a release function, and the shared instance.
 */
#include "CTRContextInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Objects are small tags disguised as pointers; releasing one logs its tag.
std::vector<intptr_t> g_released;

void LogRelease(void* object)
{
    g_released.push_back(reinterpret_cast<intptr_t>(object));
}

// Tag 0 becomes the null pointer, which is how a Get step expecting 0 asks for "nothing found".
void* Tag(intptr_t t)
{
    return reinterpret_cast<void*>(t);
}

// Context keys: the registry never dereferences them, any distinct addresses do.
char g_keys[3];
// A letter outside A to C also gives null, so a mistyped key in the table acts as the null
// context.
void* Key(char name)
{
    switch (name) {
    case 'A': return &g_keys[0];
    case 'B': return &g_keys[1];
    case 'C': return &g_keys[2];
    default: return nullptr;  // '0': the null context
    }
}

// One call on the registry. The helpers below fill the fields in this order and set those an
// operation does not use to 0 or '0'.
struct Step {
    enum Op { Current, Save, Get, Free } op;
    char context;       // Current, Free; for Save the record's own (ignored) context field
    int id;             // Save, Get
    intptr_t object;    // Save: the tag; Get: the expected tag, 0 for null
};

// Expected form of a record still held at the end; its release function is not compared.
struct Record {
    int id;
    char context;
    intptr_t object;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<intptr_t> released;    // every release, in order
    std::vector<Record> records;       // what is left, in order
    std::vector<char> contexts;
    char current;
    bool warned;                       // the warning line was printed
};

Step Cur(char c) { return {Step::Current, c, 0, 0}; }
Step Sav(int id, intptr_t obj, char fieldContext = '0') { return {Step::Save, fieldContext, id, obj}; }
Step Get(int id, intptr_t expected) { return {Step::Get, '0', id, expected}; }
Step Fre(char c) { return {Step::Free, c, 0, 0}; }

// In the second row A saves 12 and 11, B saves 21, then A saves 15. Freeing A logs 12, 11, 15 and
// leaves 21, hence the warning. The warning depends on records left over, not contexts: freeing B
// while A and C are listed without records prints nothing. A replacement logs the old object at
// once but keeps its place, so 11 comes first and the later free gives 31 before 12.
const std::vector<Case> kCases = {
    {"LaterCanvasAnswersForItsOwnObjects",
     {Cur('A'), Sav(1, 11), Cur('B'), Sav(1, 21), Get(1, 21), Cur('A'), Get(1, 11), Get(2, 0)},
     {}, {{1, 'A', 11}, {1, 'B', 21}}, {'A', 'B'}, 'A', false},
    {"FreeAllReleasesOnlyThatContextInSaveOrderAndWarnsAboutTheRest",
     {Cur('A'), Sav(2, 12), Sav(1, 11), Cur('B'), Sav(1, 21), Cur('A'), Sav(5, 15), Cur('B'), Fre('A'),
      Get(1, 21)},
     {12, 11, 15}, {{1, 'B', 21}}, {'B'}, 'B', true},
    {"FreeAllOfTheOnlyContextLeavesNothingAndPrintsNothing",
     {Cur('A'), Sav(1, 11), Sav(8, 18), Fre('A'), Get(1, 0)},
     {11, 18}, {}, {}, '0', false},
    {"MakingAKnownContextCurrentKeepsTheListOrder",
     {Cur('A'), Cur('B'), Cur('C'), Cur('A')},
     {}, {}, {'A', 'B', 'C'}, 'A', false},
    {"FreeAllOfAnUnknownContextReleasesNothingAndMakesTheLastCurrent",
     {Cur('A'), Sav(1, 11), Cur('B'), Cur('A'), Fre('C'), Get(1, 0)},
     {}, {{1, 'A', 11}}, {'A', 'B'}, 'B', true},
    {"FreeAllOfAMiddleContextMakesTheLastCurrent",
     {Cur('A'), Cur('B'), Cur('C'), Cur('A'), Fre('B')},
     {}, {}, {'A', 'C'}, 'C', false},
    {"SavingAnIdAgainReleasesTheOldObjectAtOnceAndKeepsTheRecordsPlace",
     {Cur('A'), Sav(1, 11), Sav(2, 12), Sav(1, 31), Get(1, 31), Fre('A')},
     {11, 31, 12}, {}, {}, '0', false},
    {"SameIdInAnotherContextIsNotAReplacement",
     {Cur('A'), Sav(1, 11), Cur('B'), Sav(1, 21), Sav(1, 22)},
     {21}, {{1, 'A', 11}, {1, 'B', 22}}, {'A', 'B'}, 'B', false},
    {"TheRecordsContextFieldIsReplacedByTheCurrentContext",
     {Cur('A'), Sav(1, 11, 'B'), Cur('B'), Get(1, 0), Cur('A'), Get(1, 11)},
     {}, {{1, 'A', 11}}, {'A', 'B'}, 'A', false},
    {"WithoutACurrentContextOnlyContextlessRecordsMatch",
     {Sav(1, 41), Get(1, 41), Cur('A'), Get(1, 0), Sav(1, 11), Fre('0')},
     {41}, {{1, 'A', 11}}, {'A'}, 'A', true},
};

std::string Name(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class RegistryTable : public testing::TestWithParam<Case> {};

TEST_P(RegistryTable, FollowsTheRules)
{
    const Case& c = GetParam();
    g_released.clear();
    CTRContextInfo registry;
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        switch (s.op) {
        case Step::Current: registry.SetCurrentContext(Key(s.context)); break;
        case Step::Save:
            // The context passed here is the record's own field; the registry is expected to
            // overwrite it with the current context, which one row proves by passing B while A is
            // current.
            registry.Save({static_cast<GLOABL_OBJECT_ID>(s.id), Key(s.context), Tag(s.object), LogRelease});
            break;
        case Step::Get:
            EXPECT_EQ(registry.GetObject(static_cast<GLOABL_OBJECT_ID>(s.id)), Tag(s.object)) << "step " << i;
            break;
        case Step::Free: registry.FreeAll(Key(s.context)); break;
        }
    }
    // Ending the capture before these checks keeps their failure messages out of the compared
    // text.
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(g_released, c.released);
    // Stops the test on a mismatch, because the loop below indexes the registry's list by the
    // expected length.
    ASSERT_EQ(registry.GetRecords().size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
        const OBJECT_INFO_SAVE& r = registry.GetRecords()[i];
        EXPECT_EQ(r.id, c.records[i].id) << "record " << i;
        EXPECT_EQ(r.context, Key(c.records[i].context)) << "record " << i;
        EXPECT_EQ(r.object, Tag(c.records[i].object)) << "record " << i;
    }
    std::vector<void*> contexts;
    for (char k : c.contexts)
        contexts.push_back(Key(k));
    EXPECT_EQ(registry.GetContexts(), contexts);
    EXPECT_EQ(registry.GetCurrentContext(), Key(c.current));
    // The text is compared character by character, spelling and line break included, so a change
    // to the message must be made here too.
    EXPECT_EQ(printed, c.warned ? "waring! there is other object in CTRContextInfo.\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryTable, testing::ValuesIn(kCases), Name);

// Saves under two contexts to show that destruction releases across all of them by saving order, 7
// before 1, whichever context is current. The inner block ends the registry's life before the log
// is read.
TEST(Registry, DestructorReleasesWhatIsLeftInSaveOrder)
{
    g_released.clear();
    {
        CTRContextInfo registry;
        registry.SetCurrentContext(Key('A'));
        registry.Save({OBJECT_MVP_MATRIX, nullptr, Tag(7), LogRelease});
        registry.SetCurrentContext(Key('B'));
        registry.Save({OBJECT_DEFAULT_FILTER, nullptr, Tag(1), LogRelease});
        registry.Save({OBJECT_TEMP_FBO, nullptr, Tag(99), nullptr});  // no release function: skipped
    }
    EXPECT_EQ(g_released, (std::vector<intptr_t>{7, 1}));
}

// A release function that looks the registry up again must not meet the object it is freeing.
CTRContextInfo* g_reentered = nullptr;
std::vector<void*> g_seenDuringRelease;
void ReleaseAndLookUp(void* object)
{
    g_released.push_back(reinterpret_cast<intptr_t>(object));
    g_seenDuringRelease.push_back(g_reentered->GetObject(OBJECT_DEFAULT_FILTER));
}

TEST(Registry, ReleaseFunctionsSeeTheRegistryWithoutTheirRecord)
{
    g_released.clear();
    g_seenDuringRelease.clear();
    CTRContextInfo registry;
    // Must be set before the first release, since ReleaseAndLookUp follows this pointer.
    g_reentered = &registry;
    registry.SetCurrentContext(Key('A'));
    registry.Save({OBJECT_DEFAULT_FILTER, nullptr, Tag(1), ReleaseAndLookUp});
    registry.Save({OBJECT_DEFAULT_FILTER, nullptr, Tag(2), ReleaseAndLookUp});  // replaces 1
    registry.SetCurrentContext(Key('B'));
    registry.SetCurrentContext(Key('A'));
    registry.FreeAll(Key('A'));  // releases 2; B is current afterwards
    EXPECT_EQ(g_released, (std::vector<intptr_t>{1, 2}));
    // While 1 is being replaced, the lookup already finds 2. While 2 is being freed, it finds
    // nothing.
    EXPECT_EQ(g_seenDuringRelease, (std::vector<void*>{Tag(2), nullptr}));
    // Both records are gone by now, so the registry's destructor has no release function left to
    // call through this null pointer.
    g_reentered = nullptr;
}

TEST(Registry, TheProcessHasOneRegistry)
{
    CTRContextInfo* first = CTRContextInfo::GetCTRContextInfo();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CTRContextInfo::GetCTRContextInfo(), first);
}

}  // namespace
