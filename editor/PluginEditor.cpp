#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

KorvalentAudioProcessorEditor::KorvalentAudioProcessorEditor (KorvalentAudioProcessor& owner)
    : juce::GenericAudioProcessorEditor (owner)
{
}

KorvalentAudioProcessorEditor::~KorvalentAudioProcessorEditor() = default;
