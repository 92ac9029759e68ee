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
    void ClearDirty() { dirty.clear(); }
    void ClearStrokeDirty() { stroke_dirty.clear(); }
    void SetTileSource(void* cellCache) { tile_source = cellCache; }

    Rect dirty_bbox;
    int atomic = 0;
    DirtyCellMap dirty;
    DirtyCellMap stroke_dirty;
    void* tile_source = nullptr;
    int pixel_scale = 256;
};

}  // namespace brushengine
