#pragma once

// The parts of the editor's paint that live in their own files, called in order by paint
// (EditorPaint.cpp) and by paintUtilityRow. Each draws in design units into a context that
// already carries the canvas transform; they read the editor's state and change none of it.

#include "editor/PluginEditor.h"

#include <juce_graphics/juce_graphics.h>

// The band panel and its four rows: switch, label, slider, value readout, dynamic readout or
// meter glow.
void paintBandRows (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor);

// The COLOUR panel with its rings of dots.
void paintColourControl (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor);

// The EQ BLEND slider with its label and percentage (part of the utility row).
void paintEqBlendSlider (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor);

// The status line in the header, and the text it shows: a transient message, the COPY or
// RESET prompt, else the active slot's state.
void paintStatusLine (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor);
juce::String statusLineText (const KorvalentAudioProcessorEditor& editor);
