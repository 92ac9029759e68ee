// One setting's dependence on the inputs: a base value plus one piecewise-linear curve per input,
// the curves' values added on top.
#pragma once

#include <vector>

namespace brushengine {

constexpr int kMappingMaxPoints = 8;

struct MappingCurve {
    float xvalues[kMappingMaxPoints] = {};
    float yvalues[kMappingMaxPoints] = {};
    int n = 0;  // 0 (input not used) or 2..8
};

class Mapping {
public:
    explicit Mapping(int inputs);

    // Both refuse (return false, change nothing) what the data model does not allow: an input outside
    // 0..inputs-1, a count of 1 or outside 0..8, an index at or past n, an x below the previous point's.
    bool set_n(int input, int n);
    bool set_point(int input, int index, float x, float y);

    float calculate(const float* inputValues) const;

    int inputs;
    std::vector<MappingCurve> points;
    int inputs_used = 0;
    float base_value = 0.0f;
};

}  // namespace brushengine
