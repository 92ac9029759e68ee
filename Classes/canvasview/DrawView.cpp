// Document life, the per-frame display and the view geometry of the canvas view.
#include "DrawView.h"

#include "CanvasDisplay.h"
#include "DocumentPaths.h"
#include "DrawViewParent.h"
#include "FileHelpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

using namespace cocos2d;
namespace fs = std::filesystem;

// The GL view's context and, through the argument, its pixel format; the shell provides it.
void* GetCGLContextObject(void** pixelFormat);

namespace {

// The view rectangle of a fresh document.
constexpr int kFreshOrigin = -1024;
constexpr int kFreshSize = 2048;
// Names of the working and the last-run document; the shell finds a left-over working file by the same names.
constexpr double kWorkingNumber = 1374142160.06411;
constexpr double kLastRunNumber = 1374142160.0;
// The engine's refresh callback pair for "every layer refreshed", sent on the caller's thread.
constexpr int kRefreshCompleted = 1;
constexpr float kRefreshDelay = 0.5f;
constexpr float kPlayEditDelay = 1.0f;
constexpr int kMenuPanStep = 10;

// SQLite's rollback journal beside a document; a stale one would be played into a file put in its place.
void removeDocumentFile(const std::string& path)
{
    RemoveFile(path.c_str());
    RemoveFile((path + "-journal").c_str());
}

bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error) && !error;
}

// Set by every report of the engine's refresh, on whichever thread: refreshed cells wait to be shown.
std::atomic<bool> s_refreshReported{false};

int NotifyRefreshCallback(int what, int /*arg*/)
{
    s_refreshReported.store(true, std::memory_order_relaxed);
    if (what == kRefreshCompleted) {
        noteCanvasRefreshCompleted();
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationTableViewReload");
    }
    return 0;
}

int ignoreRefresh(int, int)
{
    return 0;
}

void report(const char* message, const std::string& detail)
{
    CCMessageBox(message, detail.c_str());
}

} // namespace

DrawView* DrawView::create()
{
    DrawView* view = new DrawView();
    if (view->init())
        return view;
    view->release();
    return nullptr;
}

DrawView::DrawView()
{
    const std::string caches = getCachesPath();
    m_workingPath = documentPath(caches, kWorkingNumber);
    m_editPath = documentPath(caches, kLastRunNumber);
    m_lastRunPath = m_editPath;
}

DrawView::~DrawView()
{
    releaseData();
}

bool DrawView::init()
{
    if (!CCLayer::init())
        return false;
    setTouchEnabled(true);
    initData(nullptr);
    scheduleUpdate();
    return true;
}

void DrawView::update(float dt)
{
    resendHeldPen(dt);
    reloadStrokeRow();
    // A refresh thread's progress arrives between frames: the next frame brings its cells in.
    const bool reported = s_refreshReported.exchange(false, std::memory_order_relaxed);
    if (noteShownState() || reported)
        redraw();
}

bool DrawView::noteShownState()
{
    if (!m_canvas)
        return false;
    int state[kShownStateSize] = {XRD_GetEventIndex(m_canvas), XRD_Layer_GetActive(m_canvas),
                                  XRD_Layer_GetCount(m_canvas)};
    XRD_GetPos(m_canvas, &state[3], &state[4], &state[5], &state[6]);
    if (std::equal(state, state + kShownStateSize, m_shownState))
        return false;
    std::copy(state, state + kShownStateSize, m_shownState);
    return true;
}

void DrawView::startEngine()
{
    m_needSave = false;
    m_savePath.clear();
    XRD_Init(getPathForResource("brush", "dat").c_str());
    m_engineStarted = true;
    std::printf("%s\n", m_editPath.c_str());
}

bool DrawView::placeWorkingFile(const char* source)
{
    if (!source || !*source) {
        removeDocumentFile(m_workingPath);
        return false;
    }
    // Opening the working file itself keeps it.
    if (sameFile(source, m_workingPath))
        return true;
    RemoveFile((m_workingPath + "-journal").c_str());
    if (CopyFile(source, m_workingPath.c_str()))
        return true;
    report("The document could not be copied", source);
    removeDocumentFile(m_workingPath);
    return false;
}

