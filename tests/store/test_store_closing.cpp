// Closing a document while its writes fail: the store keeps retrying for a few seconds before it gives
// the queue up; room that comes back within them gets every queued item into the file, and otherwise it
// says on stdout how many items it could not write. The crash VFS of the test support stands in for a
// full disk; a folder made read-only refuses the journal.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <CrashVfs.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavrin::test;

namespace {

constexpr int kCells = 1200; // more than two save batches
constexpr int kEvents = 5;
constexpr std::chrono::milliseconds kClosingRetryTime{5000};
constexpr int kRoomNeverReturns = -1;

EVENT_INFO StrokeEvent(int index) {
    EVENT_INFO e;
    e.EventIndex = index;
    e.EventClass = 5;
    e.StrokeID = 2;
    e.FileName = "queued";
    return e;
}

struct Failure {
    const char* name;
    bool fullDisk; // otherwise the folder is made read-only
};

class StoreClosing : public ::testing::Test {
protected:
    void SetUp() override { CDatabase::ConfigureSQLiteOnce(); } // before the crash VFS goes in
    void TearDown() override { CrashVfs::Instance().Uninstall(); }
    TempDir m_dir;
};

TEST_F(StoreClosing, ClosingWhileWritesFailRetriesThenWritesEverythingOrSaysWhatIsLost) {
    bool skipped = false;
    int run = 0;
    for (Failure failure : {Failure{"full disk", true}, Failure{"read-only folder", false}}) {
        for (int roomAfterMs : {1500, kRoomNeverReturns}) {
            SCOPED_TRACE(std::string(failure.name) + ", room back after " + std::to_string(roomAfterMs) + " ms");
            const std::string folder = m_dir.file("run" + std::to_string(++run));
            std::filesystem::create_directory(folder);
            const std::string path = folder + "/doc.trdb";
            if (failure.fullDisk)
                CrashVfs::Instance().Install(static_cast<uint32_t>(run));
            auto store = std::make_unique<CDatabase>(path.c_str(), 8000);
            ASSERT_TRUE(store->IsOpen());
            store->SaveCellInfo(PatternCell(1).data(), 0, 0, 1, 1);
            store->WaitFinfishSaving();
            ASSERT_EQ(0, store->GetFailedWriteCount());

            std::unique_ptr<ReadOnlyGuard> guard;
            if (failure.fullDisk) {
                CrashVfs::Instance().FailWrites(true);
            } else {
                guard = std::make_unique<ReadOnlyGuard>(folder);
                if (!guard->Works()) {
                    guard.reset();
                    skipped = true;
                    continue;
                }
            }
            testing::internal::CaptureStdout();
            for (int i = 0; i < kCells; ++i)
                store->SaveCellInfo(PatternCell(100 + i).data(), i, 1, 2, 1);
            for (int i = 1; i <= kEvents; ++i)
                store->SaveEventInfo(StrokeEvent(i));
            store->WaitFinfishSaving(); // returns while writes fail
            const int failing = store->GetFailedWriteCount();

            std::thread room;
            if (roomAfterMs != kRoomNeverReturns)
                room = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(roomAfterMs));
                    if (failure.fullDisk)
                        CrashVfs::Instance().FailWrites(false);
                    else
                        guard.reset();
                });
            const auto start = std::chrono::steady_clock::now();
            store.reset(); // the close
            const auto took = std::chrono::steady_clock::now() - start;
            if (room.joinable())
                room.join();
            const std::string output = testing::internal::GetCapturedStdout();
            if (failure.fullDisk) {
                CrashVfs::Instance().FailWrites(false);
                CrashVfs::Instance().Uninstall();
            }
            guard.reset();

            EXPECT_EQ(kCells + kEvents, failing);
            EXPECT_NE(std::string::npos, output.find("Error5:"));
            RawDb raw(path);
            EXPECT_EQ((std::vector<std::string>{"ok|"}), raw.TextRows("PRAGMA integrity_check"));
            if (roomAfterMs != kRoomNeverReturns) {
                EXPECT_EQ(std::string::npos, output.find("Error5:closed with")) << output;
                EXPECT_EQ(1 + kCells, raw.Count("StrokesDataInfo"));
                EXPECT_EQ(kEvents, raw.Count("EventDataInfo"));
                EXPECT_GE(took, std::chrono::milliseconds(roomAfterMs));
                EXPECT_LT(took, kClosingRetryTime);
            } else {
                EXPECT_NE(std::string::npos,
                          output.find("Error5:closed with " + std::to_string(kCells + kEvents) + " items unwritten"))
                    << output;
                EXPECT_EQ(1, raw.Count("StrokesDataInfo"));
                EXPECT_EQ(0, raw.Count("EventDataInfo"));
                EXPECT_GE(took, kClosingRetryTime);
            }
        }
    }
    if (skipped)
        GTEST_SKIP() << "this system cannot make a folder read-only for the test; the full disk ran";
}

// While the disk refuses writes the count never reads 0; the first 0 comes once all of it is in the file.
TEST_F(StoreClosing, TheFailedCountStaysUntilTheLastFailedItemIsWritten) {
    const std::string path = m_dir.file("count.trdb");
    CrashVfs::Instance().Install(17);
    CDatabase store(path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    store.SaveCellInfo(PatternCell(1).data(), 0, 0, 1, 1);
    store.WaitFinfishSaving();
    testing::internal::CaptureStdout();
    CrashVfs::Instance().FailWrites(true);
    for (int i = 0; i < kCells; ++i)
        store.SaveCellInfo(PatternCell(100 + i).data(), i, 1, 2, 1);
    store.WaitFinfishSaving();
    EXPECT_EQ(kCells, store.GetFailedWriteCount());
    // Several failed tries, then room again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(kCells, store.GetFailedWriteCount());
    CrashVfs::Instance().FailWrites(false);
    int reading = -1;
    for (int i = 0; i < 20000 && (reading = store.GetFailedWriteCount()) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    ASSERT_EQ(0, reading);
    RawDb raw(path);
    EXPECT_EQ(1 + kCells, raw.Count("StrokesDataInfo"));
    testing::internal::GetCapturedStdout();
}

} // namespace
