// STAND-INS for the editor's member functions still to come: the mouse handlers and custom
// sliders, the button actions, the response graph, the utility row and the info popup. Each
// unit that builds one of these deletes its stand-in here. Until then the sliders behave as
// plain JUCE sliders, the buttons do nothing beyond their parameter binding, the graph is its
// bare panel, the utility row shows only the EQ BLEND slider and the popup draws nothing.

#include "editor/PluginEditor.h"

#include "editor/paint/Drawing.h"
#include "editor/paint/Painters.h"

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
void KorvalentAudioProcessorEditor::paintUtilityRow (juce::Graphics& g) { paintEqBlendSlider (g, *this); }

void KorvalentAudioProcessorEditor::paintInfoPopup (juce::Graphics&) {}
