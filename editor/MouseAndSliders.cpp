// The mouse: the title toggles bypass, the band labels start and stop a band's audition, the
// response graph switches the analyser; and the two slider classes that replace the framework
// slider's mouse handling (only the dot of a band slider can be grabbed; Colour is dragged
// vertically anywhere in its panel). Message thread.

#include "editor/PluginEditor.h"

#include "editor/CanvasLayout.h"
#include "editor/StatusMessages.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
const juce::Rectangle<float> titleArea { 28.0f, 14.0f, 170.0f, 44.0f };

// Band labels, tested top to bottom: HIGH (3), MID (2), LOW MID (1), BASS (0). Their right ends
// lie under the band sliders, which take the presses there.
struct LabelArea
{
    int band;
    float top;
};

constexpr LabelArea labelAreas[] { { 3, 347.0f }, { 2, 384.0f }, { 1, 421.0f }, { 0, 459.0f } };

int bandLabelAt (juce::Point<float> design)
{
    if (design.x < 210.0f || design.x >= 288.0f)
        return -1;

    for (const auto& label : labelAreas)
        if (design.y >= label.top && design.y < label.top + 24.0f)
            return label.band;

    return -1;
}

bool isInGraph (juce::Point<float> design)
{
    return design.x >= 24.0f && design.x < 876.0f && design.y >= 68.0f && design.y < 322.0f;
}

// Where a drag or press lands on the value range: p (0..1, single precision) across the range,
// rounded to the nearest step with halves going up, and kept inside the range.
double valueAtProportion (const juce::Slider& slider, float proportion)
{
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    const double interval = slider.getInterval();

    double v = minimum + (maximum - minimum) * (double) juce::jlimit (0.0f, 1.0f, proportion);

    if (interval > 0.0)
        v = minimum + interval * std::floor ((v - minimum) / interval + 0.5);

    return juce::jlimit (minimum, maximum, v);
}

float valueProportion (const juce::Slider& slider)
{
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();

    if (! (minimum < maximum))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (float) ((slider.getValue() - minimum) / (maximum - minimum)));
}

bool acceptsPresses (const juce::Component& component) { return component.isVisible() && component.isEnabled(); }

// Dot geometry in the slider's own pixels: 15 of 335 design units of inset at each end, and a
// grab radius of 14 design units at the design height of 30.
struct DotGeometry
{
    float inset, track, centreX, centreY, grabRadius;
};

DotGeometry dotGeometry (const juce::Slider& slider)
{
    const float w = (float) slider.getWidth();
    const float h = (float) slider.getHeight();
    const float inset = w * 0.04477612f;
    const float track = juce::jmax (w - 2.0f * inset, 1.0f);
    const float p = slider.getMinimum() < slider.getMaximum() ? valueProportion (slider) : 0.0f;
    return { inset, track, inset + track * p, h / 2.0f, 14.0f * juce::jmax (h / 30.0f, 0.5f) };
}
} // namespace

