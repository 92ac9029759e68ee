#pragma once
// Where a brush preview's picture lies, in preview pixels with the origin at the centre and y down. The
// tests look for the stroke and the base where the painter put them, so both read these values.
#include <cmath>

namespace brushpreview {

constexpr int kPreviewSide = 72;

// Colours as the engine takes them: red in the low byte, then green, blue.
constexpr unsigned kPaintColour = 0x00382C28u;     // a dark slate: reads well on the light bars
constexpr unsigned kBaseColour = 0x00E2DAD6u;      // light grey-blue, under erasers
constexpr unsigned kBlurLeftColour = 0x00E0A060u;  // blue and orange side by side, so a blur has an edge
constexpr unsigned kBlurRightColour = 0x0060B0F0u; // to smear

// The stroke: samples as a pen would send them over the given time.
constexpr int kStrokeSamples = 48;
constexpr float kStrokeSeconds = 0.75f;

struct StrokeSample {
    float x;
    float y;
    float pressure;
};

// One period of a sine from left to right, up first and then down (a lying S), pressed hardest midway so
// pressure-sized brushes show their taper.
inline StrokeSample StrokeSampleAt(float t)
{
    const float pi = 3.14159265f;
    return StrokeSample{-25.0f + 50.0f * t, -12.0f * std::sin(2.0f * pi * t), 0.15f + 0.8f * std::sin(pi * t)};
}

// The base under erasers and blurs: rounded blocks of vertical bars of a hard round brush, close enough
// that their ends make a straight edge, and far enough from the corners that those stay transparent. An
// eraser gets one block; a blur gets two, one of each colour, side by side with a narrow seam.
constexpr float kBaseTop = -20.0f;
constexpr float kBaseBottom = 20.0f;
constexpr float kBaseRadius = 11.0f;
constexpr float kBaseColumnStep = 4.0f;
constexpr float kBaseOuterColumn = 20.0f;  // the outermost bar's centre, either side
constexpr float kBlurInnerColumn = 12.0f;  // the innermost bar's centre of each blur block

}  // namespace brushpreview
