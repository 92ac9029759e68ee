/*
 * Lets the user browse five tabbed brush catalogues, preview a brush and arrange up to seven
 * favourites in a strip. The first setContentSize builds the parts, and buildStrip fills the strip
 * from the favourites file. The panel takes the touches and passes them to the button under the
 * finger, whose drag event starts a move or an insert; dragMove then opens a gap in the strip and
 * the end of the touch drops the brush there. The strip's entries, its slots and the dragged
 * button are shared by these steps. Nothing is written until Done, which merges the strip into the
 * file.
 */
#include "AddBrushPanel.h"

#include "BrushListFile.h"
#include "CMyITabView.h"
#include "FileHelpers.h"
#include "ShowBrushView.h"
#include "WidgetImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// In cocos2d-x the lower number is served first: Done at -10 comes before the panel's body at -2,
// and the brushes at 0 come last. The body takes the touch before them, which is why ccTouchBegan
// passes it on to the brush buttons by hand.
constexpr int kBodyPriority = -2;
constexpr int kBrushPriority = 0;
constexpr int kDonePriority = -10;
constexpr int kTopZ = 1;
constexpr int kArrowZ = 2;
constexpr int kDraggedZ = 3;
constexpr int kDroppedZ = 1;
constexpr float kPreviewHeight = 120.f;
constexpr float kStripBand = 80.f;       // under the title bar, for the strip
constexpr float kStripBelowTitle = 40.f;
constexpr float kStripFirstX = 30.f;
constexpr float kStripStep = 40.f;
constexpr float kStripSide = 36.f;
constexpr float kBandHalfHeight = 30.f;
constexpr float kCatalogueSide = 30.f;
constexpr float kLeastGap = 10.f;
constexpr float kMoveSeconds = 0.3f;
constexpr float kDragScale = 1.2f;
constexpr GLubyte kDragOpacity = 128;
constexpr float kDoneInset = 10.f;
constexpr float kHintWait = 3.f;
constexpr float kHintFade = 1.f;
const CCPoint kHintAt(150.f, 290.f);
constexpr size_t kPickLine = 7;  // the eighth line of the favourites

// The position here is the tab number, the same one that kCatalogueFiles gives for each file:
// "pen" goes to page 1 and so sits under the second picture.
const char* const kTabImages[AddBrushPanel::kTabs] = {"replacebrush_brush.png", "replacebrush_pen.png",
                                                        "replacebrush_blur.png", "replacebrush_decoration.png",
                                                        "replacebrush_pencil.png"};
// Read in this order; each file's page.
const std::pair<const char*, int> kCatalogueFiles[AddBrushPanel::kTabs] = {
    {"blur", 2}, {"brush", 0}, {"decoration", 3}, {"other", 4}, {"pen", 1}};

// Pictures shown whole, scaled, never cut into nine slices.
CCRect wholeImage(const CCSize& size)
{
    return CCRect(0.f, 0.f, size.width, size.height);
}

// The picture's name is the brush name with "_prev.png" added. Callers test isUsableName first, so
// only names fit for a file get here.
CCScale9Sprite* preview(const std::string& name)
{
    return widgetNineSliceOrEmpty((name + "_prev.png").c_str(), wholeImage);
}

// Every picture the first layout shows: its own, the catalogues' previews and the strip's. They are decoded on
// worker threads while the layout opens the preview's canvas, which costs about as much as all of them.
void prefetchPictures(const std::vector<std::string> (&catalogues)[AddBrushPanel::kTabs])
{
    // Its own pictures and its tab view's first, in the order the layout asks for them.
    std::vector<std::string> files = {"replacebrush_bottom.png", "replacebrush_done.png", "Icon.png",
                                      "citabview_bg.png", "arrow.png"};
    files.insert(files.end(), std::begin(kTabImages), std::end(kTabImages));
    // The limit counts lines, unusable ones included, just as buildStrip does; counting only the
    // usable names would fetch pictures the strip does not show.
    auto previews = [&files](const std::vector<std::string>& names, size_t most) {
        for (size_t i = 0; i < names.size() && i < most; ++i)
            if (BrushListFile::isUsableName(names[i]))
                files.push_back(names[i] + "_prev.png");
    };
    for (const std::vector<std::string>& names : catalogues)
        previews(names, SIZE_MAX);
    previews(BrushListFile::read(configFavouriteBrushFile()), AddBrushPanel::kStripSlots);
    CCTextureCache::sharedTextureCache()->prefetchImages(files);
}

