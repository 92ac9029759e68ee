/*
 * Builds a grid of background pictures from a word list, above a fixed strip with an import
 * button, a zoom label and a slider, and passes the user's choices to the draw view. The first
 * sizing reads the list, then makes the grid, the scroll view and the strip in that order, since
 * the scroll view wraps the grid's container. A button's tag is its place in m_entries plus one,
 * which is how a press finds its name again. Zoom runs both ways between slider and draw view, and
 * m_bShowingDocumentRatio stops a value being shown from being written back.
 */
#include "BackgroundPanel.h"

#include "CCFileUtils.h"
#include "CCMyControlSlider.h"
#include "DrawView.h"
#include "ShellBridge.h"
#include "WidgetImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

const char* const kListFile = "backgroundConfig.txt";
constexpr size_t kMaxEntries = 1024;  // a list longer than any grid a user scrolls through
// A 60 wide cell plus a 16 gap. The first centre is then 16 + 30 = 46 from the edge, so these four
// values have to change together.
constexpr float kPitch = 76.f;
constexpr float kMargin = 16.f;
constexpr float kCellCentre = 46.f;  // from the container's left and top edge
constexpr float kCellSize = 60.f;
constexpr float kStripHeight = 35.f;
constexpr float kStripCentreY = 17.f;
// Lower numbers hear touches first in cocos2d, so the strip at -10 wins over a cell at -1 that has
// scrolled beneath it.
constexpr int kCellTouchPriority = -1;
constexpr int kStripTouchPriority = -10;
constexpr float kMinRatio = 0.2f;
constexpr float kMaxRatio = 5.f;
constexpr float kWheelStep = 3.f;
// Letting go counts both on and off the control, because a slider drag often ends beside it.
constexpr CCControlEvent kReleased = CCControlEventTouchUpInside | CCControlEventTouchUpOutside;

// An entry becomes part of a file name, so it may hold no slash, no ".." and no control byte. The
// cast matters: where char is signed, the bytes of UTF-8 text above 0x7F would be negative and be
// refused as below 0x20.
bool acceptable(const std::string& name)
{
    if (name.empty() || name.size() > BackgroundPanel::kMaxEntry)
        return false;
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

BackgroundPanel::BackgroundPanel()
{
    setClassName("BackgroundPanel");
}

// The children go while this object is still a whole BackgroundPanel, as it is both their target
// and the scroll view's delegate.
BackgroundPanel::~BackgroundPanel()
{
    removeAllChildrenWithCleanup(true);
    m_entries.clear();
}

// Gives the accepted names in file order, or an empty list when the file cannot be opened. A bad
// entry is dropped alone and the ones after it move up, so positions count accepted names, not
// words.
std::vector<std::string> BackgroundPanel::readList(const std::string& path)
{
    std::vector<std::string> names;
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in)
        return names;
    // Word by word, each word kept only up to one byte past the longest name, so no file can make a word grow
    // without bound.
    std::string word;
    bool tooLong = false;
    // Ends a word. A run of blanks arrives here with nothing collected and adds nothing.
    auto finish = [&] {
        if (!word.empty() || tooLong) {
            if (!tooLong && acceptable(word) && names.size() < kMaxEntries)
                names.push_back(word);
            else
                CCLOG("%s: an entry no background picture may have is left out", kListFile);
        }
        word.clear();
        tooLong = false;
    };
    char c = 0;
    while (in.get(c)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            finish();
        } else if (word.size() < kMaxEntry + 1) {
            word.push_back(c);
        } else {
            tooLong = true;
        }
    }
    // The last word may have no blank after it.
    finish();
    return names;
}

void BackgroundPanel::setContentSize(const CCSize& size)
{
    CIPanel::setContentSize(size);
    removeButtonDone();
    initUI(size.width, size.height);
}

void BackgroundPanel::initUI(float w, float h)
{
    // The scroll view doubles as the mark that the panel is built; later calls only refresh the
    // zoom.
    if (!m_pScrollView) {
        m_entries = readList(CCFileUtils::sharedFileUtils()->fullPathForFilename(kListFile));
        makeGrid(w);
        makeScrollView(w, h);
        makeStrip(w);
    }
    if (m_pDrawView)
        setZoomRatio(m_pDrawView->getBackgroundRatio());
}

