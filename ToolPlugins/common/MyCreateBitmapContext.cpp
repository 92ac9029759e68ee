/*
 * Wraps a caller's pixel memory in a Qt painter set up with a y-up axis, a default pen and
 * antialiasing. MyCreateBitmapContext checks its arguments before it constructs anything, and a
 * painter that fails to begin shows up as an invalid context, which it turns into null.
 */
#include "MyCreateBitmapContext.h"

#include "PluginAllocation.h"
#include "PluginGeometry.h"

#include <cmath>

BitmapContext::BitmapContext(unsigned char* data, int width, int height)
    : m_image(data, width, height, width * 4, QImage::Format_RGBA8888_Premultiplied)
{
    if (m_image.isNull() || !m_painter.begin(&m_image))
        return;
    // Maps y to height - y: with height 10, a point at y = 10 lands on memory row 0.
    m_painter.translate(0, height);
    m_painter.scale(1, -1);
    m_painter.setPen(defaultContextPen(Qt::black, 1.f));
    m_painter.setRenderHint(QPainter::Antialiasing, true);
}

BitmapContext::~BitmapContext()
{
    if (m_painter.isActive())
        m_painter.end();
}

QPen defaultContextPen(const QColor& colour, float width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
    pen.setMiterLimit(kContextMiterLimit);
    return pen;
}

QPainterPath toDeviceIfIsometric(QPainter& painter, const QPainterPath& path)
{
    const QTransform t = painter.worldTransform();
    if (t.type() > QTransform::TxScale || std::fabs(t.m11()) != 1.0 || std::fabs(t.m22()) != 1.0)
        return path;
    painter.resetTransform();
    return t.map(path);
}

std::unique_ptr<BitmapContext> MyCreateBitmapContext(int width, int height, unsigned char* data)
{
    // The allocation check comes last, so a call refused for its arguments is not counted.
    if (!data || !usableRasterSize(width, height) || !pluginAllocationAllowed())
        return nullptr;
    auto context = std::make_unique<BitmapContext>(data, width, height);
    if (!context->isValid())
        return nullptr;
    return context;
}
