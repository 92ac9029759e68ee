#include "MyCreateBitmapContext.h"

#include "PluginAllocation.h"
#include "PluginGeometry.h"

BitmapContext::BitmapContext(unsigned char* data, int width, int height)
    : m_image(data, width, height, width * 4, QImage::Format_RGBA8888_Premultiplied)
{
    if (m_image.isNull() || !m_painter.begin(&m_image))
        return;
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

std::unique_ptr<BitmapContext> MyCreateBitmapContext(int width, int height, unsigned char* data)
{
    if (!data || !usableRasterSize(width, height) || !pluginAllocationAllowed())
        return nullptr;
    auto context = std::make_unique<BitmapContext>(data, width, height);
    if (!context->isValid())
        return nullptr;
    return context;
}
