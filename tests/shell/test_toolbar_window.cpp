// The window's side of the toolbar: overlays following the GL view, full screen keeping the view's context,
// and the apply-transform question asked once at a time.
#include "CIEAGLView.h"
#include "ShellBridge.h"
#include "ToolbarMenus.h"
#include "test_toolbar_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPushButton>

using WindowTest = LaunchedControllerTest;

namespace {

// Counts a box only while it is visible, so one that was answered but still hangs on the window as
// a child is left out.
std::vector<QMessageBox*> visibleQuestions(QWidget* window, const QString& text)
{
    std::vector<QMessageBox*> found;
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        if (box->isVisible() && box->informativeText() == text)
            found.push_back(box);
    return found;
}

} // namespace

TEST_F(WindowTest, AResizeGivesTheOverlaysTheViewsSize)
{
    launch();
    CIEAGLView* view = m_controller->getGLView();
    auto* overlay = new QWidget(view);
    overlay->setAttribute(Qt::WA_TranslucentBackground);
    // Starts far smaller than the view, so it has to be resized to pass the check below.
    overlay->setGeometry(0, 0, 10, 10);
    overlay->show();
    auto* field = new QLineEdit(view);  // a native text field keeps its own place
    field->setGeometry(5, 5, 50, 20);
    const QSize before = view->size();
    m_controller->mainWindow()->resize(before.width() + 120, before.height() + 60);
    // The resize may arrive later through the event loop. Both conditions are needed: without the
    // first, an overlay matching the view's old size would end the wait too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() != before && overlay->size() == view->size(); }, 3000))
        << view->width() << "x" << view->height();
    EXPECT_EQ(overlay->pos(), QPoint(0, 0));
    EXPECT_EQ(field->geometry(), QRect(5, 5, 50, 20));
    EXPECT_EQ(overlay->parentWidget(), view);
}

TEST_F(WindowTest, FullScreenTwiceKeepsTheViewAndItsContext)
{
    launch();
    CIEAGLView* view = m_controller->getGLView();
    QMainWindow* window = m_controller->mainWindow();
    QOpenGLContext* context = view->context();
    ASSERT_NE(context, nullptr);
    // Comparing pointers alone would miss a context that was destroyed and replaced by another at
    // the same address; the count catches that.
    int destroyed = 0;
    QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, [&] { ++destroyed; });
    QAction* item = m_controller->toolbarMenus()->menuAction("toggleFullScreen");
    ASSERT_NE(item, nullptr);

    item->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isFullScreen(); }, 3000));
    // Gives whatever the switch still has queued, such as a late reparenting, time to run before
    // the context is compared.
    QTest::qWait(100);
    EXPECT_EQ(view->context(), context);
    EXPECT_EQ(view->parentWidget(), window);
    item->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreen(); }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(view->context(), context);
    EXPECT_EQ(view->parentWidget(), window);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(view->isValid());

    // Exit full screen only leaves it.
    m_controller->exitFullScreen();
    // The window is not full screen at this point, so a call that merely toggled would turn it on
    // here.
    EXPECT_FALSE(window->isFullScreen());
    m_controller->toggleFullScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isFullScreen(); }, 3000));
    m_controller->exitFullScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreen(); }, 3000));
    EXPECT_EQ(view->context(), context);

    // The scene still draws in that context.
    cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
    const unsigned frames = director->getTotalFrames();
    // The count was taken after the last switch, so the two further frames must be drawn in the
    // view as it is now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return director->getTotalFrames() >= frames + 2; }, 5000));
    // The lambda refers to a counter on this function's stack, while the context lives until the
    // fixture tears the controller down, so the connection has to go first.
    QObject::disconnect(context, nullptr, nullptr, nullptr);
}

TEST_F(WindowTest, ApplyTransformIsAskedOnceWhileItsQuestionIsOpen)
{
    launch();
    QMainWindow* window = m_controller->mainWindow();
    const QString text = QStringLiteral("Do you want to apply the transform to the current layer?");
    alertApplyTransform();
    alertApplyTransform();
    QTest::qWait(50);
    // Both calls came back with the question still open, so the second one met the first one's box
    // and had to leave it alone.
    std::vector<QMessageBox*> open = visibleQuestions(window, text);
    ASSERT_EQ(open.size(), 1u);
    QMessageBox* box = open[0];
    EXPECT_EQ(box->text(), QStringLiteral("Alert"));
    std::vector<QString> buttons;
    for (QAbstractButton* b : box->buttons())
        buttons.push_back(b->text());
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), QStringLiteral("Apply")), buttons.end());
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), QStringLiteral("Don't Apply")), buttons.end());
    // The button that the Escape key would press; using it answers the box without tying the test
    // to which of the two labels that is.
    box->escapeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleQuestions(window, text).empty(); }, 2000));

    // Answered, the next request asks again.
    alertApplyTransform();
    QTest::qWait(50);
    EXPECT_EQ(visibleQuestions(window, text).size(), 1u);
}

TEST_F(WindowTest, EndOfPlaybackTurnsTheControlsBackOn)
{
    launch();
    ToolbarMenus* bars = m_controller->toolbarMenus();
    // Puts the bars in the disabled state by hand, so that exitFromPlayState() alone has to bring
    // them back.
    m_controller->makeToolbarAndMenuEnable(false);
    EXPECT_FALSE(bars->group(QStringLiteral("File Operation Item Identifier"))->isEnabled());
    exitFromPlayState();
    EXPECT_TRUE(bars->group(QStringLiteral("File Operation Item Identifier"))->isEnabled());
    EXPECT_TRUE(bars->menuAction("newButtonPressed")->isEnabled());
}
