// Float-to-int conversions of values that may come from a document, a brush text or a caller: a
// conversion of a NaN, an infinity or a value outside the int range is undefined, so every such value
// goes through one of these. It may call the C++ library only.
#pragma once

#include <cmath>

// Truncation toward zero, or fallback when the value has no int value.
inline int TruncToInt(double value, int fallback)
{
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return fallback;
    return static_cast<int>(value);
}

// Truncation toward zero that saturates: NaN gives 0, values beyond the range of floats that convert
// exactly give the nearest such limit. For coordinates, where the nearest value is the useful one.
inline int TruncToIntClamped(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483520.0f)
        return 2147483520;
    if (value <= -2147483520.0f)
        return -2147483520;
    return static_cast<int>(value);
}
