// The brush's drawing target over a paint layer's 64x64 cells, which come from the layer's cell cache
// (XRD_GetTileMemory). Dabs are blended into the cells in place; every cell written is remembered in a
// dirty map (emptied by the layer after each stroke point) and a stroke-dirty map (emptied per stroke).
#pragma once

#include "DirtyCellMap.h"
#include "Surface.h"

namespace brushengine {

constexpr int kTileSize = 64;
constexpr int kTileBytes = kTileSize * kTileSize * 4;

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;  // 0: empty
    int h = 0;
};

// Grows the box to include the pixel; an empty box becomes the 1x1 box at the pixel.
void ExpandRectToIncludePoint(Rect* r, int x, int y);

class TiledSurface : public Surface {
public:
    // Dab centres beyond this distance from the origin are refused: their cell numbers would not fit
    // the arithmetic, and the brush never paints that far out.
    static constexpr float kMaxCoordinate = 1e8f;
    // Radii are capped here (the dab loop itself never exceeds 800 pixels).
    static constexpr float kMaxRadius = 1000.0f;
    // Cells one stroke point may bring in (16 KiB each): once an atomic section has asked for this many
    // since it began or the dirty map was last emptied, further dabs draw nothing. The dab that crosses
    // the bound still completes, so the true bound adds one dab's cells (at most 33 x 33).
    static constexpr int kMaxCellsPerSection = 1024;

    bool draw_dab(float x, float y, float radius, float r, float g, float b, float opaque, float hardness,
                  float alpha_target, float aspect_ratio, float angle) override;
    void get_color(float x, float y, float radius, float* r, float* g, float* b, float* a) override;

    unsigned char* get_tile_memory(int tx, int ty, bool readOnly);
    void begin_atomic();
    void end_atomic();

    int GetDirtyCount() const { return dirty.count(); }
    unsigned char* GetDirtyInfo(int i, int* cx, int* cy) { return dirty.at(i, cx, cy); }
    int GetStrokeDirtyCount() const { return stroke_dirty.count(); }
    unsigned char* GetStrokeDirtyInfo(int i, int* cx, int* cy) { return stroke_dirty.at(i, cx, cy); }
    void ClearDirty()
    {
        dirty.clear();
        forget_tiles();
    }
    // Cells asked for writable in the current atomic section since it began or the dirty map was emptied.
    int CellsFetched() const { return m_cellsFetched; }
    void ClearStrokeDirty()
    {
        stroke_dirty.clear();
        forget_tiles();
    }
    void SetTileSource(void* cellCache)
    {
        tile_source = cellCache;
        forget_tiles();
    }

    Rect dirty_bbox;
    int atomic = 0;
    void* tile_source = nullptr;
    int pixel_scale = 256;

private:
    // A cell asked for writable in the current atomic section (and so in both dirty maps since they
    // were last emptied), by a slot of its cell coordinates.
    struct CachedTile {
        int tx = 0;
        int ty = 0;
        unsigned char* memory = nullptr;
    };

    unsigned char* writable_tile(int tx, int ty);
    // A round, unturned dab of at most three pixels' radius, with the inputs draw_dab has made safe: the
    // same cells, pixels and box as the general path, with a setup to match its few rows.
    inline void draw_small_dab(float x, float y, float radius, unsigned R, unsigned G, unsigned B, float opaque,
                        float hardness, float alpha_target);
    // Every other dab; a is the angle in radians.
    void draw_general_dab(float x, float y, float radius, unsigned R, unsigned G, unsigned B, float opaque,
                          float hardness, float alpha_target, float aspect_ratio, float a);
    unsigned char* fetch_tile(int tx, int ty);
    void forget_tiles();

    // Private so that nothing empties them past the tile slots.
    DirtyCellMap dirty;
    DirtyCellMap stroke_dirty;
    CachedTile m_tiles[256];
    int m_cellsFetched = 0;
};

}  // namespace brushengine