void BackgroundPanel::makeGrid(float w)
{
    // At least one column, however narrow the panel.
    const int columns = std::max(1, int((w - kMargin) / kPitch));
    const int count = int(m_entries.size());
    // Rounded up so a part-filled row counts. A width of 320 gives 4 columns, so 9 entries need (9
    // + 3) / 4 = 3 rows, and the container is 3 * 76 + 16 = 244 high.
    const int rows = (count + columns - 1) / columns;
    const float hc = float(rows) * kPitch + kMargin;
    m_pContainer = CCLayer::create();
    m_pContainer->setAnchorPoint(CCPointZero);
    m_pContainer->setPosition(CCPointZero);
    m_pContainer->setContentSize(CCSize(w, hc));
    for (int i = 0; i < count; ++i) {
        const int c = i % columns, r = i / columns;
        const std::string picture = m_entries[size_t(i)] + ".png";
        CCControlButton* button =
            CCControlButton::create(widgetPictureShownAt(picture.c_str(), CCSize(kCellSize, kCellSize)));
        button->setAdjustBackgroundImage(false);
        button->setPreferredSize(CCSize(kCellSize, kCellSize));
        // Rows are counted from the top but y grows upwards, hence the subtraction. In that 244
        // high grid, entry 5 is column 1, row 1, centred at x 122, y 122.
        button->setPosition(CCPoint(float(c) * kPitch + kCellCentre, hc - (float(r) * kPitch + kCellCentre)));
        button->setTag(i + 1);
        button->addTargetWithActionForControlEvents(this, cccontrol_selector(BackgroundPanel::onBackgroundBtn),
                                                    CCControlEventTouchUpInside);
        button->setTouchPriority(kCellTouchPriority);
        m_pContainer->addChild(button);
        if (i == 0)
            addToolTip(button, "Clear background");
    }
}

void BackgroundPanel::makeScrollView(float w, float h)
{
    const float b = getPanelBarHeight();
    // A panel shorter than its bar and strip gets a window of height zero, not a negative one.
    const CCSize view(w, std::max(0.f, h - b - kStripHeight));
    const float hc = m_pContainer->getContentSize().height;
    m_pScrollView = CIScrollView::create(view, m_pContainer);
    m_pScrollView->setAnchorPoint(CCPointZero);
    m_pScrollView->setPosition(CCPoint(0.f, kStripHeight + 1.f));
    m_pScrollView->setTag(kScrollViewTag);
    m_pScrollView->setContentSize(CCSize(w, hc));
    m_pScrollView->setDirection(kCCScrollViewDirectionVertical);
    m_pScrollView->setDelegate(this);
    // The first row at the top.
    m_pScrollView->setContentOffset(CCPoint(0.f, -(hc - view.height)), false);
    m_pScrollView->setVerticalSliderVisible(true);
    addChild(m_pScrollView, 1);
    // Settles which cells are enabled before the user has scrolled.
    scrollViewDidScroll(m_pScrollView);
}

void BackgroundPanel::makeStrip(float w)
{
    // The strip swallows presses on it, so nothing beneath hears them.
    CCControlButton* strip =
        CCControlButton::create(widgetNineSliceOrEmpty("backgroundPanel_bottom.png", widgetWholeImage));
    strip->setPreferredSize(CCSize(w, kStripHeight));
    strip->setAnchorPoint(CCPointZero);
    strip->setPosition(CCPointZero);
    strip->setTouchPriority(kStripTouchPriority);
    strip->setSelected(true);
    addChild(strip);

    m_pImportButton =
        CCControlButton::create(widgetNineSliceOrEmpty("background_import_image.png", widgetWholeImage));
    m_pImportButton->setAdjustBackgroundImage(false);
    m_pImportButton->setTouchPriority(kStripTouchPriority);
    m_pImportButton->setPosition(CCPoint(w - 40.f, kStripCentreY));
    m_pImportButton->addTargetWithActionForControlEvents(this, cccontrol_selector(BackgroundPanel::onImportImage),
                                                         CCControlEventTouchUpInside);
    addChild(m_pImportButton, 1);
    addToolTip(m_pImportButton, "Import an image");

    if (!m_pLabel) {
        m_pLabel = CCLabelTTF::create("Zoom: 100%", "Arial", 12.f);
        m_pLabel->setColor(ccBLACK);
        m_pLabel->setPosition(CCPoint(40.f, kStripCentreY));
        addChild(m_pLabel, 1);
    }
    if (!m_pSlider) {
        m_pSlider = CCMyControlSlider::create(widgetSprite("property_sliderTrack.png"),
                                              widgetSprite("property_sliderTrack.png"),
                                              widgetSprite("property_sliderThumb.png"));
        // Without its pictures the slider is made from empty sprites, so the calls below still
        // have an object.
        if (!m_pSlider)
            m_pSlider = CCMyControlSlider::create(CCSprite::create(), CCSprite::create(), CCSprite::create());
        m_pSlider->setMinimumValue(kMinRatio);
        m_pSlider->setMaximumValue(kMaxRatio);
        // Set before the target is added, so this starting value does not reach the document as a
        // zoom.
        m_pSlider->setValue(1.f);
        m_pSlider->setTouchPriority(kStripTouchPriority);
        m_pSlider->setPosition(CCPoint(150.f, kStripCentreY));
        m_pSlider->addTargetWithActionForControlEvents(this, cccontrol_selector(BackgroundPanel::sliderValueChanged),
                                                       kReleased | CCControlEventValueChanged);
        addChild(m_pSlider, 1);
    }
}

