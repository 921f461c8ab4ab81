#pragma once

// Driving an open editor the way the framework would: synthetic mouse events handed to a
// component's handlers, button clicks after checking the button is what a press there would hit,
// and the timer tick's countdown and slot-cache steps. Message thread (the test's main thread).

#include <gtest/gtest.h>

#include "editor/CanvasLayout.h"
#include "editor/PluginEditor.h"
#include "editor/paint/Painters.h"
#include "processor/PluginProcessor.h"

namespace editortest
{
// An event at `position` in `target`'s own coordinates, from the desktop's main mouse source.
inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position, int clicks = 1,
                                      juce::Point<float> downPosition = { -1.0f, -1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = downPosition.x < 0.0f ? position : downPosition;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             down, now, clicks, down != position);
}

// A press and release at a point of the editor given in design units, delivered to whatever
// component the framework would deliver it to.
inline juce::Component* componentAtDesignPoint (KorvalentAudioProcessorEditor& editor, juce::Point<float> design)
{
    const auto mapping = CanvasLayout::mappingFor (editor);
    return editor.getComponentAt (mapping.toWindow (design).roundToInt());
}

inline void pressEditorAt (KorvalentAudioProcessorEditor& editor, juce::Point<float> design)
{
    const auto mapping = CanvasLayout::mappingFor (editor);
    const auto position = mapping.toWindow (design);
    ASSERT_EQ (editor.getComponentAt (position.roundToInt()), &editor) << "a child takes the press at " << design.toString();
    editor.mouseDown (mouseEventAt (editor, position));
    editor.mouseUp (mouseEventAt (editor, position));
}

inline void moveOverEditor (KorvalentAudioProcessorEditor& editor, juce::Point<float> design)
{
    editor.mouseMove (mouseEventAt (editor, CanvasLayout::mappingFor (editor).toWindow (design)));
}

// A click on a button: it must be showing and be what a press at its centre reaches.
inline void clickButton (KorvalentAudioProcessorEditor& editor, juce::Button& button)
{
    ASSERT_TRUE (button.isVisible()); // headless, nothing is "showing"
    const auto centre = editor.getLocalPoint (&button, button.getLocalBounds().getCentre());
    ASSERT_EQ (editor.getComponentAt (centre), &button);
    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();
}

// Timer ticks of 33 ms, run by hand.
inline void tick (KorvalentAudioProcessorEditor& editor, int ticks = 1)
{
    for (int i = 0; i < ticks; ++i)
        editor.timerCallback();
}

// The status line's text as the painter shows it.
inline juce::String statusText (const KorvalentAudioProcessorEditor& editor) { return statusLineText (editor); }
} // namespace editortest
