// What the layer tests share: canvases opened on documents of a temporary folder with the brush package
// loaded, strokes, a canvas's layers and cells as one comparable text, and the newest logged event.
#pragma once

#include "CPaintCanvas.h"
#include "StoreTypes.h"

#include <GLTestContext.h>
#include <TempDir.h>

#include <memory>
#include <string>
#include <vector>

namespace layertest {

constexpr int kCanvas = 512;

struct Point {
    int x;
    int y;
};

class LayerTest : public tavrin::test::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_dir.file(name); }
    // Throws CanvasOpenError as the constructor does.
    std::unique_ptr<CPaintCanvas> Open(const std::string& path);
    // Freed at the end of the test, after the canvases.
    void* Brush(CPaintCanvas& canvas);
    // A stroke as the export sends it (commit first), along the points.
    static void Stroke(CPaintCanvas& canvas, void* brush, const std::vector<Point>& points, unsigned colour = 0xFF);
    static std::vector<Point> Line(int x0, int x1, int y);

    tavrin::test::TempDir m_dir;
    std::vector<void*> m_brushes;
};

// Every layer bottom first with its row fields, type, mask link and a digest of each cell it shows now.
std::string LayerState(CPaintCanvas& canvas);
// The cells a layer shows now, as position -> bytes.
std::vector<std::pair<STROKE_POSXY, std::vector<unsigned char>>> LayerCells(CPaintCanvas& canvas, int layerID);
// The newest event of the log at or below the canvas's position (stroke points skipped); class -1 when none.
EVENT_INFO LastEvent(CPaintCanvas& canvas);
// The composite the canvas shows once its refresh is complete.
std::vector<unsigned char> ShownPixels(CPaintCanvas& canvas);

}  // namespace layertest
