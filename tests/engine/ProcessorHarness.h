#pragma once

// Small helpers for driving a KorvalentAudioProcessor block by block in tests.

#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace korvalent::testing
{
inline std::unique_ptr<KorvalentAudioProcessor> makeProcessor() { return std::make_unique<KorvalentAudioProcessor>(); }

// Sets a parameter to a plain (denormalised) value, the way host automation does.
inline void setParameter (KorvalentAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Runs one block through processBlock; each channel starts as a copy of `input`.
template <typename SampleType>
std::vector<std::vector<SampleType>> runBlock (KorvalentAudioProcessor& processor, const std::vector<SampleType>& input,
                                               int numChannels = 2)
{
    juce::AudioBuffer<SampleType> buffer (numChannels, static_cast<int> (input.size()));

    for (int channel = 0; channel < numChannels; ++channel)
        for (size_t i = 0; i < input.size(); ++i)
            buffer.setSample (channel, static_cast<int> (i), input[i]);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    std::vector<std::vector<SampleType>> output (static_cast<size_t> (numChannels));

    for (int channel = 0; channel < numChannels; ++channel)
        output[static_cast<size_t> (channel)].assign (buffer.getReadPointer (channel),
                                                      buffer.getReadPointer (channel) + buffer.getNumSamples());

    return output;
}

inline std::vector<double> constantSignal (size_t length, double value) { return std::vector<double> (length, value); }

inline std::vector<double> generatedSignal (size_t length, const std::function<double (size_t)>& sample)
{
    std::vector<double> signal (length);

    for (size_t i = 0; i < length; ++i)
        signal[i] = sample (i);

    return signal;
}
} // namespace korvalent::testing
