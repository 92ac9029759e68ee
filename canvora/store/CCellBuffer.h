// A cell's 16384 bytes, counted, so the cell cache and the save queue hold one buffer instead of a copy
// each. A buffer is written only by a holder that holds it alone (Unique()): a snapshot handed to the
// queue never changes under the save thread, and the cache copies a shared buffer before the brush
// writes it.
//
// Buffers come from a process-wide pool of 2 MiB blocks and go back to it when their last holder lets go:
// painting reuses warm memory instead of faulting in fresh pages for every new cell, and the save
// thread's frees give no memory back to the system (no heap trim, no flush of every processor's address
// translations) for the main thread to fault in again. Whole blocks beyond 64 MiB of free cells are
// given back. It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include <cstddef>

class CCellBuffer {
public:
    CCellBuffer() noexcept = default;
    // A buffer held by the caller alone, its bytes undefined; throws std::bad_alloc without memory.
    static CCellBuffer Allocate();
    // Allocate() holding a copy of the cell at src.
    static CCellBuffer Copy(const unsigned char* src);

    CCellBuffer(const CCellBuffer& other) noexcept;
    CCellBuffer(CCellBuffer&& other) noexcept : m_pBlock(other.m_pBlock) { other.m_pBlock = nullptr; }
    CCellBuffer& operator=(const CCellBuffer& other) noexcept;
    CCellBuffer& operator=(CCellBuffer&& other) noexcept;
    ~CCellBuffer() { Reset(); }

    unsigned char* Data() const noexcept;
    explicit operator bool() const noexcept { return m_pBlock != nullptr; }
    // Nobody else holds the buffer, so the caller may write it. Another holder can only appear through
    // this one, so the answer stays true until the caller shares the buffer.
    bool Unique() const noexcept;
    void Reset() noexcept;

    // Cells handed out and not yet back, and free cells the pool keeps; for tests and benchmarks.
    static std::size_t CellsInUse();
    static std::size_t CellsKept();

    struct BLOCK;

private:
    explicit CCellBuffer(BLOCK* block) noexcept : m_pBlock(block) {}
    BLOCK* m_pBlock = nullptr;
};

// Memory for whole pictures (an image layer's copy of its pixels). A large picture's block is kept when
// let go of (up to 64 MiB in all) and handed to the next picture that fits, as the cell pool keeps its
// slabs: importing into a new document does not fault in fresh pages again.
class CPixelMemory {
public:
    // At least bytes bytes; *zeroed tells whether every byte is 0 (fresh from the system). Null without
    // memory.
    static unsigned char* Allocate(std::size_t bytes, bool* zeroed);
    // p as Allocate returned it, or null.
    static void Free(unsigned char* p) noexcept;
    // Bytes of let-go pictures kept; for tests.
    static std::size_t BytesKept();
};

