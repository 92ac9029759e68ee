#include "PreviewPainter.h"

#include "PreviewLayout.h"

#include <HeadlessGL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

using namespace brushpreview;

namespace {

// The brush settings the painter reads and changes, by their index in the engine's setting table.
constexpr int kSettingRadiusLogarithmic = 3;
constexpr int kSettingRadiusByRandom = 8;
constexpr int kSettingOffsetByRandom = 13;
constexpr int kSettingTrackingNoise = 18;
constexpr int kSettingEraser = 29;

// The document's canvas and its display texture: large enough for the biggest region shown, small so that
// opening is quick. The view rect shows the whole canvas one to one, centred on the origin.
constexpr int kCanvasSide = 512;

// Brushes up to this base radius are painted at their own size; bigger ones on a larger region shrunk into
// the preview, growing slower than the radius so that a big brush still looks big but leaves room for a stroke.
constexpr float kNaturalRadius = 5.0f;
constexpr float kRadiusGrowth = 0.6f;
constexpr float kMaxScale = float(kCanvasSide) / float(kPreviewSide);
// Room, in preview pixels, between the stroke's ends and the preview's edges; dabs thrown off the line by
// random offsets or tracking noise should land within it (up to twice their spread).
constexpr float kStrokeMargin = 11.0f;

// The base is painted with the brush every client starts with.
constexpr const char* kBaseBrushEntry = "brush_1.bru";

// Time the application gives the first sample of a stroke, the sample time marking the last one, and the
// pointer's sampling interval for the base's bars.
constexpr float kFirstSampleSeconds = 5.1f;
constexpr float kLastSampleSeconds = -1.0f;
constexpr float kBaseSampleSeconds = 0.016f;

int IgnoreRefresh(int, int) { return 0; }

unsigned SeedFor(const std::string& name)
{
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

bool ShowsSomething(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[4 * x + 3] >= 32)
                return true;
    }
    return false;
}

// Pixels differing by more than a rounding error; the previews are compared after the same downscaling.
int ChangedPixels(const QImage& a, const QImage& b)
{
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < 4 * a.width(); i += 4) {
            int d = 0;
            for (int c = 0; c < 4; ++c)
                d = std::max(d, std::abs(int(p[i + c]) - int(q[i + c])));
            changed += d > 8;
        }
    }
    return changed;
}

}  // namespace

PreviewPainter::PreviewPainter(std::filesystem::path workFolder, void* nativeContext)
    : m_workFolder(std::move(workFolder)), m_nativeContext(nativeContext)
{
}

QImage PreviewPainter::Paint(const std::string& name, PreviewKind kind)
{
    m_error.clear();
    if (!Open(name))
        return Fail("its temporary document cannot be opened");
    void* brush = XRD_CreateBrushFromPackage(m_canvas, (name + ".bru").c_str());
    if (!brush)
        return Fail("the package has no usable entry " + name + ".bru");

    m_scale = ScaleFor(brush);
    // An eraser shows what it takes away, whichever list names it.
    if (kind == PreviewKind::Paint && XRD_GetBrushParam(m_canvas, brush, kSettingEraser) >= 0.5f)
        kind = PreviewKind::Eraser;

    QImage base;
    if (kind != PreviewKind::Paint) {
        PaintBase(kind);
        base = Show();
        if (base.isNull() || !ShowsSomething(base)) {
            XRD_DestroyBursh(m_canvas, brush);
            return Fail("its base could not be painted with " + std::string(kBaseBrushEntry));
        }
    }
    // The engine draws its brushes' random numbers from the C library's rand(), reseeded from the clock
    // whenever a brush is made; a seed of the name's own makes every build paint the same picture.
    std::srand(SeedFor(name));
    PaintStroke(brush, kPaintColour);
    XRD_DestroyBursh(m_canvas, brush);
    QImage preview = Show();
    if (preview.isNull())
        return Fail("the canvas could not be read back");
    if (!ShowsSomething(preview))
        return Fail("its stroke shows nothing");
    // A few changed pixels are the soft rim of a stroke that missed the base; an eraser or blur must do more.
    if (!base.isNull() && ChangedPixels(base, preview) < kPreviewSide)
        return Fail(kind == PreviewKind::Eraser ? "it erases nothing" : "it leaves its base unchanged");
    Close();
    return preview;
}

