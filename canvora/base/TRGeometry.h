// Value helpers on the engine's geometry records. Points are row vectors: p' = p * M.
// It may call the C++ library only.
#pragma once

#include <canvora/canvora.h>

trpoint TRPointMake(float x, float y);
TR_RECT TRRectMake(float x, float y, float width, float height);
TRAffineTransform TRAffineTransformMake(float a, float b, float c, float d, float tx, float ty);
TRAffineTransform TRAffineTransformMakeIdentity();

// Evaluated in double and rounded once, so large translations do not swallow small offsets.
trpoint TRPointApplyAffineTransform(const trpoint& point, const TRAffineTransform& t);
// Bounding box of the four transformed corners; width and height are never negative.
TR_RECT TRRectApplyAffineTransform(const TR_RECT& rect, const TRAffineTransform& t);

// Each of these applies its own operation first, then t.
TRAffineTransform TRAffineTransformTranslate(const TRAffineTransform& t, float tx, float ty);
TRAffineTransform TRAffineTransformScale(const TRAffineTransform& t, float sx, float sy);
TRAffineTransform TRAffineTransformRotate(const TRAffineTransform& t, float angle);

// t1 first, then t2.
TRAffineTransform TRAffineTransformConcat(const TRAffineTransform& t1, const TRAffineTransform& t2);
// Does not check the determinant: a singular t yields non-finite entries, so callers refuse those first.
TRAffineTransform TRAffineTransformInvert(const TRAffineTransform& t);
