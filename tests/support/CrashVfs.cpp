/*
 * Keeps each file's writes in memory until that file is synced, so a simulated power cut can
 * decide which of them reach the disk. WriteTo queues bytes in m_files under the file's key, Read
 * and FileSize answer from the real file overlaid with that queue, and Sync moves the queue into
 * the real file. A cut replays a random part of every queue, empties them and sets m_bCut, after
 * which file operations other than closing are refused. Methods ending in Locked expect the caller
 * to hold m_mutex; holding syncs back uses its own mutex, so waiting blocks no other file.
 */
#include "CrashVfs.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <new>
#include <numeric>
#include <unistd.h>

namespace tavrin::test {

namespace {

// The unit in which CutLocked tears a write, and also the sector size reported to SQLite, so both
// sides work from the same figure.
constexpr int64_t kSector = 512;

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

CrashVfs& CrashVfs::Instance()
{
    // SQLite keeps the pointer to m_vfs after registration, so the object has to live as long as
    // the process; a local static does.
    static CrashVfs vfs;
    return vfs;
}

// One instance serves all handles, so the handle itself need not be looked at.
CrashVfs& CrashVfs::Of(sqlite3_file*) { return Instance(); }

CrashVfs::CrashVfs()
{
    InitPassThrough(sqlite3_vfs_find("unix"), "tavrin-crash");
    // SQLite allocates this many bytes for each handle: our File first, the wrapped VFS's own
    // handle directly behind it. Open computes the second address from the same layout, so the two
    // must change together.
    m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_pBase->szOsFile;
    m_vfs.xOpen = Open;
    m_vfs.xDelete = Delete;

    // Version 1: no shared memory and no memory mapping, so every byte goes through Read and WriteTo.
    m_methods.iVersion = 1;
    m_methods.xClose = Close;
    m_methods.xRead = Read;
    m_methods.xWrite = WriteTo;
    m_methods.xTruncate = Truncate;
    m_methods.xSync = Sync;
    m_methods.xFileSize = FileSize;
    m_methods.xLock = Lock;
    m_methods.xUnlock = Unlock;
    m_methods.xCheckReservedLock = CheckReservedLock;
    m_methods.xFileControl = FileControl;
    m_methods.xSectorSize = SectorSize;
    m_methods.xDeviceCharacteristics = DeviceCharacteristics;
}

void CrashVfs::Install(uint32_t seed)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Queues and snapshots of an earlier run must go, or the new run would read writes that
        // belong to old files.
        m_files.clear();
        m_committed.clear();
        m_rng.seed(seed);
        m_nOperations = 0;
        m_nCutAt = 0;
        m_bCut = false;
        m_bFailWrites = false;
    }
    sqlite3_vfs_register(&m_vfs, 1);
}

void CrashVfs::Uninstall()
{
    // Comes first so that syncs still being held wake up and finish instead of sitting out their
    // bound.
    ReleaseSyncs();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // After a cut m_files is already empty, so nothing is added to what the cut left on disk.
        // m_bCut and m_committed stay as they are, so IsCut and LastCommitted still answer until
        // the next Install.
        for (const auto& [path, state] : m_files)
            WriteOutLocked(path, state.unsynced);
        m_files.clear();
        m_nCutAt = 0;
        m_bFailWrites = false;
    }
    sqlite3_vfs_register(m_pBase, 1);
}

void CrashVfs::HoldSyncs(std::chrono::milliseconds bound)
{
    std::lock_guard<std::mutex> lock(m_holdMutex);
    m_bHoldingSyncs = true;
    m_holdBound = bound;
}

void CrashVfs::ReleaseSyncs()
{
    {
        std::lock_guard<std::mutex> lock(m_holdMutex);
        m_bHoldingSyncs = false;
    }
    m_holdReleased.notify_all();
}

int CrashVfs::SyncsWaiting()
{
    std::lock_guard<std::mutex> lock(m_holdMutex);
    return m_nSyncsWaiting;
}

void CrashVfs::WaitWhileSyncsHeld()
{
    std::unique_lock<std::mutex> lock(m_holdMutex);
    if (!m_bHoldingSyncs)
        return;
    ++m_nSyncsWaiting;
    // Ends on release or when the bound runs out; in both cases the sync goes on normally. The
    // wait gives up m_holdMutex, which lets ReleaseSyncs and SyncsWaiting in.
    m_holdReleased.wait_for(lock, m_holdBound, [this] { return !m_bHoldingSyncs; });
    --m_nSyncsWaiting;
}

