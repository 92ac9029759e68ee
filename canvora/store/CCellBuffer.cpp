// The cells' counted buffers, carved from slabs. It may call canvora/base, canvora/filters and SQLite: no GL.
#include "CCellBuffer.h"

#include "StoreTypes.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <map>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define TAVRIN_CELLS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIN_CELLS_ASAN 1
#endif
#endif

#ifdef TAVRIN_CELLS_ASAN
#include <sanitizer/asan_interface.h>
// A free cell is poisoned, so a pointer kept past the buffer's last holder is caught as a use after free.
#define CELL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CELL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define CELL_POISON(p, n) ((void)(p), (void)(n))
#define CELL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kSlabBytes = std::size_t(2) << 20;
constexpr std::size_t kCellsPerSlab = kSlabBytes / CELL_BYTES;
// Empty blocks kept for the next document or the next big import (64 MiB); more are given back.
constexpr std::size_t kEmptySlabsKept = 32;

// From the C library's heap, so memory that other parts of the program freed (and that the store keeps
// from going back to the system) serves new blocks too; null when there is no memory. Huge pages are not
// asked for: on a busy machine the kernel's attempts to compact memory for them cost more than the faults
// they save, and where free memory is handed back to a virtual machine's host a fresh huge page is slower
// to fault in than the 512 small pages it replaces.
unsigned char* AllocateSlab() { return static_cast<unsigned char*>(std::aligned_alloc(4096, kSlabBytes)); }

// A picture's memory, mapped on its own so that it comes zeroed and goes back whole. Null without memory.
unsigned char* MapBlocks(std::size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

void UnmapBlocks(unsigned char* memory, std::size_t bytes) { munmap(memory, bytes); }

} // namespace

struct CellSlab;

struct CCellBuffer::BLOCK {
    std::atomic<std::size_t> refs{0};
    CellSlab* slab = nullptr;
    unsigned char* data = nullptr;
    // In the pool's list of free cells.
    BLOCK* prevFree = nullptr;
    BLOCK* nextFree = nullptr;
};

struct CellSlab {
    unsigned char* memory = nullptr;
    CCellBuffer::BLOCK blocks[kCellsPerSlab];
    std::size_t used = 0;
};

namespace {

class CellPool {
public:
    CCellBuffer::BLOCK* Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pFree && !AddSlabLocked())
            throw std::bad_alloc();
        CCellBuffer::BLOCK* block = m_pFree;
        UnlinkLocked(block);
        if (block->slab->used++ == 0)
            --m_nEmpty;
        ++m_nInUse;
        CELL_UNPOISON(block->data, CELL_BYTES);
        block->refs.store(1, std::memory_order_relaxed);
        return block;
    }

    void Give(CCellBuffer::BLOCK* block)
    {
        CELL_POISON(block->data, CELL_BYTES);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The cell freed last is handed out first: its memory is still in the caches and mapped.
        PushFrontLocked(block);
        --m_nInUse;
        CellSlab* slab = block->slab;
        if (--slab->used > 0)
            return;
        if (m_nEmpty < kEmptySlabsKept) {
            ++m_nEmpty;
            return;
        }
        for (CCellBuffer::BLOCK& free : slab->blocks)
            UnlinkLocked(&free);
        // Unpoisoned first: whatever the heap hands this memory to next must not inherit the marks.
        CELL_UNPOISON(slab->memory, kSlabBytes);
        std::free(slab->memory);
        delete slab;
    }

    std::size_t InUse()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nInUse;
    }

    std::size_t Kept()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nFree;
    }

private:
    bool AddSlabLocked()
    {
        unsigned char* memory = AllocateSlab();
        if (!memory)
            return false;
        CellSlab* slab = new (std::nothrow) CellSlab;
        if (!slab) {
            std::free(memory);
            return false;
        }
        slab->memory = memory;
        CELL_POISON(memory, kSlabBytes);
        // In address order, so a fresh block is filled front to back.
        for (std::size_t i = kCellsPerSlab; i-- > 0;) {
            CCellBuffer::BLOCK& block = slab->blocks[i];
            block.slab = slab;
            block.data = memory + i * CELL_BYTES;
            PushFrontLocked(&block);
        }
        ++m_nEmpty;
        return true;
    }

    void PushFrontLocked(CCellBuffer::BLOCK* block)
    {
        block->prevFree = nullptr;
        block->nextFree = m_pFree;
        if (m_pFree)
            m_pFree->prevFree = block;
        m_pFree = block;
        ++m_nFree;
    }

    void UnlinkLocked(CCellBuffer::BLOCK* block)
    {
        (block->prevFree ? block->prevFree->nextFree : m_pFree) = block->nextFree;
        if (block->nextFree)
            block->nextFree->prevFree = block->prevFree;
        block->prevFree = block->nextFree = nullptr;
        --m_nFree;
    }

    std::mutex m_mutex;
    // Every free cell, the one freed last first.
    CCellBuffer::BLOCK* m_pFree = nullptr;
    std::size_t m_nEmpty = 0;
    std::size_t m_nInUse = 0;
    std::size_t m_nFree = 0;
};

// Never destroyed: buffers may be let go by objects destroyed at exit, after any static pool would be.
CellPool& Pool()
{
    static CellPool* pool = new CellPool;
    return *pool;
}

} // namespace