bool DrawView::openCanvas()
{
    m_canvas = XRD_OpenDatabaseAndTable2(m_workingPath.c_str(), NotifyRefreshCallback, kFreshOrigin, kFreshOrigin,
                                         kFreshSize, kFreshSize, kDisplayTexture, kDisplayTexture);
    return m_canvas != nullptr;
}

void DrawView::openWorkingFile(const char* source)
{
    redraw();
    if (!openCanvas() && source) {
        report("The document could not be opened", source);
        removeDocumentFile(m_workingPath);
        openCanvas();
    } else if (m_canvas && source && m_editPath == source && !sameFile(source, m_workingPath)) {
        // Only now that its copy opened may the file handed over go.
        removeDocumentFile(m_editPath);
    }
    if (!m_canvas) {
        report("No document could be made", m_workingPath);
        return;
    }
    handOverGLContext();
    m_brushEntry = "brush_1.bru";
    m_brush = XRD_CreateBrushFromPackage(m_canvas, m_brushEntry.c_str());
    // A brush chosen during the last document's final stroke is the user's choice for this one too.
    takePendingBrush();
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    m_baseWidth = w;
    m_baseHeight = h;
    m_viewRect.setRect(float(x), float(y), float(w), float(h));
    m_backgroundName = "null";
    m_previewedLayer = -1;
    Transform_EnableShowController(false);
    m_pluginToRun.clear();
    m_runningPlugin.clear();
    registPlugin();
    noteSavedEvent();
}

void DrawView::initData(const char* source)
{
    redraw();
    startEngine();
    const bool placed = placeWorkingFile(source);
    openWorkingFile(placed ? source : nullptr);
}

void DrawView::releaseData()
{
    redraw();
    unschedule(schedule_selector(DrawView::startRefreshing));
    if (m_canvas) {
        if (m_stroking)
            XRD_EndOneStroke(m_canvas);
        XRD_DestroyBursh(m_canvas, m_brush);
        unRegistPlugin();
        XRD_CloseDatabase(m_canvas);
    }
    m_stroking = false;
    m_rowToReload = -1;
    m_canvas = nullptr;
    m_brush = nullptr;
    if (m_engineStarted)
        XRD_Exit();
    m_engineStarted = false;
}

bool DrawView::canOpen(const std::string& path)
{
    TRContext* probe = XRD_OpenDatabaseAndTable2(path.c_str(), ignoreRefresh, kFreshOrigin, kFreshOrigin,
                                                 kFreshSize, kFreshSize, kDisplayTexture, kDisplayTexture);
    if (!probe)
        return false;
    XRD_CloseDatabase(probe);
    return true;
}

int DrawView::openImage(const char* path)
{
    redraw();
    if (!path || !*path)
        return -1;
    if (sameFile(path, m_workingPath)) {
        releaseData();
        initData(path);
    } else {
        // The current document goes only once a copy of the chosen file has opened.
        const std::string trial = m_workingPath + ".opening";
        if (!CopyFile(path, trial.c_str()) || !canOpen(trial)) {
            removeDocumentFile(trial);
            return -1;
        }
        releaseData();
        startEngine();
        RemoveFile((m_workingPath + "-journal").c_str());
        std::error_code error;
        fs::rename(trial, m_workingPath, error);
        const bool placed = !error || placeWorkingFile(trial.c_str());
        removeDocumentFile(trial);
        openWorkingFile(placed ? path : nullptr);
    }
    reopened();
    return m_canvas ? 0 : -1;
}

void DrawView::newImage()
{
    redraw();
    releaseData();
    initData(nullptr);
    reopened();
}

void DrawView::reopened()
{
    redraw();
    if (m_canvas)
        XRD_StartRefreshing(m_canvas);
    announceReopen();
}

