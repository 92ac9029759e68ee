// What a text draw hands to every glyph it renders: built anew for each draw by the text renderer, read and
// grown by the glyph drawing functions of DrawingPrimitives.h. It calls nothing: a record only.
#pragma once

#include <canvora/canvora.h>

#include <cstdint>

#include <epoxy/gl.h>

struct TEXT_RENDER_CONTEXT {
    TRAffineTransform transform;  // glyph coordinates to frame buffer pixels
    uint32_t color;               // red in bits 0..7, green 8..15, blue 16..23, alpha 24..31
    TR_RECT box;                  // frame buffer pixels; width = height = 0 means empty
    int style;                    // text style: 0, or 11 (relief)
    // The glyph texture the run left bound on unit 0 (0: none yet); whoever set up the context restores the
    // binding once the run is drawn, so a run of glyphs from one atlas binds it once.
    GLuint boundTexture;
};
