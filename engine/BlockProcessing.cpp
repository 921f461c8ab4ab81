// The audio thread's road through one block. No lock, no allocation, no wait:
// everything touched here is a fixed-size member of the processor.

#include "processor/PluginProcessor.h"
#include "processor/RawParameterValues.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double outputLimit = 16.0;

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

double nextBypassRampValue (KorvalentAudioProcessor::LinearRamp& ramp) noexcept
{
    if (ramp.countdown <= 0)
        return ramp.target;

    --ramp.countdown;
    // The last step lands exactly on the target, free of accumulated rounding.
    ramp.current = ramp.countdown == 0 ? ramp.target : ramp.current + ramp.step;
    return ramp.current;
}

// Nothing non-finite or runaway ever leaves the plug-in.
double safeOutput (double value) noexcept
{
    if (! std::isfinite (value))
        return 0.0;

    return std::clamp (value, -outputLimit, outputLimit);
}

// Every input sample passes here before anything else sees it: a non-finite sample counts
// as silence, and a finite one is bounded far above any real signal so that no filter or
// analysis state can overflow; ordinary audio passes bit for bit.
constexpr double inputLimit = 1.0e6;

double boundedInput (double value) noexcept
{
    if (! std::isfinite (value))
        return 0.0;

    return std::clamp (value, -inputLimit, inputLimit);
}

struct StereoPair
{
    double left = 0.0;
    double right = 0.0;
};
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
            // Turning on clears the analyser's state; turning off zeroes its published arrays.
        }
    }

    const bool mono = numChannels == 1;
    SampleType* leftChannel = buffer.getWritePointer (0);
    SampleType* rightChannel = mono ? nullptr : buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const double inLeft = boundedInput (static_cast<double> (leftChannel[i]));
        const double inRight = mono ? inLeft : boundedInput (static_cast<double> (rightChannel[i]));

        const double transitionGain = advanceMasteringModeTransition();

        // Band audition cross-fade: five weights glide toward the selection and
        // stay normalised, so switching bands never dips or doubles the level.
        const int auditioned = activeBandAudition.load (std::memory_order_relaxed);
        const bool noneAuditioned = auditioned < 0 || auditioned > 3;
        const double fade = auditionFadeCoefficient;

        auditionNormalWeight += fade * ((noneAuditioned ? 1.0 : 0.0) - auditionNormalWeight);

        for (int k = 0; k < 4; ++k)
        {
            auto& weight = auditionBandWeights[static_cast<size_t> (k)];
            weight += fade * ((auditioned == k ? 1.0 : 0.0) - weight);
        }

        double weightSum = auditionNormalWeight;

        for (const auto weight : auditionBandWeights)
            weightSum += weight;

        if (weightSum > 1.0e-9)
        {
            auditionNormalWeight /= weightSum;

            for (auto& weight : auditionBandWeights)
                weight /= weightSum;
        }

        if (noneAuditioned && auditionNormalWeight > 0.999999)
        {
            auditionNormalWeight = 1.0;
            auditionBandWeights.fill (0.0);
        }

        double bandWeightSum = 0.0;

        for (const auto weight : auditionBandWeights)
            bandWeightSum += weight;

        const bool auditionActive = bandWeightSum > 1.0e-6;

        if (auditionActive != dsp.auditionActive)
        {
            dsp.auditionActive = auditionActive;

            if (! auditionActive)
                dsp.clearAuditionState();
        }

        // Engine input: the live input, or in Master mode the input 192 samples
        // ago, with wet and dry then delayed 256 samples more.
        StereoPair wet { inLeft, inRight };
        StereoPair dry { inLeft, inRight };

        if (masteringModeActive.load (std::memory_order_relaxed))
        {
            dsp.lookaheadInputLevel = std::clamp (0.5 * (std::abs (inLeft) + std::abs (inRight)), 0.0, 1.0e6);
            dsp.lookaheadLevelFresh = true;

            // The low-pass preview and the transient detector see the undelayed input here.

            const auto p = static_cast<size_t> (std::clamp (lookaheadIndex, 0, lookaheadLength - 1));
            const StereoPair delayed { lookaheadRing[0][p], lookaheadRing[1][p] };
            lookaheadRing[0][p] = inLeft;
            lookaheadRing[1][p] = inRight;
            lookaheadIndex = (static_cast<int> (p) + 1) % lookaheadLength;

            wet = delayed;
            dsp.processSample (wet.left, wet.right);
            processMasteringLookahead (delayed.left, delayed.right, wet.left, wet.right, dry.left, dry.right);
        }
        else
        {
            dsp.processSample (wet.left, wet.right);
        }

        const auto& outputs = dsp.auditionOutputs;
        const double rampValue = nextBypassRampValue (bypassRamp);

        if (mono)
        {
            double wetMono = auditionNormalWeight * 0.5 * (wet.left + wet.right);

            if (auditionActive)
                for (size_t k = 0; k < 4; ++k)
                    wetMono += auditionBandWeights[k] * 0.5 * (outputs[k] + outputs[k + 4]);

            const double dryMono = 0.5 * (dry.left + dry.right);
            const double out = safeOutput (transitionGain * (wetMono + rampValue * (dryMono - wetMono)));

            // The analyser takes (float) out on both inputs here.

            leftChannel[i] = static_cast<SampleType> (out);
        }
        else
        {
            wet.left *= auditionNormalWeight;
            wet.right *= auditionNormalWeight;

            if (auditionActive)
            {
                for (size_t k = 0; k < 4; ++k)
                {
                    wet.left += auditionBandWeights[k] * outputs[k];
                    wet.right += auditionBandWeights[k] * outputs[k + 4];
                }
            }

            const double outLeft = safeOutput (transitionGain * (wet.left + rampValue * (dry.left - wet.left)));
            const double outRight = safeOutput (transitionGain * (wet.right + rampValue * (dry.right - wet.right)));

            // The analyser takes (float) outLeft and (float) outRight here.

            leftChannel[i] = static_cast<SampleType> (outLeft);
            rightChannel[i] = static_cast<SampleType> (outRight);
        }

        if (++publishCountdown >= publishInterval)
        {
            publishCountdown = 0;
            // The display record is published here.
        }
    }

    for (int channel = 2; channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    refreshCurrentSmartCentres();
}

template void KorvalentAudioProcessor::processBuffer<float> (juce::AudioBuffer<float>&, bool);
template void KorvalentAudioProcessor::processBuffer<double> (juce::AudioBuffer<double>&, bool);
