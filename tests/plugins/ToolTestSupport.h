#pragma once
// Input and read-back for the tool tests: mouse gestures sent to a tool view as Qt delivers them, the
// document's events read with sqlite3 from a copy, and a layer's pixels at canvas positions.
#include "PluginViewFixture.h"

#include "GLCurrentHook.h"
#include "PluginController.h"
#include "PluginGeometry.h"

#include <canvora/canvora.h>

#include <SqlFixtures.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, at, b, b);
}

inline void release(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}

inline void moveHeld(QWidget* w, QPoint at)
{
    sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}

inline void moveFree(QWidget* w, QPoint at)
{
    sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

// A press at a, held moves in steps towards b, and the release at b.
inline void drag(QWidget* w, QPoint a, QPoint b, int steps = 4)
{
    press(w, a);
    for (int i = 1; i <= steps; ++i)
        moveHeld(w, a + (b - a) * i / steps);
    release(w, b);
}

inline void click(QWidget* w, QPoint at)
{
    press(w, at);
    release(w, at);
}

inline void doubleClick(QWidget* w, QPoint at)
{
    click(w, at);
    sendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    release(w, at);
}

// A paint stroke on the active layer, as the brush tool makes one.
inline void paintStroke(TRContext* canvas, int y)
{
    void* brush = XRD_CreateBrushFromPackage(canvas, "pen_1.bru");
    ASSERT_NE(brush, nullptr);
    XRD_BeginOneStroke(canvas);
    for (int x = -300; x <= 200; x += 10)
        XRD_StrokeTo(canvas, brush, 0x0000FF, x, y, 1.f, x == -300 ? 5.1f : (x == 200 ? -1.f : 0.01f));
    XRD_EndOneStroke(canvas);
    XRD_DestroyBursh(canvas, brush);
}

struct LoggedEvent {
    int eventClass = 0;
    double para[10] = {};
    std::string fileName, fileNameFrom;
};

// The events after index `after`, read from a copy of the document.
inline std::vector<LoggedEvent> eventsAfter(TRContext* canvas, const std::string& copyPath, int after)
{
    EXPECT_EQ(XRD_SaveDocumentCopy(canvas, copyPath.c_str()), 0);
    std::vector<LoggedEvent> events;
    for (const std::string& row : tavrin::test::QueryTextRows(
             copyPath, "SELECT EventClass, Para1, Para2, Para3, Para4, Para5, Para6, Para7, Para8, Para9, "
                       "FileName, FileNameFrom FROM EventDataInfo WHERE EventIndex > " +
                           std::to_string(after) + " ORDER BY EventIndex")) {
        std::vector<std::string> cells;
        std::stringstream s(row);
        std::string cell;
        while (std::getline(s, cell, '|'))
            cells.push_back(cell);
        LoggedEvent e;
        if (cells.size() < 12)
            continue;
        e.eventClass = std::stoi(cells[0]);
        for (int i = 1; i <= 9; ++i)
            e.para[i] = std::stod(cells[size_t(i)]);
        e.fileName = cells[10];
        e.fileNameFrom = cells[11];
        events.push_back(e);
    }
    return events;
}

inline std::vector<int> classesOf(const std::vector<LoggedEvent>& events)
{
    std::vector<int> classes;
    for (const LoggedEvent& e : events)
        classes.push_back(e.eventClass);
    return classes;
}

// Each plug-in event of a log with the classes just before it, from the bracket's begin (10) on: the shape of
// every action as it was logged.
inline std::vector<std::vector<int>> actionShapes(const std::vector<int>& classes)
{
    std::vector<std::vector<int>> shapes;
    for (size_t i = 0; i < classes.size(); ++i) {
        if (classes[i] != 90)
            continue;
        size_t begin = i;
        while (begin > 0 && classes[begin] != 10)
            --begin;
        std::vector<int> shape(classes.begin() + long(begin), classes.begin() + long(i) + 1);
        // The selection's trailing operation event belongs to the action too.
        if (i + 1 < classes.size() && classes[i + 1] == 15)
            shape.push_back(15);
        shapes.push_back(shape);
    }
    return shapes;
}

// A layer's pixels by layer position, premultiplied RGBA, read cell by cell through the read-only cell access
// (which, unlike a copy-out, commits nothing: the redo part survives the reading); transparent outside the
// cells read.
class LayerPixels {
public:
    static constexpr int kCellSide = 64;
    static constexpr int kFirstCell = -10;
    static constexpr int kCellCount = 20;

    LayerPixels(TRContext* canvas, int layer)
    {
        tavrin::makeGLViewCurrent();
        XRD_WaitRefreshed2(canvas);
        m_pixels.assign(size_t(kCellCount * kCellSide) * size_t(kCellCount * kCellSide) * 4, 0);
        for (int cy = 0; cy < kCellCount; ++cy)
            for (int cx = 0; cx < kCellCount; ++cx) {
                const unsigned char* cell =
                    XRD_Layer_GetCellBuffer(canvas, layer, kFirstCell + cx, kFirstCell + cy, 1);
                if (!cell)
                    continue;
                for (int y = 0; y < kCellSide; ++y)
                    std::memcpy(&m_pixels[(size_t(cy * kCellSide + y) * size_t(kCellCount * kCellSide) +
                                           size_t(cx * kCellSide)) * 4],
                                cell + size_t(y) * kCellSide * 4, size_t(kCellSide) * 4);
            }
    }
    // Channel c of layer pixel (x, y).
    int at(int x, int y, int c) const
    {
        const int px = x - kFirstCell * kCellSide, py = y - kFirstCell * kCellSide;
        const int side = kCellCount * kCellSide;
        if (px < 0 || py < 0 || px >= side || py >= side)
            return 0;
        return m_pixels[(size_t(py) * size_t(side) + size_t(px)) * 4 + size_t(c)];
    }
    bool empty() const
    {
        for (size_t i = 3; i < m_pixels.size(); i += 4)
            if (m_pixels[i])
                return false;
        return true;
    }
    bool operator==(const LayerPixels& o) const { return m_pixels == o.m_pixels; }

private:
    std::vector<unsigned char> m_pixels;
};

// The largest difference between a layer's pixels and a raster buffer placed at its truncated origin, over
// the buffer's box, and whether the layer holds anything outside it.
struct BufferMatch {
    int maxDifference = 0;
    bool outside = false;
};

inline BufferMatch compareWithBuffer(const LayerPixels& layer, const IMAGE_BUFFER& b, CGPoint origin, int channels,
                                     int searchMargin = 40)
{
    BufferMatch m;
    const int ox = int(origin.x), oy = int(origin.y);
    for (int y = -searchMargin; y < b.nHeight + searchMargin; ++y)
        for (int x = -searchMargin; x < b.nWidth + searchMargin; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < b.nWidth && y < b.nHeight;
            for (int c = 4 - channels; c < 4; ++c) {
                const int got = layer.at(ox + x, oy + y, c);
                if (!inside) {
                    if (got)
                        m.outside = true;
                    continue;
                }
                const int want = b.pData[(size_t(b.nHeight - 1 - y) * size_t(b.nWidth) + size_t(x)) * 4 + size_t(c)];
                m.maxDifference = std::max(m.maxDifference, std::abs(got - want));
            }
        }
    return m;
}

} // namespace tooltest