float PreviewPainter::ScaleFor(void* brush) const
{
    const auto setting = [&](int index) {
        const float value = XRD_GetBrushParam(m_canvas, brush, index);
        return std::isfinite(value) ? std::clamp(value, 0.0f, 100.0f) : 0.0f;
    };
    const float logRadius = XRD_GetBrushParam(m_canvas, brush, kSettingRadiusLogarithmic);
    const float radius = std::isfinite(logRadius) ? std::exp(std::clamp(logRadius, -2.0f, 8.0f)) : kNaturalRadius;
    const float byRadius = radius > kNaturalRadius ? std::pow(radius / kNaturalRadius, kRadiusGrowth) : 1.0f;
    const float spread = setting(kSettingOffsetByRandom) + setting(kSettingTrackingNoise);
    const float reach = radius * (1.0f + setting(kSettingRadiusByRandom) + 2.0f * spread);
    return std::clamp(std::max(byRadius, reach / kStrokeMargin), 1.0f, kMaxScale);
}

bool PreviewPainter::Open(const std::string& name)
{
    Close();
    m_documentFolder = m_workFolder / name;
    std::error_code ec;
    std::filesystem::create_directories(m_documentFolder, ec);
    if (ec)
        return false;
    const std::string document = (m_documentFolder / "preview.trdb").string();
    const int half = kCanvasSide / 2;
    m_canvas = XRD_OpenDatabaseAndTable2(document.c_str(), IgnoreRefresh, -half, -half, kCanvasSide, kCanvasSide,
                                         kCanvasSide, kCanvasSide);
    if (!m_canvas)
        return false;
    // The previews are the stroke alone: a tiled picture replaces the background's pixels with its own, so a
    // fully transparent one leaves nothing under the stroke.
    const std::string clear = (m_documentFolder / "clear.png").string();
    QImage transparent(8, 8, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    if (!transparent.save(QString::fromStdString(clear), "PNG") || XRD_SetBackground(m_canvas, clear.c_str(), 0, 1) != 0)
        return false;
    // As the canvas view does after every open: the layers show nothing until refreshed.
    XRD_StartRefreshing(m_canvas);
    return true;
}

void PreviewPainter::Close()
{
    if (m_canvas) {
        XRD_CloseDatabase(m_canvas);
        m_canvas = nullptr;
    }
    if (!m_documentFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_documentFolder, ec);
        m_documentFolder.clear();
    }
}

QImage PreviewPainter::Fail(const std::string& reason)
{
    m_error = reason;
    Close();
    return QImage();
}

void PreviewPainter::PaintBase(PreviewKind kind)
{
    void* brush = XRD_CreateBrushFromPackage(m_canvas, kBaseBrushEntry);
    if (!brush)
        return;
    // At half pressure the base brush's pressure curve adds nothing to the radius set here.
    XRD_SetBrushParam(m_canvas, brush, kSettingRadiusLogarithmic, std::log(kBaseRadius * m_scale));
    // Bars from the outside in, so that each block ends exactly at its outer and inner bar.
    const auto block = [&](float outer, float inner, unsigned colour) {
        const float direction = inner > outer ? 1.0f : -1.0f;
        for (float x = outer; (inner - x) * direction > 0.0f; x += direction * kBaseColumnStep)
            PaintLine(brush, colour, x, kBaseTop, x, kBaseBottom, 0.5f);
        PaintLine(brush, colour, inner, kBaseTop, inner, kBaseBottom, 0.5f);
    };
    if (kind == PreviewKind::Blur) {
        block(-kBaseOuterColumn, -kBlurInnerColumn, kBlurLeftColour);
        block(kBaseOuterColumn, kBlurInnerColumn, kBlurRightColour);
    } else {
        block(-kBaseOuterColumn, kBaseOuterColumn, kBaseColour);
    }
    XRD_DestroyBursh(m_canvas, brush);
}

