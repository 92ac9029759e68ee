// Draws many 64 x 64 cells into frame-buffer textures at once: each target is bound once for a few cells
// rather than once per cell, and every cell goes up into a texture of its own that no earlier draw still reads
// (a pool whose chunks are fenced), so an upload never waits for the renderer to finish a draw. Each cell is drawn exactly as one
// CTexture2D of its pixels drawn by CDisplayTexture::UpdateTextureToFBOInRect would be. GL thread only.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <deque>
#include <vector>

class CDisplayTexture;
class CGLProgram;
class CImageFilter;

class CCellBatch {
public:
    struct Cell {
        // 64 x 64 RGBA bytes, top row first; null for a transparent cell.
        const unsigned char* pixels;
        // Pixels of the first target, y downwards from its top.
        float x, y, w, h;
        // Premultiplied source-over, or the cell replacing what is there.
        bool blend;
    };
    struct Target {
        CDisplayTexture* texture;
        // The cell rectangles are multiplied by these for this target.
        float scaleX, scaleY;
    };

    CCellBatch() = default;
    ~CCellBatch();
    CCellBatch(const CCellBatch&) = delete;
    CCellBatch& operator=(const CCellBatch&) = delete;

    // Draws the cells through the filter (null: the default filter) at the opacity into every target, then puts
    // the default filter back at opacity 1, as a single cell texture's draw leaves it.
    void Draw(const Cell* cells, size_t count, CImageFilter* filter, float opacity, const Target* targets,
              size_t targetCount);

    // Textures the pool holds now, free or in flight (for tests).
    size_t GetTextureCount() const { return m_nTextures; }

private:
    struct InFlight {
        GLsync fence;
        std::vector<GLuint> names;
    };
    // Returns the textures of finished batches to the free list; with wait, waits for the oldest batch first.
    void Reclaim(bool wait);
    // Puts a fence behind the draws of the textures used since the last one.
    void FenceUsed();
    // Gives textures back beyond the number kept between batches, the oldest in flight last.
    void Trim();
    GLuint NewTexture(const void* pixels);
    // Draw's steps.
    CGLProgram* ChooseProgram(CImageFilter* chosen, CImageFilter* defaultFilter, float opacity);
    void MakeZeroTextureFor(const Cell* cells, size_t count);
    void ReadyFreeTextures(size_t n);
    void UploadChunk(const Cell* cells, size_t n, std::vector<unsigned char>& flipped, std::vector<GLuint>& names,
                     std::vector<GLuint>& used);
    void DrawInto(const Target& target, const std::vector<GLuint>& names, const Cell* cells, size_t count,
                  CGLProgram* program);

    std::vector<GLuint> m_vecFree;
    std::deque<InFlight> m_dequeBusy;
    // Used by draws that no fence follows yet. A fence ends the software renderer's pass over the target, so
    // one is set only every so many cells: many small draws (one per layer) then share one pass.
    std::vector<GLuint> m_vecUnfenced;
    size_t m_nTextures = 0;
    // Written once when made, so it may be read by any number of pending draws.
    GLuint m_uZero = 0;
};