void DrawView::announceReopen()
{
    if (DrawViewParent* parent = parentView()) {
        // A caret placed on the document that went would begin a text layer in this one.
        parent->removeFocusOnCanvas();
        parent->toolBrush();
    }
    char background[XRD_TEXT_BUFFER_SIZE] = "null";
    if (m_canvas)
        XRD_GetBackground(m_canvas, background);
    background[sizeof(background) - 1] = '\0';
    m_backgroundName = background;
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    centre->postNotification("notificationSetBackgroundCell", CCString::create(m_backgroundName));
    centre->postNotification("notificationSetZoomBar");
}

void DrawView::playEdit(const char* path, XR_RECT* rect)
{
    redraw();
    if (!path || !*path || !rect)
        return;
    m_editPath = path;
    m_viewRect.setRect(float(rect->left), float(rect->top), float(rect->width), float(rect->height));
    unschedule(schedule_selector(DrawView::dealPlayEdit));
    scheduleOnce(schedule_selector(DrawView::dealPlayEdit), kPlayEditDelay);
}

void DrawView::dealPlayEdit(float)
{
    redraw();
    // The open below sets the view rectangle of a fresh document; the playback's is wanted.
    const CCRect playback = m_viewRect;
    releaseData();
    initData(m_editPath.c_str());
    if (m_canvas) {
        moveView(playback.origin.x, playback.origin.y, playback.size.width, playback.size.height);
        XRD_StartRefreshing(m_canvas);
        m_viewRect = playback;
        m_baseWidth = static_cast<int>(playback.size.width);
        m_baseHeight = static_cast<int>(playback.size.height);
    }
    announceReopen();
}

bool DrawView::doesNeedSave()
{
    return m_needSave || (m_canvas && XRD_GetEventIndex(m_canvas) != m_savedEventIndex);
}

void DrawView::setNeedSave(bool needSave)
{
    m_needSave = needSave;
    if (!needSave)
        noteSavedEvent();
}

void DrawView::noteSavedEvent()
{
    m_savedEventIndex = m_canvas ? XRD_GetEventIndex(m_canvas) : 0;
}

int DrawView::saveDocumentCopy(const char* path)
{
    if (!m_canvas || !path || !*path)
        return -1;
    for (const std::string* own : {&m_workingPath, &m_editPath, &m_lastRunPath})
        if (sameFile(path, *own))
            return -1;
    return XRD_SaveDocumentCopy(m_canvas, path);
}

int DrawView::failedWriteCount() const
{
    return m_canvas ? XRD_GetFailedWriteCount(m_canvas) : 0;
}

DrawViewParent* DrawView::parentView() const
{
    return dynamic_cast<DrawViewParent*>(getParent());
}

CCSize DrawView::visibleSize() const
{
    return CCDirector::sharedDirector()->getVisibleSize();
}

void DrawView::handOverGLContext()
{
    void* pair[2] = {nullptr, nullptr};
    pair[0] = GetCGLContextObject(&pair[1]);
    XRD_Set_CGLContextObject(m_canvas, pair);
}

void DrawView::draw()
{
    CCLayer::draw();
    const CCSize visible = visibleSize();
    setContentSize(visible);
    if (!m_canvas)
        return;
    const int status = prepareCanvasDisplay(m_canvas, visible);
    const float vw = visible.width, vh = visible.height;
    handOverGLContext();

    const CCSize content = getContentSize();
    const bool plain = showsPlainPicture(status) && content.equals(visible);
    if (m_controllerShown) {
        const float a = (vw - kDisplayTexture) / 2, b = (vh - kDisplayTexture) / 2;
        XRD_CanvasDisplay2(m_canvas, trpoint{0, 0}, trpoint{float(kDisplayTexture), float(kDisplayTexture)}, trpoint{a, b},
                           trpoint{a + kDisplayTexture, b + kDisplayTexture});
    } else {
        const float sx = (kDisplayTexture - vw) / 2, sy = (kDisplayTexture - vh) / 2;
        const std::vector<XR_RECT> covered = shownCovers(vh);
        CCRect box;
        if (plain && CCDirector::sharedDirector()->getPartialFrameRect(&box)) {
            // The part of the picture in the frame's box (window rows run up, the display's down) is all a
            // partial frame needs.
            const float left = box.getMinX(), top = vh - box.getMaxY();
            XRD_CanvasDisplay2Covered(m_canvas, trpoint{sx + left, sy + top},
                                      trpoint{sx + left + box.size.width, sy + top + box.size.height},
                                      trpoint{left, top}, trpoint{left + box.size.width, top + box.size.height},
                                      covered.data(), int(covered.size()));
        } else {
            XRD_CanvasDisplay2Covered(m_canvas, trpoint{sx, sy}, trpoint{sx + vw, sy + vh},
                                      trpoint{0, vh - content.height}, trpoint{content.width, vh}, covered.data(),
                                      int(covered.size()));
        }
    }
    CCDirector::sharedDirector()->endOwnFramebufferDrawing();
    if (plain)
        meetPartialFrames(visible);
}