void tint(CCControlButton* button, const ccColor3B& colour)
{
    if (button && button->getBackgroundSprite())
        button->getBackgroundSprite()->setColor(colour);
}

} // namespace

// Slides a node to a point, replacing a slide still under way. The node's own tag serves as the
// action's tag, so the node needs a valid one; without the stop, two moves would pull the node to
// different points at once.
void SetPositionAnimatiaon(CCNode* node, float seconds, CCPoint point)
{
    if (!node)
        return;
    node->stopActionByTag(node->getTag());
    CCAction* move = CCMoveTo::create(seconds, point);
    move->setTag(node->getTag());
    node->runAction(move);
}

AddBrushPanel::AddBrushPanel()
{
    setClassName("AddBrushPanel");
    setTouchEnabled(true);
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(kBodyPriority);
}

// The children go first. The tab view and the preview each have a second reference held by the
// panel, from retain and from new, and that is given back here.
AddBrushPanel::~AddBrushPanel()
{
    removeAllChildren();
    if (m_pTabView)
        m_pTabView->release();
    if (m_pPreview)
        m_pPreview->release();
}

void AddBrushPanel::readBrushNameFromFile(const std::string& path, std::vector<std::string>& names)
{
    names = BrushListFile::read(path);
}

// May run more than once. The bottom, the Done button and the preview are made if missing and
// placed anew each time; the tab view, the strip and the hint arrow are built on the first call.
void AddBrushPanel::setContentSize(const CCSize& size)
{
    CIPanel::setContentSize(size);
    removeButtonDone();
    setBackground(220, 220, 220);
    const float w = size.width, h = size.height;
    if (!m_pTabView)
        readCatalogues();
    // The preview's canvas opens first, while the pictures decode, the bottom's among them; it is added where
    // it is drawn, after the bottom.
    ShowBrushView* newPreview = nullptr;
    if (!m_pPreview) {
        newPreview = new ShowBrushView();  // the panel's own reference, besides the child's
        newPreview->setContentSize(CCSize(w, kPreviewHeight));
    }
    const float bottom = placeBottom(w);
    placeDoneButton(w, bottom);
    if (newPreview) {
        m_pPreview = newPreview;
        addChild(m_pPreview);
    }
    if (m_pPreview)
        m_pPreview->setPosition(CCPoint(0.f, bottom));
    const float titleBar = getPanelBarHeight();
    if (!m_pTabView)
        makeTabView(size, bottom, titleBar);
    // Height of the strip's centre line, measured down from the top: a panel 600 high with a title
    // bar of 30 gives 530. It has to be set before buildStrip, which copies it into every slot.
    m_fStripY = h - titleBar - kStripBelowTitle;
    if (!m_bLaidOut) {
        m_bLaidOut = true;
        buildStrip();
        showHintArrow();
    }
}

void AddBrushPanel::readCatalogues()
{
    // The catalogues are read first, so that their pictures decode while the preview's canvas opens.
    for (const auto& [file, tab] : kCatalogueFiles)
        readBrushNameFromFile(getPathForResource(file, "txt"), m_vecCatalogues[tab]);
    if (!m_pPreview)
        prefetchPictures(m_vecCatalogues);
}

// Scales the bottom picture to the panel's width and returns the height it then takes, on which
// the preview and the tab view are stacked. A 600 by 100 picture in a panel 300 wide is halved and
// gives 50. Without the picture the answer is 0 and the rest starts at the panel's lower edge.
float AddBrushPanel::placeBottom(float w)
{
    if (!m_pBottom) {
        m_pBottom = widgetSprite("replacebrush_bottom.png");
        if (m_pBottom)
            addChild(m_pBottom);
    }
    float bottom = 0.f;
    if (m_pBottom) {
        const CCSize image = m_pBottom->getContentSize();
        // A picture with no width would make the scale a division by zero.
        if (image.width > 0.f) {
            m_pBottom->setScale(w / image.width);
            bottom = w / image.width * image.height;
        }
        m_pBottom->setPosition(CCPoint(w / 2.f, bottom / 2.f));
    }
    return bottom;
}

