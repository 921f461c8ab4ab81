#pragma once

// STAND-INS for the painting helpers that the editor's shell painting owns and shares with the
// graph: the Theme colours, the depth panel and the physical-pixel snapping. They are being built
// in editor/paint/ at the same time as the graph. When they land: delete this file, include their
// header in GraphPainting.cpp and map the few calls there (snap, snapRect, physicalPixel) onto
// theirs. Everything here is private to the one unit that includes it.

#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
namespace Theme
{
const juce::Colour amber { 0xFFC47A36 };
const juce::Colour warmWhite { 0xFFF2EEE7 };
const juce::Colour primaryText { 0xFFD0C4B8 };
const juce::Colour highBand { 0xFFE5495E };
const juce::Colour lowBand { 0xFFA6CE48 };
} // namespace Theme

using PixelSnap = KorvalentAudioProcessorEditor::PixelSnapTransform;

float snapToPixelCentre (double value, double scale, double offset)
{
    auto p = value * scale + offset;

    if (std::abs (p - std::round (p)) <= 0.000001)
        p = std::round (p);

    return (float) ((std::floor (p) + 0.5 - offset) / scale);
}

juce::Rectangle<float> snapRectToPixelCentres (const PixelSnap& t, juce::Rectangle<float> r)
{
    const auto x = snapToPixelCentre (r.getX(), t.scaleX, t.offsetX);
    const auto y = snapToPixelCentre (r.getY(), t.scaleY, t.offsetY);
    const auto right = snapToPixelCentre (r.getRight(), t.scaleX, t.offsetX);
    const auto bottom = snapToPixelCentre (r.getBottom(), t.scaleY, t.offsetY);
    return { x, y, std::max (right - x, 0.0f), std::max (bottom - y, 0.0f) };
}

float physicalPixel (const PixelSnap& t) { return (float) (1.0 / std::max (0.01, (t.scaleX + t.scaleY) / 2.0)); }

void fillDepthPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour topLeftColour,
                     juce::Colour bottomRightColour, juce::Colour outlineColour, float shadowAmount, float edgeAmount)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto w1 = std::max (w - 1.0f, 0.0f), h1 = std::max (h - 1.0f, 0.0f);

    g.setColour (juce::Colours::black.withAlpha (0.34f * shadowAmount));
    g.fillRoundedRectangle ({ x - 1.5f, y + 2.5f, w1 + 4.0f, h1 + 2.0f }, cornerSize + 2.0f);
    g.setColour (juce::Colours::black.withAlpha (shadowAmount));
    g.fillRoundedRectangle ({ x + 0.5f, y + 1.9f, w1, h1 }, cornerSize);

    g.setGradientFill (juce::ColourGradient (topLeftColour, x, y, bottomRightColour, x + w, y + h, false));
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (juce::Colours::black.withAlpha (0.16f * edgeAmount));
    g.drawLine (x + 6.0f, y + 1.0f, x + w - 6.0f, y + 1.0f, 0.65f);
    g.drawLine (x + 1.0f, y + 6.0f, x + 1.0f, y + h - 6.0f, 0.55f);
    g.setColour (juce::Colours::white.withAlpha (0.03f * edgeAmount));
    g.drawLine (x + 7.0f, y + h - 1.0f, x + w - 7.0f, y + h - 1.0f, 0.55f);
    g.drawLine (x + w - 1.0f, y + 7.0f, x + w - 1.0f, y + h - 7.0f, 0.5f);

    g.setColour (outlineColour);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}
} // namespace
