#pragma once
// How the brush and eraser bars set the stroke brush. Setting ids: 0 opacity, 3 radius (natural logarithm of the
// radius in canvas pixels), 4 hardness, 5 the stroke pressure used without a tablet.
class BrushDelegate {
public:
    virtual ~BrushDelegate() = default;
    // True when the brush "name.bru" was made and is now the stroke brush; false when the name is refused or the
    // package has no such entry (then the brush in use stays).
    virtual bool setBrush(const char* name) = 0;
    virtual void setBrushProperty(int id, float value) = 0;
};
