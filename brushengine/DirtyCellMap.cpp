/*
 * Keeps written cells in a sorted map and serves them by position through a cursor that moves
 * forward from the last one read.
 */
#include "DirtyCellMap.h"

#include <iterator>

namespace brushengine {

void DirtyCellMap::insert(int cellX, int cellY, unsigned char* memory)
{
    auto [it, added] = m_cells.try_emplace(Key{cellX, cellY}, memory);
    if (!added) {
        it->second = memory;
        return;
    }
    // A new key may sort before the cursor and shift its index, so the next at() starts over.
    // Replacing a cell's memory moves nothing.
    m_cursorIndex = -1;
}

void DirtyCellMap::clear()
{
    m_cells.clear();
    m_cursorIndex = -1;
}

unsigned char* DirtyCellMap::at(int i, int* cellX, int* cellY)
{
    if (i < 0 || i >= count())
        return nullptr;
    if (m_cursorIndex < 0 || i < m_cursorIndex) {
        m_cursor = m_cells.begin();
        m_cursorIndex = 0;
    }
    m_cursor = std::next(m_cursor, i - m_cursorIndex);
    m_cursorIndex = i;
    if (cellX)
        *cellX = m_cursor->first.first;
    if (cellY)
        *cellY = m_cursor->first.second;
    return m_cursor->second;
}

}  // namespace brushengine
