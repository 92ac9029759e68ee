#pragma once
// The last slider values of every brush chosen since the start, so that going back to a brush brings back its
// settings. Memory only; one table per process. Property ids as BrushDelegate's: 0 opacity, 3 radius,
// 4 hardness, 5 pressure.
#include <vector>

struct BRUSH_PARAM {
    char name[64];
    float radius;
    float opaque;
    float pressure;
    float hardness;
};

class BrushConfig {
public:
    static BrushConfig* sharedBrushConfig();

    // Index of the record of that name, or -1. A null name, or one of 64 bytes or more (which no record can
    // hold), has none.
    int isBrushInVector(const char* name) const;
    bool doesHaveRecord(const char* name) const;
    // Adds a record unless the name has one already (the first values stay) or cannot be held.
    void recordBrushParam(const char* name, float radius, float opaque, float pressure, float hardness);
    // Copies the record's values; without a record the outputs keep what they held.
    void readBrushParam(const char* name, float* radius, float* opaque, float* pressure, float* hardness) const;
    // Stores value in the field the id addresses; other ids, and names without a record, change nothing.
    void modifyBrushParam(const char* name, int id, float value);

private:
    BrushConfig() = default;
    std::vector<BRUSH_PARAM> m_params;
};