void CrashVfs::CutPowerAfter(uint64_t operations)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With 10 operations counted, an argument of 3 gives 13: operations 11 and 12 pass and the
    // 13th triggers the cut. Zero is raised to 1, since a target equal to the present count would
    // already be behind and never match.
    m_nCutAt = m_nOperations + std::max<uint64_t>(operations, 1);
}

void CrashVfs::CutPowerNow()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bCut)
        CutLocked();
}

bool CrashVfs::IsCut()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bCut;
}

uint64_t CrashVfs::Operations()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nOperations;
}

void CrashVfs::FailWrites(bool fail)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFailWrites = fail;
}

// The path must be spelled as SQLite passed it to the VFS, because the key is the journal's name
// without its suffix.
std::optional<std::vector<unsigned char>> CrashVfs::LastCommitted(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_committed.find(path);
    if (it == m_committed.end())
        return std::nullopt;
    return it->second;
}

bool CrashVfs::CountAndMaybeCutLocked()
{
    ++m_nOperations;
    // The count goes up before the comparison, so the operation that reaches the target is itself
    // lost: its caller returns an error without carrying it out.
    if (m_nCutAt == 0 || m_nOperations != m_nCutAt)
        return false;
    CutLocked();
    return true;
}

// Each unsynced write is dropped, torn or kept, and the survivors reach the disk in a random order.
void CrashVfs::CutLocked()
{
    // The map is walked in key order, so the random draws depend on the seed and the queued
    // writes, not on the order in which files were opened.
    for (auto& [path, state] : m_files) {
        std::vector<size_t> order(state.unsynced.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::shuffle(order.begin(), order.end(), m_rng);
        std::vector<Write> survivors;
        for (size_t i : order) {
            Write& w = state.unsynced[i];
            const int64_t length = static_cast<int64_t>(w.bytes.size());
            switch (m_rng() % 3) {
            case 0:
                break;
            case 1:
                survivors.push_back(std::move(w));
                break;
            default: {
                // A 4096-byte write has 8 sectors; draws of 3 and 100 keep 3 * 512 + 100 = 1636
                // bytes from its start. A 28-byte write has one sector, so a draw of 300 is capped
                // at 28 and the write survives whole, while a draw of 0 drops it.
                const int64_t sectors = (length + kSector - 1) / kSector;
                const int64_t kept = std::min<int64_t>(
                    length, static_cast<int64_t>(m_rng() % sectors) * kSector + static_cast<int64_t>(m_rng() % kSector));
                if (kept > 0) {
                    w.bytes.resize(static_cast<size_t>(kept));
                    survivors.push_back(std::move(w));
                }
            }
            }
        }
        // Survivors are still in shuffled order, so where two writes overlap, the older one may
        // end up on top.
        WriteOutLocked(path, survivors);
    }
    m_files.clear();
    m_bCut = true;
}

void CrashVfs::WriteOutLocked(const std::string& path, const std::vector<Write>& writes)
{
    if (writes.empty() || path.rfind("temp:", 0) == 0)
        return;
    // Opened by path because the queue may outlive its handle. Without O_CREAT, a file that no
    // longer exists is not brought back.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const Write& w : writes) {
        const ssize_t n = ::pwrite(fd, w.bytes.data(), w.bytes.size(), static_cast<off_t>(w.offset));
        (void)n;
    }
    ::close(fd);
}

std::vector<unsigned char> CrashVfs::ImageLocked(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto it = m_files.find(path);
    if (it == m_files.end())
        return image;
    // Applied in the order written, so later bytes win. A write beyond the end grows the image
    // with zeros: 4096 bytes on disk plus 4096 bytes at offset 8192 give 12288, with zeros in
    // between.
    for (const Write& w : it->second.unsynced) {
        const size_t end = static_cast<size_t>(w.offset) + w.bytes.size();
        if (image.size() < end)
            image.resize(end);
        std::memcpy(image.data() + w.offset, w.bytes.data(), w.bytes.size());
    }
    return image;
}

