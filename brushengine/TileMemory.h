// The brush engine's tile source: the paint layer's cell cache hands out a cell's memory by pointer.
// Defined by the cell cache; the brush engine only calls it.
#pragma once

// Returns the 16384 bytes of cell (cellX, cellY): 64 rows of 64 pixels, top row first, 4 bytes a pixel
// (R, G, B, A, colour premultiplied by alpha). A writable request (readOnly 0) records the cell as
// changed by the current stroke. A cell the document lacks comes back zeroed.
unsigned char* XRD_GetTileMemory(void* cache, int cellX, int cellY, int readOnly);
