#pragma once
// Input and read-back for the tool tests: mouse gestures sent to a tool view as Qt delivers them, the
// document's events read with sqlite3 from a copy, and a layer's pixels at canvas positions.
#include "PluginViewFixture.h"

#include "GLCurrentHook.h"
#include "PluginGeometry.h"

#include <canvora/canvora.h>

#include <SqlFixtures.h>

#include <QApplication>
#include <QMouseEvent>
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