void PreviewPainter::PaintLine(void* brush, unsigned colour, float x0, float y0, float x1, float y1, float pressure)
{
    constexpr int kSteps = 16;
    XRD_BeginOneStroke(m_canvas);
    int x = 0, y = 0;
    for (int i = 0; i <= kSteps; ++i) {
        const float t = float(i) / kSteps;
        x = int(std::lround((x0 + (x1 - x0) * t) * m_scale));
        y = int(std::lround((y0 + (y1 - y0) * t) * m_scale));
        XRD_StrokeTo(m_canvas, brush, colour, x, y, pressure, i == 0 ? kFirstSampleSeconds : kBaseSampleSeconds);
    }
    XRD_StrokeTo(m_canvas, brush, colour, x, y, pressure, kLastSampleSeconds);
    XRD_EndOneStroke(m_canvas);
}

void PreviewPainter::PaintStroke(void* brush, unsigned colour)
{
    const float interval = kStrokeSeconds / float(kStrokeSamples - 1);
    XRD_BeginOneStroke(m_canvas);
    int x = 0, y = 0;
    float pressure = 0.0f;
    for (int i = 0; i < kStrokeSamples; ++i) {
        const StrokeSample s = StrokeSampleAt(float(i) / float(kStrokeSamples - 1));
        x = int(std::lround(s.x * m_scale));
        y = int(std::lround(s.y * m_scale));
        pressure = s.pressure;
        XRD_StrokeTo(m_canvas, brush, colour, x, y, pressure, i == 0 ? kFirstSampleSeconds : interval);
    }
    XRD_StrokeTo(m_canvas, brush, colour, x, y, pressure, kLastSampleSeconds);
    XRD_EndOneStroke(m_canvas);
}

namespace {

// What was drawn, premultiplied, top row first (GL gives the bottom row first).
QImage ShownImage(const tavrin::headless::OffscreenTarget& target)
{
    QImage image(target.width(), target.height(), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return image;
    const std::vector<uint8_t> pixels = target.readPixels();
    const size_t row = size_t(target.width()) * 4;
    for (int y = 0; y < target.height(); ++y)
        std::memcpy(image.scanLine(target.height() - 1 - y), pixels.data() + size_t(y) * row, row);
    return image;
}

} // namespace

QImage PreviewPainter::Show()
{
    // An even side keeps the region centred on the canvas's middle pixel boundary.
    const int side = std::clamp(2 * int(std::lround(kPreviewSide / 2 * m_scale)), kPreviewSide, kCanvasSide);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    tavrin::headless::OffscreenTarget target(side, side);
    const bool complete = target.complete();
    // The engine's refresh below runs with the state a client leaves: the default frame buffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (!complete)
        return QImage();

    XRD_WaitRefreshed2(m_canvas);
    XRD_CanvasDisplayPrepare(m_canvas);
    const float s = float(side);
    const float ortho[16] = {2.0f / s, 0, 0, 0, 0, 2.0f / s, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    XRD_Set_GLShaderMatrix(m_canvas, 0, ortho);
    XRD_Set_GLShaderMatrix(m_canvas, 1, identity);
    XRD_Set_GLShaderMatrix(m_canvas, 2, ortho);
    XRD_Set_ViewWindowSize(m_canvas, side, side);
    void* contextAndPixelFormat[2] = {m_nativeContext, nullptr};
    XRD_Set_CGLContextObject(m_canvas, contextAndPixelFormat);

    target.bind();
    glViewport(0, 0, side, side);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const float from = float(kCanvasSide - side) / 2.0f, to = from + s;
    XRD_CanvasDisplay2(m_canvas, trpoint{from, from}, trpoint{to, to}, trpoint{0, 0}, trpoint{s, s});
    glFinish();
    const QImage shown = ShownImage(target).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shown.isNull() || side == kPreviewSide)
        return shown;
    // Averaging premultiplied pixels keeps transparent ones from darkening the stroke's rim.
    return shown.scaled(kPreviewSide, kPreviewSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
