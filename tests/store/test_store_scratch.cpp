// Scratch documents (a preview's, never reopened): not synced and journalled in memory, while every other
// document opened before, beside or after one stays fully synced with its journal on disk; what a scratch
// document is given still reaches its file.
#include "CDatabase.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using tavrin::test::TempDir;
using Durability = CDatabase::Durability;

namespace {

// SQLite's numbers for "PRAGMA synchronous".
constexpr int kSynchronousOff = 0;
constexpr int kSynchronousFull = 2;

// The journal name is compared as an exact string, so it has to be in the lower case SQLite uses
// when it reports its journal mode.
struct Expected {
    int synchronous;
    const char* journal;
};

Expected ExpectedFor(Durability durability)
{
    return durability == Durability::Scratch ? Expected{kSynchronousOff, "memory"}
                                             : Expected{kSynchronousFull, "delete"};
}

// The ASSERT leaves only this helper when the store is not open; the calling test carries on with
// its next statement. The text in what tells which store of which case failed.
void ExpectSettings(CDatabase& store, Durability durability, const std::string& what)
{
    ASSERT_TRUE(store.IsOpen()) << what;
    const Expected expected = ExpectedFor(durability);
    EXPECT_EQ(store.SynchronousSetting(), expected.synchronous) << what;
    EXPECT_EQ(store.JournalMode(), expected.journal) << what;
}

// Para3 repeats the index as a float, so a row read back can be checked against the index it was
// saved under. Small whole numbers such as 40 are exact in a float.
EVENT_INFO Event(int index)
{
    EVENT_INFO event;
    event.EventIndex = index;
    event.EventClass = 5;
    event.StrokeID = 1;
    event.Para3 = float(index);
    event.FileName = "point";
    return event;
}

TEST(StoreScratch, EachStoreHasTheSettingsOfItsOwnKindWhateverWasOpenedBeforeOrBeside)
{
    // Each row opens its stores in order, all kept open together, and checks every one after the last open.
    const struct {
        const char* name;
        std::vector<Durability> opens;
    } cases[] = {
        {"synced alone", {Durability::Synced}},
        {"scratch alone", {Durability::Scratch}},
        {"synced after scratch", {Durability::Scratch, Durability::Synced}},
        {"scratch after synced", {Durability::Synced, Durability::Scratch}},
        {"synced between scratches", {Durability::Scratch, Durability::Synced, Durability::Scratch}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Declared after dir, so it is destroyed first and the stores are gone before the folder
        // object is.
        std::vector<std::unique_ptr<CDatabase>> stores;
        for (size_t i = 0; i < c.opens.size(); ++i)
            stores.push_back(std::make_unique<CDatabase>(dir.file(std::to_string(i) + ".trdb").c_str(), 8000, false,
                                                         c.opens[i]));
        // Checking waits until all stores are open, so a setting that leaked from a later open
        // into an earlier store would show. In the last case store 1 must still report 2 and
        // "delete" after store 2 opened as scratch.
        for (size_t i = 0; i < stores.size(); ++i)
            ExpectSettings(*stores[i], c.opens[i], std::string(c.name) + ", store " + std::to_string(i));
    }
}

TEST(StoreScratch, ADocumentReopenedAsAUserDocumentAfterAScratchCloseIsSyncedAgain)
{
    TempDir dir;
    const std::string path = dir.file("reused.trdb");
    {
        // The inner block destroys this store before the same path is opened again below.
        CDatabase scratch(path.c_str(), 8000, true, Durability::Scratch);
        ExpectSettings(scratch, Durability::Scratch, "scratch");
        scratch.EndNewDocument();
    }
    // No durability is passed here, so this also checks that the default is Synced.
    CDatabase user(path.c_str(), 8000);
    ExpectSettings(user, Durability::Synced, "the same file as a user document");
}

TEST(StoreScratch, WhatAScratchDocumentIsGivenReachesItsFileWithoutAJournalFile)
{
    TempDir dir;
    const std::string path = dir.file("scratch.trdb");
    constexpr int kEvents = 40;
    {
        CDatabase scratch(path.c_str(), 8000, true, Durability::Scratch);
        ASSERT_TRUE(scratch.IsOpen());
        scratch.EndNewDocument();
        for (int i = 1; i <= kEvents; ++i)
            ASSERT_EQ(scratch.SaveEventInfo(Event(i)), 0);
        // Saving only queues the events for the save thread, so the checks below have to wait for
        // it.
        scratch.WaitFinfishSaving();
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        EXPECT_EQ(scratch.GetMaxEventIndex(), kEvents);
    }
    CDatabase reopened(path.c_str(), 8000);
    ASSERT_TRUE(reopened.IsOpen());
    EXPECT_EQ(reopened.GetMaxEventIndex(), kEvents);
    EVENT_INFO last;
    // Class 5 is what Event() gives each row, so the newest match is index 40 with Para3 40.0.
    ASSERT_EQ(reopened.GetMaxEventFromClass(last, 5, -1, -1), 0);
    EXPECT_EQ(last.EventIndex, kEvents);
    EXPECT_EQ(last.Para3, float(kEvents));
}

TEST(StoreScratch, AClosedStoreAnswersNoSettings)
{
    TempDir dir;
    // A folder cannot be opened as a database.
    CDatabase closed(dir.path().c_str(), 8000, false, Durability::Scratch);
    ASSERT_FALSE(closed.IsOpen());
    // -1 cannot be mistaken for a real setting, since 0 already means synchronous off.
    EXPECT_EQ(closed.SynchronousSetting(), -1);
    EXPECT_EQ(closed.JournalMode(), "");
}

} // namespace
