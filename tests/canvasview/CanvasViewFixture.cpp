/*
 * Runs a DrawView inside a headless host and turns what it does into data a test can compare.
 * SetUp prepares the folders, recorders and parent first, then the view, then its plug-ins;
 * TearDown takes the view away before the recorders and the host. Input goes in as notifications
 * or host touches, and results come back as recorded payloads, call counters, the fake plug-in's
 * log and SQL rows from a saved copy of the document. The canvas handle is taken from the fake
 * plug-in's create call, so the frame helpers depend on that log.
 */
#include "CanvasViewFixture.h"

#include "CCFileUtils.h"
#include "CCMessageBox.h"
#include "FileHelpers.h"
#include "ShellBridge.h"
#include "TextCaret.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

using namespace cocos2d;

namespace {

// Both counters run for the whole process and SetUp does not reset them, so compare a value read
// before an action with one read after it.
int g_contextRequests = 0;
int g_applyQuestions = 0;

// The address of the shared log serves as the plug-in's non-null instance handle. The other
// callbacks ignore the handle they get and reach the same log through fakePlugin().
void* fakeCreate(void* context, void* window)
{
    auto& log = canvasview_test::fakePlugin();
    log.calls.push_back(window ? "create" : "create without window");
    log.canvas = static_cast<TRContext*>(context);
    return &log;
}
int fakeDestroy(void*) { canvasview_test::fakePlugin().calls.push_back("destroy"); return 0; }
int fakeRun(void*) { canvasview_test::fakePlugin().calls.push_back("run"); return 0; }
int fakeStop(void*) { canvasview_test::fakePlugin().calls.push_back("stop"); return 0; }
int fakeEvent(void*, void*) { return 0; }
bool fakeActive(void*) { return true; }
const char* fakeName() { return canvasview_test::kFakePluginName; }
const char* fakeText() { return ""; }
int fakeLocation() { return 0; }

// The initialisers are positional: fakeEvent fills three slots in a row and fakeText four. They
// must follow the field order of TR_PLUGIN_MODULE, since swapped callbacks of equal signature
// would still compile.
TR_PLUGIN_MODULE g_module = {fakeCreate, fakeDestroy, fakeRun, fakeStop, fakeEvent, fakeEvent, fakeEvent,
                             fakeActive, fakeName, fakeText, fakeText, fakeText, fakeText, fakeLocation};

// SetUp registers one recorder for each of these names. posts() looks a name up with at(), so a
// name absent from this list throws instead of reading as "nothing posted".
const char* const kPostedNames[] = {
    "notificationSetBackgroundCell", "notificationSetZoomBar", "notificationTableViewReload",
    "notificationTableViewReloadCell", "notificationPlayExit", "notificationPopUpPanelDisappear",
    "notificationTableViewAddLayer", "notificationSetTransformBar", "notificationLayerPosSetLayerAlpha",
};

} // namespace

// The shell's GL context hand-over, here the test context's.
void* GetCGLContextObject(void** pixelFormat)
{
    ++g_contextRequests;
    if (pixelFormat)
        *pixelFormat = nullptr;
    return tavrin::test::GLTestContext::shared().nativeContext();
}

// The shell's apply-transform question, here only counted.
void alertApplyTransform()
{
    ++g_applyQuestions;
}

