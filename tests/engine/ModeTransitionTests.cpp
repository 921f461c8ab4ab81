/*
 * Drives the Live/Master mode switch through advanceMasteringModeTransition and through whole
 * processed blocks, checking the gain it returns sample by sample. The expected shape is a
 * raised-cosine fade-out of halfLength samples, then a switch of mode and latency target at the
 * silent point, then silence while the new delay fills, then the mirrored fade-in. The tests also
 * cover a new request in the middle of either half, and the first update after construction, which
 * skips the fade. Finally they check that the real block path applies the same gains to a bypassed
 * signal, with no audible step at three sample rates.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <algorithm>
#include <cmath>

using namespace korvalent::testing;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int halfLength = 576; // 12 ms at 48 kHz

// Only masteringMode is set; every other field keeps the snapshot's default, so each update
// changes nothing but the mode request, 1 for Master and 0 for Live.
KorvalentAudioProcessor::DSPParameterSnapshot modeSnapshot (bool master)
{
    KorvalentAudioProcessor::DSPParameterSnapshot snapshot;
    snapshot.masteringMode = master ? 1.0f : 0.0f;
    return snapshot;
}

std::unique_ptr<KorvalentAudioProcessor> liveProcessorAt48k()
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

// Expected fade-out gain at a position: 1 at 0, 0.5 at 288, 0 at 576; the fade-in uses one minus
// it, so both halves meet smoothly at the silent point.
double fadeOutGain (int position) { return 0.5 * (1.0 + std::cos (pi * position / halfLength)); }
} // namespace

TEST (ModeTransition, SwitchesAtSilenceBetweenTwoRaisedCosineHalves)
{
    auto processor = liveProcessorAt48k();
    ASSERT_EQ (processor->modeTransitionLength, halfLength);

    processor->updateDSPParameters (modeSnapshot (true), true);
    ASSERT_TRUE (processor->modeTransitionActive);

    for (int i = 0; i < halfLength; ++i)
    {
        EXPECT_FALSE (processor->masteringModeActive.load()) << "sample " << i;
        const double gain = processor->advanceMasteringModeTransition();

        // The last fade-out sample must be exactly 0, not near it: the formula at position 575
        // still gives about 7.4e-6, so the code has to land on silence itself.
        if (i < halfLength - 1)
            ASSERT_NEAR (gain, fadeOutGain (i), 1.0e-12) << "sample " << i;
        else
            ASSERT_EQ (gain, 0.0);
    }

    // The switch happens on the silent sample, after exactly 576 calls: mode, engine flag and the
    // 448-sample latency target all change together.
    EXPECT_TRUE (processor->masteringModeActive.load());
    EXPECT_TRUE (processor->dsp.engineMasteringMode);
    EXPECT_EQ (processor->targetLatencySamples.load(), 448);

    // Silence holds until the input of the silent point leaves the 448-sample delay.
    for (int i = 0; i < 447; ++i)
        ASSERT_EQ (processor->advanceMasteringModeTransition(), 0.0) << "hold sample " << i;

    for (int i = 0; i < halfLength; ++i)
    {
        const double gain = processor->advanceMasteringModeTransition();

        // Counting the silent fade-out sample, 1 + 447 = 448 zero gains have come out, one for
        // each sample of the new delay.
        if (i < halfLength - 1)
            ASSERT_NEAR (gain, 1.0 - fadeOutGain (i), 1.0e-12) << "sample " << i;
        else
            ASSERT_EQ (gain, 1.0);
    }

    // After the 576th fade-in call the transition is over, and later calls keep returning 1.
    EXPECT_FALSE (processor->modeTransitionActive);
    EXPECT_EQ (processor->advanceMasteringModeTransition(), 1.0);

    // And back to Live: the latency target follows at the silent point.
    processor->updateDSPParameters (modeSnapshot (false), true);

    for (int i = 0; i < halfLength; ++i)
        processor->advanceMasteringModeTransition();

    // Live's latency target is 0, applied at the silent point after the same 576 fade-out calls.
    EXPECT_FALSE (processor->masteringModeActive.load());
    EXPECT_EQ (processor->targetLatencySamples.load(), 0);
}

TEST (ModeTransition, ReversalDuringFadeOutRisesFromTheCurrentGain)
{
    auto processor = liveProcessorAt48k();
    processor->updateDSPParameters (modeSnapshot (true), true);

    double gain = 1.0;

    for (int i = 0; i < 200; ++i)
        gain = processor->advanceMasteringModeTransition();

    processor->updateDSPParameters (modeSnapshot (false), true);

    // The next gain is the one the fade-out would have given: no jump.
    double next = processor->advanceMasteringModeTransition();
    // Reversal keeps the curve's position: the 201st call gives position 200, as an uninterrupted
    // fade-out would, and the gain climbs back from there.
    EXPECT_NEAR (next, fadeOutGain (200), 1.0e-12);
    EXPECT_LT (next, gain);
    // The raised cosine's steepest step is pi / (2 x 576), about 0.0027 per sample, so a
    // continuing curve stays within 0.01 of the previous gain.
    EXPECT_GT (next, gain - 0.01);

    // Once reversed the gain never falls, and the mode never switches, because the silent point
    // was never reached.
    while (processor->modeTransitionActive)
    {
        const double later = processor->advanceMasteringModeTransition();
        ASSERT_GE (later, next);
        next = later;
        ASSERT_FALSE (processor->masteringModeActive.load());
    }

    EXPECT_EQ (next, 1.0);
    EXPECT_FALSE (processor->dsp.engineMasteringMode);
    EXPECT_EQ (processor->targetLatencySamples.load(), 0);
}

TEST (ModeTransition, RequestDuringFadeInWaitsForTheNextTransition)
{
    auto processor = liveProcessorAt48k();
    processor->updateDSPParameters (modeSnapshot (true), true);

    // 586 calls pass the switch at 576; modeTransitionFadingIn already reads true here, even
    // though the gain is still in the silent hold.
    for (int i = 0; i < halfLength + 10; ++i)
        processor->advanceMasteringModeTransition();

    ASSERT_TRUE (processor->masteringModeActive.load());
    ASSERT_TRUE (processor->modeTransitionFadingIn);

    // Live again while fading in: the fade-in finishes in Master mode first.
    processor->updateDSPParameters (modeSnapshot (false), true);

    // The Live request made during the fade-in does not reverse it: the transition runs out in
    // Master mode.
    while (processor->modeTransitionActive)
        processor->advanceMasteringModeTransition();

    EXPECT_TRUE (processor->masteringModeActive.load());

    // Only a request made once the transition is idle starts a new fade-out toward Live.
    processor->updateDSPParameters (modeSnapshot (false), true);
    EXPECT_TRUE (processor->modeTransitionActive);
    EXPECT_FALSE (processor->modeTransitionFadingIn);
}

TEST (ModeTransition, FirstUpdateAfterConstructionAppliesMasterModeAtOnce)
{
    auto processor = makeProcessor();
    // Set before prepareToPlay, so preparation's first update applies Master mode at once, with no
    // fade and the 448-sample latency already reported to the host.
    setParameter (*processor, "masteringMode", 1.0f);
    processor->prepareToPlay (48000.0, 512);

    EXPECT_TRUE (processor->masteringModeInitialised);
    EXPECT_TRUE (processor->masteringModeActive.load());
    EXPECT_TRUE (processor->dsp.engineMasteringMode);
    EXPECT_FALSE (processor->modeTransitionActive);
    EXPECT_EQ (processor->targetLatencySamples.load(), 448);
    EXPECT_EQ (processor->getLatencySamples(), 448);
    EXPECT_EQ (processor->advanceMasteringModeTransition(), 1.0);
}

TEST (ModeTransition, BlockFadesTheDrySignalAndStartsMasterFromEmptyDelayLines)
{
    // Bypassed, so the output is the transition gain times the dry signal.
    auto processor = makeProcessor();
    setParameter (*processor, "bypass", 1.0f);
    processor->prepareToPlay (48000.0, 512);

    setParameter (*processor, "masteringMode", 1.0f);
    // 2 x 576 + 448 + 600 = 2200 samples in one block: the whole fade-out, hold and fade-in, plus
    // 600 samples at full gain.
    const auto out = runBlock (*processor, constantSignal (2 * halfLength + 448 + 600, 1.0))[0];

    for (int i = 0; i < halfLength - 1; ++i)
        ASSERT_NEAR (out[static_cast<size_t> (i)], fadeOutGain (i), 1.0e-12) << "sample " << i;

    // The silent point is the last fade-out sample; from it on the input enters
    // Master mode's empty delay lines, so 448 samples of silence come out first.
    const int silentPoint = halfLength - 1;

    for (int i = silentPoint; i < silentPoint + 448; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0) << "sample " << i;

    // The fade-in starts from gain 0 on the sample where that input comes out.
    const int fadeInStart = silentPoint + 448;

    // Samples 1023 to 1597 follow one minus the fade-out curve, starting from gain 0.
    for (int i = fadeInStart; i < fadeInStart + halfLength - 1; ++i)
        ASSERT_NEAR (out[static_cast<size_t> (i)], 1.0 - fadeOutGain (i - fadeInStart), 1.0e-12) << "sample " << i;

    // From sample 1598, the fade-in's last position, the dry signal passes at full gain to the end
    // of the 2200 samples.
    for (auto i = static_cast<size_t> (fadeInStart + halfLength - 1); i < out.size(); ++i)
        ASSERT_NEAR (out[i], 1.0, 1.0e-12) << "sample " << i;
}

TEST (ModeTransition, SwitchingBackAndForthMakesNoClick)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto processor = makeProcessor();
        setParameter (*processor, "hpf", 1.0f);
        setParameter (*processor, "bass", 6.0f);
        setParameter (*processor, "high", -3.0f);
        processor->prepareToPlay (rate, 512);

        // runFor rounds each run up to whole 512-sample blocks, so at 48 kHz one second is 94
        // blocks, 48128 samples. Each mode change therefore falls just after index second or 2 x
        // second, inside the window checked for it.
        const auto second = static_cast<size_t> (rate);
        std::vector<double> out;
        size_t n = 0;

        const auto runFor = [&] (size_t samples)
        {
            for (size_t done = 0; done < samples; done += 512)
            {
                // The phase comes from n, the count of samples already generated, so the sine runs
                // on without a jump from block to block.
                const auto input = generatedSignal (512,
                                                    [&] (size_t i)
                                                    { return 0.25 * std::sin (2.0 * pi * 440.0 * double (n + i) / rate); });
                n += 512;
                const auto block = runBlock (*processor, input)[0];
                out.insert (out.end(), block.begin(), block.end());
            }
        };

        const auto largestStep = [&out] (size_t from, size_t to)
        {
            double largest = 0.0;
            for (size_t i = from + 1; i < to; ++i)
                largest = std::max (largest, std::abs (out[i] - out[i - 1]));
            return largest;
        };

        runFor (second);
        // The reference step is taken over the settled second half of the first Live second; the
        // raw 0.25 sine at 440 Hz steps at most about 0.0144 per sample at 48 kHz.
        const double steadyStep = largestStep (second / 2, out.size());

        setParameter (*processor, "masteringMode", 1.0f);
        runFor (second);
        setParameter (*processor, "masteringMode", 0.0f);
        runFor (second);

        EXPECT_TRUE (processor->masteringModeActive.load() == false && ! processor->modeTransitionActive);
        // A switch passes if no sample-to-sample step in its second exceeds three times that
        // steady step.
        EXPECT_LT (largestStep (second, 2 * second), 3.0 * steadyStep) << "Live to Master at " << rate;
        EXPECT_LT (largestStep (2 * second, out.size()), 3.0 * steadyStep) << "Master to Live at " << rate;
    }
}
