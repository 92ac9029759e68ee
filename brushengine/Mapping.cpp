/*
 * Evaluates a setting from its inputs: set_n opens or closes an input's curve, set_point fills it
 * in index order, and calculate adds the curves to base_value.
 */
#include "Mapping.h"

#include <cstddef>

namespace brushengine {

Mapping::Mapping(int inputCount) : inputs(inputCount > 0 ? inputCount : 0), points(static_cast<std::size_t>(inputs)) {}

bool Mapping::set_n(int input, int n)
{
    // A single point is refused because calculate reads points 0 and 1 of every curve in use.
    if (input < 0 || input >= inputs || n < 0 || n > kMappingMaxPoints || n == 1)
        return false;
    MappingCurve& curve = points[static_cast<std::size_t>(input)];
    if (curve.n == 0 && n != 0)
        ++inputs_used;
    else if (curve.n != 0 && n == 0)
        --inputs_used;
    curve.n = n;
    return true;
}

bool Mapping::set_point(int input, int index, float x, float y)
{
    if (input < 0 || input >= inputs || index < 0 || index >= kMappingMaxPoints)
        return false;
    MappingCurve& curve = points[static_cast<std::size_t>(input)];
    if (index >= curve.n)
        return false;
    // Written as a negated comparison so that a NaN x is refused as well.
    if (index > 0 && !(x >= curve.xvalues[index - 1]))
        return false;
    curve.xvalues[index] = x;
    curve.yvalues[index] = y;
    return true;
}

float Mapping::calculate(const float* inputValues) const
{
    float result = base_value;
    if (inputs_used == 0)
        return result;
    for (int i = 0; i < inputs; ++i) {
        const MappingCurve& curve = points[static_cast<std::size_t>(i)];
        if (curve.n <= 0)
            continue;
        const float v = inputValues[i];
        float x0 = curve.xvalues[0], y0 = curve.yvalues[0];
        float x1 = curve.xvalues[1], y1 = curve.yvalues[1];
        // Stops at the segment holding v, or at the last one, whose line is extended beyond its
        // end. With (0,0), (0.5,1), (1,0), v = 0.75 gives 0.5 and v = 1.5 gives -1.
        for (int k = 2; k < curve.n && v > x1; ++k) {
            x0 = x1;
            y0 = y1;
            x1 = curve.xvalues[k];
            y1 = curve.yvalues[k];
        }
        // A vertical segment has no slope; taking y0 avoids dividing by zero.
        if (x0 == x1)
            result += y0;
        else
            result += (y1 * (v - x0) + y0 * (x1 - v)) / (x1 - x0);
    }
    return result;
}

}  // namespace brushengine
