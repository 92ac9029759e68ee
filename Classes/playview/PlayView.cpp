/*
 * Runs a replay on an engine canvas held in m_handle, which is null whenever nothing is open and
 * which nearly each step checks first. openImageFromFile prepares the two temporary documents,
 * opens the canvas, fits the view, registers the plug-ins and schedules play. Each tick of play
 * replays one event and posts the progress, while draw shows the canvas centre in the window.
 * closeCanvas undoes the opening and has to come before the documents are deleted. playEdit ends
 * the replay and gives the output document away, after which this class no longer deletes it.
 */
#include "PlayView.h"

#include "CanvasDisplay.h"
#include "DocumentPaths.h"
#include "DrawView.h"
#include "DrawViewParent.h"
#include "FileHelpers.h"

#include <algorithm>
#include <cmath>

using namespace cocos2d;

namespace {

// The playback canvas: a 2048 x 2048 texture whose logical origin is its centre.
constexpr int kTexture = 2048;
// Minus half of kTexture; the two must change together or logical 0,0 leaves the texture's centre.
constexpr int kOrigin = -1024;
constexpr int kTouchPriority = -10;
constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 32;

const char* const kPlayAgain = "notificationPlayAgain";
const char* const kPlayOrPause = "notificationPlayOrPause";
const char* const kPlaySpeed = "notificationPlaySpeedValue";

// Deletes a document together with the journal beside it, so that a stale journal cannot meet a
// new document of the same name. An empty path is ignored, as it would otherwise name a file
// called "-journal".
void removeDocument(const std::string& path)
{
    if (path.empty())
        return;
    RemoveFile(path.c_str());
    RemoveFile((path + "-journal").c_str());
}

} // namespace

PlayView::PlayView(DrawView* canvasView, int x, int y, int width, int height)
    : m_x(x), m_y(y), m_width(width), m_height(height)
{
    CCLayer::init();
    if (canvasView)
        m_canvasParent = dynamic_cast<DrawViewParent*>(canvasView->getParent());
    // One-by-one mode is what makes the layer receive ccTouchBegan, where it claims touches.
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    centre->addObserver(this, callfuncO_selector(PlayView::playAgain), kPlayAgain, nullptr);
    centre->addObserver(this, callfuncO_selector(PlayView::playOrPause), kPlayOrPause, nullptr);
    centre->addObserver(this, callfuncO_selector(PlayView::setSpeed), kPlaySpeed, nullptr);
    if (canvasView) {
        openImageFromFile(canvasView);
    } else {
        CCMessageBox("The playback could not start", "There is no painting to play back.");
    }
}

PlayView::~PlayView()
{
    // The notification centre does not retain its observers, so a registration left behind would
    // call into a destroyed view.
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    centre->removeObserver(this, kPlayAgain);
    centre->removeObserver(this, kPlayOrPause);
    centre->removeObserver(this, kPlaySpeed);
    removeAllChildren();
    // The engine has both documents open until this call, so the files are removed after it.
    closeCanvas();
    removeDocument(m_copyPath);
    dropOutput();
}

void PlayView::dropOutput()
{
    // An output handed to editing belongs to the canvas view now.
    if (!m_outputHandedOver)
        removeDocument(m_outputPath);
    // Forgetting the path and the flag makes the next output this view's own again, to be deleted
    // in its turn.
    m_outputPath.clear();
    m_outputHandedOver = false;
}

bool PlayView::openImageFromFile(DrawView* source)
{
    if (source) {
        removeDocument(m_copyPath);
        m_copyPath = newTempDocumentPath();
        // A failed save may leave a partial file. It is deleted and the path cleared, and the
        // empty path is what reports the failure below, also on a later replay without a source.
        if (m_copyPath.empty() || source->saveDocumentCopy(m_copyPath.c_str()) != 0) {
            removeDocument(m_copyPath);
            m_copyPath.clear();
        }
    }
    closeCanvas();
    if (m_copyPath.empty()) {
        CCMessageBox("The playback could not start", "The painting could not be copied to the temporary folder.");
        return false;
    }

    dropOutput();
    m_outputPath = newTempDocumentPath();
    // Two readings of the clock within its resolution would name the copy twice.
    while (m_outputPath == m_copyPath)
        m_outputPath = newTempDocumentPath();
    // The replay must start from nothing, so whatever already bears this name is removed.
    removeDocument(m_outputPath);

    // The output comes first and the recorded copy second. The copy is kept after the replay,
    // which lets playAgain start over without the canvas view.
    m_handle = XRD_PB_OpenDatabaseAndTable2(m_outputPath.c_str(), m_copyPath.c_str(), NotifyPlayRefreshCallback,
                                            kOrigin, kOrigin, kTexture, kTexture);
    m_paused = false;
    m_progress = 0;
    m_currentEvent = 0;
    if (!m_handle) {
        m_lastEvent = 0;
        CCMessageBox("The playback could not start", "The copy of the painting could not be opened.");
        return false;
    }
    m_lastEvent = XRD_PB_GetMaxEventIndex(m_handle);
    fitPainting();
    // A plug-in event may be among the first: the plug-ins are there before any event plays.
    registPlugin();
    unschedule(schedule_selector(PlayView::play));
    // The interval outlives the canvas, so a replay started again runs at the speed chosen last.
    schedule(schedule_selector(PlayView::play), m_tickInterval);
    return true;
}

