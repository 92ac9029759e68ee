// Closing a document while its writes fail: the store keeps retrying (5 s unless a shorter time is set)
// before it gives the queue up; room that comes back within them gets every queued item into the file,
// and otherwise it says on stdout how many items it could not write. The crash VFS of the test support
// stands in for a full disk; a folder made read-only refuses the journal.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <CrashVfs.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tavrin::test;
using std::chrono::milliseconds;

namespace {

constexpr int kCells = 1200; // more than two save batches
constexpr int kEvents = 5;
constexpr milliseconds kDefaultClosingRetryTime{5000};
constexpr milliseconds kLongestClosingPause{100};
constexpr int kRoomNeverReturns = -1;

EVENT_INFO StrokeEvent(int index) {
    EVENT_INFO e;
    e.EventIndex = index;
    e.EventClass = 5;
    e.StrokeID = 2;
    e.FileName = "queued";
    return e;
}

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct Closing {
    const char* name;
    bool fullDisk;                        // otherwise the folder is made read-only
    std::optional<milliseconds> retryTime; // none: the store's own
    int roomAfterMs;                      // when the failure ends, from the start of the close
};

class StoreClosing : public ::testing::Test {
protected:
    void SetUp() override { CDatabase::ConfigureSQLiteOnce(); } // before the crash VFS goes in
    void TearDown() override { CrashVfs::Instance().Uninstall(); }
    TempDir m_dir;
};

TEST_F(StoreClosing, ClosingWhileWritesFailRetriesThenWritesEverythingOrSaysWhatIsLost) {
    const Closing cases[] = {
        {"full disk, room back in time", true, milliseconds(10000), 300},
        {"full disk, no room", true, milliseconds(1000), kRoomNeverReturns},
        {"full disk, no room, the store's own retry time", true, std::nullopt, kRoomNeverReturns},
        {"read-only folder, writable in time", false, milliseconds(10000), 300},
        {"read-only folder, never writable", false, milliseconds(1000), kRoomNeverReturns},
    };
    bool skipped = false;
    int run = 0;
    for (const Closing& c : cases) {
        SCOPED_TRACE(c.name);
        const milliseconds retryTime = c.retryTime.value_or(kDefaultClosingRetryTime);
        const std::string folder = m_dir.file("run" + std::to_string(++run));
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/doc.trdb";
        if (c.fullDisk)
            CrashVfs::Instance().Install(static_cast<uint32_t>(run));
        auto store = std::make_unique<CDatabase>(path.c_str(), 8000);
        ASSERT_TRUE(store->IsOpen());
        if (c.retryTime)
            store->SetClosingRetryTime(*c.retryTime);
        store->SaveCellInfo(PatternCell(1).data(), 0, 0, 1, 1);
        store->WaitFinfishSaving();
        ASSERT_EQ(0, store->GetFailedWriteCount());

        std::unique_ptr<ReadOnlyGuard> guard;
        if (c.fullDisk) {
            CrashVfs::Instance().FailWrites(true);
        } else {
            guard = std::make_unique<ReadOnlyGuard>(folder);
            if (!guard->Works()) {
                guard.reset();
                store.reset();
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
        const std::string beforeClose = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();

        std::thread room;
        if (c.roomAfterMs != kRoomNeverReturns)
            room = std::thread([&] {
                std::this_thread::sleep_for(milliseconds(c.roomAfterMs));
                if (c.fullDisk)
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
        if (c.fullDisk) {
            CrashVfs::Instance().FailWrites(false);
            CrashVfs::Instance().Uninstall();
        }
        guard.reset();

        EXPECT_EQ(kCells + kEvents, failing);
        EXPECT_NE(std::string::npos, beforeClose.find("Error5:"));
        // Each failed try prints its failure: pauses of at most 100 ms make several tries while it waits.
        const int tries = Occurrences(output, "Error5:") - Occurrences(output, "Error5:closed with");
        const milliseconds failingFor =
            c.roomAfterMs == kRoomNeverReturns ? retryTime : milliseconds(c.roomAfterMs);
        EXPECT_GE(tries, failingFor / kLongestClosingPause / 2) << output;
        RawDb raw(path);
        EXPECT_EQ((std::vector<std::string>{"ok|"}), raw.TextRows("PRAGMA integrity_check"));
        if (c.roomAfterMs != kRoomNeverReturns) {
            EXPECT_EQ(std::string::npos, output.find("Error5:closed with")) << output;
            EXPECT_EQ(1 + kCells, raw.Count("StrokesDataInfo"));
            EXPECT_EQ(kEvents, raw.Count("EventDataInfo"));
            EXPECT_GE(took, milliseconds(c.roomAfterMs));
            EXPECT_LT(took, retryTime);
        } else {
            EXPECT_EQ(1, Occurrences(output, "Error5:closed with " + std::to_string(kCells + kEvents) +
                                                 " items unwritten\n"))
                << output;
            EXPECT_EQ(1, raw.Count("StrokesDataInfo"));
            EXPECT_EQ(0, raw.Count("EventDataInfo"));
            EXPECT_GE(took, retryTime);
            EXPECT_LT(took, retryTime + milliseconds(2000)); // the last try may be slow on a loaded machine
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