// The sprite is used only to measure the picture; the button is made once, then sized and placed
// on each layout. With w at 300 and a picture 60 wide, its centre is at 250 and its right edge at
// 280.
void AddBrushPanel::placeDoneButton(float w, float bottom)
{
    CCSprite* doneImage = widgetSprite("replacebrush_done.png");
    const CCSize doneSize = doneImage ? doneImage->getContentSize() : CCSize(kCatalogueSide, kCatalogueSide);
    if (!m_pDoneButton) {
        m_pDoneButton = CCControlButton::create(widgetNineSliceOrEmpty("replacebrush_done.png", wholeImage));
        m_pDoneButton->setTouchPriority(kDonePriority);
        m_pDoneButton->addTargetWithActionForControlEvents(this, cccontrol_selector(AddBrushPanel::onDone),
                                                           CCControlEventTouchDown);
        addChild(m_pDoneButton, kTopZ);
    }
    m_pDoneButton->setPreferredSize(doneSize);
    m_pDoneButton->setPosition(CCPoint(w - doneSize.width + kDoneInset, bottom / 2.f));
}

void AddBrushPanel::makeTabView(const CCSize& size, float bottom, float titleBar)
{
    m_pTabView = CMyITabView::create();
    // create returns an autoreleased object, so the panel takes its own reference, which the
    // destructor releases.
    m_pTabView->retain();
    addChild(m_pTabView, kTopZ);
    m_pTabView->setPosition(CCPoint(0.f, bottom + kPreviewHeight));
    // The tab view gets what the other parts leave: of 600, less a title bar of 30, the preview's
    // 120, a bottom of 50 and the strip's 80, that is 320. A panel too low for them gives 0, not a
    // negative height.
    m_pTabView->setContentSize(
        CCSize(size.width, std::max(0.f, size.height - titleBar - kPreviewHeight - bottom - kStripBand)));
    for (int i = 0; i < kTabs; ++i)
        m_pTabView->setTabImage(i, kTabImages[i]);
    // The pages are filled after the tab view has its size, because updateTabView works out its
    // columns from the page's width.
    for (const auto& entry : kCatalogueFiles)
        updateTabView(entry.second);
}

void AddBrushPanel::showHintArrow()
{
    m_pHintArrow = widgetSprite("arrow.png");
    if (m_pHintArrow) {
        addChild(m_pHintArrow, kArrowZ);
        m_pHintArrow->setPosition(kHintAt);
    }
    showHint();
}

// Starts the hint afresh: any fade still running is stopped and the arrow made opaque, then it
// waits three seconds and fades over one. Without the stop, an earlier fade would go on dimming
// the new one.
void AddBrushPanel::showHint()
{
    if (!m_pHintArrow)
        return;
    m_pHintArrow->stopAllActions();
    m_pHintArrow->setOpacity(255);
    m_pHintArrow->runAction(CCSequence::create(CCDelayTime::create(kHintWait), CCFadeOut::create(kHintFade), nullptr));
}

int AddBrushPanel::enable(bool on)
{
    // Before the first layout there are no slots or arrow to refresh; setContentSize will build
    // them.
    if (on && m_bLaidOut) {
        showHint();
        // What the brush bar wrote since shows here, and a strip left unsaved goes back to the file's order.
        buildStrip();
    }
    return CIPanel::enable(on);
}

// Lays one catalogue out as a grid with as many columns as leave a gap of at least 10. On a page
// 300 wide, ten columns leave 0, nine leave 3, eight about 6.7 and seven 11.25, so seven are used.
// The gap is also kept at both edges.
void AddBrushPanel::updateTabView(int tab)
{
    CITabLayer* page = m_pTabView ? m_pTabView->getTab(tab) : nullptr;
    if (!page || tab < 0 || tab >= kTabs)
        return;
    const float w = page->getContentSize().width, h = page->getContentSize().height;
    int columns = static_cast<int>(std::floor(w / kCatalogueSide));
    float gap = 0.f;
    for (; columns > 0; --columns) {
        gap = (w - kCatalogueSide * float(columns)) / float(columns + 1);
        if (gap >= kLeastGap)
            break;
    }
    // One column needs a page at least 50 wide, 30 for the button and 10 on each side; a narrower
    // page gets no buttons.
    if (columns <= 0)
        return;
    std::vector<std::string>& names = m_vecCatalogues[tab];
    // The cell follows from the line's index, so an unusable name leaves an empty cell and the
    // tags still match the lines of the list.
    for (size_t i = 0; i < names.size() && i <= size_t(kMaxCatalogueIndex); ++i) {
        if (!BrushListFile::isUsableName(names[i]))
            continue;
        CCControlButton* button = CCControlButton::create(preview(names[i]));
        button->setPreferredSize(CCSize(kCatalogueSide, kCatalogueSide));
        button->setTag(catalogueTag(tab, static_cast<int>(i)));
        // beginDragInsertBrush reads the name through this pointer, so the lists in
        // m_vecCatalogues must stay where they are as long as the buttons live.
        button->setUserData(&names);
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        // Columns count from the left and rows from the top. With seven columns and a gap of
        // 11.25, entry 8 falls in column 1 of row 1, its centre 67.5 from the left and 67.5 below
        // the top.
        button->setPosition(CCPoint(float(column) * (gap + kCatalogueSide) + gap + kCatalogueSide / 2.f,
                                    h - (float(row) * (gap + kCatalogueSide) + gap + kCatalogueSide / 2.f)));
        button->setTouchPriority(kBrushPriority);
        button->addTargetWithActionForControlEvents(this, cccontrol_selector(AddBrushPanel::selectBrush),
                                                    CCControlEventTouchDown);
        button->addTargetWithActionForControlEvents(this, cccontrol_selector(AddBrushPanel::beginDragInsertBrush),
                                                    CCControlEventTouchDragInside);
        page->addChild(button);
    }
}

