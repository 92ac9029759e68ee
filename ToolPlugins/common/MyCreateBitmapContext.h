#pragma once
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>

// A painter over caller's pixel memory: RGBA, 8 bits a component, premultiplied, rows of width x 4 bytes, with
// the y axis up (memory row 0 holds the largest y), as the engine's image import reads a plug-in raster.
// Its pen starts as a bitmap context's does: mitred joins that bevel past a miter limit of 10, flat caps.
class BitmapContext {
public:
    BitmapContext(unsigned char* data, int width, int height);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    bool isValid() const { return m_painter.isActive(); }
    QPainter& painter() { return m_painter; }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }

private:
    QImage m_image;
    QPainter m_painter;
};

// The pen a bitmap context starts with: joins mitred up to the limit and bevelled beyond it, flat caps.
QPen defaultContextPen(const QColor& colour, float width);
// A bitmap context's miter limit (miter length over line width); Qt's SVG miter join measures it alike and
// bevels past it, where a plain miter join would clip the miter.
constexpr double kContextMiterLimit = 10.0;

// A flip or a move of the painter changes no pen width: the path is then mapped to device pixels and the
// painter's transform reset (the caller saves and restores it), because the raster engine fills and strokes
// untransformed paths much faster. Any other transform leaves both as they are.
QPainterPath toDeviceIfIsometric(QPainter& painter, const QPainterPath& path);

// Null without memory, for an unusable size, or when the painter cannot be made.
std::unique_ptr<BitmapContext> MyCreateBitmapContext(int width, int height, unsigned char* data);
