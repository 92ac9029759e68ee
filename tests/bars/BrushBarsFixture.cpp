/*
 * Puts the two bars over the real canvas view and lets tests drive them by touch. A tap reaches a
 * bar, the bar calls m_delegate, and the delegate notes the call before handing it to the canvas
 * view, so tests can compare what was sent with what was painted. Bars are made on demand, after
 * the test has written its favourites, and TearDown drops them before the canvas view goes.
 */
#include "BrushBarsFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace cocos2d;

namespace bars_test {

bool RecordingDelegate::setBrush(const char* name)
{
    // Recorded before forwarding, so a refused or null name is listed too. Without a view the
    // answer is false, as for a brush that could not be set.
    calls.push_back(std::string("brush ") + (name ? name : "(null)"));
    return view ? view->setBrush(name) : false;
}

void RecordingDelegate::setBrushProperty(int id, float value)
{
    // Default stream formatting drops trailing zeros: id 3 with 5.0f becomes "3 5".
    std::ostringstream text;
    text << id << " " << value;
    calls.push_back(text.str());
    if (view)
        view->setBrushProperty(id, value);
}

void BrushBarsTest::SetUp()
{
    // Documents through the user's folder list, before anything asks for it.
    std::filesystem::create_directories(m_home.file("config"));
    std::filesystem::create_directories(documents());
    std::ofstream(m_home.file("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"" << documents() << "\"\n";
    ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
    CanvasViewTest::SetUp();
    m_delegate.view = m_view;
}

void BrushBarsTest::TearDown()
{
    for (CIBar* bar : {static_cast<CIBar*>(m_brushBar), static_cast<CIBar*>(m_eraserBar)}) {
        if (!bar)
            continue;
        // addChild holds one reference and new the other, so both must go. A test that releases a
        // bar itself must replace or null the pointer.
        bar->removeFromParentAndCleanup(true);
        bar->release();
    }
    m_brushBar = nullptr;
    m_eraserBar = nullptr;
    CanvasViewTest::TearDown();
    ::unsetenv("XDG_CONFIG_HOME");
}

void BrushBarsTest::writeFavourites(const std::string& text)
{
    std::filesystem::create_directories(ownFolder());
    std::ofstream(favouritesPath(), std::ios::binary) << text;
}

std::string BrushBarsTest::favouritesText() const
{
    // A missing file reads as empty text, not as an error.
    std::ifstream in(favouritesPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

BrushesBar* BrushBarsTest::makeBrushBar()
{
    m_brushBar = new BrushesBar();
    m_brushBar->setPosition(CCPoint(0.f, float(m_host->height()) - 50.f));
    m_brushBar->setContentSize(CCSize(2048.f, 50.f));
    m_brushBar->setBrushDelegate(&m_delegate);
    m_parent->addChild(m_brushBar, 1);
    m_host->step();
    return m_brushBar;
}

EraserBar* BrushBarsTest::makeEraserBar(const std::string& eraserList)
{
    m_eraserBar = new EraserBar();
    if (!eraserList.empty())
        m_eraserBar->readEraserNameFromFile(eraserList);
    m_eraserBar->setPosition(CCPoint(0.f, float(m_host->height()) - 50.f));
    m_eraserBar->setContentSize(CCSize(2048.f, 50.f));
    m_eraserBar->setBrushDelegate(&m_delegate);
    m_parent->addChild(m_eraserBar, 1);
    m_host->step();
    return m_eraserBar;
}

CCPoint BrushBarsTest::onScreen(CCNode* child) const
{
    // A position is in the parent's space, so the parent converts it.
    return child->getParent()->convertToWorldSpace(child->getPosition());
}

void BrushBarsTest::tapAt(CCPoint p)
{
    m_host->touchBegin(p.x, p.y);
    m_host->touchEnd(p.x, p.y);
    m_host->step();
}

void BrushBarsTest::paintStroke()
{
    drag({{250, 300}, {300, 300}, {350, 300}, {400, 300}, {450, 300}, {500, 300}, {550, 300}});
    m_host->steps(2);
}

int BrushBarsTest::paintedRows(uint32_t background)
{
    showFrame();
    int rows = 0;
    // Counts 0 to 160 rows around the stroke's y of 300.
    for (int y = 220; y < 380; ++y)
        rows += m_host->pixel(400, y) != background;
    return rows;
}

} // namespace bars_test
