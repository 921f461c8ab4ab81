#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KorvalentAudioProcessor;

// The plug-in window.
class KorvalentAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit KorvalentAudioProcessorEditor (KorvalentAudioProcessor& owner);
    ~KorvalentAudioProcessorEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvalentAudioProcessorEditor)
};