CCellBuffer CCellBuffer::Allocate() { return CCellBuffer(Pool().Take()); }

CCellBuffer CCellBuffer::Copy(const unsigned char* src)
{
    CCellBuffer buffer = Allocate();
    std::memcpy(buffer.Data(), src, CELL_BYTES);
    return buffer;
}

CCellBuffer::CCellBuffer(const CCellBuffer& other) noexcept : m_pBlock(other.m_pBlock)
{
    if (m_pBlock)
        m_pBlock->refs.fetch_add(1, std::memory_order_relaxed);
}

CCellBuffer& CCellBuffer::operator=(const CCellBuffer& other) noexcept
{
    BLOCK* block = other.m_pBlock;
    if (block)
        block->refs.fetch_add(1, std::memory_order_relaxed);
    Reset();
    m_pBlock = block;
    return *this;
}

CCellBuffer& CCellBuffer::operator=(CCellBuffer&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_pBlock = other.m_pBlock;
        other.m_pBlock = nullptr;
    }
    return *this;
}

unsigned char* CCellBuffer::Data() const noexcept { return m_pBlock ? m_pBlock->data : nullptr; }

bool CCellBuffer::Unique() const noexcept
{
    // Acquire: the reads of a holder that has let go happen before the caller's writes.
    return m_pBlock && m_pBlock->refs.load(std::memory_order_acquire) == 1;
}

void CCellBuffer::Reset() noexcept
{
    if (!m_pBlock)
        return;
    BLOCK* block = m_pBlock;
    m_pBlock = nullptr;
    if (block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Pool().Give(block);
}

std::size_t CCellBuffer::CellsInUse() { return Pool().InUse(); }

std::size_t CCellBuffer::CellsKept() { return Pool().Kept(); }

namespace {

// Pictures' blocks in use and let go of, by address, each with its size.
class PictureBlocks {
public:
    unsigned char* Take(std::size_t bytes, bool* zeroed)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The smallest kept block that fits and wastes at most a quarter of itself.
            auto best = m_mapKept.end();
            for (auto it = m_mapKept.begin(); it != m_mapKept.end(); ++it)
                if (it->second >= bytes && it->second - bytes <= it->second / 4 &&
                    (best == m_mapKept.end() || it->second < best->second))
                    best = it;
            if (best != m_mapKept.end()) {
                unsigned char* p = best->first;
                m_nKept -= best->second;
                m_mapInUse.emplace(p, best->second);
                m_mapKept.erase(best);
                *zeroed = false;
                return p;
            }
        }
        const std::size_t rounded = Rounded(bytes);
        unsigned char* p = MapBlocks(rounded);
        if (!p)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mapInUse.emplace(p, rounded);
        *zeroed = true;
        return p;
    }

    // False when p is not one of the blocks.
    bool Give(unsigned char* p)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_mapInUse.find(p);
        if (it == m_mapInUse.end())
            return false;
        const std::size_t bytes = it->second;
        m_mapInUse.erase(it);
        if (bytes > kKeptBytes) {
            lock.unlock();
            UnmapBlocks(p, bytes);
            return true;
        }
        m_mapKept.emplace(p, bytes);
        m_nKept += bytes;
        // The oldest-kept order is not tracked: the largest blocks go first, they are the least likely to fit.
        while (m_nKept > kKeptBytes) {
            auto largest = m_mapKept.begin();
            for (auto k = m_mapKept.begin(); k != m_mapKept.end(); ++k)
                if (k->second > largest->second)
                    largest = k;
            m_nKept -= largest->second;
            UnmapBlocks(largest->first, largest->second);
            m_mapKept.erase(largest);
        }
        return true;
    }

    std::size_t Kept()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nKept;
    }

private:
    static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;
    static constexpr std::size_t kPage = 4096;
    static std::size_t Rounded(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

    std::mutex m_mutex;
    std::map<unsigned char*, std::size_t> m_mapInUse;
    std::map<unsigned char*, std::size_t> m_mapKept;
    std::size_t m_nKept = 0;
};

constexpr std::size_t kOwnBlockBytes = std::size_t(1) << 20;

PictureBlocks& Pictures()
{
    static PictureBlocks* blocks = new PictureBlocks;
    return *blocks;
}

} // namespace

unsigned char* CPixelMemory::Allocate(std::size_t bytes, bool* zeroed)
{
    bool fresh = false;
    unsigned char* p = nullptr;
#ifdef TAVRIN_CELLS_ASAN
    // From the heap, so the sanitizer sees reads and writes past the picture.
    constexpr bool kMap = false;
#else
    constexpr bool kMap = true;
#endif
    // Small pictures share the heap's pages; a large one would fault in fresh ones there too.
    if (kMap && bytes >= kOwnBlockBytes)
        p = Pictures().Take(bytes, &fresh);
    else if (bytes > 0)
        p = new (std::nothrow) unsigned char[bytes];
    if (zeroed)
        *zeroed = fresh;
    return p;
}

void CPixelMemory::Free(unsigned char* p) noexcept
{
    if (p && !Pictures().Give(p))
        delete[] p;
}

std::size_t CPixelMemory::BytesKept() { return Pictures().Kept(); }

