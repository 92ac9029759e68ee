// A VFS for writing a database file in one pass. It wraps the VFS that is the default when it is made and
// gathers consecutive writes to a main database file into large ones, so a file written page by page costs a
// few system calls instead of one per page; the system is told to start writing each gathered piece to disk at
// once, so the sync that ends the writing has little left to wait for. Reads, syncs, truncation, unlocking and
// closing see every write made before them. An error writing gathered bytes is kept: that call and every later
// write, read, sync or truncation of the file fail, so the sync that ends the writing reports it at the latest.
//
// Each object registers under a name of its own (never as the default) for its lifetime; connections opened
// through it must be closed before it goes. It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "PassThroughVfs.h"

class GatheringVfs : private PassThroughVfs {
public:
    explicit GatheringVfs(std::size_t gatherBytes = std::size_t(1) << 20);
    ~GatheringVfs();
    GatheringVfs(const GatheringVfs&) = delete;
    GatheringVfs& operator=(const GatheringVfs&) = delete;

    // The name for sqlite3_open_v2, or null when no VFS could be registered.
    const char* Name() const { return m_bRegistered ? m_strName.c_str() : nullptr; }

    // Writes that reached the wrapped VFS from main database files (a measure of the gathering).
    long long WrittenBlocks() const { return m_nWrites.load(); }

private:
    struct File;
    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags);

    static int Close(sqlite3_file*);
    static int Read(sqlite3_file*, void* out, int amount, sqlite3_int64 offset);
    static int Write(sqlite3_file*, const void* data, int amount, sqlite3_int64 offset);
    static int Truncate(sqlite3_file*, sqlite3_int64 size);
    static int Sync(sqlite3_file*, int flags);
    static int FileSize(sqlite3_file*, sqlite3_int64* out);
    static int Unlock(sqlite3_file*, int level);

    static int WriteThrough(File* f, const unsigned char* data, std::size_t size, sqlite3_int64 offset);
    static int Flush(File* f);

    std::string m_strName;
    std::size_t m_nGatherBytes;
    bool m_bRegistered = false;
    std::atomic<long long> m_nWrites{0};
};