CCControlButton* AddBrushPanel::getCatalogueButton(int tab, int index) const
{
    CITabLayer* page = m_pTabView ? m_pTabView->getTab(tab) : nullptr;
    return page && index >= 0 && index <= kMaxCatalogueIndex
               ? dynamic_cast<CCControlButton*>(page->getChildByTag(catalogueTag(tab, index)))
               : nullptr;
}

// Packs page and index into one tag, the page in the remainder. With five tabs, entry 7 of page 3
// is the base plus 38; catalogueEntry gets 3 back from 38 modulo 5 and 7 from 38 divided by 5.
int AddBrushPanel::catalogueTag(int tab, int index)
{
    return kCatalogueTagBase + index * kTabs + tab;
}

// A tag under the base is no catalogue entry: the result is false and both outputs keep their
// values.
bool AddBrushPanel::catalogueEntry(int tag, int* tab, int* index)
{
    if (tag < kCatalogueTagBase)
        return false;
    *tab = (tag - kCatalogueTagBase) % kTabs;
    *index = (tag - kCatalogueTagBase) / kTabs;
    return true;
}

// The button becomes a child of the panel, which owns it; the pointer kept in the strip's list is
// good only until removeChild.
CCControlButton* AddBrushPanel::makeStripButton(const std::string& name, int tag, CCPoint at)
{
    CCControlButton* button = CCControlButton::create(preview(name));
    button->setPreferredSize(CCSize(kStripSide, kStripSide));
    button->setTag(tag);
    button->setPosition(at);
    button->setTouchPriority(kBrushPriority);
    button->addTargetWithActionForControlEvents(this, cccontrol_selector(AddBrushPanel::selectFavoriateBrush),
                                                CCControlEventTouchDown);
    button->addTargetWithActionForControlEvents(this, cccontrol_selector(AddBrushPanel::beginDragMoveBrush),
                                                CCControlEventTouchDragInside);
    addChild(button, kDroppedZ);
    return button;
}

void AddBrushPanel::removeStrip()
{
    for (BRUSH_BUTTON_ITEM& item : m_vectorFavoriateBrush)
        removeChild(item.button, true);
    m_vectorFavoriateBrush.clear();
    // A brush in the middle of a drag is not in the strip's list: a moved one was taken out and an
    // inserted one is not in yet. It has to be removed on its own or it would stay on the panel.
    if (m_pDraggedButton)
        removeChild(m_pDraggedButton, true);
    m_pDraggedButton = nullptr;
    // The button being touched may be one of those just removed, and the next touch event would go
    // through a dead pointer.
    m_pTouchedButton = nullptr;
    m_vecStripSlots.clear();
    clearDrag();
}

// Rebuilds the strip from the first lines of the favourites file, dropping any order not yet
// saved. If the third of seven lines is unusable, the strip holds six brushes in slots 0 to 5 with
// no hole between them.
void AddBrushPanel::buildStrip()
{
    removeStrip();
    std::vector<std::string> favourites;
    readBrushNameFromFile(configFavouriteBrushFile(), favourites);
    // A line that cannot stand for a brush gets no slot and keeps its place, so the strip holds one brush fewer;
    // Done puts the line back where it was.
    m_nStripCapacity = kStripSlots;
    for (size_t i = 0; i < favourites.size() && i < kStripSlots; ++i) {
        if (!BrushListFile::isUsableName(favourites[i])) {
            --m_nStripCapacity;
            continue;
        }
        const int slot = static_cast<int>(m_vectorFavoriateBrush.size());
        // The slot comes first, since the button made next takes its position from the last one.
        addStripSlot();
        m_vectorFavoriateBrush.push_back(
            {favourites[i], makeStripButton(favourites[i], kStripTag + slot, m_vecStripSlots.back())});
    }
}

