/*
 * Stacks three bands from the bottom up: a button strip, the background row and the layer table,
 * which gets the height left under the title bar. The canvas view is the table's data source and
 * delegate, so the rows come from there, while this panel looks after the scroll position, the
 * background thumbnail and the buttons. Refreshes arrive as notifications. An added layer first
 * sets a flag, and the next tableViewReload uses it up to keep the visible rows steady.
 */
#include "LayerPanel.h"

#include "DrawView.h"
#include "ShellBridge.h"
#include "WidgetImages.h"

#include <canvora/canvora.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr float kRowHeight = 50.f;
constexpr float kBottomHeight = 25.f;
// The background row in the panel's space.
const CCRect kBackgroundRow(0.f, 25.f, 200.f, 50.f);
constexpr float kButtonWidth = 30.f;
constexpr float kButtonHeight = 20.f;
constexpr int kButtonTouchPriority = -10;
constexpr float kWheelStep = 3.f;
constexpr float kThumbnailOffsetX = 40.f;  // left of the row's centre
// The thumbnail frame's aspect: the box is (69 T / 45 - 2) x (T - 2).
constexpr float kFrameWidth = 69.f;
constexpr float kFrameHeight = 45.f;
constexpr int kByteOrderFlag = 1;
const char* const kNoBackgroundImage = "cipanel_content.png";

CCNotificationCenter* centre()
{
    return CCNotificationCenter::sharedNotificationCenter();
}

} // namespace

LayerPanel::LayerPanel(const CCSize& panelSize, const CCSize& cellSize, DrawView* drawView)
    : m_pDrawView(drawView), m_cellSize(cellSize)
{
    setClassName("LayerPanel");
    centre()->addObserver(this, callfuncO_selector(LayerPanel::tableViewReload), "notificationTableViewReload",
                          nullptr);
    centre()->addObserver(this, callfuncO_selector(LayerPanel::setTableViewAddLayer),
                          "notificationTableViewAddLayer", nullptr);
    CIPanel::setContentSize(panelSize);
    removeButtonDone();
    // Five points stay free above and below, so a 50 point cell gives 40, the height from which
    // setBackgroundCell works out the thumbnail.
    m_fThumbnailHeight = cellSize.height - 10.f;
    makeTable(panelSize, cellSize, drawView);
    makeBackgroundRow(cellSize);
    makeBottomStrip(panelSize);
}

LayerPanel::~LayerPanel()
{
    // The notification centre keeps plain pointers to its observers, so both entries must go
    // before the panel does.
    centre()->removeObserver(this, "notificationTableViewReload");
    centre()->removeObserver(this, "notificationTableViewAddLayer");
    removeAllChildrenWithCleanup(true);
    if (m_pTableView)
        m_pTableView->release();
}

void LayerPanel::makeTable(const CCSize& panelSize, const CCSize& cellSize, DrawView* drawView)
{
    const float t = getPanelBarHeight();
    // A 300 point panel with a 50 point cell and a 20 point bar leaves 205 for the table; a panel
    // too low for its fixed bands gives 0, not a negative height.
    const CCSize view(panelSize.width, std::max(0.f, panelSize.height - kBottomHeight - cellSize.height - t));
    m_pTableView = CITableView::create(drawView, view);
    m_pTableView->setDirection(kCCScrollViewDirectionVertical);
    m_pTableView->setPosition(CCPoint(0.f, cellSize.height + kBottomHeight));
    m_pTableView->setDelegate(drawView);
    m_pTableView->setVerticalFillOrder(kCCTableViewFillTopDown);
    addChild(m_pTableView, 0);
    m_pTableView->reloadData();
}

void LayerPanel::makeBackgroundRow(const CCSize& cellSize)
{
    const float cw = cellSize.width, ch = cellSize.height;
    m_pBackgroundLayer = CCLayer::create();
    m_pBackgroundLayer->setPosition(CCPoint(0.f, kBottomHeight));
    m_pBackgroundLayer->setContentSize(cellSize);
    addChild(m_pBackgroundLayer, 1);

    if (CCSprite* row = widgetSprite("layer_cell_normal.png")) {
        widgetScaleTo(row, cw, ch);
        row->setPosition(CCPoint(cw / 2.f, ch / 2.f));
        m_pBackgroundLayer->addChild(row, 0);
    }
    if (CCSprite* frame = widgetSprite("layer_cell_layerbg.png")) {
        const float height = frame->getContentSize().height;
        // One factor for both directions keeps the frame's proportions: an image 45 high in a 50
        // point cell is scaled by 40 / 45. An image without height keeps scale 1 and avoids a
        // division by zero.
        frame->setScale(height > 0.f ? (ch - 10.f) / height : 1.f);
        frame->setPosition(CCPoint(cw / 2.f - kThumbnailOffsetX, ch / 2.f));
        m_pBackgroundLayer->addChild(frame, 1);
    }
    CCLabelTTF* label = CCLabelTTF::create("Background", "Arial", 12.f);
    label->setColor(ccBLACK);
    label->setPosition(CCPoint(cw / 2.f + 30.f, ch / 2.f));
    m_pBackgroundLayer->addChild(label, 1);
}

