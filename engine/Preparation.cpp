// Preparation, reset and release. None of them allocates: every buffer is a
// fixed member, so any rate up to 384 kHz fits in the processor object.

#include "processor/PluginProcessor.h"
#include "processor/RawParameterValues.h"

#include <algorithm>
#include <cmath>

namespace
{
// The host's rate for the audition, bypass ramp and publishing interval: floored
// at 1 Hz (NaN included) and capped so every count derived from it fits an int.
double hostRateBasis (double sampleRate) noexcept { return sampleRate >= 1.0 ? std::min (sampleRate, 1.0e9) : 1.0; }
} // namespace

void KorvalentAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const double hostRate = hostRateBasis (sampleRate);

    // Clear, neutral filters, then the coefficients for the mode in force now.
    dsp.setSampleRate (sampleRate);
    dsp.clearEngineState();
    dsp.initialiseCoefficients();
    dsp.prepareCoefficients();

    preparePerceptualTruth (sampleRate);
    prepareMasteringProtection();

    // 12 ms each way, rounded half away from zero; fs * 12 / 1000 is exact where
    // 0.012 * fs could land just below a whole number.
    const auto transitionSamples = std::lround (dsp.engineSampleRate * 12.0 / 1000.0);
    modeTransitionLength = static_cast<int> (std::clamp (transitionSamples, 128L, 4096L));

    clearMasteringLookahead();

    auditionFadeCoefficient = 1.0 - std::exp (-1000.0 / hostRate);
    resetBandAudition();

    const bool bypassed = isSwitchOn (bypassParameter);
    bypassRamp.length = static_cast<int> (std::floor (hostRate / 100.0));
    bypassRamp.current = bypassed ? 1.0 : 0.0;
    bypassRamp.target = bypassRamp.current;
    bypassRamp.countdown = 0;
    bypassRamp.step = 0.0;

    resetVisualEqStates();

    publishInterval = static_cast<int> (std::max (1L, std::lround (hostRate / 120.0)));
    publishCountdown = 0;

    handOverParameters();
    refreshCurrentSmartCentres();

    const int latency = masteringModeActive.load (std::memory_order_relaxed) ? masteringLatencySamples : 0;
    targetLatencySamples.store (latency, std::memory_order_relaxed);
    setLatencySamples (latency);

    publishVisualEqState();
}

void KorvalentAudioProcessor::reset()
{
    dsp.clearEngineState();
    dsp.initialiseCoefficients();
    refreshCurrentSmartCentres();

    clearPerceptualTruthState();
    clearMasteringLookahead();
    resetBandAudition();

    // The first sample after a reset publishes a display record.
    publishCountdown = publishInterval >= 2 ? publishInterval - 1 : 0;

    // A running transition ends at once on the mode in force.
    modeTransitionActive = false;
    modeTransitionFadingIn = true;
    pendingMasteringMode = masteringModeActive.load (std::memory_order_relaxed);
    modeTransitionPosition = 0;
}

void KorvalentAudioProcessor::releaseResources() { clearMasteringLookahead(); }

void KorvalentAudioProcessor::resetBandAudition()
{
    activeBandAudition.store (-1, std::memory_order_relaxed);
    auditionNormalWeight = 1.0;
    auditionBandWeights.fill (0.0);

    if (dsp.auditionActive)
        dsp.clearAuditionState();
}