// The size SQLite should see: the real file's size or the furthest end of a queued write,
// whichever is larger.
int64_t CrashVfs::LogicalSizeLocked(File* f)
{
    sqlite3_int64 size = 0;
    if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK)
        size = 0;
    auto it = m_files.find(f->key);
    if (it != m_files.end())
        for (const Write& w : it->second.unsynced)
            size = std::max<sqlite3_int64>(size, w.offset + static_cast<sqlite3_int64>(w.bytes.size()));
    return size;
}

// ---- The VFS ----

int CrashVfs::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    CrashVfs& self = Of(vfs);
    // SQLite hands over raw memory, and File holds a std::string, so it is constructed in place
    // and destroyed by hand on each failure path here and in Close.
    File* f = new (file) File{};
    // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until the
    // real open has succeeded.
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
    {
        std::lock_guard<std::mutex> lock(self.m_mutex);
        // SQLite passes a null name for temporary files; the counter gives each its own key, and
        // so its own queue.
        f->key = name ? std::string(name) : "temp:" + std::to_string(++self.m_nUnnamed);
        if (self.m_bCut) {
            f->~File();
            return SQLITE_CANTOPEN;
        }
    }
    const int rc = self.m_pBase->xOpen(self.m_pBase, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->~File();
        file->pMethods = nullptr;
        return rc;
    }
    f->base.pMethods = &self.m_methods;
    return SQLITE_OK;
}

int CrashVfs::Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    CrashVfs& self = Of(vfs);
    std::lock_guard<std::mutex> lock(self.m_mutex);
    if (self.m_bCut)
        return SQLITE_IOERR_DELETE;
    const std::string path(name);
    // A rollback journal goes when its transaction has ended: the database then holds a committed state.
    const std::string journal = "-journal";
    if (EndsWith(path, journal)) {
        const std::string database = path.substr(0, path.size() - journal.size());
        // Taken with the queued writes included and before the journal is removed. For
        // "a.db-journal" the snapshot is stored under "a.db".
        self.m_committed[database] = self.ImageLocked(database);
    }
    // Drops the queue too, or a new file of the same name would inherit the deleted file's writes.
    self.m_files.erase(path);
    (void)syncDir; // deletes are on the disk at once here, as the model has it
    return self.m_pBase->xDelete(self.m_pBase, name, 0);
}

// ---- Files ----

int CrashVfs::Close(sqlite3_file* file)
{
    // Has no check for a cut: handles must still close afterwards so that a test can reopen the
    // files.
    File* f = reinterpret_cast<File*>(file);
    CrashVfs& self = Of(file);
    const int rc = f->real->pMethods->xClose(f->real);
    {
        // A closed file's unsynced writes stay in the cache; a nameless one is gone with its handle.
        std::lock_guard<std::mutex> lock(self.m_mutex);
        if (f->key.rfind("temp:", 0) == 0)
            self.m_files.erase(f->key);
    }
    f->~File();
    return rc;
}

int CrashVfs::Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    File* f = reinterpret_cast<File*>(file);
    CrashVfs& self = Of(file);
    std::lock_guard<std::mutex> lock(self.m_mutex);
    if (self.m_bCut)
        return SQLITE_IOERR_READ;
    const int rc = f->real->pMethods->xRead(f->real, out, amount, offset);
    // A short read is no failure yet, because the missing bytes may exist only in the queue. The
    // final result is decided below from the logical size.
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    auto* bytes = static_cast<unsigned char*>(out);
    auto it = self.m_files.find(f->key);
    if (it != self.m_files.end()) {
        for (const Write& w : it->second.unsynced) {
            // Copies only the overlap. Reading 4096 bytes at 4096 against a 4096-byte write at
            // 6144 gives the range 6144 to 8192: 2048 bytes, placed 2048 into the buffer.
            const int64_t from = std::max<int64_t>(offset, w.offset);
            const int64_t to = std::min<int64_t>(offset + amount, w.offset + static_cast<int64_t>(w.bytes.size()));
            if (from < to)
                std::memcpy(bytes + (from - offset), w.bytes.data() + (from - w.offset), static_cast<size_t>(to - from));
        }
    }
    const int64_t size = self.LogicalSizeLocked(f);
    if (offset + amount <= size)
        return SQLITE_OK;
    // With a size of 1000, reading 512 bytes at 800 leaves 200 valid and zeroes the other 312.
    // SQLite expects the unread part of a short read to be zeroed. An offset past the end gives 0
    // valid bytes.
    const int64_t valid = std::max<int64_t>(0, size - offset);
    std::memset(bytes + valid, 0, static_cast<size_t>(amount - valid));
    return SQLITE_IOERR_SHORT_READ;
}