CCControlButton* LayerPanel::makeButton(const char* image, CCPoint centre, const char* tip,
                                        SEL_CCControlHandler action)
{
    CCControlButton* button = CCControlButton::create(widgetNineSliceOrEmpty(image, widgetWholeImage));
    // With adjusting on, the control would size its background from the title; off, the preferred
    // 30 x 20 holds.
    button->setAdjustBackgroundImage(false);
    button->setPreferredSize(CCSize(kButtonWidth, kButtonHeight));
    button->setPosition(centre);
    button->addTargetWithActionForControlEvents(this, action, CCControlEventTouchUpInside);
    button->setTouchPriority(kButtonTouchPriority);
    // The strip's layer has to exist by now, which is why makeBottomStrip creates it before the
    // first button.
    m_pBottomLayer->addChild(button, 1);
    addToolTip(button, tip);
    return button;
}

void LayerPanel::makeBottomStrip(const CCSize& panelSize)
{
    const float w = panelSize.width;
    m_pBottomLayer = CCLayer::create();
    m_pBottomLayer->setPosition(CCPointZero);
    m_pBottomLayer->setContentSize(CCSize(w, kBottomHeight));
    addChild(m_pBottomLayer, 1);
    if (CCSprite* strip = widgetSprite("colorpanel_bottom.png")) {
        widgetScaleTo(strip, w, kBottomHeight);
        strip->setPosition(CCPoint(w / 2.f, 12.f));
        m_pBottomLayer->addChild(strip, 0);
    }
    // At 30 points wide, the add and delete buttons meet at w - 40 and end 10 points before the
    // right edge.
    m_pAddButton = makeButton("layer_btn_add.png", CCPoint(w - 55.f, 12.f), "Add layer",
                              cccontrol_selector(LayerPanel::onAddLayer));
    m_pDeleteButton = makeButton("layer_btn_del.png", CCPoint(w - 25.f, 12.f), "Delete layer",
                                 cccontrol_selector(LayerPanel::onDeleteLayer));
    m_pClearButton = makeButton("Layer_btn_clear.png", CCPoint(25.f, 12.f), "Clear layer",
                                cccontrol_selector(LayerPanel::onClearLayer));
}

void LayerPanel::tableViewReload(CCObject*)
{
    // Read before reloadData, which may move the content. An offset of 0 shows the last row at the
    // bottom, and a negative one scrolls towards the first row.
    CCPoint offset = m_pTableView->getContentOffset();
    if (m_bLayerAdded) {
        // A new row makes the content 50 points taller, so the offset drops by as much to keep the
        // distance from the top. In a 205 point view, going from 6 to 7 rows turns -95 into -145,
        // still exactly the top.
        offset.y -= kRowHeight;
        m_bLayerAdded = false;
    }
    m_pTableView->reloadData();
    const int count = m_pDrawView ? m_pDrawView->getLayerCount() : 0;
    const float rows = kRowHeight * float(count);
    const float view = std::trunc(m_pTableView->getViewSize().height);
    // The offset at which the first row touches the top: 205 - 300 = -95 for six rows. It is
    // positive when the rows do not fill the view.
    const float d = view - rows;
    if (d >= 0.f) {
        offset.y = d;  // every row fits: they start at the top
    } else if (offset.y > 0.f) {
        offset.y = 0.f;
    } else if (offset.y < 0.f && view - offset.y > rows) {
        // Taking away a row can leave a gap above the first one. Going from 6 to 5 rows at offset
        // -95, 205 + 95 = 300 exceeds the 250 points of rows, so the offset becomes -45.
        offset.y = d;
    }
    m_pTableView->setContentOffset(offset, false);
}

void LayerPanel::setTableViewAddLayer(CCObject*)
{
    // A flag and not a counter: several additions before one reload shift the list by a single
    // row.
    m_bLayerAdded = true;
}

void LayerPanel::updateCell(CCObject* row)
{
    auto* index = dynamic_cast<CCInteger*>(row);
    // A negative index would turn into a huge one in the unsigned conversion below.
    if (!index || index->getValue() < 0)
        return;
    m_pTableView->updateCellAtIndex(unsigned(index->getValue()));
}

void LayerPanel::thumbnailSize(float thumbnailHeight, int* width, int* height)
{
    // Width and height come in as the image's size and leave as the thumbnail's; the height must
    // not be 0, which the caller checks. For a thumbnail height of 40 the box is about 59.3 x 38,
    // so 1920 x 1080 becomes 59 x 33. An image smaller than the box is not enlarged.
    const float boxWidth = kFrameWidth * thumbnailHeight / kFrameHeight - 2.f;
    const float boxHeight = thumbnailHeight - 2.f;
    const double aspect = double(*width) / double(*height);
    if (float(*width) > boxWidth) {
        *width = int(boxWidth);
        *height = int(double(*width) / aspect);
    }
    // Checked after the width, since fitting the width may still leave too much height: 100 x 400
    // first becomes 59 x 236, then 9 x 38.
    if (float(*height) > boxHeight) {
        *height = int(boxHeight);
        *width = int(aspect * double(*height));
    }
    // However thin the image, the thumbnail keeps a pixel on each side.
    *width = std::max(*width, 1);
    *height = std::max(*height, 1);
}

