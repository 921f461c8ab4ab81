#pragma once

// The parts of the editor's paint that live in their own files, called in order by paint
// (EditorPaint.cpp) and by paintUtilityRow. Each draws in design units into a context that
// already carries the canvas transform; they read the editor's state and change none of it.

#include "editor/PluginEditor.h"

#include <juce_graphics/juce_graphics.h>

using PaintLayers = KorvalentAudioProcessorEditor::PaintLayers;

inline bool paintsBase (PaintLayers layers) { return layers != PaintLayers::live; }
inline bool paintsLive (PaintLayers layers) { return layers != PaintLayers::base; }

// Whether anything drawn inside a design area can reach the pixels being painted: painters skip
// what lies wholly outside the clip (the canvas cache repaints small areas at a time).
inline bool clipMeets (const juce::Graphics& g, juce::Rectangle<float> designArea)
{
    return g.clipRegionIntersects (designArea.getSmallestIntegerContainer());
}

// The band panel (base layer) and its four rows (live): switch, label, slider, value readout,
// dynamic readout or meter glow.
void paintBandRows (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor, PaintLayers layers);

// A band row's Live-mode readout (dyn M+1.5 S-0.5, dyn -1.3); rows counted from the top.
juce::String dynamicReadoutText (const KorvalentAudioProcessorEditor& editor, int rowFromTop);

// The COLOUR panel with its rings of dots; all of it live, as the panel is drawn over the ends
// of the smart rows' dynamic readouts.
void paintColourControl (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor);

// The EQ BLEND slider with its label and percentage (part of the utility row).
void paintEqBlendSlider (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor);

// The status line in the header, and the text it shows: a transient message, the COPY or
// RESET prompt, else the active slot's state.
void paintStatusLine (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor);
juce::String statusLineText (const KorvalentAudioProcessorEditor& editor);
