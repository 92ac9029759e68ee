/*
 * Prepares a test process to run the shell inside it, and turns what a GL view sends to the scene
 * into a list of events. The application comes first, because widgets and the default settings
 * store depend on it. A ViewWindow then supplies a view with a live context, and a SceneRecorder
 * takes over the touch delegate and observes the notification centre. Both of these are shared by
 * the whole process, so a recorder gives them up when it is destroyed. The folder and startup
 * helpers change process-wide state too and must run before the code that reads it.
 */
#include "ShellTestSupport.h"

#include "ShellResources.h"

#include "CCFileUtils.h"

#include <QSettings>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace cocos2d;

namespace shelltest {

// Built on the first call and then kept to the end of the process; later calls return the same
// object.
QApplication& app()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        // The scaling variable, the attribute and the surface format are set before the
        // application is constructed, as Qt reads them from then on. Without compression, quick
        // mouse moves arrive one by one instead of merged.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
        QSurfaceFormat::setDefaultFormat(CIEAGLView::glFormat());
        auto* a = new QApplication(argc, argv);
        // These names choose the store a plain QSettings() opens, which keeps the tests' values
        // apart from the program's.
        QCoreApplication::setOrganizationName(QStringLiteral("TavrinTests"));
        QCoreApplication::setApplicationName(QStringLiteral("TavrinTests"));
        setShellResourceFolder(QStringLiteral(TAVRIN_BUNDLE_RESOURCES));
        return a;
    }();
    return *instance;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void useTestFolders(const std::string& folder)
{
    ::setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder + "/cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    // The same folder as XDG_CONFIG_HOME above, where user-dirs.dirs is looked up.
    useTestDocumentsFolder(folder + "/config", folder + "/Documents");
}

void useTestDocumentsFolder(const std::string& configFolder, const std::string& documents)
{
    // The desktop's own setting of where Documents is, so nothing reaches the real one.
    std::filesystem::create_directories(configFolder);
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return.
    std::ofstream(configFolder + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents << "\"\n";
}

void quietStartup()
{
    // Needs app() to have run, since the default QSettings uses the names set there.
    QSettings().setValue(QStringLiteral("HideFennickHelpWindow"), true);
    cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
    AppController::setStartupMessageBoxes(false);
    AppController::setStartupDelays(100, 100);
}

AppController::Environment launchEnvironment(const std::string& cachesFolder)
{
    AppController::Environment env;
    env.cachesFolder = cachesFolder;
    env.brushPackagePath = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
    env.settingsPath = std::string(TAVRIN_BUNDLE_RESOURCES) + "/canvora.conf";
    // A fixed frame makes window layout independent of the real screen.
    env.visibleFrame = QRect(0, 0, 1024, 768);
    return env;
}

SceneRecorder::SceneRecorder(CIEAGLView* view) : m_view(view)
{
    CCEGLView::sharedOpenGLView()->setTouchDelegate(this);
    CCNotificationCenter* c = CCNotificationCenter::sharedNotificationCenter();
    c->addObserver(this, callfuncO_selector(SceneRecorder::onPressure), "notificationTabletPressure", nullptr);
    c->addObserver(this, callfuncO_selector(SceneRecorder::onRightDown), "notificationRightMouseDown", nullptr);
    c->addObserver(this, callfuncO_selector(SceneRecorder::onRightMove), "notificationRightMouseMove", nullptr);
    c->addObserver(this, callfuncO_selector(SceneRecorder::onRightUp), "notificationRightMouseUp", nullptr);
    c->addObserver(this, callfuncO_selector(SceneRecorder::onDrag), "notificationDragInMouseUp", nullptr);
    c->addObserver(this, callfuncO_selector(SceneRecorder::onWheel), "notificationScrollWheel", nullptr);
}

SceneRecorder::~SceneRecorder()
{
    // The centre keeps plain pointers to its observers, so they must be removed before this object
    // goes.
    CCEGLView::sharedOpenGLView()->setTouchDelegate(nullptr);
    CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(this);
}

bool SceneRecorder::current() const
{
    // Without a view or a context the answer is false, even when no context is current at all.
    return m_view && m_view->context() && QOpenGLContext::currentContext() == m_view->context();
}

void SceneRecorder::record(const char* what, CCObject* touches)
{
    auto* set = dynamic_cast<CCSet*>(touches);
    // Anything but a set, null included, is kept as one event with id -1. An empty set adds no
    // event.
    if (!set) {
        events.push_back({what, -1, 0, 0, current()});
        return;
    }
    for (CCSetIterator it = set->begin(); it != set->end(); ++it) {
        auto* touch = static_cast<CCTouch*>(*it);
        CCPoint p = touch->getLocationInView();
        events.push_back({what, touch->getID(), p.x, p.y, current()});
    }
}

void SceneRecorder::onPressure(CCObject* value)
{
    auto* f = dynamic_cast<CCFloat*>(value);
    // A pressure of -1 marks a value that was not a CCFloat.
    events.push_back({"notificationTabletPressure", 0, f ? f->getValue() : -1.f, 0, current()});
}

void SceneRecorder::onWheel(CCObject* object)
{
    auto* dict = dynamic_cast<CCDictionary*>(object);
    const char* keys[4] = {"MousePositionX", "MousePositionY", "WheelDeltaX", "WheelDeltaY"};
    for (int i = 0; i < 4; ++i) {
        auto* f = dict ? dynamic_cast<CCFloat*>(dict->objectForKey(keys[i])) : nullptr;
        // A missing entry gets an unlikely number, so a test cannot take it for a real 0.
        wheel[i] = f ? f->getValue() : -12345.f;
    }
    events.push_back({"notificationScrollWheel", 0, wheel[0], wheel[1], current()});
}

// The comma runs app() before the widget is made, because a QWidget needs a QApplication.
ViewWindow::ViewWindow(int width, int height) : m_window((app(), new QWidget()))
{
    app();
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new CIEAGLView(m_window.get());
    layout->addWidget(m_view);
    m_window->setFixedSize(width, height);
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // The context may come after exposure, so this waits up to 100 times 10 ms, about a second.
    for (int i = 0; i < 100 && !m_view->isValid(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(m_view->isValid());
    EXPECT_EQ(m_view->height(), height);
}

ViewWindow::~ViewWindow()
{
    // The view is a child of the window and is deleted with it, so pointers from view() end here.
    m_window.reset();
}

} // namespace shelltest
