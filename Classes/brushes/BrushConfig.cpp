/*
 * Keeps brush settings in a flat list that is searched from the front by exact name. Reading,
 * recording and modifying all go through that one search, so they agree on which names are known.
 * Records are only ever appended, so an index stays valid once given out.
 */
#include "BrushConfig.h"

#include <cstring>

namespace {

constexpr size_t kNameField = sizeof(BRUSH_PARAM::name);

bool fits(const char* name)
{
    // The scan stops at the field's size, so 63 bytes plus the terminator fit and 64 do not.
    return name && ::strnlen(name, kNameField) < kNameField;
}

} // namespace

BrushConfig* BrushConfig::sharedBrushConfig()
{
    static BrushConfig config;
    return &config;
}

int BrushConfig::isBrushInVector(const char* name) const
{
    if (!fits(name))
        return -1;
    for (size_t i = 0; i < m_params.size(); ++i)
        if (std::strcmp(m_params[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

bool BrushConfig::doesHaveRecord(const char* name) const
{
    return isBrushInVector(name) != -1;
}

void BrushConfig::recordBrushParam(const char* name, float radius, float opaque, float pressure, float hardness)
{
    if (!fits(name) || doesHaveRecord(name))
        return;
    BRUSH_PARAM param {};
    // The check above leaves room for the terminator, which the strcmp in the search relies on.
    std::memcpy(param.name, name, std::strlen(name) + 1);
    param.radius = radius;
    param.opaque = opaque;
    param.pressure = pressure;
    param.hardness = hardness;
    m_params.push_back(param);
}

void BrushConfig::readBrushParam(const char* name, float* radius, float* opaque, float* pressure,
                                 float* hardness) const
{
    const int i = isBrushInVector(name);
    if (i < 0)
        return;
    const BRUSH_PARAM& param = m_params[static_cast<size_t>(i)];
    // Each output is optional; a null pointer skips that value.
    if (radius)
        *radius = param.radius;
    if (opaque)
        *opaque = param.opaque;
    if (pressure)
        *pressure = param.pressure;
    if (hardness)
        *hardness = param.hardness;
}

void BrushConfig::modifyBrushParam(const char* name, int id, float value)
{
    const int i = isBrushInVector(name);
    if (i < 0)
        return;
    BRUSH_PARAM& param = m_params[static_cast<size_t>(i)];
    switch (id) {
    case 0: param.opaque = value; break;
    case 3: param.radius = value; break;
    case 4: param.hardness = value; break;
    case 5: param.pressure = value; break;
    default: break;
    }
}
