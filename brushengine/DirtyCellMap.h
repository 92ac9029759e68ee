// The cells a tiled surface wrote, by cell x and then cell y, both ascending, with each cell's memory.
#pragma once

#include <map>
#include <utility>

namespace brushengine {

class DirtyCellMap {
public:
    void insert(int cellX, int cellY, unsigned char* memory);
    void clear();
    int count() const { return static_cast<int>(m_cells.size()); }
    // The i-th cell in order; null (and nothing written) when i is out of range.
    unsigned char* at(int i, int* cellX, int* cellY);

private:
    using Key = std::pair<int, int>;
    std::map<Key, unsigned char*> m_cells;
    // Callers walk the cells in order, so the last position is kept to make each step O(1).
    std::map<Key, unsigned char*>::iterator m_cursor = m_cells.end();
    int m_cursorIndex = -1;
};

}  // namespace brushengine