namespace canvasview_test {

int applyQuestions()
{
    return g_applyQuestions;
}

FakePluginLog& fakePlugin()
{
    // One object lives for the whole process, so references to it stay valid; SetUp assigns a
    // fresh value into it rather than replacing it.
    static FakePluginLog log;
    return log;
}

TR_PLUGIN_MODULE* fakePluginModule()
{
    return &g_module;
}

int contextRequests()
{
    return g_contextRequests;
}

void RecordingParent::addFocusOnCanvas(CCPoint point)
{
    ++addFocusCalls;
    TextCaret::place(this, point);
}

void RecordingParent::removeFocusOnCanvas()
{
    ++removeFocusCalls;
    TextCaret::remove(this);
}

bool RecordingParent::getFocusOnCanvas(CCPoint* point)
{
    // The caret is looked up on this node, the one addFocusOnCanvas places it on. Without a caret
    // the caller's point is left untouched, and a null point just asks whether there is one.
    CCSprite* caret = TextCaret::find(this);
    if (caret && point)
        *point = caret->getPosition();
    return caret != nullptr;
}

PostedValue integerValue(int value)
{
    return PostedValue{'i', double(value), {}};
}

// PostedValue compares numbers exactly. A single-precision 0.1 widened to double differs from the
// double literal 0.1, while 0.5 matches, so pass an expected value of the same precision as the
// posted one.
PostedValue floatValue(double value)
{
    return PostedValue{'f', value, {}};
}

PostedValue boolValue(bool value)
{
    return PostedValue{'b', value ? 1.0 : 0.0, {}};
}

// Each post appends exactly one entry, even for a null or unknown payload, so the size of payloads
// equals the number of posts. Values are copied out, so later changes to the posted dictionary do
// not alter the record. A value of another type keeps its key with kind '?', which leaves it
// visible to a comparison.
void HeardDictionaries::heard(CCObject* payload)
{
    PostedDictionary kept;
    if (auto* text = dynamic_cast<CCString*>(payload))
        kept[""] = PostedValue{'s', 0, text->getCString()};
    if (auto* dictionary = dynamic_cast<CCDictionary*>(payload)) {
        for (const auto& [key, value] : *dictionary) {
            if (auto* i = dynamic_cast<CCInteger*>(value))
                kept[key] = integerValue(i->getValue());
            else if (auto* f = dynamic_cast<CCFloat*>(value))
                kept[key] = floatValue(f->getValue());
            else if (auto* b = dynamic_cast<CCBool*>(value))
                kept[key] = boolValue(b->getValue());
            else if (auto* t = dynamic_cast<CCString*>(value))
                kept[key] = PostedValue{'s', 0, t->getCString()};
            else
                kept[key] = PostedValue{};
        }
    }
    payloads.push_back(std::move(kept));
}


void CanvasViewTest::SetUp()
{
    GLTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure())
        return;
    tavrin::test::ensureGuiApplication();
    // The folders are redirected before the view exists, so that files it creates go under m_home.
    // editPath() builds on the same m_cache.
    m_cache = m_home.file("cache");
    ::setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
    ::setenv("XDG_STATE_HOME", m_cache.c_str(), 1);
    ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
    // Clears the calls and the canvas left by the previous test; canvas() is null from here until
    // a plug-in is created.
    fakePlugin() = FakePluginLog{};
    m_messages = std::make_unique<MessageRecorder>();
    CCMessageBoxSetPresenter(m_messages.get());

    const auto [width, height] = hostSize();
    m_host = std::make_unique<tavrin::test::CocosTestHost>(width, height);
    m_scene = CCScene::create();
    m_host->run(m_scene);
    m_parent = new RecordingParent();
    m_parent->init();
    m_parent->modules.push_back(&g_module);
    m_scene->addChild(m_parent);
    // The scene's reference now keeps the parent alive, so m_parent is a borrowed pointer and
    // TearDown does not release it.
    m_parent->release();

    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    // Registered before the view is created, so posts made during its creation are recorded too.
    // The null object in addObserver accepts any payload, and m_heard holds the reference that
    // TearDown releases.
    for (const char* name : kPostedNames) {
        Heard* heard = new Heard();
        m_heard[name] = heard;
        centre->addObserver(heard, callfuncO_selector(Heard::heard), name, nullptr);
    }

    m_view = DrawView::create();
    ASSERT_NE(m_view, nullptr);
    m_parent->addChild(m_view);
    // As the main view does: its observers on the view, then the plug-ins once they are loaded.
    centre->addObserver(m_view, callfuncO_selector(DrawView::pushPressure), "notificationTabletPressure", nullptr);
    centre->addObserver(m_view, callfuncO_selector(DrawView::rightMouseDown), "notificationRightMouseDown", nullptr);
    centre->addObserver(m_view, callfuncO_selector(DrawView::rightMouseMove), "notificationRightMouseMove", nullptr);
    centre->addObserver(m_view, callfuncO_selector(DrawView::rightMouseUp), "notificationRightMouseUp", nullptr);
    centre->addObserver(m_view, callfuncO_selector(DrawView::dragInMousePosition), "notificationDragInMouseUp",
                        nullptr);
    centre->addObserver(m_view, callfuncO_selector(DrawView::zoom), "notificationZoomValue", nullptr);
    // Comes after the view has its parent, because the parent supplies the plug-in modules and
    // their window.
    m_view->registPlugin();
    m_host->step();
}

void CanvasViewTest::TearDown()
{
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    if (m_view) {
        // Observers go first so that no later post can reach the view. Its plug-ins are then
        // unregistered while it still hangs under the parent, and the fixture's own reference is
        // dropped last.
        centre->removeAllObservers(m_view);
        m_view->unRegistPlugin();
        m_view->removeFromParentAndCleanup(true);
        m_view->release();
        m_view = nullptr;
    }
    for (auto& [name, heard] : m_heard) {
        centre->removeAllObservers(heard);
        heard->release();
    }
    m_heard.clear();
    for (auto& [name, heard] : m_dictionaries) {
        centre->removeAllObservers(heard);
        heard->release();
    }
    m_dictionaries.clear();
    m_host.reset();
    // The presenter is a raw pointer to m_messages, which dies with the fixture, so it must not
    // stay registered.
    CCMessageBoxSetPresenter(nullptr);
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_DATA_HOME");
}

