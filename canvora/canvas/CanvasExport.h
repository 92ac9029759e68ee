// The tile plans of the export to image buffers, as pure functions of the painting's bounds, the canvas size
// and the output size (all divisions truncate toward zero), and the allocation hook for the tile buffer.
// It needs the engine's public types alone.
#pragma once

#include <canvora/canvora.h>

#include <cstddef>

// The painting's bound rect widened by one cell on every side, in cells; both ends included.
struct EXPORT_REGION {
    int cx0;
    int cy0;
    int cx1;
    int cy1;
    int nx;
    int ny;
};
EXPORT_REGION ExportRegion(const XR_RECT& bounds);

// The whole painting into an S x S buffer on a W x H canvas.
struct EXPORT_ALL_PLAN {
    bool valid;
    // The region fits at 1:1: one ExportToImageBuf tile of S x S.
    bool oneToOne;
    EXPORT_REGION region;
    int k;
    // Cells per tile side, so each tile covers 64 * s logical pixels square (tileSide).
    int s;
    int tileSide;
    int columns;
    int rows;
    int outWidth;
    int outHeight;
};
// Invalid when S is not a positive multiple of both canvas sides or the plan would write past S x S.
EXPORT_ALL_PLAN PlanExportAll(const XR_RECT& bounds, int canvasWidth, int canvasHeight, int S);

// One tile at 1:1.
struct EXPORT_TILE_PLAN {
    bool valid;
    int cs;
    int cys;
    int cxe;
    int cye;
    int outWidth;
    int outHeight;
};
// Invalid when a tile side is not a positive multiple of the canvas side, or the tile holds no cell.
EXPORT_TILE_PLAN PlanExportTile(const XR_RECT& bounds, int column, int row, int tileWidth, int tileHeight,
                                int canvasWidth, int canvasHeight);

// The tiles ExportToImageBuf needs across and down; false for a tile side that is not positive.
bool ExportTileCounts(const XR_RECT& bounds, int tileWidth, int tileHeight, int& columns, int& rows);

// How the export gets its tile buffer (bytes bytes, released with delete[]); null when there is no memory.
// Null restores the default; tests set one to see a failed allocation.
using EXPORT_TILE_ALLOCATOR = unsigned char* (*)(size_t bytes);
void SetExportTileAllocator(EXPORT_TILE_ALLOCATOR allocator);

// Whether a scaled export draws paint layers from their cells directly (the default: small cells sampled on the
// processor, others drawn through GL from the layer's map) or through their refresh, as every other layer;
// tests compare the two.
void SetExportDrawsCellsDirectly(bool direct);
