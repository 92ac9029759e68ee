#include "CCellBuffer.h"

#include "StoreTypes.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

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

// Mapped on its own, outside the heap, so no trim of an arena ever gives a block's pages back while its
// cells are in use; null when the system has no memory. Huge pages are not asked for: on a busy machine
// the kernel's attempts to compact memory for them cost more than the faults they save.
unsigned char* MapSlab()
{
    void* p = mmap(nullptr, kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

void UnmapSlab(unsigned char* memory) { munmap(memory, kSlabBytes); }

} // namespace

struct CellSlab;

struct CCellBuffer::BLOCK {
    std::atomic<std::size_t> refs{0};
    CellSlab* slab = nullptr;
    unsigned char* data = nullptr;
    BLOCK* nextFree = nullptr;
};

struct CellSlab {
    unsigned char* memory = nullptr;
    CCellBuffer::BLOCK blocks[kCellsPerSlab];
    CCellBuffer::BLOCK* freeList = nullptr;
    std::size_t used = 0;
    // In the pool's list of blocks with a free cell.
    bool listed = false;
    CellSlab* prev = nullptr;
    CellSlab* next = nullptr;
};

namespace {

class CellPool {
public:
    CCellBuffer::BLOCK* Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pHead && !AddSlabLocked())
            throw std::bad_alloc();
        CellSlab* slab = m_pHead;
        CCellBuffer::BLOCK* block = slab->freeList;
        slab->freeList = block->nextFree;
        block->nextFree = nullptr;
        if (slab->used++ == 0)
            --m_nEmpty;
        if (!slab->freeList)
            UnlinkLocked(slab);
        ++m_nInUse;
        --m_nFree;
        CELL_UNPOISON(block->data, CELL_BYTES);
        block->refs.store(1, std::memory_order_relaxed);
        return block;
    }

    void Give(CCellBuffer::BLOCK* block)
    {
        CELL_POISON(block->data, CELL_BYTES);
        std::lock_guard<std::mutex> lock(m_mutex);
        CellSlab* slab = block->slab;
        block->nextFree = slab->freeList;
        slab->freeList = block;
        --m_nInUse;
        ++m_nFree;
        if (!slab->listed)
            PushFrontLocked(slab);
        if (--slab->used > 0)
            return;
        if (m_nEmpty >= kEmptySlabsKept) {
            UnlinkLocked(slab);
            m_nFree -= kCellsPerSlab;
            // Unpoisoned first: whatever the system maps here next must not inherit the marks.
            CELL_UNPOISON(slab->memory, kSlabBytes);
            UnmapSlab(slab->memory);
            delete slab;
            return;
        }
        // Empty blocks go to the back, so cells are taken from busy blocks first and empty ones can go.
        ++m_nEmpty;
        UnlinkLocked(slab);
        PushBackLocked(slab);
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
        unsigned char* memory = MapSlab();
        if (!memory)
            return false;
        CellSlab* slab = new (std::nothrow) CellSlab;
        if (!slab) {
            UnmapSlab(memory);
            return false;
        }
        slab->memory = memory;
        for (std::size_t i = kCellsPerSlab; i-- > 0;) {
            CCellBuffer::BLOCK& block = slab->blocks[i];
            block.slab = slab;
            block.data = memory + i * CELL_BYTES;
            block.nextFree = slab->freeList;
            slab->freeList = &block;
        }
        CELL_POISON(memory, kSlabBytes);
        m_nFree += kCellsPerSlab;
        ++m_nEmpty;
        PushFrontLocked(slab);
        return true;
    }

    void PushFrontLocked(CellSlab* slab)
    {
        slab->listed = true;
        slab->prev = nullptr;
        slab->next = m_pHead;
        (m_pHead ? m_pHead->prev : m_pTail) = slab;
        m_pHead = slab;
    }

    void PushBackLocked(CellSlab* slab)
    {
        slab->listed = true;
        slab->next = nullptr;
        slab->prev = m_pTail;
        (m_pTail ? m_pTail->next : m_pHead) = slab;
        m_pTail = slab;
    }

    void UnlinkLocked(CellSlab* slab)
    {
        if (!slab->listed)
            return;
        (slab->prev ? slab->prev->next : m_pHead) = slab->next;
        (slab->next ? slab->next->prev : m_pTail) = slab->prev;
        slab->prev = slab->next = nullptr;
        slab->listed = false;
    }

    std::mutex m_mutex;
    // The blocks with a free cell: those in use first, empty ones at the back.
    CellSlab* m_pHead = nullptr;
    CellSlab* m_pTail = nullptr;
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