void CanvasViewTest::showFrame()
{
    // Before the fake plug-in has been created there is no canvas to wait for, and only the frame
    // is drawn.
    if (canvas())
        XRD_WaitRefreshed2(canvas());
    m_host->step();
}

void CanvasViewTest::settle()
{
    showFrame();
    // The limit keeps a view that asks for redraws forever from hanging the test: at most 1 + 20 =
    // 21 frames are drawn.
    for (int i = 0; i < 20 && CCDirector::sharedDirector()->needsRedraw(); ++i)
        m_host->step();
}

void CanvasViewTest::clearPosts()
{
    for (auto& [name, heard] : m_heard)
        heard->payloads.clear();
    for (auto& [name, heard] : m_dictionaries)
        heard->payloads.clear();
}

void CanvasViewTest::listenForDictionaries(const std::string& name)
{
    // A second call for the same name keeps the first recorder and what it has heard. Replacing
    // the map entry would lose the pointer to a recorder that is still registered.
    if (m_dictionaries.count(name))
        return;
    HeardDictionaries* heard = new HeardDictionaries();
    m_dictionaries[name] = heard;
    CCNotificationCenter::sharedNotificationCenter()->addObserver(
        heard, callfuncO_selector(HeardDictionaries::heard), name.c_str(), nullptr);
}

const std::vector<std::pair<std::string, std::string>>& CanvasViewTest::messages() const
{
    return m_messages->shown;
}

void CanvasViewTest::tabletPressure(float pressure)
{
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationTabletPressure",
                                                                       CCFloat::create(pressure));
}

void CanvasViewTest::rightMouse(const char* name, float x, float y)
{
    // The shell's synthesised touch: its point in the touch coordinates (y down from the top).
    CCTouch* touch = new CCTouch();
    // Flips y from GL to touch coordinates: with a host 600 high, y = 100 becomes 500.
    touch->setTouchInfo(0, x, static_cast<float>(m_host->height()) - y);
    touch->autorelease();
    CCSet* set = CCSet::create();
    set->addObject(touch);
    CCNotificationCenter::sharedNotificationCenter()->postNotification(name, set);
}

// Three points give a begin, a move and an end; a single point gives only a begin. When pressures
// is shorter than points, the remaining points are sent without a pressure post.
void CanvasViewTest::drag(const std::vector<std::pair<float, float>>& points, const std::vector<float>& pressures)
{
    for (size_t i = 0; i < points.size(); ++i) {
        if (i < pressures.size())
            tabletPressure(pressures[i]);
        const auto [x, y] = points[i];
        if (i == 0)
            m_host->touchBegin(x, y);
        else if (i + 1 == points.size())
            m_host->touchEnd(x, y);
        else
            m_host->touchMove(x, y);
    }
}

std::vector<std::vector<double>> CanvasViewTest::documentEvents()
{
    const std::string copy = m_home.file("events-copy.trdb");
    // Drops the copy of an earlier call, so the rows read below come from a fresh save.
    std::filesystem::remove(copy);
    std::vector<std::vector<double>> rows;
    EXPECT_EQ(m_view->saveDocumentCopy(copy.c_str()), 0);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so it is closed on this path too.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot read " << copy;
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT EventClass, Para3, Para4, Para5, Para6 FROM EventDataInfo ORDER BY EventIndex", -1,
                       &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<double> row;
        for (int c = 0; c < 5; ++c)
            row.push_back(sqlite3_column_double(statement, c));
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> CanvasViewTest::queryDocument(const std::string& sql)
{
    const std::string copy = m_home.file("query-copy.trdb");
    std::filesystem::remove(copy);
    std::vector<std::string> rows;
    EXPECT_EQ(m_view->saveDocumentCopy(copy.c_str()), 0);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot read " << copy;
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    // A failed prepare leaves the statement null; the loop is then skipped and the result is
    // empty.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        // A NULL column becomes an empty string instead of being dropped, so the result has one
        // entry per row. The text is copied because SQLite's pointer does not survive the next
        // step.
        rows.push_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::string CanvasViewTest::lastCreatedBrush()
{
    // Descending order puts the newest event first, so front() is the last one; no match gives an
    // empty string.
    const auto rows = queryDocument("SELECT FileName FROM EventDataInfo WHERE EventClass = 3 ORDER BY EventIndex DESC");
    return rows.empty() ? "" : rows.front();
}

std::string CanvasViewTest::editPath() const
{
    return m_cache + "/Tavrin/1374142160.000000.trdb";
}

} // namespace canvasview_test