void LayerPanel::dropThumbnail()
{
    if (!m_pBackgroundSprite)
        return;
    // Removal can destroy the sprite, so the member is nulled at once and a second call does
    // nothing.
    m_pBackgroundLayer->removeChild(m_pBackgroundSprite, true);
    m_pBackgroundSprite = nullptr;
}

void LayerPanel::setBackgroundCell(CCObject* name)
{
    auto* text = dynamic_cast<CCString*>(name);
    // An argument that is not a string, null included, leaves the current thumbnail in place.
    if (!text)
        return;
    const std::string given = text->getCString();
    const std::string image = given == "null" ? kNoBackgroundImage : given;
    // A name without a slash is passed as a resource, one with a slash as a path: "paper.png"
    // gives 1, "/pics/a.png" gives 0.
    const int isResource = image.find('/') == std::string::npos ? 1 : 0;
    int width = 0, height = 0;
    // An image that cannot be read leaves no thumbnail: the old one would show a background no longer set.
    if (XRD_GetImageInfo(image.c_str(), isResource, &width, &height, nullptr, kByteOrderFlag) != 0 || width <= 0 ||
        height <= 0) {
        dropThumbnail();
        return;
    }
    thumbnailSize(m_fThumbnailHeight, &width, &height);
    // Four bytes per pixel at the reduced size, so 59 x 33 takes 7788. The first call had no
    // buffer and served to learn the size; the second receives the reduced numbers in the same
    // variables.
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4u);
    CCTexture2D* texture = new CCTexture2D();
    const bool drawn = XRD_GetImageInfo(image.c_str(), isResource, &width, &height, pixels.data(),
                                        kByteOrderFlag) == 0;
    if (!drawn || !texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, unsigned(width),
                                         unsigned(height), CCSize(float(width), float(height)))) {
        // Gives up the reference that new created, since no sprite has taken the texture over.
        texture->release();
        dropThumbnail();
        return;
    }
    dropThumbnail();
    m_pBackgroundSprite = CCSprite::createWithTexture(texture);
    texture->release();  // the sprite holds it alone
    m_pBackgroundSprite->setFlipY(true);  // the buffer's rows run bottom-up
    m_pBackgroundSprite->setPosition(CCPoint(m_cellSize.width / 2.f - kThumbnailOffsetX, m_cellSize.height / 2.f));
    // Centred like the frame and at the same z order, the sprite is drawn over it because it was
    // added later.
    m_pBackgroundLayer->addChild(m_pBackgroundSprite, 1);
}

void LayerPanel::onAddLayer(CCObject*, CCControlEvent)
{
    // Set before the call, so that a reload posted while the layer is being added already finds
    // it.
    m_bLayerAdded = true;
    if (m_pDrawView)
        m_pDrawView->addLayer();
}

void LayerPanel::onDeleteLayer(CCObject*, CCControlEvent)
{
    if (m_pDrawView)
        m_pDrawView->deleteLayer();
}

void LayerPanel::onClearLayer(CCObject*, CCControlEvent)
{
    clearLayer();
}

void LayerPanel::onSetBackGround(CCObject*, CCControlEvent)
{
    centre()->postNotification("notificationBackgroundPanelOpen");
}

bool LayerPanel::ccTouchBegan(CCTouch* touch, CCEvent* event)
{
    // The base class decides first: a touch it refuses cannot open the background panel, and one
    // it accepts stays claimed wherever it lands.
    if (!CIPanel::ccTouchBegan(touch, event))
        return false;
    const CCPoint at = convertTouchToNodeSpace(touch);
    // The rectangle is fixed at x 0 to 200 and y 25 to 75, so it matches the drawn row when the
    // cell is 200 x 50.
    if (kBackgroundRow.containsPoint(at))
        centre()->postNotification("notificationBackgroundPanelOpen");
    return true;
}

void LayerPanel::scrollWheel(float, float dy)
{
    // A NaN would pass through the clamp unchanged and become the table's offset.
    if (!m_pTableView || !std::isfinite(dy))
        return;
    CCPoint offset = m_pTableView->getContentOffset();
    // Six rows in a 205 point view give a range of -95 to 0, and dy = 2 moves -20 to -26. In a
    // short list the minimum lies above the maximum, so the upper bound is raised to it, because
    // std::clamp needs ordered bounds.
    const float low = m_pTableView->minContainerOffset().y;
    const float high = m_pTableView->maxContainerOffset().y;
    // A list shorter than the view stays at its top (the minimum wins).
    offset.y = std::clamp(offset.y - kWheelStep * dy, low, std::max(low, high));
    m_pTableView->setContentOffset(offset, false);
}
