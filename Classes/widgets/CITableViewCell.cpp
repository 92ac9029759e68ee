/*
 * Builds table rows from a stretched background and an optional drag handle, plus a sprite that
 * takes RGBA pixels from elsewhere. A row's size drives its layout: setting it places the handle
 * and stretches the background, so dragging has to be enabled before the size is set. Highlighting
 * only swaps the pictures of the row and its handle. Pixels given to the sprite either become a
 * new texture at once or wait for the next draw, depending on whether the texture it made earlier
 * still fits.
 */
#include "CITableViewCell.h"

#include <algorithm>

using namespace cocos2d;

namespace {

// A picture stretched over (w, h) and centred in it; null when the picture cannot be loaded.
CCSprite* stretched(const char* name, const CCSize& size)
{
    CCSprite* sprite = CCSprite::create(name);
    if (!sprite)
        return nullptr;
    const CCSize own = sprite->getContentSize();
    if (own.width > 0 && own.height > 0) {
        sprite->setScaleX(size.width / own.width);
        sprite->setScaleY(size.height / own.height);
    }
    sprite->setPosition(CCPoint(size.width / 2, size.height / 2));
    return sprite;
}

} // namespace

// Without a readable placeholder the sprite starts empty rather than failing; null comes back only
// when the plain init fails too.
RowPicture* RowPicture::create(const char* placeholder)
{
    RowPicture* picture = new RowPicture();
    if (!(placeholder && picture->initWithFile(placeholder)) && !picture->init()) {
        delete picture;
        return nullptr;
    }
    if (CCTexture2D* texture = picture->getTexture())
        picture->m_placeholderSize = texture->getContentSize();
    picture->autorelease();
    return picture;
}

bool RowPicture::takePixels(std::vector<unsigned char>& pixels, int stride, int x, int y, int w, int h)
{
    // The buffer may end right after the block's last pixel, without the rest of that row. With
    // stride 100, x 10, y 5, w 20 and h 10 it needs (14 * 100 + 30) * 4 = 5720 bytes. A call
    // refused here leaves the caller's buffer and the picture untouched.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > stride ||
        pixels.size() < (size_t(y + h - 1) * size_t(stride) + size_t(x + w)) * 4)
        return false;
    m_pixels.swap(pixels);
    m_stride = stride;
    m_x = x;
    m_y = y;
    // Only a texture made here, still shown and of the same size, can wait for the draw.
    if (m_own && getTexture() == m_own && m_own->getPixelsWide() == unsigned(w) &&
        m_own->getPixelsHigh() == unsigned(h)) {
        m_pending = true;
        redraw();
        return true;
    }
    m_pending = false;
    // The new texture takes its rows packed without a stride, so the block is cut out of the wider
    // image first: 20 x 10 pixels make 800 bytes.
    std::vector<unsigned char> block(size_t(w) * size_t(h) * 4);
    for (int row = 0; row < h; ++row)
        std::copy_n(&m_pixels[(size_t(y + row) * size_t(stride) + size_t(x)) * 4], size_t(w) * 4,
                    &block[size_t(row) * size_t(w) * 4]);
    CCTexture2D* texture = new CCTexture2D();
    if (!texture->initWithData(block.data(), kCCTexture2DPixelFormat_RGBA8888, unsigned(w), unsigned(h),
                               CCSize(float(w), float(h)))) {
        texture->release();
        return false;
    }
    // Claimed before setTexture, whose override then sees its own texture and keeps the claim. The
    // pointer holds no reference and is good only while the sprite shows the texture.
    m_own = texture;
    setTexture(texture);
    setTextureRect(CCRect(0, 0, float(w), float(h)));
    texture->release();  // the sprite holds the only reference
    return true;
}

bool RowPicture::uploadPending()
{
    if (!m_pending)
        return true;
    // Cleared before the upload, so a failed one is not repeated at each draw.
    m_pending = false;
    return getTexture() == m_own && m_own->updateWithData(m_pixels.data(), unsigned(m_stride), unsigned(m_x),
                                                          unsigned(m_y));
}

