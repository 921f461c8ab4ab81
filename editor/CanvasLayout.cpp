// The design-to-window mapping, the controls' design rectangles, resizing and the stored size.

#include "editor/CanvasLayout.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// Clamps to the int range instead of converting out of range: 3e9 gives INT_MAX and -3e9 gives
// INT_MIN.
int saturatingInt (double value)
{
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    if (! (value >= lowest)) // NaN goes low as well
        return std::numeric_limits<int>::min();
    return value > highest ? std::numeric_limits<int>::max() : (int) value;
}

int saturatingDifference (int high, int low)
{
    // Computed in 64 bits so a saturated edge cannot overflow: rightEdge INT_MAX minus left
    // INT_MIN is 2^32 - 1, which clamps to INT_MAX.
    const auto difference = (std::int64_t) high - (std::int64_t) low;
    return difference > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) difference;
}
} // namespace

//==============================================================================
juce::Point<float> CanvasLayout::Mapping::toWindow (juce::Point<float> design) const noexcept
{
    return { offsetX + scale * design.x, offsetY + scale * design.y };
}

juce::Point<float> CanvasLayout::Mapping::toDesign (juce::Point<float> window) const noexcept
{
    // Inverse of the point toWindow. mappingFor keeps scale at least 0.1, so for its mappings the
    // division never divides by zero.
    return { (window.x - offsetX) / scale, (window.y - offsetY) / scale };
}

juce::Rectangle<int> CanvasLayout::Mapping::toWindow (juce::Rectangle<float> design) const noexcept
{
    const float x = offsetX + scale * design.getX();
    const float y = offsetY + scale * design.getY();
    // Right and bottom come from the mapped origin plus the scaled size.
    const float right = x + scale * design.getWidth();
    const float bottom = y + scale * design.getHeight();

    // Left and top are floored and right and bottom ceiled, so every partly covered pixel is
    // inside. With scale 1.5 and offset 0, design x 1 and width 1 map to 1.5..3.0, giving left 1
    // and width 2.
    const int left = saturatingInt (std::floor ((double) x));
    const int top = saturatingInt (std::floor ((double) y));
    const int rightEdge = saturatingInt (std::ceil ((double) right));
    const int bottomEdge = saturatingInt (std::ceil ((double) bottom));

    return { left, top, saturatingDifference (rightEdge, left), saturatingDifference (bottomEdge, top) };
}

juce::AffineTransform CanvasLayout::Mapping::transform() const noexcept
{
    // Scale first, then translate, so a point p goes to offset + scale * p, matching toWindow.
    return juce::AffineTransform::scale (scale).translated (offsetX, offsetY);
}

CanvasLayout::Mapping CanvasLayout::mappingFor (int width, int height) noexcept
{
    const float w = (float) width;
    const float h = (float) height;
    // A 1350 x 560 window gives s = min(1.5, 1) = 1, offsetX (1350 - 900) / 2 = 225, offsetY 0.
    // The 0.1 floor holds for an empty window: 0 x 0 gives offsets -45 and -28.
    const float s = juce::jmax (0.1f, juce::jmin (w / (float) designWidth, h / (float) designHeight));
    return { s, (w - (float) designWidth * s) / 2.0f, (h - (float) designHeight * s) / 2.0f };
}

CanvasLayout::Mapping CanvasLayout::mappingFor (const juce::Component& component) noexcept
{
    return mappingFor (component.getWidth(), component.getHeight());
}

void CanvasLayout::repaintDesignArea (juce::Component& component, juce::Rectangle<float> designArea)
{
    // Clipped to the component first, so an area wholly outside it asks for no repaint.
    const auto area = mappingFor (component).toWindow (designArea).getIntersection (component.getLocalBounds());
    if (! area.isEmpty())
        component.repaint (area);
}

//==============================================================================
void KorvalentAudioProcessorEditor::resized()
{
    // One mapping, taken from the current size, places every control below.
    const auto mapping = CanvasLayout::mappingFor (*this);
    const auto place = [&mapping] (juce::Component& control, float x, float y, float w, float h)
    { control.setBounds (mapping.toWindow (juce::Rectangle<float> { x, y, w, h })); };

    // Band rows at y 344, 381, 418 and 456: steps of 37, 37 and 38, not an even pitch.
    place (lpfButton, 38, 344, 148, 30);
    place (midSmartButton, 38, 381, 148, 30);
    place (lowMidSmartButton, 38, 418, 148, 30);
    place (hpfButton, 38, 456, 148, 30);
    place (highSlider, 271, 344, 335, 30);
    place (midSlider, 271, 381, 335, 30);
    place (lowMidSlider, 271, 418, 335, 30);
    place (bassSlider, 271, 456, 335, 30);
    place (colourSlider, 720, 344, 142, 142);
    place (eqBlendSlider, 271, 510, 335, 30);
    for (int i = 0; i < (int) slotButtons.size(); ++i)
        place (slotButtons[(size_t) i], 269.0f + 31.0f * (float) i, 31, 26, 18);
    place (copyButton, 421, 31, 54, 18);
    place (resetButton, 484, 31, 54, 18);
    place (masteringModeButton, 740, 31, 64, 18);
    place (lowFocusButton, 38, 513, 148, 24);
    place (autoMatchButton, 720, 513, 142, 24);
    place (infoButton, 834, 25, 32, 30);
    // The backdrop follows the window bounds, not the design mapping, so it also covers the
    // margins around the centred canvas.
    popupBackdrop.setBounds (getLocalBounds());
    place (websiteButton, 337, 282, 226, 22);
    place (manualButton, 337, 252, 226, 22);

    // A host resize is stored silently; a user drag stores once, when it ends.
    if (constructed && ! userResizing)
        storeWindowSize (false);

    // The row toggles stay where the constructor put them.
    for (auto* control : std::initializer_list<juce::Component*> {
             &highSlider, &midSlider, &lowMidSlider, &bassSlider, &colourSlider, &eqBlendSlider, &slotButtons[0],
             &slotButtons[1], &slotButtons[2], &slotButtons[3], &copyButton, &resetButton, &masteringModeButton,
             &lowFocusButton, &autoMatchButton, &infoButton })
        control->toFront (false);

    // Raised after the controls above, so while the popup is open its backdrop and buttons stay on
    // top of them.
    if (infoPopupOpen)
        for (auto* control : std::initializer_list<juce::Component*> { &popupBackdrop, &websiteButton, &manualButton,
                                                                       &infoButton })
            control->toFront (false);
}

void KorvalentAudioProcessorEditor::storeWindowSize (bool notifyHost)
{
    processorRef.storeEditorSize (getWidth(), getHeight(), notifyHost);
}

void KorvalentAudioProcessorEditor::ResizeConstrainer::resizeStart()
{
    // While this is set, resized stores nothing; the size is stored once in resizeEnd.
    editor->userResizing = true;
}

void KorvalentAudioProcessorEditor::ResizeConstrainer::resizeEnd()
{
    // A resizeEnd without a matching resizeStart finds the flag clear and stores nothing.
    const bool wasResizing = editor->userResizing;
    editor->userResizing = false;

    if (wasResizing && editor->constructed)
        editor->storeWindowSize (true);
}