namespace tooltest {

inline int ignoreRefresh(int, int) { return 0; }

// Replays a recording into a target as the playback view does: the plug-in's record registered with the
// playback canvas without a window and run; every event played, live or not.
class Replay {
public:
    Replay(const std::string& target, const std::string& recording, TR_PLUGIN_MODULE* record, const char* name,
           int side)
        : m_record(record), m_name(name)
    {
        tavrin::makeGLViewCurrent();
        m_pb = XRD_PB_OpenDatabaseAndTable2(target.c_str(), recording.c_str(), ignoreRefresh, -side / 2, -side / 2,
                                            side, side);
        if (!m_pb)
            return;
        XRD_RegisterPlugin(m_pb, m_record, nullptr);
        XRD_RunPlugin(m_pb, m_name);
    }
    ~Replay()
    {
        if (!m_pb)
            return;
        tavrin::makeGLViewCurrent();
        XRD_StopPlugin(m_pb, m_name);
        XRD_UnregisterPlugin(m_pb, m_name);
        XRD_PB_Close_Database(m_pb);
    }
    TRContext* canvas() const { return m_pb; }
    // Plays up to and including event `last` (or to the end); false when the replay went wrong.
    bool playTo(bool live, int last = 1 << 30)
    {
        const int max = XRD_PB_GetMaxEventIndex(m_pb);
        for (int calls = 0; calls <= max + 1; ++calls) {
            tavrin::makeGLViewCurrent();
            const int r = XRD_PB_PlayBackNextEvent(m_pb, live ? 1 : 0);
            if (r == -1 || r >= last)
                return true;
        }
        return false;
    }

private:
    TR_PLUGIN_MODULE* m_record;
    const char* m_name;
    TRContext* m_pb = nullptr;
};

// A tool plug-in run over the view: its overlay (added after the plug-in's delay), its options bar, the
// tools chosen on the bar and the events logged since an index.
template <class Plugin, class Overlay, class Bar>
class ToolPluginTest : public plugintest::PluginViewTest {
protected:
    // Runs the plug-in on the view and waits for its overlay; a fatal failure when it shows none.
    void startPlugin()
    {
        m_handle = create(view());
        m_record->run(m_handle);
        QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
        m_overlay = dynamic_cast<Overlay*>(static_cast<Plugin*>(m_handle)->mainView());
        ASSERT_NE(m_overlay, nullptr);
    }

    void choose(int tool)
    {
        if (m_bar->selectionTool() != tool)
            QTest::mouseClick(m_bar->toolButton(tool), Qt::LeftButton);
        ASSERT_EQ(m_overlay->shownTool(), tool);
    }
    std::vector<LoggedEvent> since(int index)
    {
        return eventsAfter(m_canvas, m_dir.file("copy" + std::to_string(m_copies++) + ".trdb"), index);
    }
    // The canvas point of a tool-view widget point at zoom 1: the view rectangle is centred on the canvas's
    // origin and the tool view starts 50 points below the overlay's top.
    static CGPoint canvasOf(QPoint w) { return CGPoint{float(w.x() - kWidth / 2), float(w.y() + 50 - kHeight / 2)}; }

    void* m_handle = nullptr;
    Overlay* m_overlay = nullptr;
    Bar* m_bar = nullptr;
    int m_copies = 0;
};

// The regions a widget was asked to paint, as its paint events carried them.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~PaintRecorder() override { m_widget->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_widget && e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QRegion painted;

private:
    QWidget* m_widget;
};

// Every pending repaint of the window done now.
inline void paintPending()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace tooltest
