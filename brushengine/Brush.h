// A brush: 38 settings (a base value each, plus input curves), the dynamic state that carries from
// dab to dab, and the smoother's track. Samples come in through stroketo; dabs go out to a Surface.
#pragma once

#include "BrushRandom.h"
#include "BrushSettingsTable.h"
#include "Mapping.h"
#include "StrokeCurve.h"
#include "Surface.h"

#include <cstddef>
#include <vector>

namespace brushengine {

class Brush {
public:
    static constexpr size_t kSourceNameSize = 512;
    // Samples beyond this distance are treated like the insane inputs of the dab loop.
    static constexpr float kInsaneCoordinate = 1e8f;
    // Bounds on the work of one sample, whatever the brush text or the input says: dabs drawn, the sum
    // of the dabs' costs (a dab costs its fringe-box area in pixels plus kDabAreaCharge for its fixed work,
    // so that many small dabs are bounded by their time as large ones are), and the points of one
    // smoothing curve. Together with the surface's bound on the cells of one sample they keep a sample to
    // tens of milliseconds; the shipped brushes stay below them up to radius 200 at fast strokes.
    static constexpr int kMaxDabsPerSample = 20000;
    static constexpr double kMaxDabAreaPerSample = 16777216.0;
    static constexpr double kDabAreaCharge = 4096.0;
    static constexpr int kMaxCurvePoints = 1024;

    Brush();
    ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    // Ids outside 0..37 are ignored (they can come from a document); reading one gives 0.
    void set_base_value(int id, float value);
    float get_base_value(int id) const;
    bool set_mapping_n(int id, int input, int n);
    bool set_mapping_point(int id, int input, int index, float x, float y);
    const Mapping* get_mapping(int id) const;
    void settings_base_values_have_changed();
    void set_source_name(const char* name);  // bounded copy into source_name

    bool stroketo(Surface* surface, float x, float y, float pressure, double dtime);
    void endstroke(Surface* surface);
    bool stroke_to(Surface* surface, float x, float y, float pressure, double dtime);
    float count_dabs_to(float x, float y, float pressure, float dt);
    void update_states_and_setting_values(float step_dx, float step_dy, float step_dpressure, float step_dtime);
    bool prepare_and_draw_dab(Surface* surface);

    bool debug_print = false;
    double painting_time = 0.0;
    double idling_time = 0.0;
    char source_name[kSourceNameSize] = {};
    float state[BRUSH_STATES_COUNT] = {};
    GRand* rng = nullptr;
    Mapping* setting[BRUSH_SETTINGS_COUNT] = {};
    float setting_values[BRUSH_SETTINGS_COUNT] = {};
    float speed_gamma[2] = {};
    float speed_slope[2] = {};
    float speed_offset[2] = {};
    std::vector<STROKE_TRACK_POINT> m_OldPoint;

private:
    enum class DabVerdict { Undecided, Painted, NotPainted };

    float base(int id) const { return setting[id]->base_value; }
    void beginSampleBudget();

    // The steps of stroke_to.
    void sanitizeMotion(float* x, float* y, float* pressure, double* dtime) const;
    void trackPointer(float* x, float* y, double dtime, float baseRadius);
    void restartAt(Surface* surface, float x, float y, float pressure, float baseRadius);
    DabVerdict drawDabsTo(Surface* surface, float x, float y, float pressure, float* dabs_carried, float* dabs_due,
                          float* dtime_left);
    bool splitVerdict(DabVerdict verdict, double dtime, float pressure, float last_dpressure);

    // The steps of update_states_and_setting_values.
    void updateStrokeStarted(float pressure);
    void gatherInputs(float* inputs);
    void followDirection(float dx, float dy, float filter);
    void advanceStroke(float norm_dist);

    // The steps of prepare_and_draw_dab.
    float dabOpacity() const;
    void offsetDab(float* x, float* y, float baseRadius);
    float dabRadius(float* opaque);
    void mixSmudge(float* h, float* s, float* v, float* eraser_target_alpha) const;
    void pickUpSmudge(Surface* surface, float x, float y, float radius);
    void changeColour(float* h, float* s, float* v) const;

    // What is left of the current sample's work bounds.
    int m_dabsLeft = kMaxDabsPerSample;
    double m_dabAreaLeft = kMaxDabAreaPerSample;
    float m_lastDabRadius = 0.0f;
};

}  // namespace brushengine
