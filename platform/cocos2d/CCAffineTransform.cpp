/*
 * 2D affine transforms as six floats: (a, b) is where the x axis goes, (c, d) where the y axis
 * goes, (tx, ty) where the origin goes. Translate, Rotate and Scale apply the new step before t,
 * in t's own coordinates, whereas Concat applies its arguments from left to right. Inputs are left
 * alone and results returned by value, except in the two GL functions, which write through a
 * pointer.
 */
#include "CCAffineTransform.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {

CCAffineTransform __CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return CCAffineTransform{a, b, c, d, tx, ty};
}

CCAffineTransform CCAffineTransformMakeIdentity()
{
    return __CCAffineTransformMake(1.f, 0.f, 0.f, 1.f, 0.f, 0.f);
}

const CCAffineTransform CCAffineTransformIdentity = CCAffineTransformMakeIdentity();

CCPoint __CCPointApplyAffineTransform(const CCPoint& p, const CCAffineTransform& t)
{
    return CCPoint(t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty);
}

// A size has no position, so tx and ty are left out. The result can be negative: with a = -1, a
// width of 10 becomes -10.
CCSize __CCSizeApplyAffineTransform(const CCSize& s, const CCAffineTransform& t)
{
    return CCSize(t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height);
}

// All four corners are needed because a rotation can make any of them the extreme one. A 2 by 1
// rectangle at the origin, turned a quarter (x' = -y, y' = x), gives the box x -1, y 0, width 1,
// height 2.
CCRect CCRectApplyAffineTransform(const CCRect& rect, const CCAffineTransform& t)
{
    const float left = rect.getMinX(), right = rect.getMaxX(), bottom = rect.getMinY(), top = rect.getMaxY();
    const CCPoint corners[4] = {
        __CCPointApplyAffineTransform(CCPoint(left, bottom), t),
        __CCPointApplyAffineTransform(CCPoint(right, bottom), t),
        __CCPointApplyAffineTransform(CCPoint(left, top), t),
        __CCPointApplyAffineTransform(CCPoint(right, top), t),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CCPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return CCRect(minX, minY, maxX - minX, maxY - minY);
}

CCAffineTransform CCAffineTransformTranslate(const CCAffineTransform& t, float tx, float ty)
{
    // The offset goes through t's axes first: with a = 2 and tx = 5, moving by 3 gives 5 + 2 * 3 =
    // 11.
    return __CCAffineTransformMake(t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty);
}

// The angle is in radians; a positive quarter turn of the identity takes (1, 0) to (0, 1).
CCAffineTransform CCAffineTransformRotate(const CCAffineTransform& t, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    return __CCAffineTransformMake(t.a * c + t.c * s, t.b * c + t.d * s, t.c * c - t.a * s, t.d * c - t.b * s,
                                   t.tx, t.ty);
}

CCAffineTransform CCAffineTransformScale(const CCAffineTransform& t, float sx, float sy)
{
    return __CCAffineTransformMake(t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty);
}

// Order matters. Scaling by 2 and then moving by 10 takes x = 1 to 12; moving first and then
// scaling takes it to 22.
CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2)
{
    return __CCAffineTransformMake(t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,
                                   t1.c * t2.a + t1.d * t2.c, t1.c * t2.b + t1.d * t2.d,
                                   t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty);
}

bool CCAffineTransformEqualToTransform(const CCAffineTransform& t1, const CCAffineTransform& t2)
{
    // Exact comparison with no tolerance, so equal transforms reached by different arithmetic can
    // differ in the last bits.
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t)
{
    const float det = t.a * t.d - t.b * t.c;
    // The isfinite test also catches overflow and NaN in the elements.
    if (det == 0.f || !std::isfinite(det))
        return CCAffineTransformMakeIdentity();
    const float inv = 1.f / det;
    // Scale 2 with tx = 10 inverts to scale 0.5 with tx = -5, which takes 12 back to 1.
    return __CCAffineTransformMake(inv * t.d, -inv * t.b, -inv * t.c, inv * t.a, inv * (t.c * t.ty - t.d * t.tx),
                                   inv * (t.b * t.tx - t.a * t.ty));
}

void CGAffineToGL(const CCAffineTransform* t, float* m)
{
    // Element (row, column) sits at m[column * 4 + row]. The z row and column stay those of the
    // identity, so depth passes through unchanged.
    m[2] = m[3] = m[6] = m[7] = m[8] = m[9] = m[11] = m[14] = 0.f;
    m[10] = m[15] = 1.f;
    m[0] = t->a;
    m[4] = t->c;
    m[12] = t->tx;
    m[1] = t->b;
    m[5] = t->d;
    m[13] = t->ty;
}

void GLToCGAffine(const float* m, CCAffineTransform* t)
{
    t->a = m[0];
    t->c = m[4];
    t->tx = m[12];
    t->b = m[1];
    t->d = m[5];
    t->ty = m[13];
}

} // namespace cocos2d