void DrawView::meetPartialFrames(const CCSize& visible)
{
    // A software renderer compiles each kind of draw when it first meets it, tens of milliseconds each on a busy
    // machine. A stroke's frames are partial: a large box drawn through the shown picture and over the panels
    // beside it, and a dab's box composed in the window. Once the canvas is drawn, one of each follows while
    // nothing waits, so that the first stroke does not wait for those compilations. Called after frames that
    // showed the plain picture, which a stroke's frames show.

    // Where every frame is drawn whole, a few asks are all it gets.
    constexpr int kMostAsks = 4;
    if (m_partialFramesMet >= 2 || m_partialFrameAsks >= kMostAsks)
        return;
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getPartialFrameRect(nullptr))
        ++m_partialFramesMet;
    if (m_partialFramesMet < 2)
        ++m_partialFrameAsks;
    if (m_partialFramesMet == 0)
        director->invalidateRect(CCRect(visible.width * 0.2f, visible.height * 0.2f, visible.width * 0.6f,
                                        visible.height * 0.6f));
    else if (m_partialFramesMet == 1)
        director->invalidateRect(CCRect(visible.width / 2 - 16, visible.height / 2 - 16, 32, 32));
}

std::vector<XR_RECT> DrawView::shownCovers(float viewHeight) const
{
    // What the panels drawn after the canvas hide with opaque pixels need not be shown. Covers inside others
    // would only cut the picture's draw into more pieces.
    const std::vector<CCRect> large = CCDirector::sharedDirector()->coversDrawnAfter(this);
    const auto holds = [](const CCRect& a, const CCRect& b) {
        return a.getMinX() <= b.getMinX() && a.getMinY() <= b.getMinY() && a.getMaxX() >= b.getMaxX() &&
               a.getMaxY() >= b.getMaxY();
    };
    std::vector<XR_RECT> covered;
    for (size_t i = 0; i < large.size(); ++i) {
        const CCRect& r = large[i];
        bool inside = false;
        // Of two equal covers the first is kept.
        for (size_t j = 0; j < large.size() && !inside; ++j)
            inside = j != i && holds(large[j], r) && (!holds(r, large[j]) || j < i);
        if (!inside)
            covered.push_back(XR_RECT{int(r.getMinX()), int(viewHeight - r.getMaxY()), int(r.size.width),
                                      int(r.size.height)});
    }
    return covered;
}

bool DrawView::showsPlainPicture(int displayStatus) const
{
    // A refresh in progress shows a composite of its own, a layer being moved or transformed shows over others.
    return displayStatus == kCanvasRefreshIdle && !m_controllerShown && !m_livePointsShown && !m_moving &&
           !m_transformPending && m_previewedLayer < 0;
}

void DrawView::getPos(int* x, int* y, int* w, int* h)
{
    XRD_GetPos(m_canvas, x, y, w, h);
}

void DrawView::getBoundsRect(int* x, int* y, int* w, int* h)
{
    XRD_GetBoundRect(m_canvas, -1, x, y, w, h);
}