// Slots are 40 apart starting at x 30, so the fourth is at 150.
void AddBrushPanel::addStripSlot()
{
    m_vecStripSlots.push_back(CCPoint(kStripFirstX + kStripStep * float(m_vecStripSlots.size()), m_fStripY));
}

void AddBrushPanel::showBrush(const std::string& name)
{
    if (!m_pPreview || !BrushListFile::isUsableName(name))
        return;
    m_strPreviewed = name;
    m_pPreview->showBrush(name.c_str());
}

// A new page selects its first entry. If that line has no button, being unusable, the earlier
// selection stands.
void AddBrushPanel::notifyTabChanged(CITabView* view, int, int newTab)
{
    CITabLayer* page = view ? view->getTab(newTab) : nullptr;
    if (!page)
        return;
    if (auto* first = dynamic_cast<CCControlButton*>(page->getChildByTag(catalogueTag(newTab, 0))))
        selectBrush(first, CCControlEventTouchDown);
}

// Remembers the catalogue entry by its tag, grays it and takes the gray off the one before. The
// old tag may belong to another page, so the page is read back from the tag.
void AddBrushPanel::selectBrush(CCObject* sender, CCControlEvent event)
{
    auto* button = dynamic_cast<CCControlButton*>(sender);
    if (!button)
        return;
    const int tag = button->getTag();
    std::printf("button tag = %d, event = %d\n", tag, static_cast<int>(event));
    if (tag != m_nSelectedBrush) {
        int tab = 0, index = 0;
        if (catalogueEntry(m_nSelectedBrush, &tab, &index))
            tint(getCatalogueButton(tab, index), ccWHITE);
        m_nSelectedBrush = tag;
        tint(button, ccGRAY);
    }
    // Also runs when the same brush is pressed again, because a favourite may have taken over the
    // preview in the meantime.
    if (const char* name = getSelectedBrush())
        showBrush(name);
}

// Returns null when nothing is selected or the entry is no usable brush. The pointer leads into
// m_vecCatalogues and holds only while that list is unchanged.
const char* AddBrushPanel::getSelectedBrush() const
{
    if (m_nSelectedBrush < 0)
        return nullptr;
    int tab = 0, index = 0;
    if (!catalogueEntry(m_nSelectedBrush, &tab, &index) || static_cast<size_t>(index) >= m_vecCatalogues[tab].size())
        return nullptr;
    const std::string& name = m_vecCatalogues[tab][static_cast<size_t>(index)];
    return BrushListFile::isUsableName(name) ? name.c_str() : nullptr;
}

void AddBrushPanel::selectFavoriateBrush(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCControlButton*>(sender);
    if (!button || button->getTag() < kStripTag || button->getTag() > kStripTag + kStripSlots)
        return;
    // Compared by button and not by name, so of two favourites with the same name only the pressed
    // one turns gray.
    for (BRUSH_BUTTON_ITEM& item : m_vectorFavoriateBrush)
        tint(item.button, item.button == button ? ccGRAY : ccWHITE);
    for (BRUSH_BUTTON_ITEM& item : m_vectorFavoriateBrush)
        if (item.button == button)
            showBrush(item.name);
}

// Lifts a brush out of the strip. The button sends this event again and again during a drag; once
// a button is being dragged, the later ones are ignored.
void AddBrushPanel::beginDragMoveBrush(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCControlButton*>(sender);
    if (!button || m_pDraggedButton)
        return;
    for (size_t i = 0; i < m_vectorFavoriateBrush.size(); ++i) {
        if (m_vectorFavoriateBrush[i].button->getTag() != button->getTag())
            continue;
        m_bInserting = false;
        m_bGrowingStrip = false;
        m_strDraggedName = m_vectorFavoriateBrush[i].name;
        m_pDraggedButton = m_vectorFavoriateBrush[i].button;
        m_pDraggedButton->setZOrder(kDraggedZ);
        m_pDraggedButton->setScale(kDragScale);
        m_pDraggedButton->setOpacity(kDragOpacity);
        // From here the list is one shorter than the slots, and the free slot is the gap. The name
        // and button were copied first because erase destroys the entry.
        m_vectorFavoriateBrush.erase(m_vectorFavoriateBrush.begin() + static_cast<std::ptrdiff_t>(i));
        // The gap starts where the brush was, so holding it over its own slot moves no neighbour.
        m_nDragSlot = static_cast<int>(i);
        return;
    }
}

