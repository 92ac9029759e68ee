/*
 * Ties a button in the scene to a native text field. Text and settings are stored in the box and
 * passed down to the field, while the user's actions come back through the field... calls and go
 * on to the delegate. Changes of place, size or visibility all end in syncField, which works out
 * the field's frame and whether it shows. The setters for text and settings need the field that
 * initWithSizeAndBackgroundSprite makes, so initialisation comes first.
 */
#include "CCEditBox.h"

#include "CCAffineTransform.h"
#include "CCScale9Sprite.h"

namespace cocos2d {
namespace extension {

CCEditBox::~CCEditBox() = default;

CCEditBox* CCEditBox::create(const CCSize& size, CCScale9Sprite* pNormal9SpriteBg, CCScale9Sprite* pPressed9SpriteBg,
                             CCScale9Sprite* pDisabled9SpriteBg)
{
    CCEditBox* box = new CCEditBox();
    if (!box->initWithSizeAndBackgroundSprite(size, pNormal9SpriteBg)) {
        delete box;
        return nullptr;
    }
    if (pPressed9SpriteBg)
        box->setBackgroundSpriteForState(pPressed9SpriteBg, CCControlStateHighlighted);
    if (pDisabled9SpriteBg)
        box->setBackgroundSpriteForState(pDisabled9SpriteBg, CCControlStateDisabled);
    box->autorelease();
    return box;
}

bool CCEditBox::initWithSizeAndBackgroundSprite(const CCSize& size, CCScale9Sprite* pNormal9SpriteBg)
{
    m_pImpl = CCEditBoxImpl::create(this);
    if (!initWithBackgroundSprite(pNormal9SpriteBg))
        return false;
    setPreferredSize(size);
    addTargetWithActionForControlEvents(this, cccontrol_selector(CCEditBox::touchDownAction),
                                        CCControlEventTouchUpInside);
    // A new field has not been told the box's defaults, so they are sent once here; later changes
    // go through the setters.
    m_pImpl->setFontSize(m_nFontSize);
    m_pImpl->setFontColor(m_colText);
    m_pImpl->setInputMode(m_eInputMode);
    m_pImpl->setReturnType(m_eReturnType);
    syncField(true);
    return true;
}

void CCEditBox::setText(const char* pText)
{
    if (!pText)
        return;
    m_strText = pText;
    m_pImpl->setText(m_strText);
}

void CCEditBox::setFontSize(int fontSize)
{
    m_nFontSize = fontSize;
    m_pImpl->setFontSize(fontSize);
}

void CCEditBox::setFontColor(const ccColor3B& color)
{
    m_colText = color;
    m_pImpl->setFontColor(color);
}

void CCEditBox::setInputMode(EditBoxInputMode inputMode)
{
    m_eInputMode = inputMode;
    m_pImpl->setInputMode(inputMode);
}

void CCEditBox::setReturnType(KeyboardReturnType returnType)
{
    m_eReturnType = returnType;
    m_pImpl->setReturnType(returnType);
}

void CCEditBox::setPosition(const CCPoint& pos)
{
    CCControlButton::setPosition(pos);
    // Runs after the base call, since the frame is computed from the node's updated transform.
    syncField(true);
}

void CCEditBox::setVisible(bool visible)
{
    CCControlButton::setVisible(visible);
    syncField(true);
}

void CCEditBox::setContentSize(const CCSize& size)
{
    CCControlButton::setContentSize(size);
    syncField(true);
}

void CCEditBox::setAnchorPoint(const CCPoint& anchorPoint)
{
    CCControlButton::setAnchorPoint(anchorPoint);
    syncField(true);
}

void CCEditBox::onEnter()
{
    CCControlButton::onEnter();
    scheduleUpdate();
    syncField(true);
}

void CCEditBox::onExit()
{
    unscheduleUpdate();
    CCControlButton::onExit();
    // Has to follow the base call, which ends the running state: shown then comes out false and
    // the field is hidden. With update unscheduled, no later frame would do it.
    syncField(true);
}

void CCEditBox::update(float)
{
    syncField(false);
}

void CCEditBox::syncField(bool force)
{
    // Called from the base's constructor chain before the field exists.
    if (!m_pImpl)
        return;
    bool shown = m_bVisible && m_bRunning;
    // Stops at the first hidden ancestor, which is enough to hide the field.
    for (const CCNode* n = m_pParent; n && shown; n = n->getParent())
        shown = n->isVisible();
    // The box's own rectangle taken to world space: a 100 by 40 box whose transform only moves it
    // by (50, 80) gives the frame (50, 80, 100, 40).
    const CCRect frame =
        CCRectApplyAffineTransform(CCRect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height),
                                   nodeToWorldTransform());
    const bool frameChanged = !m_bSentOnce || !frame.equals(m_sentFrame);
    if (force || frameChanged)
        m_pImpl->setFrame(frame);
    // Until something has been sent, m_bSentShown holds no real state, so the first pass sends
    // regardless.
    if (force || !m_bSentOnce || shown != m_bSentShown)
        m_pImpl->setVisible(shown);
    m_sentFrame = frame;
    m_bSentShown = shown;
    m_bSentOnce = true;
}

void CCEditBox::touchDownAction(CCObject*, CCControlEvent)
{
    m_pImpl->openKeyboard();
}

void CCEditBox::fieldEditingDidBegin()
{
    // Keeps the box alive if the delegate drops the last other reference; release may then destroy
    // it, so no member is touched afterwards.
    retain();
    if (m_pDelegate)
        m_pDelegate->editBoxEditingDidBegin(this);
    release();
}

void CCEditBox::fieldTextChanged(const std::string& text)
{
    // Stored before the delegate hears of it, so getText already returns the new text, and not
    // sent back to the field it came from.
    m_strText = text;
    // A copy: the delegate may set the text again while it reads this.
    const std::string changed = m_strText;
    retain();
    if (m_pDelegate)
        m_pDelegate->editBoxTextChanged(this, changed);
    release();
}

void CCEditBox::fieldEditingDidEnd()
{
    retain();
    if (m_pDelegate)
        m_pDelegate->editBoxEditingDidEnd(this);
    release();
}

void CCEditBox::fieldReturn()
{
    retain();
    if (m_pDelegate)
        m_pDelegate->editBoxReturn(this);
    release();
}

} // namespace extension
} // namespace cocos2d
