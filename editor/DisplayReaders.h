#pragma once

// What the editor reads of the audio thread's display data, in one place.
//
// The display record, its triple buffer, the analyser arrays and the protection meters are
// being built in engine/ at the same time as this editor. Until they land, the record type
// below stands in for the engine's (same fields, same first values), readNewestVisualState
// gives the record the processor publishes before its first block, and the analyser and
// meter readers give the processor's first values (all zero). When the engine's side
// arrives: delete the stand-in type, include the engine's headers here and point the three
// readers in DisplayReaders.cpp at the processor's own. Nothing else in editor/ changes.

#include <array>

class KorvalentAudioProcessor;

namespace korvalent
{
// STAND-IN for the engine's display record: 59 floats and the mastering flag, copied by value.
// The initial values are those of a freshly declared record (biquads and weights 0).
struct KorvalentVisualEqState
{
    std::array<float, 25> biquadCoefficients {};
    std::array<float, 5> bandWeights {};
    float sampleRate = 44100.0f;
    float autoLevelGain = 1.0f;
    float eqBlendValue = 1.0f;
    std::array<float, 4> bandGainDb {};
    float compensationGainDb = 0.0f;
    std::array<float, 2> bandQ { 0.48f, 0.44f };
    std::array<float, 4> smartMsDisplayDb {};
    std::array<float, 4> smartMsWeights { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, 4> analysisIndices {};
    float lowMidCentreHz = 362.0f;
    float midCentreHz = 2050.0f;
    float hpfAmount = 0.0f;
    float hpfCutoffHz = 45.0f;
    float lpfAmount = 0.0f;
    float lpfCutoffHz = 18500.0f;
    float harshnessIndex = 0.0f;
    bool masteringModeActive = false;
};
} // namespace korvalent

namespace DisplayReaders
{
// The newest published display record, copied whole without waiting (message thread). False,
// with `out` left as it was, when the writer published on every claim of the reader: the
// caller keeps the whole record it already had rather than a torn one.
bool readNewestVisualState (KorvalentAudioProcessor& processor, korvalent::KorvalentVisualEqState& out);

// The analyser's level, perceived level and audibility, 64 bands each, in that order.
using TruthArrays = std::array<std::array<float, 64>, 3>;

// The published analyser arrays under their sequence counter, never waiting: up to three
// checked copies, then one unchecked (at worst one frame mixed from two analyser updates).
// True when the copy kept passed the check.
bool readPerceptualTruth (const KorvalentAudioProcessor& processor, TruthArrays& out);

// The four protection meters (bass, low mid, mid, high), each read on its own.
void readProtectionMeters (const KorvalentAudioProcessor& processor, std::array<float, 4>& out);

// The bypass state the editor shows: the last block ran bypassed (the host's bypass), or the
// bypass parameter is on (false when its raw value is not available).
bool readBypassed (const KorvalentAudioProcessor& processor);
} // namespace DisplayReaders
