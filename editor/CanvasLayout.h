#pragma once

// The editor's one mapping between the 900 x 560 design canvas and the window: the canvas is
// scaled uniformly to fit and centred. Layout, painting, mouse hit tests and partial repaints
// all go through it. Single precision, computed afresh from the window size where needed.

#include <juce_gui_basics/juce_gui_basics.h>

namespace CanvasLayout
{
constexpr int designWidth = 900;
constexpr int designHeight = 560;

// Design areas repainted on their own (hover and audition changes; graph and analyser).
const juce::Rectangle<float> labelRepaintArea { 20.0f, 326.0f, 860.0f, 178.0f };
const juce::Rectangle<float> graphRepaintArea { 20.0f, 64.0f, 860.0f, 262.0f };

struct Mapping
{
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;

    juce::Point<float> toWindow (juce::Point<float> design) const noexcept;
    juce::Point<float> toDesign (juce::Point<float> window) const noexcept;

    // The smallest integer rectangle holding the mapped area; coordinates beyond the integer
    // range saturate at its ends.
    juce::Rectangle<int> toWindow (juce::Rectangle<float> design) const noexcept;

    // Design units to window pixels, for a Graphics context.
    juce::AffineTransform transform() const noexcept;
};

// Scale max(0.1, min(W / 900, H / 560)), the canvas centred in a W x H window.
Mapping mappingFor (int width, int height) noexcept;
Mapping mappingFor (const juce::Component& component) noexcept;

// Repaints a design area's window rectangle within the component; nothing when they do not meet.
void repaintDesignArea (juce::Component& component, juce::Rectangle<float> designArea);
} // namespace CanvasLayout
