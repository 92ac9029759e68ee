#pragma once
#include "CCGeometry.h"
#include "ccTypes.h"

#include <array>
#include <vector>

namespace cocos2d {

class CCTexture2D;

// The one place the scene graph issues draw calls, so that the engine, which draws in the same context, finds the
// GL state as it expects: vertex array object 0 and no buffer object bound (client-side arrays), no vertex
// attribute array left enabled, no texture bound, no program in use, blending on with the premultiplied default
// function. Outside a run each draw leaves that state behind. Within a run (the director's frame) a draw leaves
// its program, blending, texture and arrays for the next one, which sets only what differs; the clean state comes
// back when the run ends or is paused for other code to draw (CCNode pauses it around any draw() but the stand-in's
// own; other code issuing GL in the middle of a frame pauses it itself). Vertices are in the current node's space
// (the top of the model-view stack).
class CCRenderer {
public:
    // Runs nest; the outermost end puts the clean state back.
    static void beginRun();
    static void endRun();
    // For code that draws on its own in the middle of a run: the clean state now, and until resumeRun each draw
    // as outside a run. Returns what resumeRun takes; after it the renderer sets everything again.
    static int pauseRun();
    static void resumeRun(int run);
    // GL state the renderer may have left was changed by other code (a texture upload): the next draw sets
    // everything again.
    static void forgetState();
    // Whether a run is open and not paused.
    static bool inRun();
    // While set, every textured draw adds its texture to the list (null stops it).
    static void setTextureLog(std::vector<CCTexture2D*>* log);
    static void drawTextured(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode,
                             const ccBlendFunc& blend);
    // The same draw for vertices and texels that are all opaque, whose blend would give the source as it is:
    // drawn without blending, which is cheaper and leaves the same pixels.
    static void drawTexturedOpaque(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode);
    // Whether drawing with this blend function texels and a vertex colour all of alpha 255 gives the source.
    static bool opaqueDrawIsCopy(const ccBlendFunc& blend);
    // Whether drawing zero texels with this blend function leaves the destination as it is.
    static bool clearDrawChangesNothing(const ccBlendFunc& blend);
    // The same draw, but only the window pixels within the given rectangles of node space (each grown to whole
    // pixels and by a pixel of margin) are touched, each pixel once. For draws whose texels outside those
    // rectangles are all zero: blended, such texels change nothing, so the frame is the same as the whole
    // draw's. A transform that is not an axis-aligned scale and move, or a blend function that zero texels
    // could change, draws the whole.
    static void drawTexturedWithin(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode,
                                   const ccBlendFunc& blend, const std::vector<CCRect>& rects);
    // Disjoint pixel boxes (x, y, w, h) covering exactly the union of the pixel boxes given, in bands of rising y.
    static std::vector<std::array<int, 4>> disjointBoxes(const std::vector<std::array<int, 4>>& boxes);
    static void drawColored(const ccV2F_C4B* vertices, int count, GLenum mode, const ccBlendFunc& blend);
    // A vertex colour from tint and opacity; premultiplied by the opacity when the blend function expects
    // premultiplied colour.
    static ccColor4B vertexColor(const ccColor3B& color, GLubyte opacity, bool premultiplied);

private:
    // For drawTexturedWithin over several boxes: the quads meeting the rectangles drawn whole in one draw, when that
    // costs less; false when it does not (nothing drawn).
    static bool drawQuadsMeetingRects(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode,
                                      const ccBlendFunc& blend, const std::vector<CCRect>& rects, size_t boxCount);
};

} // namespace cocos2d
