// An SQLite VFS for crash tests. It wraps the default VFS and keeps every write since a file's last sync
// in memory, as a disk's cache would; reads see those writes. At a chosen write or sync it "cuts the
// power": the unsynced writes are dropped, torn (only some sectors written, the last of them in part) or
// written, in a random order, and the files are left as the disk would then hold them; every later call
// fails. It can also refuse writes (a full disk) and accept them again.
//
// Call CDatabase::ConfigureSQLiteOnce() (or otherwise initialise SQLite) before Install: re-initialising
// SQLite makes its own VFS the default again.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PassThroughVfs.h"

namespace tavrin::test {

class CrashVfs : private PassThroughVfs {
public:
    static CrashVfs& Instance();

    // Becomes the default VFS with a fresh state; the choices at a cut follow the seed.
    void Install(uint32_t seed);
    // Writes out what is still unsynced (as the system would in time) and gives the default back.
    void Uninstall();

    // The power goes off just before the n-th write or sync from now (1 for the next one).
    void CutPowerAfter(uint64_t operations);
    void CutPowerNow();
    bool IsCut();
    // Writes and syncs seen since Install.
    uint64_t Operations();

    // While set, writes fail with SQLITE_FULL and change nothing.
    void FailWrites(bool fail);

    // While held, every sync waits until syncs are let go, or until the bound has passed (a store that waits
    // for its own sync then goes on instead of hanging); how many wait is counted.
    void HoldSyncs(std::chrono::milliseconds bound);
    void ReleaseSyncs();
    int SyncsWaiting();

    // The database file's bytes when its last transaction ended (its journal deleted), if one did.
    std::optional<std::vector<unsigned char>> LastCommitted(const std::string& path);

private:
    struct Write {
        int64_t offset;
        std::vector<unsigned char> bytes;
    };
    struct FileState {
        std::vector<Write> unsynced;
    };
    struct File : WrappedFile {
        std::string key;
    };

    CrashVfs();
    static CrashVfs& Of(sqlite3_vfs* vfs) { return *static_cast<CrashVfs*>(Wrapper(vfs)); }
    static CrashVfs& Of(sqlite3_file* file);

    // Counts a write or sync; true when the power goes off at it (the cut is then done).
    bool CountAndMaybeCutLocked();
    void WaitWhileSyncsHeld();
    void CutLocked();
    void WriteOutLocked(const std::string& path, const std::vector<Write>& writes);
    std::vector<unsigned char> ImageLocked(const std::string& path);
    int64_t LogicalSizeLocked(File* f);

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags);
    static int Delete(sqlite3_vfs*, const char* name, int syncDir);

    static int Close(sqlite3_file*);
    static int Read(sqlite3_file*, void* out, int amount, sqlite3_int64 offset);
    static int WriteTo(sqlite3_file*, const void* data, int amount, sqlite3_int64 offset);
    static int Truncate(sqlite3_file*, sqlite3_int64 size);
    static int Sync(sqlite3_file*, int flags);
    static int FileSize(sqlite3_file*, sqlite3_int64* out);
    static int SectorSize(sqlite3_file*);
    static int DeviceCharacteristics(sqlite3_file*);

    sqlite3_io_methods m_methods{};
    bool m_bRegistered = false;

    std::mutex m_mutex;
    std::map<std::string, FileState> m_files;
    std::map<std::string, std::vector<unsigned char>> m_committed;
    std::mt19937 m_rng;
    uint64_t m_nOperations = 0;
    uint64_t m_nCutAt = 0; // 0: no cut armed
    bool m_bCut = false;
    bool m_bFailWrites = false;
    uint64_t m_nUnnamed = 0;

    std::mutex m_holdMutex;
    std::condition_variable m_holdReleased;
    bool m_bHoldingSyncs = false;
    std::chrono::milliseconds m_holdBound{0};
    int m_nSyncsWaiting = 0;
};

} // namespace tavrin::test