// Widens the canvas view until a painting larger than the window fits. The side that is tighter
// against the window decides the scale; a painting that fits both ways keeps the view the canvas
// was opened with.
void PlayView::fitPainting()
{
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    const float W = visible.width, H = visible.height;
    const float x = float(m_x), y = float(m_y), w = float(m_width), h = float(m_height);
    float s = 0;
    // draw shows only H of the 2048 texture rows, so the square is larger than the painting by
    // 2048 / H. By width, a 3000 x 1536 painting in a 1024 x 768 window gives 3000 * 2048 / 1024 =
    // 6000, of which the window shows exactly 3000.
    if (h > H && h / w >= H / W)
        s = std::ceil(h * kTexture / H);
    else if (w > W && H / W > h / w)
        s = std::ceil(w * kTexture / W);
    else
        return;
    // A document's bounds can be anything: the square goes to int the way the canvas view's positions do, and
    // a side cut down to that range still stands around the painting's centre.
    const int side = DrawView::truncated(s);
    // Summed in double because a side near the int limit would lose its low digits in float.
    const float left = static_cast<float>(double(x) + double(w) * 0.5 - double(side) * 0.5);
    const float top = static_cast<float>(double(y) + double(h) * 0.5 - double(side) * 0.5);
    XRD_MoivingToPos(m_handle, XR_RECT{DrawView::truncated(left), DrawView::truncated(top), side, side});
    XRD_StartRefreshing(m_handle);
}

void PlayView::closeCanvas()
{
    unschedule(schedule_selector(PlayView::play));
    if (!m_handle)
        return;
    // Unregistering needs the open handle, so it goes before the close.
    unRegistPlugin();
    XRD_PB_Close_Database(m_handle);
    m_handle = nullptr;
}

void PlayView::play(float)
{
    // The timer keeps running while paused and after the end; these checks make such ticks do
    // nothing. The end is stored as the literal 1.0f, so the comparison is exact.
    if (m_paused || m_progress == 1.0f || !m_handle)
        return;
    // A recording without events, or one whose events the engine does not get to, is at its end.
    if (m_lastEvent <= 0) {
        finish();
        return;
    }
    const int replayed = XRD_PB_PlayBackNextEvent(m_handle, 1);
    if (replayed < 0) {
        finish();
        return;
    }
    m_currentEvent = replayed;
    setPlayProgress();
}

// Ends the replay without moving m_currentEvent, which may stay below m_lastEvent when the engine
// stops early.
void PlayView::finish()
{
    m_progress = 1.0f;
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationPlayProgressValue",
                                                                       CCInteger::create(100));
}

void PlayView::setPlayProgress()
{
    int percent = 100;
    // Rounds down, so 100 is reached only at the last event: 399 of 400 gives 99. The long long
    // factor keeps large event indexes from overflowing. With no events the division is skipped
    // and the result is 100.
    if (m_lastEvent > 0 && m_currentEvent < m_lastEvent)
        percent = static_cast<int>(100LL * std::max(m_currentEvent, 0) / m_lastEvent);
    m_progress = percent == 100 ? 1.0f : float(m_currentEvent) / float(m_lastEvent);
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationPlayProgressValue",
                                                                       CCInteger::create(percent));
}

void PlayView::playOrPause(CCObject*)
{
    m_paused = !m_paused;
}

void PlayView::setSpeed(CCObject* speed)
{
    auto* value = dynamic_cast<CCInteger*>(speed);
    if (!value || value->getValue() < kMinSpeed || value->getValue() > kMaxSpeed)
        return;
    m_speed = value->getValue();
    // Speed 1 waits 0.2 s between events and speed 32 waits 0.00625 s. The range check above also
    // rules out a division by zero.
    m_tickInterval = static_cast<float>(0.2 / m_speed);
    unschedule(schedule_selector(PlayView::play));
    schedule(schedule_selector(PlayView::play), m_tickInterval);
}