CCPoint DrawView::ConvertCocos2dxToCanvas(CCPoint point)
{
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    const CCSize visible = visibleSize();
    const float fw = float(w), fh = float(h);
    return CCPoint((point.x - visible.width / 2) * fw / kDisplayTexture + (float(x) + fw / 2),
                   ((visible.height - point.y) - visible.height / 2) * fh / kDisplayTexture + (float(y) + fh / 2));
}

CCPoint DrawView::ConvertCanvasToCocos2dx(CCPoint point)
{
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    const CCSize visible = visibleSize();
    const float cx = std::trunc(float(x) + float(w) / 2), cy = std::trunc(float(y) + float(h) / 2);
    const float scaleX = m_viewRect.size.width > 0 ? kDisplayTexture / m_viewRect.size.width : 0;
    const float scaleY = m_viewRect.size.height > 0 ? kDisplayTexture / m_viewRect.size.height : 0;
    return CCPoint(visible.width / 2 + (point.x - cx) * scaleX,
                   visible.height - (visible.height / 2 + (point.y - cy) * scaleY));
}

int DrawView::truncated(float value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr float kLimit = 1.0e9f;
    return static_cast<int>(std::fmax(-kLimit, std::fmin(kLimit, value)));
}

void DrawView::moveView(float x, float y, float w, float h)
{
    redraw();
    XRD_MoivingToPos(m_canvas, XR_RECT{truncated(x), truncated(y), truncated(w), truncated(h)});
}

void DrawView::zoom(CCObject* percent)
{
    redraw();
    CCInteger* value = dynamic_cast<CCInteger*>(percent);
    if (!m_canvas || !value || value->getValue() <= 0)
        return;
    const float ratio = static_cast<float>(double(value->getValue()) / 100.0);
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    const float nw = float(m_baseWidth) / ratio, nh = float(m_baseHeight) / ratio;
    const float nx = std::trunc(float(x) + (float(w) - nw) * 0.5f);
    const float ny = std::trunc(float(y) + (float(h) - nh) * 0.5f);
    m_viewRect.setRect(nx, ny, nw, nh);
    moveView(nx, ny, nw, nh);
    if (m_controllerShown)
        Transform_ShowController(true);
    scheduleRefresh();
}

void DrawView::scheduleRefresh()
{
    unschedule(schedule_selector(DrawView::startRefreshing));
    scheduleOnce(schedule_selector(DrawView::startRefreshing), kRefreshDelay);
}

void DrawView::startRefreshing(float)
{
    redraw();
    if (m_canvas)
        XRD_StartRefreshing(m_canvas);
}

void DrawView::resizeWindow()
{
    redraw();
    if (m_controllerShown)
        Transform_ShowController(true);
    scheduleRefresh();
}

void DrawView::onZoomIn()
{
    redraw();
    if (!m_canvas)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    moveView(float(x) + 0.05f * float(w), float(y) + 0.05f * float(h), 0.9f * float(w), 0.9f * float(h));
    XRD_StartRefreshing(m_canvas);
}

void DrawView::onZoomOut()
{
    redraw();
    if (!m_canvas)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    moveView(float(x) - 0.05f * float(w), float(y) - 0.05f * float(h), 1.1f * float(w), 1.1f * float(h));
    XRD_StartRefreshing(m_canvas);
}

void DrawView::menuPan(int dx, int dy)
{
    redraw();
    if (!m_canvas)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    m_viewRect.setRect(float(x), float(y), float(w), float(h));
    moveView(m_viewRect.origin.x + float(dx), m_viewRect.origin.y + float(dy), m_viewRect.size.width,
             m_viewRect.size.height);
    if (m_controllerShown)
        Transform_ShowController(true);
    scheduleRefresh();
}

void DrawView::canvasZoomLeft() { menuPan(kMenuPanStep, 0); }
void DrawView::canvasZoomRight() { menuPan(-kMenuPanStep, 0); }
void DrawView::canvasZoomUp() { menuPan(0, kMenuPanStep); }
void DrawView::canvasZoomDown() { menuPan(0, -kMenuPanStep); }
