#pragma once

// The response graph's geometry: where a frequency and a level land in the plot, and the paths of
// the band curves and of the regions between what the engine does and what the sliders ask for.
// Design units of the 900 x 560 canvas; message thread.

#include "editor/graph/GraphMath.h"

#include <juce_graphics/juce_graphics.h>

namespace GraphPaths
{
using State = GraphMath::State;

// The plot: 20 Hz .. 20 kHz across, +10 dB at the top to -10 dB at the bottom edge.
inline const juce::Rectangle<float> plotArea { 58.0f, 77.0f, 810.0f, 229.0f };

float frequencyToPlotX (juce::Rectangle<float> plot, float frequencyHz) noexcept;

// Levels below -10 dB lie on the bottom edge, above +10 dB on the top edge.
float dbToPlotY (juce::Rectangle<float> plot, float db) noexcept;

// Open curve of a smart bell's weighted contribution (band 2 low mid, 3 mid).
juce::Path makeActualBandContributionPath (juce::Rectangle<float> plot, const State& state, int band);

// Open curve of a bell as the slider alone would set it.
juce::Path makeNominalPeakContributionPath (juce::Rectangle<float> plot, float gainDb, float centreHz, float q,
                                            float sampleRate, float blend);

// Closed region between a smart bell's contribution and its nominal bell.
juce::Path makePeakDynamicFillPath (juce::Rectangle<float> plot, const State& state, int band, float nominalGainDb,
                                    float centreHz, float nominalQ);

// The shelf curves: the bass curve rises out of the bottom edge where the high-pass hides its low
// end; the high curve never rises again above the low-pass cutoff and ends at -9.95 dB.
juce::Path makeBassCurvePath (juce::Rectangle<float> plot, const State& state, float gainDb);
juce::Path makeHighCurvePath (juce::Rectangle<float> plot, const State& state, float gainDb);

// Closed regions between the effective shelf curve (the record's gain) and the nominal one.
juce::Path makeBassGapFillPath (juce::Rectangle<float> plot, const State& state, float nominalGainDb);
juce::Path makeHighGapFillPath (juce::Rectangle<float> plot, const State& state, float nominalGainDb);
} // namespace GraphPaths
