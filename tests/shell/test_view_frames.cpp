// The GL view's frames: the loop's ticks keep running the scene while a still scene paints nothing, a change
// paints only its part over the buffer kept from before, and a resize paints the whole view.
#include "ShellTestSupport.h"

#include "cocos2d.h"

#include <QImage>

using namespace shelltest;
using namespace cocos2d;

namespace {

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1;
}

class ViewFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<ViewWindow>(320, 240);
        CIEAGLView* view = m_window->view();
        view->makeCurrent();
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        view->reshape();
        m_scene = CCScene::create();
        m_scene->addChild(CCLayerColor::create(ccc4(0, 0, 255, 255)), -1);
        m_box = CCLayerColor::create(ccc4(255, 0, 0, 255), 40, 30);
        m_box->setPosition(CCPoint(100, 100));
        m_scene->addChild(m_box);
        director->runWithScene(m_scene);
        view->startFrameLoop();
    }

    void TearDown() override
    {
        m_window->view()->stopFrameLoop();
        m_window->view()->makeCurrent();
        CCDirector::sharedDirector()->end();
        m_window.reset();
    }

    // Waits until a whole tick interval passes with no frame painted.
    void waitForStill()
    {
        CIEAGLView* view = m_window->view();
        unsigned painted = view->framesPainted();
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(100);
            if (view->framesPainted() == painted)
                return;
            painted = view->framesPainted();
        }
        ADD_FAILURE() << "the view kept painting";
    }

    // The view's buffer as it stands (Qt's rows run down from the top).
    QImage buffer() { return m_window->view()->grabFramebuffer(); }

    std::unique_ptr<ViewWindow> m_window;
    CCScene* m_scene = nullptr;
    CCLayerColor* m_box = nullptr;
};

TEST_F(ViewFrames, AStillScenePaintsNothingWhileTheTicksRun)
{
    CIEAGLView* view = m_window->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->framesPainted() > 0; }, 5000));
    waitForStill();
    const unsigned painted = view->framesPainted();
    const unsigned ticks = view->framesDrawn();
    const unsigned sceneTicks = CCDirector::sharedDirector()->getTotalFrames();
    QTest::qWait(500);
    EXPECT_EQ(view->framesPainted(), painted);
    // About 15 ticks in half a second at 30 a second; a busy machine may delay some.
    EXPECT_GE(view->framesDrawn(), ticks + 4);
    EXPECT_GE(CCDirector::sharedDirector()->getTotalFrames(), sceneTicks + 4);
    const QImage image = buffer();
    EXPECT_TRUE(near(image.pixel(110, 240 - 110), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(image.pixel(10, 10), qRgb(0, 0, 255)));
}

TEST_F(ViewFrames, AChangePaintsItsPartOverTheKeptBufferAndAResizePaintsAll)
{
    CIEAGLView* view = m_window->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->framesPainted() > 0; }, 5000));
    waitForStill();
    unsigned painted = view->framesPainted();
    m_box->setColor(ccc3(0, 255, 0));
    m_box->setPosition(CCPoint(120, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->framesPainted() > painted; }, 2000));
    EXPECT_FALSE(CCDirector::sharedDirector()->wasLastRedrawFull());
    QImage image = buffer();
    EXPECT_TRUE(near(image.pixel(150, 240 - 110), qRgb(0, 255, 0)));
    EXPECT_TRUE(near(image.pixel(105, 240 - 110), qRgb(0, 0, 255))) << "the box's old place was not redrawn";
    EXPECT_TRUE(near(image.pixel(300, 20), qRgb(0, 0, 255))) << "the kept buffer lost its pixels";

    waitForStill();
    painted = view->framesPainted();
    m_window->window()->setFixedSize(400, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->framesPainted() > painted && view->width() == 400; }, 3000));
    QTest::qWait(100);
    EXPECT_TRUE(CCDirector::sharedDirector()->wasLastRedrawFull());
    image = buffer();
    ASSERT_EQ(image.width(), 400);
    EXPECT_TRUE(near(image.pixel(150, 300 - 110), qRgb(0, 255, 0)));
    // The backdrop keeps the size it was made with; past it the new buffer is cleared, nothing left over.
    EXPECT_TRUE(near(image.pixel(300, 300 - 20), qRgb(0, 0, 255)));
    EXPECT_TRUE(near(image.pixel(380, 20), qRgb(0, 0, 0)));
    EXPECT_TRUE(near(image.pixel(380, 280), qRgb(0, 0, 0)));
}

} // namespace