//==============================================================================
void KorvalentAudioProcessorEditor::mouseMove (const juce::MouseEvent& event)
{
    const auto clearHover = [this]
    {
        if (hoveredBand >= 0)
        {
            hoveredBand = -1;
            CanvasLayout::repaintDesignArea (*this, CanvasLayout::labelRepaintArea);
        }
    };

    if (infoPopupOpen)
    {
        clearHover();
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    const auto mapping = CanvasLayout::mappingFor (*this);

    if (mapping.toWindow (titleArea).contains (event.getPosition()))
    {
        clearHover();
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    const auto design = mapping.toDesign (event.position);
    const int band = bandLabelAt (design);

    if (band != hoveredBand)
    {
        hoveredBand = band;
        CanvasLayout::repaintDesignArea (*this, CanvasLayout::labelRepaintArea);
    }

    setMouseCursor (hoveredBand >= 0 || isInGraph (design) ? juce::MouseCursor::PointingHandCursor
                                                           : juce::MouseCursor::NormalCursor);
}

void KorvalentAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    hoveredBand = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    CanvasLayout::repaintDesignArea (*this, CanvasLayout::labelRepaintArea);
}

void KorvalentAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // The backdrop takes presses while the popup is open; nothing underneath reacts.
    if (infoPopupOpen)
        return;

    const auto mapping = CanvasLayout::mappingFor (*this);

    if (mapping.toWindow (titleArea).contains (event.getPosition()))
    {
        // The host's own bypass holds lastBlockBypassed; a click then turns the parameter off,
        // which is what lets the sound through again once the host releases it.
        const bool bypassed = DisplayReaders::readBypassed (processorRef);

        if (auto* bypass = processorRef.apvts.getParameter ("bypass"))
        {
            bypass->beginChangeGesture();
            bypass->setValueNotifyingHost (bypass->convertTo0to1 (bypassed ? 0.0f : 1.0f));
            bypass->endChangeGesture();
        }

        lastBypassed = DisplayReaders::readBypassed (processorRef);
        repaint();
        return;
    }

    const auto design = mapping.toDesign (event.position);
    const int band = bandLabelAt (design);

    if (band >= 0)
    {
        if (band == auditionedBand)
        {
            clearActiveBandAudition();
        }
        else
        {
            // The processor switches bands at once (with its own cross-fade): no stop in between.
            auditionedBand = band;
            auditionPhase = 0.0f;
            processorRef.activeBandAudition.store (band, std::memory_order_relaxed);
            showStatusMessage (StatusMessages::audition (band));
            CanvasLayout::repaintDesignArea (*this, CanvasLayout::labelRepaintArea);
            CanvasLayout::repaintDesignArea (*this, CanvasLayout::graphRepaintArea);
        }

        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    if (isInGraph (design))
    {
        const bool enabled = ! processorRef.perceptualTruthEnabled.load (std::memory_order_relaxed);
        processorRef.perceptualTruthEnabled.store (enabled, std::memory_order_relaxed);

        // Both copies zero, so the columns vanish now and no tick sees a change to paint.
        if (! enabled)
        {
            truthArrays = {};
            lastDrawnTruthArrays = {};
            hasTruthData = false;
        }

        showStatusMessage (StatusMessages::truthGraph (enabled));
        CanvasLayout::repaintDesignArea (*this, CanvasLayout::graphRepaintArea);
    }
}

//==============================================================================
bool KorvalentAudioProcessorEditor::DotOnlySlider::isInsideDot (float x, float y) const
{
    const auto dot = dotGeometry (*this);
    const float dx = x - dot.centreX;
    const float dy = y - dot.centreY;
    return dx * dx + dy * dy <= dot.grabRadius * dot.grabRadius;
}

void KorvalentAudioProcessorEditor::DotOnlySlider::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (isInsideDot (event.position.x, event.position.y) ? juce::MouseCursor::DraggingHandCursor
                                                                     : juce::MouseCursor::NormalCursor);
}

// A press away from the dot does nothing: the value never jumps to the pointer. A press on it
// opens the drag's change gesture (through the slider's drag notification, which its attachment
// passes on to the parameter), so that hosts record the drag in touch and latch automation.
void KorvalentAudioProcessorEditor::DotOnlySlider::mouseDown (const juce::MouseEvent& event)
{
    endDragGesture();
    dragging = isInsideDot (event.position.x, event.position.y);

    if (dragging)
    {
        grabOffset = event.position.x - dotGeometry (*this).centreX;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        dragGesture.emplace (*this);
    }
}

void KorvalentAudioProcessorEditor::DotOnlySlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging || ! (getMinimum() < getMaximum()))
        return;

    const auto dot = dotGeometry (*this);
    const float p = (event.position.x - grabOffset - dot.inset) / dot.track;
    setValue (valueAtProportion (*this, p), juce::sendNotificationSync);
}

// The framework delivers a double-click after this release, and its reset to the double-click
// value announces a gesture of its own; the press's gesture is closed by then.
void KorvalentAudioProcessorEditor::DotOnlySlider::mouseUp (const juce::MouseEvent& event)
{
    dragging = false;
    endDragGesture();
    mouseMove (event);
}

// The whole rectangle takes presses, so a press beside the dot does not fall through.
bool KorvalentAudioProcessorEditor::DotOnlySlider::hitTest (int, int) { return acceptsPresses (*this); }

//==============================================================================
void KorvalentAudioProcessorEditor::ColourDragSlider::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void KorvalentAudioProcessorEditor::ColourDragSlider::mouseDown (const juce::MouseEvent& event)
{
    dragging = true;
    dragStartY = event.position.y;
    dragStartProportion = valueProportion (*this);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    dragGesture.emplace (*this); // ends a gesture left open first
}

// Upward raises the value; 92 % of the panel's height (at least 64 pixels) sweeps the range.
void KorvalentAudioProcessorEditor::ColourDragSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging || ! (getMinimum() < getMaximum()))
        return;

    const float travel = juce::jmax (0.92f * (float) getHeight(), 64.0f);
    const float p = (dragStartY - event.position.y) / travel + dragStartProportion;
    setValue (valueAtProportion (*this, p), juce::sendNotificationSync);
}

void KorvalentAudioProcessorEditor::ColourDragSlider::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    endDragGesture();
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

bool KorvalentAudioProcessorEditor::ColourDragSlider::hitTest (int, int) { return acceptsPresses (*this); }
