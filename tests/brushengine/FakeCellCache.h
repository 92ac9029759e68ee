// A stand-in for the paint layer's cell cache: cells in a map, created zeroed on first request, with
// every request recorded. The test programs define XRD_GetTileMemory over it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace brushtest {

using Cell = std::array<uint8_t, 64 * 64 * 4>;

struct TileRequest {
    int cellX;
    int cellY;
    bool readOnly;
};

class FakeCellCache {
public:
    uint8_t* request(int cellX, int cellY, bool readOnly);

    // The pixel (x, y) in layer coordinates, as 4 bytes R, G, B, A; zeros for a cell never requested.
    std::array<uint8_t, 4> pixel(int x, int y) const;
    void setPixel(int x, int y, std::array<uint8_t, 4> rgba);
    void fill(int cellX, int cellY, std::array<uint8_t, 4> rgba);
    bool hasCell(int cellX, int cellY) const { return m_cells.count({cellX, cellY}) != 0; }
    // Pixels of the cell that differ from zero.
    int changedPixels(int cellX, int cellY) const;
    int changedPixels() const;

    std::vector<TileRequest> requests;

private:
    std::map<std::pair<int, int>, Cell> m_cells;
};

// Cell of a pixel coordinate, rounded down also for negative pixels.
inline int cellOf(int p)
{
    return p >= 0 ? p / 64 : -((-p + 63) / 64);
}

}  // namespace brushtest
