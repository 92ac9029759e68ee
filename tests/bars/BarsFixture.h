#pragma once
// The main view at 1280 x 800 after its first frames, with helpers to press controls and paint.
#include "MainViewFixture.h"

#include <string>

namespace bars_test {

class BarTest : public mainview_test::MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        if (HasFatalFailure())
            return;
        start(1280, 800);
        showFrame();
    }

    void tapNode(cocos2d::CCNode* node)
    {
        const cocos2d::CCPoint at = centreOf(node);
        m_host->tap(at.x, at.y);
    }
    std::string lastHeard(const std::string& name)
    {
        const auto& all = heard(name);
        return all.empty() ? std::string("<none>") : all.back();
    }
};

} // namespace bars_test
