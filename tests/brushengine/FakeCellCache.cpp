/*
 * Keeps cells of 64 by 64 RGBA pixels in a map and hands out pointers to them when
 * XRD_GetTileMemory is called. Each request is logged in order, and a cell is created zeroed when
 * first asked for or written. Tests can seed and read pixels through the same map without adding
 * to the log.
 */
#include "FakeCellCache.h"

#include "TileMemory.h"

namespace brushtest {

uint8_t* FakeCellCache::request(int cellX, int cellY, bool readOnly)
{
    requests.push_back({cellX, cellY, readOnly});
    auto [it, added] = m_cells.try_emplace({cellX, cellY});
    if (added)
        it->second.fill(0);
    // The read-only flag is logged but not enforced: such a request also creates a missing cell
    // and gets a writable pointer.
    return it->second.data();
}

std::array<uint8_t, 4> FakeCellCache::pixel(int x, int y) const
{
    const int cx = cellOf(x), cy = cellOf(y);
    auto it = m_cells.find({cx, cy});
    if (it == m_cells.end())
        return {0, 0, 0, 0};
    // Rows follow one another with four bytes a pixel: pixel (70, 1) is column 6, row 1 of cell
    // (1, 0), at byte (64 + 6) * 4 = 280.
    const size_t offset = static_cast<size_t>(((y - cy * 64) * 64 + (x - cx * 64)) * 4);
    return {it->second[offset], it->second[offset + 1], it->second[offset + 2], it->second[offset + 3]};
}

void FakeCellCache::setPixel(int x, int y, std::array<uint8_t, 4> rgba)
{
    const int cx = cellOf(x), cy = cellOf(y);
    auto [it, added] = m_cells.try_emplace({cx, cy});
    if (added)
        it->second.fill(0);
    const size_t offset = static_cast<size_t>(((y - cy * 64) * 64 + (x - cx * 64)) * 4);
    for (size_t i = 0; i < 4; ++i)
        it->second[offset + i] = rgba[i];
}

void FakeCellCache::fill(int cellX, int cellY, std::array<uint8_t, 4> rgba)
{
    Cell& cell = m_cells[{cellX, cellY}];
    for (size_t i = 0; i < cell.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c)
            cell[i + c] = rgba[c];
    }
}

int FakeCellCache::changedPixels(int cellX, int cellY) const
{
    auto it = m_cells.find({cellX, cellY});
    if (it == m_cells.end())
        return 0;
    int count = 0;
    for (size_t i = 0; i < it->second.size(); i += 4) {
        // Counts pixels with a non-zero byte, whether painted or seeded.
        if (it->second[i] | it->second[i + 1] | it->second[i + 2] | it->second[i + 3])
            ++count;
    }
    return count;
}

int FakeCellCache::changedPixels() const
{
    int count = 0;
    for (const auto& [key, cell] : m_cells)
        count += changedPixels(key.first, key.second);
    return count;
}

}  // namespace brushtest

// The pointer is cast unchecked, so it must be a FakeCellCache.
unsigned char* XRD_GetTileMemory(void* cache, int cellX, int cellY, int readOnly)
{
    return static_cast<brushtest::FakeCellCache*>(cache)->request(cellX, cellY, readOnly != 0);
}
