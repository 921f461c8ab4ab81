/*
 * Checks what prepareToPlay, reset and releaseResources leave in the processor: rate-derived
 * lengths and coefficients, the bypass ramp, the mastering-mode hand-over with its latency, and
 * emptied delay lines. Each test builds a fresh processor with makeProcessor, sets parameters
 * before or after preparation, and drives it with runBlock. Most assertions read the processor's
 * internal fields directly rather than only its audio output.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <cmath>
#include <limits>

using namespace korvalent::testing;

namespace
{
// Feeds silent 256-sample blocks until modeTransitionActive clears, so a test can continue with
// the new mode fully in force.
void runUntilTransitionEnds (KorvalentAudioProcessor& processor)
{
    // The guard bounds the loop at 100 blocks; a transition that never ends fails the test instead
    // of hanging it.
    for (int guard = 0; guard < 100; ++guard)
    {
        runBlock (processor, constantSignal (256, 0.0));

        if (! processor.modeTransitionActive)
            return;
    }

    FAIL() << "transition never ended";
}
} // namespace

TEST (Preparation, RateDependentLengthsAndCoefficients)
{
    struct Case
    {
        double hostRate;
        double engineRate;
        int transitionLength;
        int rampLength;
        int publishInterval;
        double fadeCoefficient;
    };

    // The table expects 529 and 576 as 0.012 of the host rate, 441 and 480 as 0.01, and 368 and
    // 400 as the rate over 120, rounded. Host 500 runs the engine at 1000 and host 768000 at
    // 384000, with transition lengths held between 128 and 4096. A zero or NaN rate gives a zero
    // ramp, an interval of 1 and a coefficient of 1.
    const Case cases[] {
        { 44100.0, 44100.0, 529, 441, 368, 1.0 - std::exp (-1.0 / 44.1) },
        { 48000.0, 48000.0, 576, 480, 400, 1.0 - std::exp (-1.0 / 48.0) },
        { 500.0, 1000.0, 128, 5, 4, 1.0 - std::exp (-2.0) },
        { 768000.0, 384000.0, 4096, 7680, 6400, 1.0 - std::exp (-1.0 / 768.0) },
        { 0.0, 1000.0, 128, 0, 1, 1.0 },
        { std::numeric_limits<double>::quiet_NaN(), 1000.0, 128, 0, 1, 1.0 },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        processor->prepareToPlay (c.hostRate, 512);

        EXPECT_EQ (processor->dsp.engineSampleRate, c.engineRate) << "rate " << c.hostRate;
        EXPECT_EQ (processor->modeTransitionLength, c.transitionLength) << "rate " << c.hostRate;
        EXPECT_EQ (processor->bypassRamp.length, c.rampLength) << "rate " << c.hostRate;
        EXPECT_EQ (processor->publishInterval, c.publishInterval) << "rate " << c.hostRate;
        // Preparation leaves the countdown at zero, so the first block publishes at once.
        EXPECT_EQ (processor->publishCountdown, 0) << "rate " << c.hostRate;
        EXPECT_NEAR (processor->auditionFadeCoefficient, c.fadeCoefficient, 1.0e-12) << "rate " << c.hostRate;

        // Every block still works, whatever the rate.
        runBlock (*processor, constantSignal (64, 0.25));
    }
}

TEST (Preparation, BypassRampStartsSettledOnTheCurrentSwitch)
{
    for (bool bypassed : { false, true })
    {
        auto processor = makeProcessor();
        // The bypass switch and the audition state are set before preparation, so the test sees
        // what prepareToPlay does to existing state: the ramp settles on the switch and any
        // audition is cleared.
        setParameter (*processor, "bypass", bypassed ? 1.0f : 0.0f);
        processor->activeBandAudition = 2;
        processor->auditionNormalWeight = 0.3;
        processor->prepareToPlay (44100.0, 512);

        const double expected = bypassed ? 1.0 : 0.0;
        EXPECT_EQ (processor->bypassRamp.current, expected);
        EXPECT_EQ (processor->bypassRamp.target, expected);
        EXPECT_EQ (processor->bypassRamp.countdown, 0);
        EXPECT_EQ (processor->activeBandAudition.load(), -1);
        EXPECT_EQ (processor->auditionNormalWeight, 1.0);
    }
}

// Asks for mastering mode before the first preparation. The filters first take the Live values, 45
// and 18500 Hz, and only a second preparation puts the Master values, 32 and 20000 Hz, in force.
TEST (Preparation, FirstPreparationUsesLiveCoefficientsSecondKeepsMasterMode)
{
    auto processor = makeProcessor();
    setParameter (*processor, "masteringMode", 1.0f);

    // Master mode only comes into force with the hand-over, after the filters
    // were made neutral for Live mode.
    processor->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor->masteringModeActive.load());
    EXPECT_EQ (processor->dsp.smoothedHpfCutoffHz, 45.0);
    EXPECT_EQ (processor->dsp.smoothedLpfCutoffHz, 18500.0);

    // Latency is zeroed first so the assertion shows the second preparation reporting 448 samples
    // itself.
    processor->setLatencySamples (0);
    processor->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor->masteringModeActive.load());
    EXPECT_FALSE (processor->modeTransitionActive);
    EXPECT_EQ (processor->getLatencySamples(), 448);
    EXPECT_EQ (processor->dsp.smoothedHpfCutoffHz, 32.0);
    EXPECT_EQ (processor->dsp.smoothedLpfCutoffHz, 20000.0);
}

TEST (Preparation, SecondPreparationAfterASwitchKeepsTheModeInForce)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor->getLatencySamples(), 0);

    setParameter (*processor, "masteringMode", 1.0f);
    runUntilTransitionEnds (*processor);
    ASSERT_TRUE (processor->masteringModeActive.load());

    // A different rate proves that re-preparing keeps a mode reached through a completed
    // transition, along with its 448-sample latency.
    processor->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (processor->masteringModeActive.load());
    EXPECT_FALSE (processor->modeTransitionActive);
    EXPECT_EQ (processor->targetLatencySamples.load(), 448);
    EXPECT_EQ (processor->getLatencySamples(), 448);
}

TEST (Preparation, ResetCancelsATransitionAndPublishesOnTheNextSample)
{
    auto processor = makeProcessor();
    setParameter (*processor, "bypass", 1.0f);
    processor->prepareToPlay (48000.0, 512);

    setParameter (*processor, "masteringMode", 1.0f);
    // At 48000 Hz the transition lasts 576 samples, so after 300 it is still running when reset is
    // called.
    runBlock (*processor, constantSignal (300, 1.0));
    ASSERT_TRUE (processor->modeTransitionActive);

    processor->activeBandAudition = 1;
    processor->dsp.smoothedLowMidCentreHz = 600.0;
    processor->reset();

    EXPECT_FALSE (processor->modeTransitionActive);
    EXPECT_TRUE (processor->modeTransitionFadingIn);
    EXPECT_EQ (processor->modeTransitionPosition, 0);
    EXPECT_FALSE (processor->pendingMasteringMode);
    EXPECT_FALSE (processor->masteringModeActive.load());
    EXPECT_EQ (processor->publishCountdown, processor->publishInterval - 1);
    EXPECT_EQ (processor->activeBandAudition.load(), -1);
    // The low-mid centre goes back to 362 Hz, whatever the smoothed value was before.
    EXPECT_EQ (processor->currentLowMidCentreHz.load(), 362.0f);

    // The next block starts on the mode in force at full gain; the switch still
    // pending in the parameter starts a fresh transition from there.
    const auto out = runBlock (*processor, constantSignal (4, 1.0))[0];
    // Bypass is on, so a full-gain start passes the input through unchanged.
    EXPECT_NEAR (out[0], 1.0, 1.0e-12);
    EXPECT_FALSE (processor->masteringModeActive.load());
    EXPECT_EQ (processor->publishCountdown, 3);
}

TEST (Preparation, ReleaseInMasterModeEmptiesTheDelayLines)
{
    auto processor = makeProcessor();
    setParameter (*processor, "masteringMode", 1.0f);
    setParameter (*processor, "bypass", 1.0f);
    processor->prepareToPlay (48000.0, 512);

    // 1000 samples of 1.0 fill the lookahead and post delay lines before the release.
    runBlock (*processor, constantSignal (1000, 1.0));
    processor->releaseResources();

    EXPECT_EQ (processor->lookaheadIndex, 0);
    EXPECT_EQ (processor->postDelayIndex, 0);

    const auto out = runBlock (*processor, constantSignal (600, 0.25))[0];

    // In master mode, output lags the input by 448 samples; zeros over that span prove the release
    // emptied the delay lines.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], i < 448 ? 0.0 : 0.25, 1.0e-12) << "sample " << i;
}
