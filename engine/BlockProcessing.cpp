#include "processor/PluginProcessor.h"

void KorvalentAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const bool bypassed = bypassParameter != nullptr && bypassParameter->load() >= 0.5f;
    processBuffer (buffer, bypassed);
}

void KorvalentAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    const bool bypassed = bypassParameter != nullptr && bypassParameter->load() >= 0.5f;
    processBuffer (buffer, bypassed);
}

void KorvalentAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBuffer (buffer, true);
}

void KorvalentAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processBuffer (buffer, true);
}

template <typename SampleType>
void KorvalentAudioProcessor::processBuffer (juce::AudioBuffer<SampleType>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    lastBlockBypassed.store (bypassed, std::memory_order_relaxed);

    // The signal engine is not wired in yet: audio passes through, extra channels are silenced.
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

template void KorvalentAudioProcessor::processBuffer<float> (juce::AudioBuffer<float>&, bool);
template void KorvalentAudioProcessor::processBuffer<double> (juce::AudioBuffer<double>&, bool);
