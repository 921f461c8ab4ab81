// The audio thread's road through one block: block entry here, the per-sample loop in
// engine/SampleLoop.cpp. No lock, no allocation, no wait: everything touched is a
// fixed-size member of the processor.

#include "engine/EngineDispatch.h"
#include "processor/PluginProcessor.h"
#include "processor/RawParameterValues.h"

#include <type_traits>

namespace
{
// A flip of the bypass flag restarts the ramp from wherever it is.
void aimBypassRamp (KorvalentAudioProcessor::LinearRamp& ramp, double target) noexcept
{
    if (target == ramp.target)
        return;

    ramp.target = target;

    if (ramp.length <= 0)
    {
        ramp.current = target;
        ramp.countdown = 0;
        ramp.step = 0.0;
        return;
    }

    ramp.countdown = ramp.length;
    ramp.step = (target - ramp.current) / static_cast<double> (ramp.length);
}
} // namespace

void KorvalentAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBuffer (buffer, isSwitchOn (bypassParameter));
}

void KorvalentAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processBuffer (buffer, isSwitchOn (bypassParameter));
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
    // Decaying filters and delay lines must not fall into subnormal arithmetic;
    // the caller's floating-point mode comes back when this object goes.
    const juce::ScopedNoDenormals noDenormals;

    lastBlockBypassed.store (bypassed, std::memory_order_relaxed);

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (getTotalNumInputChannels() <= 0 || numChannels <= 0)
    {
        buffer.clear();
        return;
    }

    aimBypassRamp (bypassRamp, bypassed ? 1.0 : 0.0);

    handOverParameters();

    // The analyser runs only on the plain output: not while any band is heard alone
    // or the cross-fade is still moving. The gate holds for the whole block.
    {
        bool gate = perceptualTruthEnabled.load (std::memory_order_relaxed)
                    && activeBandAudition.load (std::memory_order_relaxed) < 0 && auditionNormalWeight >= 0.999999;

        for (const auto weight : auditionBandWeights)
            gate = gate && ! (weight > 1.0e-6);

        if (gate != perceptualTruthActive)
        {
            perceptualTruthActive = gate;

            // The analyser starts afresh; while it is off its published arrays read zero.
            if (gate)
                clearPerceptualTruthState();
            else
                zeroPublishedPerceptualTruth();
        }
    }

    // The per-sample loop, in the build chosen for this CPU.
    const auto& kernel = korvalent::activeEngineKernel();
    SampleType* left = buffer.getWritePointer (0);
    SampleType* right = numChannels == 1 ? nullptr : buffer.getWritePointer (1);

    if constexpr (std::is_same_v<SampleType, float>)
        kernel.runFloat (*this, left, right, numSamples);
    else
        kernel.runDouble (*this, left, right, numSamples);

    for (int channel = 2; channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    refreshCurrentSmartCentres();
}

template void KorvalentAudioProcessor::processBuffer<float> (juce::AudioBuffer<float>&, bool);
template void KorvalentAudioProcessor::processBuffer<double> (juce::AudioBuffer<double>&, bool);