int CrashVfs::WriteTo(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File* f = reinterpret_cast<File*>(file);
    CrashVfs& self = Of(file);
    std::lock_guard<std::mutex> lock(self.m_mutex);
    if (self.m_bCut || self.CountAndMaybeCutLocked())
        return SQLITE_IOERR_WRITE;
    // Tested after counting, so a refused write still appears in Operations and can still trigger
    // an armed cut.
    if (self.m_bFailWrites)
        return SQLITE_FULL;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The bytes are copied because the buffer belongs to SQLite and may be reused once this
    // returns.
    self.m_files[f->key].unsynced.push_back(Write{offset, std::vector<unsigned char>(bytes, bytes + amount)});
    return SQLITE_OK;
}

int CrashVfs::Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    File* f = reinterpret_cast<File*>(file);
    CrashVfs& self = Of(file);
    std::lock_guard<std::mutex> lock(self.m_mutex);
    if (self.m_bCut)
        return SQLITE_IOERR_TRUNCATE;
    auto it = self.m_files.find(f->key);
    if (it != self.m_files.end()) {
        auto& writes = it->second.unsynced;
        // The real file is cut at once, so queued writes must shrink with it, or a later sync
        // would grow the file again. For a size of 4096, a write at 4096 goes and a 1024-byte
        // write at 3584 keeps 512 bytes.
        writes.erase(std::remove_if(writes.begin(), writes.end(), [&](const Write& w) { return w.offset >= size; }),
                     writes.end());
        for (Write& w : writes)
            if (w.offset + static_cast<sqlite3_int64>(w.bytes.size()) > size)
                w.bytes.resize(static_cast<size_t>(size - w.offset));
    }
    return f->real->pMethods->xTruncate(f->real, size);
}

int CrashVfs::Sync(sqlite3_file* file, int flags)
{
    File* f = reinterpret_cast<File*>(file);
    CrashVfs& self = Of(file);
    // Outside the lock, so that reads and writes of other files go on meanwhile.
    self.WaitWhileSyncsHeld();
    std::lock_guard<std::mutex> lock(self.m_mutex);
    // Checked after the wait, since the power may have gone while this sync was held.
    if (self.m_bCut || self.CountAndMaybeCutLocked())
        return SQLITE_IOERR_FSYNC;
    auto it = self.m_files.find(f->key);
    if (it != self.m_files.end()) {
        // Written in queue order so that later overlapping writes win. If one fails, the queue is
        // kept whole and the next sync starts again from its first write.
        for (const Write& w : it->second.unsynced) {
            const int rc = f->real->pMethods->xWrite(f->real, w.bytes.data(), static_cast<int>(w.bytes.size()), w.offset);
            if (rc != SQLITE_OK)
                return rc;
        }
        self.m_files.erase(it);
    }
    // What is written out counts as on the disk from here; the real disk's own sync would only cost time.
    (void)flags;
    return SQLITE_OK;
}

int CrashVfs::FileSize(sqlite3_file* file, sqlite3_int64* out)
{
    File* f = reinterpret_cast<File*>(file);
    CrashVfs& self = Of(file);
    std::lock_guard<std::mutex> lock(self.m_mutex);
    if (self.m_bCut)
        return SQLITE_IOERR_FSTAT;
    *out = self.LogicalSizeLocked(f);
    return SQLITE_OK;
}

int CrashVfs::SectorSize(sqlite3_file*) { return static_cast<int>(kSector); }

// No atomic or ordered writes are promised, so SQLite relies on its journal and its syncs alone.
int CrashVfs::DeviceCharacteristics(sqlite3_file* file)
{
    File* f = reinterpret_cast<File*>(file);
    // Passes on only this one property, and only if the wrapped VFS reports it. It fits the model:
    // a torn write leaves the bytes outside its own range untouched.
    return f->real->pMethods->xDeviceCharacteristics(f->real) & SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

} // namespace tavrin::test