void RowPicture::setTexture(CCTexture2D* texture)
{
    // Any other texture ends the claim on the one made here, and what waited for it.
    if (texture != m_own) {
        m_own = nullptr;
        m_pending = false;
    }
    CCSprite::setTexture(texture);
}

void RowPicture::draw()
{
    uploadPending();
    CCSprite::draw();
}

DragArea* DragArea::create()
{
    DragArea* area = new DragArea();
    area->init();
    area->autorelease();
    return area;
}

void DragArea::showPicture(const char* name)
{
    if (m_sprite && m_spriteName == name && m_spriteSize.equals(getContentSize()))
        return;
    m_spriteName = name;
    m_spriteSize = getContentSize();
    // The node owns the sprite as its child and m_sprite only points at it, so the pointer is
    // replaced right after the removal. After a failed load it is null and the next call tries
    // again.
    if (m_sprite)
        removeChild(m_sprite, true);
    m_sprite = stretched(name, getContentSize());
    if (m_sprite)
        addChild(m_sprite);
}

void DragArea::setContentSize(const CCSize& size)
{
    // Resizing also puts the handle back to its normal picture, even if it was highlighted.
    CCNode::setContentSize(size);
    showPicture("layer_cell_move_normal.png");
}

void DragArea::setHighlight(bool on)
{
    showPicture(on ? "layer_cell_move_selected.png" : "layer_cell_move_normal.png");
}

CCRect DragArea::rect() const
{
    return CCRect(0, 0, getContentSize().width, getContentSize().height);
}

bool DragArea::containsTouchLocation(CCTouch* touch)
{
    return rect().containsPoint(convertTouchToNodeSpace(touch));
}

CITableViewCell* CITableViewCell::create()
{
    CITableViewCell* cell = new CITableViewCell();
    cell->init();
    cell->autorelease();
    return cell;
}

CITableViewCell::~CITableViewCell()
{
    dropHandle();
}

void CITableViewCell::dropHandle()
{
    if (!m_dragArea)
        return;
    removeChild(m_dragArea, true);
    m_dragArea->release();
    m_dragArea = nullptr;
}

void CITableViewCell::setCellDragEnabled(bool on)
{
    m_dragEnabled = on;
    if (on && !m_dragArea) {
        // The new handle leaves one reference with the cell and addChild takes another, which is
        // why dropHandle both removes the child and releases it.
        m_dragArea = new DragArea();
        m_dragArea->init();
        addChild(m_dragArea, 1);
    } else if (!on) {
        dropHandle();
    }
}

bool CITableViewCell::cellBeDraged(CCTouch* touch)
{
    return m_dragEnabled && m_dragArea && m_dragArea->containsTouchLocation(touch);
}

void CITableViewCell::showBackground(const char* name)
{
    // The same picture over the same size is left as it is.
    if (m_background && m_backgroundName == name && m_backgroundSize.equals(getContentSize()))
        return;
    m_backgroundName = name;
    m_backgroundSize = getContentSize();
    if (m_background)
        removeChild(m_background, true);
    m_background = stretched(name, getContentSize());
    if (m_background)
        addChild(m_background, 0);
}

void CITableViewCell::setContentSize(const CCSize& size)
{
    CCTableViewCell::setContentSize(size);
    if (m_dragEnabled && m_dragArea) {
        m_dragArea->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // In a row 200 wide the handle is centred at x 183 and covers 175.5 to 190.5.
        m_dragArea->setPosition(CCPoint(size.width - 17, size.height / 2));
        m_dragArea->setContentSize(CCSize(15, 15));
    }
    // A second call replaces the background rather than stacking another.
    showBackground("layer_cell_normal.png");
}

void CITableViewCell::setHighlight(bool on)
{
    if (m_dragArea)
        m_dragArea->setHighlight(on);
    showBackground(on ? "layer_cell_selected.png" : "layer_cell_normal.png");
}
