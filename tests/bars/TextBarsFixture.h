#pragma once
// The main view's text and image filter bars on the real canvas view and engine in the headless host, the text
// bar shown as the text tool shows it, the shell's colour and font dialogs recorded, and a fake line edit behind
// every edit box that reports one text change per key.
#include "ImageFiltersBar.h"
#include "MainViewFixture.h"
#include "TextBar.h"
#include "extensions/CCEditBoxImpl.h"

#include <string>
#include <vector>

namespace bars_test {

// The native field of an edit box, faked: keys typed one at a time, and the focus requests counted.
class FakeField : public cocos2d::extension::CCEditBoxImpl {
public:
    explicit FakeField(cocos2d::extension::CCEditBox* owner);
    ~FakeField() override;
    void setText(const std::string& text) override { m_text = text; }
    void openKeyboard() override;
    void closeKeyboard() override { m_focused = false; }
    // One change report per key, each with the whole text so far.
    void type(const std::string& keys);
    void typeWhole(const std::string& text);
    bool focused() const { return m_focused; }
    int focusRequests() const { return m_focusRequests; }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    bool m_focused = false;
    int m_focusRequests = 0;
};
// The fields alive now, oldest first.
std::vector<FakeField*>& fakeFields();
// The field behind an edit box, or null.
FakeField* fieldOf(cocos2d::extension::CCEditBox* box);

class TextBarsTest : public mainview_test::MainViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    TextBar* textBar() const { return m_text; }
    ImageFiltersBar* filterBar() const { return m_filters; }
    TRContext* canvas() const { return mainview_test::pluginCanvas(); }
    int eventIndex() { return XRD_GetEventIndex(canvas()); }
    int activeLayer() { return XRD_Layer_GetActive(canvas()); }
    DRAWING_TEXT_FORMAT format(int layer = -1);
    std::string textOf(int layer);
    // Fills the bars from the layer as the canvas view does when a text layer becomes active.
    void fillFrom(int layer);
    // A press and release at the centre of a node.
    void press(cocos2d::CCNode* node);
    // The scene point at a fraction of a slider's track, on its centre line.
    cocos2d::CCPoint onSlider(cocos2d::CCNode* slider, float fraction);
    // Steps the clock past the half second after a fill.
    void letFillSettle() { m_host->steps(18); }
    std::vector<uint8_t> frame();
    // Posted as the shell's colour dialog posts a pick for the owner with this tag.
    static void pickColour(int tag, int r, int g, int b, int a);
    static cocos2d::extension::CCControlButton* button(cocos2d::CCNode* parent, int tag);
    static cocos2d::ccColor3B tintOf(cocos2d::extension::CCControlButton* button);

    TextBar* m_text = nullptr;
    ImageFiltersBar* m_filters = nullptr;
};

} // namespace bars_test
