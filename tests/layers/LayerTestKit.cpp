/*
 * Prepares a canvas for the layer tests, drives it, and turns what it holds into values a test can
 * compare. The fixture loads the brush package once GL is up, hands out canvases whose first
 * refresh has finished, and keeps the brushes it creates in m_brushes until TearDown. The free
 * functions read a canvas back as cell bytes, a text of its layers, the newest logged event or
 * composited pixels. Work still running in the background is waited for before the log or the
 * composite is read.
 */
#include "LayerTestKit.h"
#include "Digest.h"

#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CPaintLayer.h"
#include "CVirtualLayer.h"
#include "PlatformHelpers.h"
#include "XRBrushLayer.h"

#include <canvora/canvora.h>

#include <cstdint>
#include <filesystem>
#include <sstream>

namespace layertest {

namespace {
int Ignore(int, int) { return 0; }

using tavrin::test::Digest;
}  // namespace

void LayerTest::SetUp()
{
    GLTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be asked
    // for here.
    if (HasFatalFailure())
        return;
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
    // Checked before loading, so a missing package is reported with its path and not just as a
    // null result.
    ASSERT_TRUE(std::filesystem::exists(package)) << package;
    ASSERT_NE(XRD_Init(package.c_str()), nullptr);
}

void LayerTest::TearDown()
{
    // Brushes go before XRD_Exit, which ends what XRD_Init set up.
    for (void* brush : m_brushes)
        XR_DestroyBursh(nullptr, brush);
    m_brushes.clear();
    XRD_Exit();
}

std::unique_ptr<CPaintCanvas> LayerTest::Open(const std::string& path)
{
    // Centred on the origin: 512 pixels from -256 to 255 on both axes.
    XR_RECT view{-kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas};
    auto canvas = std::make_unique<CPaintCanvas>(path.c_str(), view, Ignore, kCanvas, kCanvas);
    canvas->StartRefreshing(false);
    canvas->WaitRefreshedOnly();
    return canvas;
}

void* LayerTest::Brush(CPaintCanvas&)
{
    void* brush = XR_CreateBrushFromPackage(nullptr, "brush_1.bru");
    if (brush)
        m_brushes.push_back(brush);
    return brush;
}

void LayerTest::Stroke(CPaintCanvas& canvas, void* brush, const std::vector<Point>& points, unsigned colour)
{
    canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
    canvas.BeginOneStroke();
    STROKE_POS_MAP touched;
    // The last point is sent twice, the second time with -1.0f to close the stroke: three points
    // make four StrokeTo calls. points must not be empty, since back() is read.
    for (size_t i = 0; i < points.size(); ++i)
        canvas.StrokeTo(brush, colour, points[i].x, points[i].y, 0.9f, i == 0 ? 5.1f : 0.016f, touched);
    canvas.StrokeTo(brush, colour, points.back().x, points.back().y, 0.9f, -1.0f, touched);
    canvas.EndOneStroke();
}

std::vector<Point> LayerTest::Line(int x0, int x1, int y)
{
    std::vector<Point> points;
    // x1 is reached only when the distance is a multiple of 8: Line(-50, 50, y) ends at 46.
    for (int x = x0; x <= x1; x += 8)
        points.push_back(Point{x, y});
    return points;
}

std::vector<std::pair<STROKE_POSXY, std::vector<unsigned char>>> LayerCells(CPaintCanvas& canvas, int layerID)
{
    std::vector<std::pair<STROKE_POSXY, std::vector<unsigned char>>> out;
    CPaintLayer* paint = dynamic_cast<CPaintLayer*>(canvas.GetLayerFromLayerID(layerID));
    if (!paint)
        return out;
    MAX_STROKE_MAP cells;
    paint->GetCellBufferCache()->GetMaxStrokesInfo(cells);
    for (const auto& entry : cells) {
        std::vector<unsigned char> bytes(CELL_BYTES);
        // A cell whose bytes can't be fetched is left out, so the result may be shorter than the
        // map.
        if (paint->GetCellBufferCache()->GetCellBuffer(entry.first.posX, entry.first.posY, -1, bytes.data()) == 0)
            out.emplace_back(entry.first, std::move(bytes));
    }
    return out;
}

std::string LayerState(CPaintCanvas& canvas)
{
    std::ostringstream s;
    for (CVirtualLayer* layer : canvas.GetLayers()) {
        int ox = 0, oy = 0;
        layer->GetOffsetPos(ox, oy);
        const XR_RECT limit = layer->GetLayerLimited();
        // The mask's drawing alpha reaches its row whenever the row is saved; only its current one is compared.
        const bool mask = layer->GetLayerType() == SELECTION_LAYER;
        s << "id " << layer->GetLayerID() << " type " << layer->GetLayerType() << " order " << layer->GetOrderPara()
          << " visible " << layer->bVisible() << " alpha " << layer->GetAlpha() << "/"
          << (mask ? layer->GetAlpha() : layer->GetLastSavedAlpha())
          << " offset " << ox << "," << oy << " active " << layer->bActived() << " limit " << limit.left << ","
          << limit.top << "," << limit.width << "," << limit.height << " masked " << (layer->GetMask() != nullptr)
          << "\n";
        for (const auto& [pos, bytes] : LayerCells(canvas, layer->GetLayerID()))
            s << "  cell " << pos.posX << "," << pos.posY << " " << Digest(bytes.data(), bytes.size()) << "\n";
    }
    return s.str();
}

EVENT_INFO LastEvent(CPaintCanvas& canvas)
{
    CDatabase* db = canvas.GetDatabase();
    db->WaitFinfishSaving();
    EVENT_INFO event;
    event.EventClass = -1;
    // The index given is exclusive, hence the + 1 to include the event at the canvas's own
    // position.
    if (db->GetLastEventInfo(event, canvas.GetEventIndex() + 1, true) <= 0)
        event.EventClass = -1;
    return event;
}

std::vector<unsigned char> ShownPixels(CPaintCanvas& canvas)
{
    canvas.WaitRefreshedOnly();
    // The composite the canvas shows while a refresh runs, made of what the completed refresh shows.
    canvas.ComposeShownPicture(CPaintCanvas::GroupsCleared::None);
    std::vector<unsigned char> pixels(size_t(kCanvas) * kCanvas * 4);
    canvas.GetCompositeTexture()->GetPixelData(pixels.data());
    return pixels;
}

}  // namespace layertest
