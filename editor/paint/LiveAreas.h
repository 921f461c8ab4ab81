#pragma once

// Where the live layer draws: design rectangles that hold every pixel each live part of the
// canvas can touch (outlines, shadows, glows and glyph overhang included). Painters skip a part
// whose area misses the clip; the canvas cache repaints an area when what its part shows
// changed. Band rows are listed top to bottom (HIGH, MID, LOW MID, BASS).

#include <juce_graphics/juce_graphics.h>

namespace LiveAreas
{
const juce::Rectangle<float> slotButtons { 265.0f, 27.0f, 127.0f, 26.0f };
const juce::Rectangle<float> copyAndReset { 417.0f, 27.0f, 125.0f, 26.0f };
const juce::Rectangle<float> statusLine { 546.0f, 28.0f, 188.0f, 24.0f };
const juce::Rectangle<float> master { 736.0f, 27.0f, 72.0f, 26.0f };
const juce::Rectangle<float> infoButton { 830.0f, 21.0f, 40.0f, 38.0f };

// The graph's panel and labels are base; what moves is drawn inside the plot, captions included.
const juce::Rectangle<float> graph { 57.0f, 76.0f, 812.0f, 231.0f };

// A band row's parts, rows counted from the top: the switch with its shadow, the label with its
// glow, the slider with its value readout, the dynamic readout or meter glow. The longest
// dynamic readout (dyn M-8.5 S-8.5, 15 characters of the mono font) ends before x 727.
inline float bandRowTop (int rowFromTop)
{
    constexpr float rowTops[] { 344.0f, 381.0f, 418.0f, 456.0f };
    return rowTops[juce::jlimit (0, 3, rowFromTop)];
}

inline juce::Rectangle<float> bandSwitch (int row) { return { 34.0f, bandRowTop (row) - 3.0f, 158.0f, 41.0f }; }
inline juce::Rectangle<float> bandLabel (int row) { return { 206.0f, bandRowTop (row), 88.0f, 30.0f }; }
inline juce::Rectangle<float> bandSlider (int row) { return { 276.0f, bandRowTop (row) + 3.0f, 354.0f, 24.0f }; }
inline juce::Rectangle<float> bandReadout (int row) { return { 626.0f, bandRowTop (row) - 4.0f, 112.0f, 42.0f }; }

const juce::Rectangle<float> colourControl { 716.0f, 340.0f, 150.0f, 152.0f };
const juce::Rectangle<float> colourDots { 739.0f, 364.0f, 104.0f, 104.0f }; // radius at most 49.3 around (791, 416)

// LOW FOCUS, EQ BLEND with its label and percentage, AUTO LEVEL.
const juce::Rectangle<float> utilityRow { 30.0f, 506.0f, 840.0f, 38.0f };
} // namespace LiveAreas