CCControlButton* BackgroundPanel::getCell(int index) const
{
    if (!m_pContainer)
        return nullptr;
    return dynamic_cast<CCControlButton*>(m_pContainer->getChildByTag(index + 1));
}

// A cell counts as visible when any part of it shows.
bool BackgroundPanel::inWindow(CCNode* button) const
{
    if (!m_pScrollView || !button)
        return false;
    const CCSize view = m_pScrollView->getViewSize();
    const CCPoint offset = m_pScrollView->getContentOffset();
    CCRect box = button->boundingBox();
    // From container to window coordinates. A 244 high grid in a 200 high window starts at offset
    // -44, so a cell centred at y 198 appears at 154.
    box.origin = box.origin + offset;
    return box.intersectsRect(CCRect(0.f, 0.f, view.width, view.height));
}

void BackgroundPanel::onBackgroundBtn(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCControlButton*>(sender);
    if (!button || !inWindow(button) || !m_pDrawView)
        return;
    const int tag = button->getTag();
    // The first cell clears the background, whatever its entry is called; that entry only supplies
    // the button's picture.
    if (tag == 1) {
        m_pDrawView->setBackgroundImage("null", true, true);
        return;
    }
    if (tag < 2 || tag > int(m_entries.size()))
        return;
    // Tag 3 takes m_entries[2]. The text lives in a member, so the pointer stays valid after this
    // call.
    std::snprintf(m_szName, sizeof m_szName, "%s.png", m_entries[size_t(tag - 1)].c_str());
    m_pDrawView->setBackgroundImage(m_szName, true, true);
}

void BackgroundPanel::onImportImage(CCObject*, CCControlEvent)
{
    importBackgroundImage();
}

void BackgroundPanel::showRatio(double ratio)
{
    if (!m_pLabel)
        return;
    // Printed from a double: a document's ratio is any finite number, not only one the slider can hold.
    char text[64];
    // Cut, not rounded: 0.999 shows as 99%, where the format alone would print 100%.
    std::snprintf(text, sizeof text, "%.0f%%", std::trunc(ratio * 100.0));
    m_pLabel->setString(text);
}

void BackgroundPanel::sliderValueChanged(CCObject*, CCControlEvent event)
{
    if (!m_pSlider)
        return;
    // The second argument is false while the thumb moves and true once it is let go.
    if (m_pDrawView && !m_bShowingDocumentRatio)
        m_pDrawView->setBackgroundRatio(m_pSlider->getValue(), (event & kReleased) != 0);
    showRatio(m_pSlider->getValue());
}

// A negative ratio asks for the draw view's current one. If the result is still negative, or not
// finite, slider and label stay as they are.
void BackgroundPanel::setZoomRatio(float ratio)
{
    if (ratio < 0.f && m_pDrawView)
        ratio = m_pDrawView->getBackgroundRatio();
    if (!m_pSlider || !std::isfinite(ratio) || ratio < 0.f)
        return;
    // The slider stands at its end for a ratio outside its range; the label says the document's own.
    m_bShowingDocumentRatio = true;
    m_pSlider->setValue(ratio);
    m_bShowingDocumentRatio = false;
    // Has to follow setValue, whose callback writes the slider's own value into the label: for a
    // ratio of 8 that would leave 500% standing instead of 800%.
    showRatio(ratio);
}

void BackgroundPanel::scrollWheel(float, float dy)
{
    if (!m_pScrollView || !std::isfinite(dy))
        return;
    CCPoint offset = m_pScrollView->getContentOffset();
    const float low = m_pScrollView->minContainerOffset().y;
    const float high = m_pScrollView->maxContainerOffset().y;
    // A positive dy moves towards the upper rows, 3 units a step. When the grid is shorter than
    // the window, low exceeds high: one row, 92 high, in a 300 high window gives 208 and 0. Taking
    // the larger as upper bound keeps clamp valid and pins the row to the top.
    offset.y = std::clamp(offset.y - kWheelStep * dy, low, std::max(low, high));
    m_pScrollView->setContentOffset(offset, false);
    m_pScrollView->updateVerticalSliderPosition(false);
}

// Buttons take touches for themselves, wherever they lie, so cells outside the window are disabled
// and come back as they scroll in.
void BackgroundPanel::scrollViewDidScroll(CCScrollView*)
{
    if (!m_pContainer)
        return;
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (CCControlButton* button = getCell(i))
            button->setEnabled(inWindow(button));
    }
}