// Drags a copy, so the catalogue keeps its button. The strip's list is left alone until the drop;
// a drop outside the strip simply throws the copy away.
void AddBrushPanel::beginDragInsertBrush(CCObject* sender, CCControlEvent)
{
    auto* source = dynamic_cast<CCControlButton*>(sender);
    if (!source || m_pDraggedButton || !source->getUserData())
        return;
    const auto* names = static_cast<const std::vector<std::string>*>(source->getUserData());
    int tab = 0, entry = 0;
    if (!catalogueEntry(source->getTag(), &tab, &entry))
        return;
    const size_t index = static_cast<size_t>(entry);
    if (index >= names->size() || !BrushListFile::isUsableName((*names)[index]))
        return;
    // The source sits in its page's coordinates and the copy is a child of the panel, so the point
    // goes through world space; otherwise the copy would appear in the wrong place.
    const CCPoint at = convertToNodeSpace(source->getParent()->convertToWorldSpace(source->getPosition()));
    CCControlButton* button = CCControlButton::create(preview((*names)[index]));
    button->setPreferredSize(CCSize(kCatalogueSide, kCatalogueSide));
    // No strip tag yet: endDragInsertBrush gives it one when it is dropped into the strip.
    button->setTag(-1);
    button->setTouchPriority(kBrushPriority);
    button->setPosition(at);
    button->addTargetWithActionForControlEvents(this, cccontrol_selector(AddBrushPanel::selectFavoriateBrush),
                                                CCControlEventTouchDown);
    button->addTargetWithActionForControlEvents(this, cccontrol_selector(AddBrushPanel::beginDragMoveBrush),
                                                CCControlEventTouchDragInside);
    addChild(button, kDraggedZ);
    m_bInserting = true;
    m_strDraggedName = (*names)[index];
    m_pDraggedButton = button;
    button->setOpacity(kDragOpacity);
    button->setScale(kDragScale);
    m_nDragSlot = -1;
    // A short strip takes the brush in a slot of its own and drops none.
    m_bGrowingStrip = m_vectorFavoriateBrush.size() < m_nStripCapacity;
    // With five brushes and room for seven, a sixth slot is added now, so that dragMove can open a
    // gap without pushing the last brush out. A drop elsewhere takes this slot away again.
    if (m_bGrowingStrip)
        addStripSlot();
}

// Gives the first slot whose centre is at or right of x, and the last one for anything beyond.
// With slots at 30, 70 and 110, an x of 75 gives slot 2. An empty strip would give -1, but
// dragMove returns before asking.
int AddBrushPanel::slotAt(float x) const
{
    for (size_t i = 0; i < m_vecStripSlots.size(); ++i)
        if (x <= m_vecStripSlots[i].x)
            return static_cast<int>(i);
    return static_cast<int>(m_vecStripSlots.size()) - 1;
}

void AddBrushPanel::dragMove(CCPoint p)
{
    if (!m_pDraggedButton)
        return;
    m_pDraggedButton->setPosition(p);
    if (m_vecStripSlots.empty())
        return;
    const float bandY = m_vecStripSlots.front().y;
    const size_t slots = m_vecStripSlots.size();
    // The strip reacts within 30 above or below its centre line; outside that the button still
    // follows the finger but opens no gap.
    if (bandY - kBandHalfHeight < p.y && p.y < bandY + kBandHalfHeight) {
        const int k = slotAt(p.x);
        // The gap is already there. Going on would restart the neighbours' slides at every small
        // movement.
        if (k == m_nDragSlot)
            return;
        // Brushes before the gap keep their slots and the others move one to the right: with six
        // brushes and the gap at 2, brushes 2 to 5 go to slots 3 to 6.
        for (size_t j = 0; j < m_vectorFavoriateBrush.size(); ++j) {
            CCControlButton* button = m_vectorFavoriateBrush[j].button;
            const size_t to = static_cast<int>(j) < k ? j : j + 1;
            if (to >= slots) {
                // Only the seventh of a full strip while a catalogue brush comes in: off until it is dropped.
                button->setVisible(false);
                continue;
            }
            SetPositionAnimatiaon(button, kMoveSeconds, m_vecStripSlots[to]);
        }
        m_nDragSlot = k;
    } else if (m_nDragSlot >= 0) {
        // The finger has left the band, so the gap closes: the brushes from it onward return to
        // the slot of their own index, and one that was pushed out is shown again.
        for (size_t j = static_cast<size_t>(m_nDragSlot); j < m_vectorFavoriateBrush.size(); ++j) {
            m_vectorFavoriateBrush[j].button->setVisible(true);
            SetPositionAnimatiaon(m_vectorFavoriateBrush[j].button, kMoveSeconds, m_vecStripSlots[j]);
        }
        m_nDragSlot = -1;
    }
}

