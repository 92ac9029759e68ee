// The VFS that gathers a database file's consecutive writes into large ones. It may call canvora/base,
// canvora/filters and SQLite: no GL.
#include "GatheringVfs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <unistd.h>

struct GatheringVfs::File : WrappedFile {
    GatheringVfs* owner;
    bool gather;
    unsigned char* buffer = nullptr;
    std::size_t used = 0;
    sqlite3_int64 start = 0;
    int error = SQLITE_OK;  // the first failed write of gathered bytes
    int hintFd = -1;        // the same file, for starting its writeback (not for reading or writing)
};

namespace {

constexpr int Aligned(std::size_t n) { return static_cast<int>((n + 15) & ~std::size_t(15)); }

// SQLite's unix VFS writes at most 128 KiB - 1 bytes a call (it masks larger amounts), so gathered bytes go down
// in pieces ending on 64 KiB boundaries: aligned, each can land in the page cache as one large folio.
constexpr sqlite3_int64 kPiece = 64 * 1024;

} // namespace

GatheringVfs::GatheringVfs(std::size_t gatherBytes)
    : m_nGatherBytes(std::max<std::size_t>(gatherBytes, 4096))
{
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base)
        return;
    char name[48];
    std::snprintf(name, sizeof name, "tavrin-gather-%p", static_cast<void*>(this));
    m_strName = name;
    InitPassThrough(base, m_strName.c_str());
    m_vfs.szOsFile = Aligned(sizeof(File)) + m_pBase->szOsFile;
    m_vfs.xOpen = Open;
    m_bRegistered = sqlite3_vfs_register(&m_vfs, 0) == SQLITE_OK;
}

GatheringVfs::~GatheringVfs()
{
    if (m_bRegistered)
        sqlite3_vfs_unregister(&m_vfs);
}

// ---- The VFS: everything but opening goes to the wrapped one (PassThroughVfs) ----

int GatheringVfs::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    // Version 1 methods: no shared memory and no mapping, so every byte written passes through Write.
    static const sqlite3_io_methods methods = {
        1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
        DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GatheringVfs* self = static_cast<GatheringVfs*>(Wrapper(vfs));
    File* f = new (file) File{};
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + Aligned(sizeof(File)));
    f->owner = self;
    f->gather = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    std::memset(f->real, 0, size_t(self->m_pBase->szOsFile));
    const int rc = self->m_pBase->xOpen(self->m_pBase, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes only files whose methods are set; the wrapped file may have been left half open.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->~File();
        return rc;
    }
    if (f->gather && name)
        f->hintFd = ::open(name, O_RDONLY | O_CLOEXEC);
    f->base.pMethods = &methods;
    return SQLITE_OK;
}

// ---- Files ----

int GatheringVfs::WriteThrough(File* f, const unsigned char* data, std::size_t size, sqlite3_int64 offset)
{
    int rc = SQLITE_OK;
    for (std::size_t done = 0; done < size && rc == SQLITE_OK;) {
        const sqlite3_int64 at = offset + sqlite3_int64(done);
        const std::size_t piece = std::min(std::size_t(kPiece - at % kPiece), size - done);
        rc = f->real->pMethods->xWrite(f->real, data + done, static_cast<int>(piece), at);
        if (f->gather)
            f->owner->m_nWrites.fetch_add(1, std::memory_order_relaxed);
        done += piece;
    }
    // The file is synced once it is written; the disk can take these bytes while the next are being gathered.
    if (rc == SQLITE_OK && f->hintFd >= 0)
        sync_file_range(f->hintFd, offset, sqlite3_int64(size), SYNC_FILE_RANGE_WRITE);
    return rc;
}

int GatheringVfs::Flush(File* f)
{
    if (f->used == 0 || f->error != SQLITE_OK)
        return f->error;
    f->error = WriteThrough(f, f->buffer, f->used, f->start);
    f->used = 0;
    return f->error;
}

int GatheringVfs::Close(sqlite3_file* file)
{
    File* f = reinterpret_cast<File*>(file);
    const int flushed = Flush(f);
    const int rc = f->real->pMethods->xClose(f->real);
    if (f->hintFd >= 0)
        ::close(f->hintFd);
    std::free(f->buffer);
    f->~File();
    return flushed != SQLITE_OK ? flushed : rc;
}

int GatheringVfs::Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    File* f = reinterpret_cast<File*>(file);
    if (const int rc = Flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xRead(f->real, out, amount, offset);
}

int GatheringVfs::Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File* f = reinterpret_cast<File*>(file);
    if (f->error != SQLITE_OK)
        return f->error;
    const std::size_t n = static_cast<std::size_t>(amount);
    const std::size_t capacity = f->owner->m_nGatherBytes;
    if (f->gather && f->used > 0 && offset == f->start + sqlite3_int64(f->used) && f->used + n <= capacity) {
        std::memcpy(f->buffer + f->used, data, n);
        f->used += n;
        return SQLITE_OK;
    }
    // Not the next bytes, or no room: what is gathered goes first, so writes reach the file in their order.
    if (const int rc = Flush(f); rc != SQLITE_OK)
        return rc;
    if (f->gather && !f->buffer && n < capacity)
        f->buffer = static_cast<unsigned char*>(std::malloc(capacity));
    if (!f->gather || !f->buffer || n >= capacity)
        return WriteThrough(f, static_cast<const unsigned char*>(data), n, offset);
    std::memcpy(f->buffer, data, n);
    f->used = n;
    f->start = offset;
    return SQLITE_OK;
}

int GatheringVfs::Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    File* f = reinterpret_cast<File*>(file);
    if (const int rc = Flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xTruncate(f->real, size);
}

int GatheringVfs::Sync(sqlite3_file* file, int flags)
{
    File* f = reinterpret_cast<File*>(file);
    if (const int rc = Flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xSync(f->real, flags);
}

int GatheringVfs::FileSize(sqlite3_file* file, sqlite3_int64* out)
{
    File* f = reinterpret_cast<File*>(file);
    if (f->error != SQLITE_OK)
        return f->error;
    const int rc = f->real->pMethods->xFileSize(f->real, out);
    if (rc == SQLITE_OK && f->used > 0)
        *out = std::max(*out, f->start + sqlite3_int64(f->used));
    return rc;
}

int GatheringVfs::Unlock(sqlite3_file* file, int level)
{
    // Another connection may read the file once the lock is given up.
    File* f = reinterpret_cast<File*>(file);
    Flush(f);
    return f->real->pMethods->xUnlock(f->real, level);
}
