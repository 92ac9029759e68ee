// Value helpers on the engine's geometry records: points, rectangles and affine transforms. It may call the C++
// library only.
#include "TRGeometry.h"

#include <algorithm>
#include <cmath>

trpoint TRPointMake(float x, float y)
{
    return trpoint{x, y};
}

TR_RECT TRRectMake(float x, float y, float width, float height)
{
    return TR_RECT{x, y, width, height};
}

TRAffineTransform TRAffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return TRAffineTransform{a, b, c, d, tx, ty};
}

TRAffineTransform TRAffineTransformMakeIdentity()
{
    return TRAffineTransform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

trpoint TRPointApplyAffineTransform(const trpoint& point, const TRAffineTransform& t)
{
    const double x = point.x;
    const double y = point.y;
    return trpoint{static_cast<float>(double(t.a) * x + double(t.c) * y + double(t.tx)),
                   static_cast<float>(double(t.b) * x + double(t.d) * y + double(t.ty))};
}

// All four corners are needed because a rotation or shear can make a different one the extreme on
// each side. A quarter turn {0, 1, -1, 0, 0, 0} sends the corners of {0, 0, 2, 1} to (0, 0), (0,
// 2), (-1, 0) and (-1, 2), which gives {-1, 0, 1, 2}.
TR_RECT TRRectApplyAffineTransform(const TR_RECT& rect, const TRAffineTransform& t)
{
    const trpoint corners[4] = {
        TRPointApplyAffineTransform(trpoint{rect.x, rect.y}, t),
        TRPointApplyAffineTransform(trpoint{rect.x + rect.width, rect.y}, t),
        TRPointApplyAffineTransform(trpoint{rect.x, rect.y + rect.height}, t),
        TRPointApplyAffineTransform(trpoint{rect.x + rect.width, rect.y + rect.height}, t),
    };
    // Seeded from a corner rather than from zero, so a box far from the origin is not stretched to
    // include it.
    float minX = corners[0].x, maxX = corners[0].x;
    float minY = corners[0].y, maxY = corners[0].y;
    for (const trpoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return TR_RECT{minX, minY, maxX - minX, maxY - minY};
}

// The offset passes through t's linear part before it is added: with a scale of 2 in t, a move by
// 3 changes the translation by 6.
TRAffineTransform TRAffineTransformTranslate(const TRAffineTransform& t, float tx, float ty)
{
    return TRAffineTransform{t.a, t.b, t.c, t.d, t.a * tx + t.c * ty + t.tx, t.b * tx + t.d * ty + t.ty};
}

// The translation is kept, since a scale that runs before t leaves the origin in place.
TRAffineTransform TRAffineTransformScale(const TRAffineTransform& t, float sx, float sy)
{
    return TRAffineTransform{t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

// The angle is in radians; from the identity, a positive quarter turn sends (1, 0) to (0, 1).
TRAffineTransform TRAffineTransformRotate(const TRAffineTransform& t, float angle)
{
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float k = static_cast<float>(std::cos(static_cast<double>(angle)));
    return TRAffineTransform{t.a * k + t.c * s, t.b * k + t.d * s, t.c * k - t.a * s, t.d * k - t.b * s,
                             t.tx, t.ty};
}

// The matrix product t1 * t2, so the order matters: scaling by 2 and then moving by 3 gives tx =
// 3, the reverse gives tx = 6.
TRAffineTransform TRAffineTransformConcat(const TRAffineTransform& t1, const TRAffineTransform& t2)
{
    return TRAffineTransform{t1.a * t2.a + t1.b * t2.c,
                             t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c,
                             t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx,
                             t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

TRAffineTransform TRAffineTransformInvert(const TRAffineTransform& t)
{
    // One over the determinant: {2, 0, 0, 4, 6, 8} has g = 1/8 and inverts to {0.5, 0, 0, 0.25,
    // -3, -2}.
    const float g = 1.0f / (t.a * t.d - t.b * t.c);
    return TRAffineTransform{t.d * g,
                             -t.b * g,
                             -t.c * g,
                             t.a * g,
                             (t.c * t.ty - t.d * t.tx) * g,
                             (t.b * t.tx - t.a * t.ty) * g};
}
