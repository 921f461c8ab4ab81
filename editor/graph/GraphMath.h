#pragma once

// The response graph's mathematics: every function that turns a frequency into a display gain,
// computed in single precision from the published display record and the band sliders. No state,
// no allocation, no member of the editor: message thread, while the graph is painted.

#include "editor/DisplayReaders.h"

#include <complex>

namespace GraphMath
{
using Complex = std::complex<float>;

// Display decibels of a linear magnitude: -120 below 0.000001, at most +60.
float displayDb (float magnitude) noexcept;

//==============================================================================
// Plot geometry: 20 Hz .. 20 kHz logarithmic across, +10 .. -10 dB down.

constexpr int sweepPoints = 220;

// 0 at 20 Hz, 1 at 20 kHz (the frequency limited to that range first).
float frequencyPosition (float frequencyHz) noexcept;

// The frequency of sweep point i (0 .. 219): 20 Hz x 1000^(i / 219).
float sweepFrequency (int index) noexcept;

// The position of sweep point i: i / 219.
float sweepPosition (int index) noexcept;

//==============================================================================
// The audio path's responses.

// The bass and high shelves: two equal first-order sections, each with half the gain (dB).
float analogLowShelfResponseDb (float gainDb, float frequencyHz, float cornerHz, float sampleRate) noexcept;
float analogHighShelfResponseDb (float gainDb, float frequencyHz, float cornerHz, float sampleRate) noexcept;

// The Butterworth state-variable high-pass or low-pass, blended with the dry signal by amount (dB).
float exactFilterBlendDb (float frequencyHz, float cutoffHz, float amount, bool isHighPass, float sampleRate) noexcept;

// The smart bell: input plus the scaled band-pass of a state-variable filter (complex).
Complex peakResponseAt (float centreHz, float gainDb, float q, float sampleRate, float frequencyHz) noexcept;

// A gain's magnitude mixed linearly with the dry level by blend (dB).
float blendMagnitudeDb (float gainDb, float blend) noexcept;

//==============================================================================
// What the graph plots.

using State = korvalent::KorvalentVisualEqState;

constexpr float bassCornerHz = 64.0f;
constexpr float highCornerHz = 8100.0f;

// The blended shelf with the blended high-pass (bass) or low-pass (high) of the record (dB).
float bassCurveDb (const State& state, float frequencyHz, float bassGainDb) noexcept;
float highCurveDb (const State& state, float frequencyHz, float highGainDb) noexcept;

// What a smart bell adds, weighted by its mid/side weights, its band weight and the blend (dB);
// band 2 low mid, 3 mid (their positions in bandWeights).
float actualBellContributionDb (const State& state, int band, float frequencyHz) noexcept;

// The bell as the slider alone would set it: no band or mid/side weight (dB).
float nominalBellDb (float gainDb, float centreHz, float q, float sampleRate, float blend, float frequencyHz) noexcept;

// The engine's smart Q law for one band, applied to a slider gain.
struct SmartQConstants
{
    float base, boost, cut, cutScore, boostScore;
};

constexpr SmartQConstants lowMidQConstants { 0.48f, 0.28f, 2.45f, 0.58f, 0.1f };
constexpr SmartQConstants midQConstants { 0.44f, 0.26f, 2.8f, 0.7f, 0.12f };

float nominalSmartQ (float gainDb, const SmartQConstants& constants, float score) noexcept;

// The score behind a band's nominal Q: its focus index, 0 in Master mode (band 2 or 3).
float nominalQScore (const State& state, int band) noexcept;

// How far the engine's dynamic curve departs from each slider's curve: 0 none, 1 (or more for
// the smart bands, whose mid/side spread is unlimited) fully. All 0 in Master mode.
struct GapActivities
{
    float bass = 0.0f, high = 0.0f, lowMid = 0.0f, mid = 0.0f;
};

struct SliderGains
{
    float bass = 0.0f, lowMid = 0.0f, mid = 0.0f, high = 0.0f;
};

GapActivities gapActivities (const State& state, const SliderGains& sliders) noexcept;

// Alpha of the "Band Audition" caption at a pulse phase of 0..1: 0.7 at 0, 0.94 at 0.25, 0.46 at 0.75.
float auditionPulseAlpha (float phase) noexcept;
} // namespace GraphMath
