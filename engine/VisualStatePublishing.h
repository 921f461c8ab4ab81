#pragma once

// The display record the editor draws from, and the pure parts of its triple buffer:
// the record's reset values, the slot choice of the writer and the mid/side readout.
// The processor's publishVisualEqState (audio thread) fills a free slot about 120 times a
// second; copyNewestVisualEqState (message thread) takes the newest whole record. Neither
// side ever waits for the other.

#include <array>
#include <cstddef>

namespace korvalent
{
struct KorvalentDSP;

// A plain value: 59 floats and the mode flag, copied whole between threads. A freshly
// declared record reads all zero in its coefficients and weights; the triple buffer starts
// from resetVisualEqState() instead.
struct KorvalentVisualEqState
{
    // The five biquad slots, coefficient-major: b0 of slots 0..4, then b1, b2, a1, a2.
    std::array<float, 25> biquadCoefficients {};
    // Bass, compensation, low mid, mid, high.
    std::array<float, 5> bandWeights {};
    float sampleRate = 44100.0f; // Hz
    float autoLevelGain = 1.0f; // linear
    float eqBlendValue = 1.0f; // 0..1
    std::array<float, 4> bandGainDb {}; // bass, low mid, mid, high
    float compensationGainDb = 0.0f;
    std::array<float, 2> bandQ { 0.48f, 0.44f }; // low mid, mid
    std::array<float, 4> smartMsDisplayDb {}; // low mid M, S, mid M, S, through the blend
    std::array<float, 4> smartMsWeights { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, 4> analysisIndices {}; // low-mid focus, mid focus, low-end dominance, air
    float lowMidCentreHz = 362.0f;
    float midCentreHz = 2050.0f;
    float hpfAmount = 0.0f;
    float hpfCutoffHz = 45.0f;
    float lpfAmount = 0.0f;
    float lpfCutoffHz = 18500.0f;
    float harshnessIndex = 0.0f;
    bool masteringModeActive = false;
};

static_assert (offsetof (KorvalentVisualEqState, harshnessIndex) == 58 * sizeof (float),
               "the record is 59 floats in order");
static_assert (offsetof (KorvalentVisualEqState, masteringModeActive) == 59 * sizeof (float),
               "the mode flag follows the 59 floats");

// The record the triple buffer is reset to: identity biquads, unit band weights.
KorvalentVisualEqState resetVisualEqState() noexcept;

// The writer's slot: the lowest of 0, 1, 2 that is neither the published one nor the one
// the reader announced (-1: none). With three slots there is always one.
int freeVisualEqSlot (int published, int reading) noexcept;

// A smart band's mid or side gain as heard through the EQ blend, in dB.
float smartMsDisplayDb (double gainDb, double eqBlend) noexcept;

// Every engine-side field of the record, each double narrowed to a float.
void fillVisualEqState (KorvalentVisualEqState& record, const KorvalentDSP& dsp) noexcept;

// A protection meter: the largest reduction since the last publishing, full at 0.75 dB.
float protectionMeterLevel (double blockReductionDb, double peakReductionDb) noexcept;
} // namespace korvalent
