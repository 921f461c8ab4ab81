// STAND-INS for the editor's member functions still to come: the mouse handlers and custom
// sliders, the 33 ms poll, the button actions and the painting. Each unit that builds one of
// these deletes its stand-in here. Until then the sliders behave as plain JUCE sliders, the
// buttons do nothing beyond their parameter binding, and paint draws the background and the
// canvas frame so the canvas can be seen in place.

#include "editor/PluginEditor.h"

#include "editor/CanvasLayout.h"

// Mouse handling.
void KorvalentAudioProcessorEditor::mouseMove (const juce::MouseEvent&) {}
void KorvalentAudioProcessorEditor::mouseExit (const juce::MouseEvent&) {}
void KorvalentAudioProcessorEditor::mouseDown (const juce::MouseEvent&) {}

void KorvalentAudioProcessorEditor::DotOnlySlider::mouseMove (const juce::MouseEvent& e) { juce::Slider::mouseMove (e); }
void KorvalentAudioProcessorEditor::DotOnlySlider::mouseDown (const juce::MouseEvent& e) { juce::Slider::mouseDown (e); }
void KorvalentAudioProcessorEditor::DotOnlySlider::mouseDrag (const juce::MouseEvent& e) { juce::Slider::mouseDrag (e); }
void KorvalentAudioProcessorEditor::DotOnlySlider::mouseUp (const juce::MouseEvent& e) { juce::Slider::mouseUp (e); }
bool KorvalentAudioProcessorEditor::DotOnlySlider::hitTest (int x, int y) { return juce::Slider::hitTest (x, y); }

void KorvalentAudioProcessorEditor::ColourDragSlider::mouseMove (const juce::MouseEvent& e) { juce::Slider::mouseMove (e); }
void KorvalentAudioProcessorEditor::ColourDragSlider::mouseDown (const juce::MouseEvent& e) { juce::Slider::mouseDown (e); }
void KorvalentAudioProcessorEditor::ColourDragSlider::mouseDrag (const juce::MouseEvent& e) { juce::Slider::mouseDrag (e); }
void KorvalentAudioProcessorEditor::ColourDragSlider::mouseUp (const juce::MouseEvent& e) { juce::Slider::mouseUp (e); }
bool KorvalentAudioProcessorEditor::ColourDragSlider::hitTest (int x, int y) { return juce::Slider::hitTest (x, y); }

// The poll.
void KorvalentAudioProcessorEditor::timerCallback() {}

// Button actions (the info button and the backdrop are already built: PluginEditor.cpp).
void KorvalentAudioProcessorEditor::masteringModeChanged() {}
void KorvalentAudioProcessorEditor::lowFocusChanged() {}
void KorvalentAudioProcessorEditor::autoMatchChanged() {}
void KorvalentAudioProcessorEditor::slotButtonClicked (int) {}
void KorvalentAudioProcessorEditor::copyClicked() {}
void KorvalentAudioProcessorEditor::resetClicked() {}
void KorvalentAudioProcessorEditor::websiteClicked() {}
void KorvalentAudioProcessorEditor::manualClicked() {}
void KorvalentAudioProcessorEditor::popupButtonStateChanged() {}

// Painting.
void KorvalentAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF010403));

    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (CanvasLayout::mappingFor (*this).transform());
    g.setColour (juce::Colour (0xFF020605));
    g.fillRoundedRectangle ({ 12.0f, 12.0f, 876.0f, 536.0f }, 5.0f);
    g.setColour (juce::Colour (0x942D3935));
    g.drawRoundedRectangle ({ 12.5f, 12.5f, 875.0f, 535.0f }, 5.0f, 1.0f);
}

void KorvalentAudioProcessorEditor::paintOverChildren (juce::Graphics&) {}