// Only forgets the drag and does not remove the button; callers have by then put it in the strip
// or taken it off the panel. m_bInserting is left, since each start of a drag sets it anew.
void AddBrushPanel::clearDrag()
{
    m_strDraggedName.clear();
    m_pDraggedButton = nullptr;
    m_nDragSlot = -1;
    m_bGrowingStrip = false;
}

void AddBrushPanel::endDragMoveBrush()
{
    if (!m_pDraggedButton)
        return;
    m_pDraggedButton->setZOrder(kDroppedZ);
    m_pDraggedButton->setScale(1.f);
    m_pDraggedButton->setOpacity(255);
    // Dropped outside the band, a moved brush goes to the end of the strip, wherever it came from;
    // it is not deleted. The others have closed up by then, so the last slot is the free one.
    if (m_nDragSlot < 0 || static_cast<size_t>(m_nDragSlot) > m_vectorFavoriateBrush.size()) {
        SetPositionAnimatiaon(m_pDraggedButton, kMoveSeconds, m_vecStripSlots.back());
        m_vectorFavoriateBrush.push_back({m_strDraggedName, m_pDraggedButton});
    } else {
        SetPositionAnimatiaon(m_pDraggedButton, kMoveSeconds, m_vecStripSlots[static_cast<size_t>(m_nDragSlot)]);
        m_vectorFavoriateBrush.insert(m_vectorFavoriateBrush.begin() + m_nDragSlot,
                                      {m_strDraggedName, m_pDraggedButton});
    }
    clearDrag();
}

void AddBrushPanel::endDragInsertBrush()
{
    if (!m_pDraggedButton)
        return;
    // Dropped outside the band, the copy goes and so does the slot added for it, which leaves the
    // strip as it was.
    if (m_nDragSlot < 0) {
        removeChild(m_pDraggedButton, true);
        if (m_bGrowingStrip)
            m_vecStripSlots.pop_back();
        clearDrag();
        return;
    }
    // Tags in the strip stay unique but need not follow the order on screen. A strip of five uses
    // the first five tags, in whatever order, so a sixth brush takes the next one; in a full strip
    // the newcomer takes over the tag of the brush it drives out.
    int tag = kStripTag + static_cast<int>(m_vectorFavoriateBrush.size());
    if (!m_bGrowingStrip && !m_vectorFavoriateBrush.empty() && m_vectorFavoriateBrush.size() >= m_nStripCapacity) {
        // The last of a full strip leaves it and hands its tag on.
        BRUSH_BUTTON_ITEM& last = m_vectorFavoriateBrush.back();
        tag = last.button->getTag();
        removeChild(last.button, true);
        m_vectorFavoriateBrush.pop_back();
    }
    m_pDraggedButton->setZOrder(kDroppedZ);
    // The tag must be set before the slide below, which uses it to name its action; -1 is the
    // invalid action tag in cocos2d-x.
    m_pDraggedButton->setTag(tag);
    m_pDraggedButton->setScale(1.f);
    m_pDraggedButton->setOpacity(255);
    m_pDraggedButton->setPreferredSize(CCSize(kStripSide, kStripSide));
    SetPositionAnimatiaon(m_pDraggedButton, kMoveSeconds, m_vecStripSlots[static_cast<size_t>(m_nDragSlot)]);
    // insert accepts a position up to the list's size, so the slot is capped there.
    const size_t at = std::min(static_cast<size_t>(m_nDragSlot), m_vectorFavoriateBrush.size());
    m_vectorFavoriateBrush.insert(m_vectorFavoriateBrush.begin() + static_cast<std::ptrdiff_t>(at),
                                  {m_strDraggedName, m_pDraggedButton});
    clearDrag();
}