void PlayView::playAgain(CCObject*)
{
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationSetPlayPauseState",
                                                                       CCInteger::create(1));
    // Closed before the output is dropped, since the engine still has that file open.
    // openImageFromFile repeats both steps, which then find nothing to do.
    closeCanvas();
    dropOutput();
    openImageFromFile(nullptr);
}

// While the constructor runs the view has no parent yet, so the first opening takes its plug-ins
// from the canvas view's parent.
DrawViewParent* PlayView::pluginParent() const
{
    if (auto* parent = dynamic_cast<DrawViewParent*>(getParent()))
        return parent;
    return m_canvasParent;
}

void PlayView::registPlugin()
{
    DrawViewParent* parent = pluginParent();
    // A filled list means the open canvas already has its plug-ins; registering them twice is
    // avoided here.
    if (!parent || !m_handle || !m_registered.empty())
        return;
    const int count = parent->getPluginCount();
    for (int i = 0; i < count; ++i) {
        TR_PLUGIN_MODULE* module = parent->getPluginAtIndex(i);
        const char* name = module && module->getName ? module->getName() : nullptr;
        // Only a plug-in that has a name and was accepted is recorded and run, so unRegistPlugin
        // undoes exactly what succeeded.
        if (!name || XRD_RegisterPlugin(m_handle, module, nullptr) != 0)
            continue;
        m_registered.emplace_back(name);
        XRD_RunPlugin(m_handle, name);
    }
}

void PlayView::unRegistPlugin()
{
    if (m_handle) {
        for (const std::string& name : m_registered) {
            XRD_StopPlugin(m_handle, name.c_str());
            XRD_UnregisterPlugin(m_handle, name.c_str());
        }
    }
    // Cleared even without a handle, because registPlugin refuses to work while names remain.
    m_registered.clear();
}

void PlayView::playEdit(const char** outPath, XR_RECT* viewRect, BRUSH_INFO* brush)
{
    XR_RECT rect{0, 0, 0, 0};
    BRUSH_INFO info{};
    if (m_handle) {
        XRD_PB_EnterEdit(m_handle, m_outputPath.c_str(), &rect.left, &rect.top, &rect.width, &rect.height,
                         info.szBrushName, info.fSettings);
        // Forces an end to the name, so reading it stays inside the array even if the engine
        // filled it completely.
        info.szBrushName[sizeof(info.szBrushName) - 1] = '\0';
        closeCanvas();
        // Set after the canvas is closed; from here dropOutput leaves the file in place.
        m_outputHandedOver = true;
    }
    // The pointer refers to m_outputPath, so playAgain makes it stale. A second call finds no
    // handle but the flag still set: it returns the same path with the rectangle and brush zeroed.
    if (outPath)
        *outPath = m_outputHandedOver ? m_outputPath.c_str() : "";
    if (viewRect)
        *viewRect = rect;
    if (brush)
        *brush = info;
}

void PlayView::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
}

void PlayView::draw()
{
    CCLayer::draw();
    if (!m_handle)
        return;
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    const CCSize content = getContentSize();
    const float W = visible.width, H = visible.height;
    prepareCanvasDisplay(m_handle, visible);

    // Selects the middle of the texture at one texel per window unit. A 1024 x 768 window takes
    // 512 to 1536 across and 640 to 1408 down. fitPainting relies on this cut for its scale.
    const float sx = (kTexture - W) * 0.5f, sy = (kTexture - H) * 0.5f;
    XRD_CanvasDisplay2(m_handle, trpoint{sx, sy}, trpoint{W + sx, H + sy}, trpoint{0, H - content.height},
                       trpoint{content.width, H});
}

bool PlayView::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    return containsTouchLocation(touch);
}

// In the layer's own coordinates, hence the origin at 0,0; it matches the node-space point tested
// in containsTouchLocation.
CCRect PlayView::rect()
{
    const CCSize size = getContentSize();
    return CCRect(0, 0, size.width, size.height);
}

bool PlayView::containsTouchLocation(CCTouch* touch)
{
    return touch && rect().containsPoint(convertTouchToNodeSpace(touch));
}

// The engine's refresh notice needs no work, as draw displays the canvas whenever the scene is
// drawn.
int PlayView::NotifyPlayRefreshCallback(int, int)
{
    return 0;
}
