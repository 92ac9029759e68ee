// The failed-write count while a full disk gets room again (the crash VFS of the test support beneath the
// store): it stays non-zero until the last item that waited behind the failure is in the file.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <CrashVfs.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace tavrin::test;

namespace {

constexpr int kCells = 1200; // more than two save batches
class StoreFailedCount : public ::testing::Test {
protected:
    void SetUp() override { CDatabase::ConfigureSQLiteOnce(); } // before the crash VFS goes in
    void TearDown() override { CrashVfs::Instance().Uninstall(); }
    TempDir m_dir;
};

// While the disk refuses writes the count never reads 0; the first 0 comes once all of it is in the file.
TEST_F(StoreFailedCount, TheFailedCountStaysUntilTheLastFailedItemIsWritten) {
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