// Merges the strip with the old file. If the second line of the file is unusable and the strip
// holds x and y, the result begins with x, that line, y. The pick is the selected catalogue brush,
// or null.
std::vector<std::string> AddBrushPanel::doneLines(const std::vector<std::string>& file,
                                                  const std::vector<std::string>& strip, const char* pick)
{
    // The first seven lines: those that could not stand for a brush had no slot and stay where they were; the
    // strip fills the others in its order. A strip longer than those places (it never is, as its capacity is
    // what is left of seven) loses its last entries rather than shift a line.
    std::vector<std::string> lines;
    size_t next = 0;
    for (size_t i = 0; i < kStripSlots; ++i) {
        if (i < file.size() && !BrushListFile::isUsableName(file[i]))
            lines.push_back(file[i]);
        else if (next < strip.size())
            lines.push_back(strip[next++]);
    }
    // With seven lines in place the pick becomes the eighth; without a pick the old eighth line is
    // kept.
    if (lines.size() == kStripSlots) {
        if (pick)
            lines.push_back(pick);
        else if (file.size() > kPickLine)
            lines.push_back(file[kPickLine]);
    } else if (pick && (lines.empty() || lines.back() != pick)) {
        lines.push_back(pick);  // a short strip that already ends with the pick does not get it twice
    }
    // The lines past the eighth are kept in their places.
    if (file.size() > kPickLine + 1) {
        // If the list is still short of eight, the file's own lines at those positions fill it up,
        // so that the ninth line of the file is again the ninth.
        while (lines.size() < kPickLine + 1)
            lines.push_back(file[lines.size()]);
        lines.insert(lines.end(), file.begin() + static_cast<std::ptrdiff_t>(kPickLine + 1), file.end());
    }
    return lines;
}

void AddBrushPanel::onDone(CCObject*, CCControlEvent)
{
    const std::string path = configFavouriteBrushFile();
    std::vector<std::string> file;
    // Read again just before writing, because the strip holds no unusable lines and nothing past
    // the seventh; they can only come from the file.
    readBrushNameFromFile(path, file);
    std::vector<std::string> strip;
    for (const BRUSH_BUTTON_ITEM& item : m_vectorFavoriateBrush)
        strip.push_back(item.name);
    BrushListFile::write(path, doneLines(file, strip, getSelectedBrush()));
    donePanel();
    closePanel();
}

// Offers the touch to the strip's buttons first and then to those of the current page; the first
// one that accepts it is remembered and gets the rest of the touch.
bool AddBrushPanel::ccTouchBegan(CCTouch* touch, CCEvent* event)
{
    if (!CIPanel::ccTouchBegan(touch, event))
        return false;
    m_pTouchedButton = nullptr;
    for (int tag = kStripTag; tag < kStripTag + kStripSlots && !m_pTouchedButton; ++tag)
        for (const BRUSH_BUTTON_ITEM& item : m_vectorFavoriateBrush)
            if (item.button->getTag() == tag && item.button->ccTouchBegan(touch, event)) {
                m_pTouchedButton = item.button;
                break;
            }
    const int tab = m_pTabView ? m_pTabView->getCurrentTab() : -1;
    CITabLayer* page = m_pTabView ? m_pTabView->getTab(tab) : nullptr;
    // A name without a button (one that cannot stand for a brush) is skipped, the list goes on.
    const size_t names = page ? m_vecCatalogues[tab].size() : 0;
    for (size_t i = 0; i < names && i <= size_t(kMaxCatalogueIndex) && !m_pTouchedButton; ++i) {
        CCControlButton* button = getCatalogueButton(tab, static_cast<int>(i));
        if (button && button->ccTouchBegan(touch, event))
            m_pTouchedButton = button;
    }
    // The touch is kept even if no button took it; in one-by-one mode a refusal would mean no move
    // or end events.
    return true;
}

void AddBrushPanel::ccTouchMoved(CCTouch* touch, CCEvent* event)
{
    // The button goes first: its drag event may start the drag right here, and dragMove then puts
    // the new dragged button under the finger in the same step.
    if (m_pTouchedButton)
        m_pTouchedButton->ccTouchMoved(touch, event);
    dragMove(convertTouchToNodeSpace(touch));
}

void AddBrushPanel::ccTouchEnded(CCTouch* touch, CCEvent* event)
{
    // m_bInserting tells a copy from a catalogue apart from a brush lifted out of the strip. After
    // a plain press nothing is being dragged, and either call returns at once.
    if (m_bInserting)
        endDragInsertBrush();
    else
        endDragMoveBrush();
    if (m_pTouchedButton)
        m_pTouchedButton->ccTouchEnded(touch, event);
    m_pTouchedButton = nullptr;
}

// An interrupted touch counts as a drop at the last position, so no button is left floating half
// transparent above the panel.
void AddBrushPanel::ccTouchCancelled(CCTouch* touch, CCEvent* event)
{
    ccTouchEnded(touch, event);
}
