#pragma once
// How the brush and eraser bars set the stroke brush. Setting ids: 0 opacity, 3 radius (natural logarithm of the
// radius in canvas pixels), 4 hardness, 5 the stroke pressure used without a tablet.
class BrushDelegate {
public:
    virtual ~BrushDelegate() = default;
    virtual void setBrush(const char* name) = 0;
    virtual void setBrushProperty(int id, float value) = 0;
};
