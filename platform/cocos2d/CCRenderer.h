#pragma once
#include "ccTypes.h"

namespace cocos2d {

class CCTexture2D;

// The one place the scene graph issues draw calls, so that every node leaves the GL state as the engine, which
// draws in the same context, expects: vertex array object 0 and no buffer object bound (client-side arrays), no
// vertex attribute array left enabled, no texture bound, no program in use, blending on with the premultiplied
// default function. Nothing is cached between draws, since the engine changes state behind our back. Vertices
// are in the current node's space (the top of the model-view stack).
class CCRenderer {
public:
    static void drawTextured(CCTexture2D* texture, const ccV2F_C4B_T2F* vertices, int count, GLenum mode,
                             const ccBlendFunc& blend);
    static void drawColored(const ccV2F_C4B* vertices, int count, GLenum mode, const ccBlendFunc& blend);
    // A vertex colour from tint and opacity; premultiplied by the opacity when the blend function expects
    // premultiplied colour.
    static ccColor4B vertexColor(const ccColor3B& color, GLubyte opacity, bool premultiplied);
};

} // namespace cocos2d
