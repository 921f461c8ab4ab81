#pragma once

// The response graph's busiest picture, shared by the graph image tests and the paint
// benchmark: a Live-mode record with every band moved away from its slider, both adaptive
// filters on, and a plausible spectrum in the analyser.

#include "editor/PluginEditor.h"
#include "engine/VisualStatePublishing.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace editortest
{
using TruthArrays = std::array<std::array<float, 64>, 3>;

// The slider gains the scene is drawn against: bass, low mid, mid, high (dB).
constexpr std::array<float, 4> busiestSliderGainsDb { 4.0f, -3.0f, 5.0f, 2.0f };

inline void fillBusiestGraphScene (korvalent::KorvalentVisualEqState& state, TruthArrays& truth)
{
    state.sampleRate = 48000.0f;
    state.eqBlendValue = 1.0f;
    state.bandWeights = { 1.0f, 0.97f, 0.94f, 0.9f, 1.0f };
    state.bandGainDb = { 2.5f, -2.0f, 3.5f, 3.0f };
    state.bandQ = { 0.9f, 0.6f };
    state.smartMsDisplayDb = { -1.5f, -3.5f, 3.8f, 1.6f };
    state.smartMsWeights = { 0.9f, 0.7f, 1.0f, 0.8f };
    state.analysisIndices = { 0.4f, 0.6f, 0.2f, 0.3f };
    state.lowMidCentreHz = 300.0f;
    state.midCentreHz = 2600.0f;
    state.hpfAmount = 1.0f;
    state.hpfCutoffHz = 38.0f;
    state.lpfAmount = 1.0f;
    state.lpfCutoffHz = 12000.0f;

    for (size_t k = 0; k < 64; ++k)
    {
        const auto x = (float) k / 63.0f;
        const auto level = std::clamp (0.95f - 0.9f * std::abs (x - 0.3f) + 0.25f * std::sin (9.0f * x), 0.0f, 1.0f);
        truth[0][k] = level;
        truth[1][k] = 0.85f * level;
        truth[2][k] = k < 3 ? 0.0f : 0.8f;
    }
}

// The same picture in an open editor: its record and analyser arrays, a band auditioned, the
// analyser on and the sliders where the scene wants them.
inline void showBusiestGraphScene (KorvalentAudioProcessorEditor& editor, KorvalentAudioProcessor& processor)
{
    fillBusiestGraphScene (editor.latestVisualState, editor.truthArrays);
    editor.hasTruthData = true;
    editor.auditionedBand = 2;
    editor.auditionPhase = 0.3f;
    processor.perceptualTruthEnabled.store (true);
    editor.bassSlider.setValue (busiestSliderGainsDb[0], juce::dontSendNotification);
    editor.lowMidSlider.setValue (busiestSliderGainsDb[1], juce::dontSendNotification);
    editor.midSlider.setValue (busiestSliderGainsDb[2], juce::dontSendNotification);
    editor.highSlider.setValue (busiestSliderGainsDb[3], juce::dontSendNotification);
}
} // namespace editortest
