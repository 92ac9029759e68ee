#pragma once
#include "CCAffineTransform.h"
#include "CCGeometry.h"

#include <array>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cocos2d {

class CCNode;
class CCTexture2D;

// The director's pictures of nodes that retain their drawing (CCNode::setRetainsDrawing): one window-sized
// texture holds them all, each node the box of pixels its opaque body surely covers (their centres inside it),
// boxes never overlapping. A node's picture is taken from the window right after the node has drawn there as
// usual in a whole frame: the body replaces whatever lay under it, so the box then holds only what the subtree
// draws. The picture is drawn back texel for texel, without blending. What the subtree draws before its body (a
// shadow) is drawn as usual first; the body and the children after it that may touch pixels outside the box are
// drawn as usual there, scissored to the parts outside it, in their order, so that those pixels too come out as
// they would.
//
// A picture holds until a node of its subtree changes (CCNode::markDirty), the node moves in the window, the
// window changes size, or a texture it drew from changes its pixels.
class CCRetainedDrawings {
public:
    CCRetainedDrawings() = default;
    ~CCRetainedDrawings();
    CCRetainedDrawings(const CCRetainedDrawings&) = delete;
    CCRetainedDrawings& operator=(const CCRetainedDrawings&) = delete;

    // Off, every node is drawn as usual and no picture is made; those made stay for when it is on again (for
    // comparing frames). Changes still make them old meanwhile.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_bEnabled; }
    // GL objects go while the context is current.
    void releaseGL();

    // From the frame's measuring, once the node's subtree is measured: decides how the node draws in this frame.
    // Returns the draws it then issues when drawn from its picture, or -1 when it draws as usual.
    int measured(CCNode* node, const CCAffineTransform& toWindow, unsigned int frame);
    // From the node's visit (its transform not yet applied): true when it was drawn from its picture.
    bool visit(CCNode* node);
    void forget(CCNode* node);
    // Nodes drawn from their pictures in the last frame drawn.
    unsigned int keptDrawnInLastFrame() const;

    using Box = std::array<int, 4>;  // window pixels: x, y, w, h
    // Sorted children drawn as usual outside the box, each with the parts of the window it is drawn in.
    using Bands = std::vector<std::pair<size_t, std::vector<Box>>>;
    // Whether the subtree of node can be kept; if so the box, the body's place among the sorted children and the
    // children that may touch pixels outside the box from the body on.
    bool keepable(CCNode* node, const CCAffineTransform& toWindow, Box* box, size_t* body, Bands* bands) const;

private:
    enum class Plan { Direct, Build, Kept };
    struct Entry {
        Box box{};
        CCAffineTransform toWindow{};
        size_t body = 0;          // the body's place among the sorted children; those before it are drawn as usual
        Bands bands;
        std::vector<std::pair<CCTexture2D*, unsigned int>> textures;  // retained, with their pixel versions
        Plan plan = Plan::Direct;
        unsigned int planFrame = 0;
    };

    bool ensureTarget();
    bool build(CCNode* node, Entry& entry);
    void drawKept(CCNode* node, const Entry& entry);
    void dropPicture(CCNode* node, Entry& entry);
    bool overlapsOthers(const CCNode* node, const Box& box) const;
    // The steps of keepable.
    enum class BodyCheck { NotBody, Body, Unkeepable };
    static bool plainWindowBox(CCNode* node, Box* window);
    static bool findBodyAndBands(CCNode* node, const CCAffineTransform& toWindow, const Box& window, Box* box,
                                 size_t* body, Bands* bands);
    static BodyCheck checkBody(CCNode* child, const CCAffineTransform& toWindow, const Box& window, Box* box);
    static bool drawnByRendererOnly(CCNode* node);

    bool m_bEnabled = true;
    std::unordered_map<CCNode*, Entry> m_entries;
    CCTexture2D* m_pTexture = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    CCNode* m_pBuilding = nullptr;
    unsigned int m_uKeptDrawn = 0;
    unsigned int m_uKeptFrame = 0;
};

} // namespace cocos2d
