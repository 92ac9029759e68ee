/*
 * Runs the text and filter bars inside the real main view with native text input replaced by
 * fakes. Each edit box gets its FakeField from the factory installed in SetUp; the field lists
 * itself in fakeFields(), and typing into it reports back to its owner as a native field would.
 * Other helpers read the engine's text layer, find points to touch, or post the notifications a
 * colour dialog would send.
 */
#include "TextBarsFixture.h"

#include "DrawView.h"
#include "extensions/CCScale9Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace bars_test {

FakeField::FakeField(CCEditBox* owner) : CCEditBoxImpl(owner)
{
    fakeFields().push_back(this);
}

FakeField::~FakeField()
{
    auto& fields = fakeFields();
    // The list holds plain pointers and owns nothing, so a dying field must take itself out; the
    // rest keep their order.
    fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
}

void FakeField::openKeyboard()
{
    ++m_focusRequests;
    if (m_focused)
        return;
    // Set before the owner is told, so a request made from inside that callback is counted but
    // starts no second edit.
    m_focused = true;
    getOwner()->fieldEditingDidBegin();
}

void FakeField::type(const std::string& keys)
{
    // With "x" already there, typing "ab" reports "xa", then "xab". It goes byte by byte, so
    // typeWhole suits multi-byte characters.
    for (char key : keys) {
        m_text += key;
        getOwner()->fieldTextChanged(m_text);
    }
}

void FakeField::typeWhole(const std::string& text)
{
    m_text += text;
    getOwner()->fieldTextChanged(m_text);
}

std::vector<FakeField*>& fakeFields()
{
    static std::vector<FakeField*> fields;
    return fields;
}

FakeField* fieldOf(CCEditBox* box)
{
    return box ? dynamic_cast<FakeField*>(box->getImpl()) : nullptr;
}

void TextBarsTest::SetUp()
{
    MainViewTest::SetUp();
    if (HasFatalFailure())
        return;
    // Must come before start(), so that the edit boxes made there get fake fields.
    CCEditBoxImpl::setFactory([](CCEditBox* owner) { return std::make_unique<FakeField>(owner); });
    start(1280, 800);
    if (HasFatalFailure())
        return;
    m_text = m_main->getTextBar();
    m_filters = m_main->getImageFiltersBar();
    ASSERT_NE(m_text, nullptr);
    ASSERT_NE(m_filters, nullptr);
    m_main->textBarAppear();
    m_host->steps(2);
}

void TextBarsTest::TearDown()
{
    m_text = nullptr;
    m_filters = nullptr;
    MainViewTest::TearDown();
    CCEditBoxImpl::setFactory(nullptr);
}

DRAWING_TEXT_FORMAT TextBarsTest::format(int layer)
{
    return XRD_LayerText_GetDrawingTextFormat(canvas(), layer == -1 ? activeLayer() : layer);
}

std::string TextBarsTest::textOf(int layer)
{
    // The first call only asks for the length; the buffer then has one spare byte for a
    // terminator, which resize cuts off. A negative length gives an empty string.
    const int length = XRD_LayerText_GetText(canvas(), layer, nullptr, 0);
    std::string text(size_t(std::max(length, 0)) + 1, '\0');
    XRD_LayerText_GetText(canvas(), layer, text.data(), std::max(length, 0));
    text.resize(size_t(std::max(length, 0)));
    return text;
}

void TextBarsTest::fillFrom(int layer)
{
    drawView()->getAndSetTextUIInfo(layer);
}

void TextBarsTest::press(CCNode* node)
{
    const CCPoint p = centreOf(node);
    m_host->touchBegin(p.x, p.y);
    m_host->touchEnd(p.x, p.y);
    m_host->step();
}

CCPoint TextBarsTest::onSlider(CCNode* slider, float fraction)
{
    const CCRect box = slider->boundingBox();
    // The bounding box is in the parent's space: left edge 100, width 200 and fraction 0.25 give x
    // 150.
    const CCPoint local(box.getMinX() + fraction * box.size.width, box.getMidY());
    return slider->getParent()->convertToWorldSpace(local);
}

std::vector<uint8_t> TextBarsTest::frame()
{
    showFrame();
    return m_host->target().readPixels();
}

void TextBarsTest::pickColour(int tag, int r, int g, int b, int a)
{
    CCDictionary* info = CCDictionary::create();
    info->setObject(CCInteger::create(r), "red");
    info->setObject(CCInteger::create(g), "green");
    info->setObject(CCInteger::create(b), "blue");
    info->setObject(CCInteger::create(a), "alpha");
    const char* name = "notificationSetImageFilterBarColorBtn";
    if (tag == kTextBarFontColour) {
        name = "notificationTextFontColorChanged";
    } else if (tag == kTextBarEdgeColour) {
        name = "notificationTextEdgeColorChanged";
    } else {
        // Filter colour tags count up from kImageFiltersBarColour, so that base plus 2 posts index
        // 2.
        info->setObject(CCInteger::create(tag - kImageFiltersBarColour), "paramIndex");
        info->setObject(CCInteger::create(4), "type");
    }
    CCNotificationCenter::sharedNotificationCenter()->postNotification(name, info);
}

CCControlButton* TextBarsTest::button(CCNode* parent, int tag)
{
    return parent ? dynamic_cast<CCControlButton*>(parent->getChildByTag(tag)) : nullptr;
}

ccColor3B TextBarsTest::tintOf(CCControlButton* button)
{
    CCScale9Sprite* background = button ? button->getBackgroundSpriteForState(CCControlStateNormal) : nullptr;
    return background ? background->getColor() : ccColor3B{0, 0, 0};
}

} // namespace bars_test
