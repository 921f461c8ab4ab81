/*
 * Tests for the processor's block path: the bypass ramp, clamping and zeroing of bad samples,
 * extra and missing channels, mono folding, what an empty block still publishes, Master-mode
 * bypass latency, audition cross-fades and floating-point mode handling. Most tests build
 * processors through the harness, set parameters before `prepareToPlay`, and drive them with
 * `runBlock`. The bypass and audition tests feed the same input to two identically configured
 * processors and treat the one that never switches as the wet signal to compare against.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <cmath>
#include <limits>

using namespace korvalent::testing;

namespace
{
constexpr double pi = 3.14159265358979323846;

// A signal with a DC part: with the high-pass on, the processed (wet) output
// differs from the dry input by about 0.5, so the bypass ramp is measurable.
std::vector<double> offsetSine (size_t length, size_t start = 0)
{
    // The sine is 60 Hz at 44.1 kHz, riding on a 0.5 offset with 0.3 amplitude. Sample i is taken
    // at index start + i, so a call with start = 441 carries on in phase from a 441-sample call
    // that began at 0.
    return generatedSignal (length,
                            [start] (size_t i)
                            {
                                const auto n = static_cast<double> (start + i);
                                return 0.5 + 0.3 * std::sin (2.0 * pi * 60.0 * n / 44100.0);
                            });
}

// Two processors with identical settings fed identical input: `reference` never
// bypasses, so its output is the wet signal that `subject` ramps away from.
struct TwinProcessors
{
    std::unique_ptr<KorvalentAudioProcessor> reference = makeProcessor();
    std::unique_ptr<KorvalentAudioProcessor> subject = makeProcessor();
    // Counts the samples fed so far. Each `run` continues the signal from here, so back-to-back
    // runs form one unbroken sine.
    size_t position = 0;

    TwinProcessors()
    {
        // Both processors get the same parameter and prepare calls in the same order. Their states
        // therefore stay identical until `subject` is told to bypass.
        for (auto* p : { reference.get(), subject.get() })
        {
            setParameter (*p, "hpf", 1.0f);
            p->prepareToPlay (44100.0, 512);
        }

        // One second of settling.
        for (int block = 0; block < 100; ++block)
            run (441);
    }

    // Returns the ramp value r_n = (subject - wet) / (dry - wet) of each sample.
    std::vector<double> run (size_t length)
    {
        const auto input = offsetSine (length, position);
        position += length;

        // Both processors receive the same input block. The reference's output is the wet value at
        // each sample.
        const auto wet = runBlock (*reference, input);
        const auto out = runBlock (*subject, input);

        std::vector<double> ramp (length);

        // A ramp value of 0 means `subject` still outputs the wet signal, and 1 means it outputs
        // the dry input. For example, a subject sample halfway between wet and dry gives 0.5.
        for (size_t i = 0; i < length; ++i)
            ramp[i] = (out[0][i] - wet[0][i]) / (input[i] - wet[0][i]);

        return ramp;
    }
};
} // namespace

TEST (BlockProcessing, BypassRampsToTheDryInputAlongAStraightLine)
{
    TwinProcessors twins;
    // Bypass is switched on only after the settling second, so the ramp begins at the first sample
    // of the next run.
    setParameter (*twins.subject, "bypass", 1.0f);

    const auto ramp = twins.run (1000);

    // The ramp takes 441 samples, which is 10 ms at 44.1 kHz. Sample i already carries (i + 1) /
    // 441, so sample 0 is at 1/441 and sample 440 reaches exactly 1.
    for (size_t i = 0; i < 441; ++i)
        ASSERT_NEAR (ramp[i], static_cast<double> (i + 1) / 441.0, 1.0e-9) << "sample " << i;

    // Once the ramp is done, the output must be the dry input to 1e-12, not merely close to it.
    for (size_t i = 441; i < ramp.size(); ++i)
        ASSERT_NEAR (ramp[i], 1.0, 1.0e-12) << "sample " << i;

    // With the ramp finished the output is the input, beyond full scale too.
    const std::vector<double> loud { 3.5, -12.25, 15.9, -15.99, 1.0001, 8.0, -1.5 };
    // These values stay inside ±16, the clamp bound checked further down, so they should pass
    // through unchanged on both output channels.
    const auto out = runBlock (*twins.subject, loud);

    for (size_t i = 0; i < loud.size(); ++i)
    {
        EXPECT_NEAR (out[0][i], loud[i], 1.0e-9);
        EXPECT_NEAR (out[1][i], loud[i], 1.0e-9);
    }
}

// Bypass is switched on, left for 100 samples, then switched off. The return must start from the
// value the ramp had reached, not jump back to the wet signal.
TEST (BlockProcessing, BypassFlippedBackMidRampReturnsFromTheValueReached)
{
    TwinProcessors twins;
    setParameter (*twins.subject, "bypass", 1.0f);
    twins.run (100);

    setParameter (*twins.subject, "bypass", 0.0f);
    const auto ramp = twins.run (500);

    // After 100 up-ramp samples, the last one carries 100/441, about 0.2268.
    const double reached = 100.0 / 441.0;

    // The way back also takes 441 samples, with a step of reached / 441. Sample 0 gives 0.2268 ×
    // 440/441 ≈ 0.2263, and sample 440 gives reached − reached = 0, which is why the exact-zero
    // check starts there.
    for (size_t i = 0; i < 440; ++i)
        ASSERT_NEAR (ramp[i], reached - reached * static_cast<double> (i + 1) / 441.0, 1.0e-9) << "sample " << i;

    for (size_t i = 440; i < ramp.size(); ++i)
        ASSERT_NEAR (ramp[i], 0.0, 1.0e-12) << "sample " << i;
}

TEST (BlockProcessing, BypassedBlockReportsItsFlag)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    juce::MidiBuffer midi;

    // The bypassed entry point must set the flag, and the normal entry point called next must
    // clear it again. Order matters: the second check relies on the flag having been set by the
    // first call.
    processor->processBlockBypassed (buffer, midi);
    EXPECT_TRUE (processor->lastBlockBypassed.load());

    processor->processBlock (buffer, midi);
    EXPECT_FALSE (processor->lastBlockBypassed.load());
}

TEST (BlockProcessing, OutputIsClampedAndNonFiniteSamplesBecomeZero)
{
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        double input;
        double expected;
    };

    // The output is limited to ±16 and NaN or ±inf becomes 0. The 15.5 case shows that values just
    // inside the limit are left alone.
    const Case cases[] {
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { inf, 0.0 },
        { -inf, 0.0 },
        { 20.0, 16.0 },
        { -20.0, -16.0 },
        { 15.5, 15.5 },
    };

    for (const auto& c : cases)
    {
        // Bypassed from the start, so the output is the input up to the clamp.
        for (bool doublePrecision : { true, false })
        {
            auto processor = makeProcessor();
            // Bypass is set before `prepareToPlay`, so no ramp plays and the first block is
            // already dry.
            setParameter (*processor, "bypass", 1.0f);
            processor->prepareToPlay (48000.0, 64);

            const std::vector<double> input (8, c.input);

            if (doublePrecision)
            {
                for (const auto& channel : runBlock (*processor, input))
                    for (auto sample : channel)
                        EXPECT_NEAR (sample, c.expected, 1.0e-9) << "input " << c.input;
            }
            else
            {
                // The float path gets the same cases. Its looser 1e-5 tolerance covers single
                // precision.
                const std::vector<float> floatInput (input.begin(), input.end());

                for (const auto& channel : runBlock (*processor, floatInput))
                    for (auto sample : channel)
                        EXPECT_NEAR (sample, c.expected, 1.0e-5) << "input " << c.input << " (float)";
            }
        }
    }
}

TEST (BlockProcessing, ChannelsFromTwoOnComeBackSilent)
{
    auto stereo = makeProcessor();
    auto wide = makeProcessor();

    for (auto* p : { stereo.get(), wide.get() })
    {
        setParameter (*p, "bass", 6.0f);
        setParameter (*p, "hpf", 1.0f);
        p->prepareToPlay (48000.0, 256);
    }

    const auto input = generatedSignal (256, [] (size_t i) { return 0.4 * std::sin (0.05 * static_cast<double> (i)); });
    const auto expected = runBlock (*stereo, input);

    // This buffer has four channels, while the reference run had two.
    juce::AudioBuffer<double> buffer (4, 256);

    // Channels 2 and 3 carry 0.7 and must come back as exact zeros. Exact equality on channels 0
    // and 1 shows the extra channels do not change the stereo result.
    for (int channel = 0; channel < 4; ++channel)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (channel, i, channel < 2 ? input[static_cast<size_t> (i)] : 0.7);

    juce::MidiBuffer midi;
    wide->processBlock (buffer, midi);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), expected[0][static_cast<size_t> (i)]);
        ASSERT_EQ (buffer.getSample (1, i), expected[1][static_cast<size_t> (i)]);
        ASSERT_EQ (buffer.getSample (2, i), 0.0);
        ASSERT_EQ (buffer.getSample (3, i), 0.0);
    }
}

// The mono processor must output the mean of the stereo engine's left and right, in both Live and
// Master mode, to 1e-12.
TEST (BlockProcessing, MonoOutputIsTheMeanOfTheEnginePair)
{
    for (bool master : { false, true })
    {
        auto mono = makeProcessor();
        auto stereo = makeProcessor();

        juce::AudioProcessor::BusesLayout monoLayout;
        monoLayout.inputBuses.add (juce::AudioChannelSet::mono());
        monoLayout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (mono->setBusesLayout (monoLayout));

        for (auto* p : { mono.get(), stereo.get() })
        {
            setParameter (*p, "bass", 6.0f);
            setParameter (*p, "mid", -4.0f);
            setParameter (*p, "hpf", 1.0f);
            setParameter (*p, "masteringMode", master ? 1.0f : 0.0f);
            p->prepareToPlay (48000.0, 512);
        }

        for (int block = 0; block < 4; ++block)
        {
            const auto input = generatedSignal (512,
                                                [block] (size_t i)
                                                {
                                                    // The index runs on across the four 512-sample
                                                    // blocks, so filter state carried between blocks is
                                                    // part of the comparison.
                                                    const auto n =
                                                        static_cast<double> (static_cast<size_t> (block) * 512 + i);
                                                    return 0.6 * std::sin (0.031 * n) + 0.2 * std::sin (0.47 * n);
                                                });

            // The third argument gives the channel count of the buffer `runBlock` builds.
            const auto monoOut = runBlock (*mono, input, 1);
            const auto stereoOut = runBlock (*stereo, input, 2);

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR (monoOut[0][i], 0.5 * (stereoOut[0][i] + stereoOut[1][i]), 1.0e-12)
                    << (master ? "Master" : "Live") << " block " << block << " sample " << i;
        }
    }
}

TEST (BlockProcessing, NoInputChannelsOrNoBufferChannelsGivesSilenceAndNoHandOver)
{
    // A host may force a layout the processor would refuse; the block path must cope.
    struct AnyLayoutProcessor : KorvalentAudioProcessor
    {
        // Accepting every layout lets the test set a disabled input bus that the stock processor
        // might refuse.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    AnyLayoutProcessor noInputs;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (noInputs.setBusesLayout (layout));
    ASSERT_EQ (noInputs.getTotalNumInputChannels(), 0);

    auto noChannels = makeProcessor();

    // The cast gives both list elements the same pointer type. Without it, the braced list in the
    // range-for could not be deduced.
    for (KorvalentAudioProcessor* p : { static_cast<KorvalentAudioProcessor*> (&noInputs), noChannels.get() })
    {
        p->prepareToPlay (48000.0, 64);
        setParameter (*p, "bass", 4.0f);
        // Seven is a marker value: if a block ran the hand-over, this count would move and
        // `targetGainDb[0]` would pick up the bass setting of 4.
        p->publishCountdown = 7;
    }

    // With no input channels, every output sample must be exactly 0.0 even though the input is
    // 0.5.
    const auto out = runBlock (noInputs, constantSignal (64, 0.5));

    for (const auto& channel : out)
        for (auto sample : channel)
            ASSERT_EQ (sample, 0.0);

    juce::AudioBuffer<float> empty (0, 64);
    juce::MidiBuffer midi;
    // A buffer with zero channels but 64 samples takes the same early path.
    noChannels->processBlock (empty, midi);

    for (KorvalentAudioProcessor* p : { static_cast<KorvalentAudioProcessor*> (&noInputs), noChannels.get() })
    {
        // Both processors must leave the engine target and the countdown untouched. That shows the
        // block returned before any hand-over.
        EXPECT_EQ (p->dsp.targetGainDb[0], 0.0);
        EXPECT_EQ (p->publishCountdown, 7);
    }
}

TEST (BlockProcessing, EmptyBlockStillHandsOverAndRefreshesTheCentres)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 64);

    setParameter (*processor, "bass", 2.0f);
    processor->dsp.smoothedLowMidCentreHz = 600.0;
    processor->dsp.smoothedMidCentreHz = 5000.0;

    // A zero-length block still copies the bass setting into the engine target and publishes the
    // smoothed centres. The low-mid value of 600 comes through as set, while the mid value of 5000
    // is expected to read back as 3250, so the published mid is not a plain copy.
    runBlock (*processor, std::vector<double> {});

    EXPECT_EQ (processor->dsp.targetGainDb[0], 2.0);
    EXPECT_EQ (processor->currentLowMidCentreHz.load(), 600.0f);
    EXPECT_EQ (processor->currentMidCentreHz.load(), 3250.0f);
}

TEST (BlockProcessing, NonFiniteEngineCentreNeverReachesTheSavedCentres)
{
    // The message thread copies these centres into memory slots and saved sessions.
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 64);
    processor->dsp.smoothedLowMidCentreHz = 400.0;
    processor->dsp.smoothedMidCentreHz = 2200.0;
    // This first empty block publishes finite centres, so the later non-finite block has previous
    // values to keep.
    runBlock (*processor, std::vector<double> {});

    processor->dsp.smoothedLowMidCentreHz = std::numeric_limits<double>::quiet_NaN();
    processor->dsp.smoothedMidCentreHz = std::numeric_limits<double>::infinity();
    // With NaN and infinity in the engine, the published centres must keep 400 and 2200.
    runBlock (*processor, std::vector<double> {});

    EXPECT_EQ (processor->currentLowMidCentreHz.load(), 400.0f);
    EXPECT_EQ (processor->currentMidCentreHz.load(), 2200.0f);
}

TEST (BlockProcessing, MasterModeBypassDelaysTheInputBy448Samples)
{
    auto processor = makeProcessor();
    setParameter (*processor, "masteringMode", 1.0f);
    setParameter (*processor, "bypass", 1.0f);
    // Bypass is set before prepare, so the output is the input with no ramp, only delayed.
    processor->prepareToPlay (48000.0, 500);

    // A linear ramp makes every sample distinct, so a wrong delay cannot match by accident. For
    // example, `output[448]` must equal `input[0]`, which is −0.5.
    const auto input = generatedSignal (2000, [] (size_t i) { return 0.001 * static_cast<double> (i) - 0.5; });
    std::vector<double> output;

    // Four 500-sample blocks mean the 448-sample delay has to carry samples across block
    // boundaries.
    for (size_t start = 0; start < input.size(); start += 500)
    {
        const std::vector<double> block (input.begin() + static_cast<std::ptrdiff_t> (start),
                                         input.begin() + static_cast<std::ptrdiff_t> (start + 500));
        const auto out = runBlock (*processor, block);
        output.insert (output.end(), out[0].begin(), out[0].end());
    }

    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_NEAR (output[i], i < 448 ? 0.0 : input[i - 448], 1.0e-12) << "sample " << i;
}

TEST (BlockProcessing, AuditionCrossFadeSettlesOnTheBandAndBack)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 48);
    const auto input = generatedSignal (48, [] (size_t i) { return 0.3 * std::sin (0.2 * static_cast<double> (i)); });

    // Each 48-sample block at 48 kHz is 1 ms, so the argument counts blocks. After every block the
    // normal weight plus the four band weights must sum to 1.
    auto runMilliseconds = [&] (int milliseconds)
    {
        for (int block = 0; block < milliseconds; ++block)
        {
            runBlock (*processor, input);

            double sum = processor->auditionNormalWeight;

            for (auto weight : processor->auditionBandWeights)
                sum += weight;

            ASSERT_NEAR (sum, 1.0, 1.0e-12);
        }
    };

    // Band index 2 is auditioned. Later the test sets −1, which returns to the normal output.
    processor->activeBandAudition = 2;
    runMilliseconds (40);

    EXPECT_LT (processor->auditionNormalWeight, 1.0e-9);
    EXPECT_NEAR (processor->auditionBandWeights[2], 1.0, 1.0e-9);
    EXPECT_TRUE (processor->dsp.auditionActive);
    EXPECT_FALSE (processor->perceptualTruthActive);

    // From one band to another the normal output stays out of the mix.
    processor->activeBandAudition = 0;
    // After a single block of band 0, that band's weight has started rising while the normal
    // output has not come back in between.
    runBlock (*processor, input);
    EXPECT_LT (processor->auditionNormalWeight, 1.0e-9);
    EXPECT_GT (processor->auditionBandWeights[0], 0.0);
    runMilliseconds (40);
    EXPECT_NEAR (processor->auditionBandWeights[0], 1.0, 1.0e-9);

    processor->activeBandAudition = -1;
    runMilliseconds (40);

    // Leaving audition must end with exact values: normal weight 1, band weights 0, band outputs
    // cleared and the engine's audition flag off.
    EXPECT_EQ (processor->auditionNormalWeight, 1.0);

    for (auto weight : processor->auditionBandWeights)
        EXPECT_EQ (weight, 0.0);

    EXPECT_FALSE (processor->dsp.auditionActive);

    for (auto value : processor->dsp.auditionOutputs)
        EXPECT_EQ (value, 0.0);

    // The analyser gate, held off during audition, opens again once audition ends.
    EXPECT_TRUE (processor->perceptualTruthActive);
}

TEST (BlockProcessing, AnalyserGateFollowsItsSwitch)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 32);
    const auto input = constantSignal (32, 0.1);

    // Each change to the switch shows up in the active flag after the next block.
    processor->perceptualTruthEnabled = false;
    runBlock (*processor, input);
    EXPECT_FALSE (processor->perceptualTruthActive);

    processor->perceptualTruthEnabled = true;
    runBlock (*processor, input);
    EXPECT_TRUE (processor->perceptualTruthActive);
}

TEST (BlockProcessing, CallerFloatingPointModeIsRestored)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 32);

    // The caller's mode is set to keep denormals. Both a normal block and a zero-channel block
    // must leave that mode as they found it.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    const auto before = juce::FloatVectorOperations::areDenormalsDisabled();

    runBlock (*processor, constantSignal (32, 0.1));
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);

    juce::AudioBuffer<float> empty (0, 32);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);
}

TEST (BlockProcessing, DenormalsAreFlushedInsideTheCall)
{
    // A tiny but normal input: every filter's first step lands in the subnormal range.
    const std::vector<double> tiny (64, 3.0e-307);
    // Counts subnormal values held in the high-pass, shelf and bell filter states.
    const auto subnormalStates = [] (const korvalent::KorvalentDSP& dsp)
    {
        int count = 0;
        for (const auto* states : { &dsp.hpfStates, &dsp.bassShelfStates, &dsp.highShelfStates })
            for (double s : *states)
                count += std::fpclassify (s) == FP_SUBNORMAL ? 1 : 0;
        for (double s : dsp.bellStates)
            count += std::fpclassify (s) == FP_SUBNORMAL ? 1 : 0;
        return count;
    };

    // Denormals are allowed in the calling thread, so any flushing must come from inside the block
    // call.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);

    // The fixture shows the hazard: the engine run outside the block call keeps subnormals.
    {
        auto processor = makeProcessor();
        setParameter (*processor, "bass", 4.0f);
        processor->prepareToPlay (48000.0, 64);
        double l = tiny[0], r = tiny[0];
        // Calling the engine's `processSample` directly skips the block entry point, which shows
        // the subnormals appear when nothing flushes them.
        processor->dsp.processSample (l, r);
        ASSERT_GT (subnormalStates (processor->dsp), 0);
    }

    // Inside processBlock they are flushed to zero, whatever the caller's mode.
    auto processor = makeProcessor();
    setParameter (*processor, "bass", 4.0f);
    processor->prepareToPlay (48000.0, 64);
    runBlock (*processor, tiny);
    // After `processBlock` no filter state is subnormal, yet the caller's mode is still the one
    // set above.
    EXPECT_EQ (subnormalStates (processor->dsp), 0);
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
}

TEST (BlockProcessing, AuditionMixIsTheWeightedNormalOutputPlusTheBandOutputs)
{
    // Twin processors on the same input; the reference never auditions, so its output is
    // the normal (wet) signal the subject cross-fades away from. One-sample blocks expose
    // the weights of every sample.
    auto reference = makeProcessor();
    auto subject = makeProcessor();
    for (auto* p : { reference.get(), subject.get() })
    {
        setParameter (*p, "bass", 3.0f);
        setParameter (*p, "mid", -2.0f);
        p->prepareToPlay (48000.0, 1);
    }

    // Counts samples so each one-sample step continues the sine's phase.
    size_t n = 0;
    const auto step = [&] (int audition)
    {
        subject->activeBandAudition = audition;
        const std::vector<double> input { 0.3 * std::sin (0.05 * static_cast<double> (n++)) };
        const auto wet = runBlock (*reference, input);
        const auto out = runBlock (*subject, input);

        const auto& outputs = subject->dsp.auditionOutputs;
        for (size_t channel = 0; channel < 2; ++channel)
        {
            // Each channel's output must be the normal weight times the wet sample plus each band
            // weight times that band's output. Bands 0–3 are held for the left channel and 4–7 for
            // the right, hence k + 4 × channel.
            double expected = subject->auditionNormalWeight * wet[channel][0];
            for (size_t k = 0; k < 4; ++k)
                expected += subject->auditionBandWeights[k] * outputs[k + 4 * channel];
            ASSERT_NEAR (out[channel][0], expected, 1.0e-12) << "sample " << n << " channel " << channel;
        }
    };

    // 480 one-sample blocks make 10 ms at 48 kHz without audition, so the check first covers the
    // plain mix.
    for (int i = 0; i < 480; ++i)
        step (-1);

    // 10 ms into auditioning the mid band the normal output has faded to nearly nothing.
    for (int i = 0; i < 480; ++i)
        step (2);
    EXPECT_LT (subject->auditionNormalWeight, 1.0e-4);

    // Back to the normal output: the mix returns to the wet signal exactly.
    for (int i = 0; i < 960; ++i)
        step (-1);
    EXPECT_EQ (subject->auditionNormalWeight, 1.0);
    // A further sample must match the reference bit for bit, not merely within tolerance.
    EXPECT_EQ (runBlock (*subject, std::vector<double> { 0.1 })[0][0], runBlock (*reference, std::vector<double> { 0.1 })[0][0]);
}
