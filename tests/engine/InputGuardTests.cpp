// What reaches the engine from the host's input: non-finite samples count as silence
// and huge ones are bounded, before any stage (look-ahead and analysis included) sees them.

#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <cmath>
#include <limits>

using namespace korvalent::testing;

namespace
{
// Feeds a fixed stereo programme through fresh processors with the high-pass on and bass and mid
// moved, once with a 48-sample burst in place of the programme and once with a reference input,
// then compares every output sample and the per-block high-pass cutoff. A NaN and infinity burst
// must give bit-identical results to a burst of zeros. A huge burst must keep the output within
// ±16 and leave the last second within 1e-6 of the unburst run. Each check runs in both mastering
// settings and with float and double buffers.
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
// The burst starts half a second in at 48 kHz, partway through a 512-sample block (24000 / 512 =
// 46.875), and repeats the 4-value pattern 12 times.
constexpr size_t burstStart = 24000, burstLength = 48;

double programme (size_t n)
{
    const double t = static_cast<double> (n) / fs;
    return 0.25 * std::sin (2.0 * pi * 440.0 * t) + 0.2 * std::sin (2.0 * pi * 50.0 * t);
}

struct Run
{
    std::vector<double> left, right, cutoffHz;
};

// Runs `length` samples of the programme through a processor with the high-pass on and
// the bands moved, with `burst` (if given) in place of the programme in the burst window.
template <typename SampleType>
Run runProgramme (bool master, size_t length, const double* burst)
{
    auto processor = makeProcessor();
    setParameter (*processor, "masteringMode", master ? 1.0f : 0.0f);
    setParameter (*processor, "hpf", 1.0f);
    setParameter (*processor, "bass", 6.0f);
    setParameter (*processor, "mid", -4.0f);
    processor->prepareToPlay (fs, blockSize);

    Run run;
    juce::AudioBuffer<SampleType> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Lengths of 96000 and 384000 are not both whole numbers of blocks: 96000 / 512 = 187.5. The
    // last block can therefore run past `length`, and the checks never read the extra samples.
    for (size_t start = 0; start < length; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const size_t n = start + static_cast<size_t> (i);
            const bool inBurst = burst != nullptr && n >= burstStart && n < burstStart + burstLength;
            const double x = inBurst ? burst[(n - burstStart) % 4] : programme (n);
            buffer.setSample (0, i, static_cast<SampleType> (x));
            // During the burst the right channel is the sign-flipped value, so infinity arrives as
            // +inf on one side and -inf on the other. Outside it, the right channel is half the
            // left.
            buffer.setSample (1, i, static_cast<SampleType> (inBurst ? -x : 0.5 * x));
        }

        processor->processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            run.left.push_back (static_cast<double> (buffer.getSample (0, i)));
            run.right.push_back (static_cast<double> (buffer.getSample (1, i)));
            // The cutoff is read once per block and repeated for each of its samples.
            run.cutoffHz.push_back (processor->dsp.smoothedHpfCutoffHz);
        }

        // The analysis state must stay finite after every block, including those where the burst
        // passes through.
        EXPECT_TRUE (std::isfinite (processor->dsp.airIndex) && std::isfinite (processor->dsp.crestEnvelopes[1])
                     && std::isfinite (processor->dsp.lowEndSlowEnvelope) && std::isfinite (processor->dsp.levelSlowEnvelope));
    }

    return run;
}

template <typename SampleType>
void expectNonFiniteBurstIsSilence()
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nonFinite[4] = { nan, inf, -inf, nan };
    const double zeros[4] = {};
    constexpr size_t length = 2 * 48000;

    for (const bool master : { false, true })
    {
        const auto withBurst = runProgramme<SampleType> (master, length, nonFinite);
        const auto withSilence = runProgramme<SampleType> (master, length, zeros);

        // Exactly as if the burst had been silence: the same output, the same cutoff.
        for (size_t n = 0; n < length; ++n)
        {
            ASSERT_EQ (withBurst.left[n], withSilence.left[n]) << "master " << master << " sample " << n;
            ASSERT_EQ (withBurst.right[n], withSilence.right[n]) << "master " << master << " sample " << n;
            ASSERT_EQ (withBurst.cutoffHz[n], withSilence.cutoffHz[n]) << "master " << master << " sample " << n;
        }
    }
}

template <typename SampleType>
void expectHugeBurstIsBoundedAndForgotten (double huge)
{
    const double burst[4] = { huge, -huge, huge, huge };
    constexpr size_t length = 8 * 48000;

    for (const bool master : { false, true })
    {
        const auto withBurst = runProgramme<SampleType> (master, length, burst);
        const auto plain = runProgramme<SampleType> (master, length, nullptr);

        double worstTail = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            // The bound is checked over the whole run, the burst window included, and in both
            // channels.
            ASSERT_TRUE (std::abs (withBurst.left[n]) <= 16.0 && std::abs (withBurst.right[n]) <= 16.0)
                << "master " << master << " sample " << n;

            // The sound before the burst is untouched; long after it, it is the same again.
            if (n < burstStart)
            {
                ASSERT_EQ (withBurst.left[n], plain.left[n]) << "sample " << n;
            }
            // This covers the final second, which starts 336000 samples in, about seven seconds
            // after the burst ends.
            if (n >= length - 48000)
                worstTail = std::max (worstTail, std::abs (withBurst.left[n] - plain.left[n]));
        }

        EXPECT_LT (worstTail, 1.0e-6) << "master " << master << " burst " << huge;
    }
}
} // namespace

TEST (InputGuard, NonFiniteSamplesCountAsSilenceEverywhere)
{
    expectNonFiniteBurstIsSilence<double>();
    expectNonFiniteBurstIsSilence<float>();
}

TEST (InputGuard, HugeSamplesAreBoundedAndTheSoundRecovers)
{
    expectHugeBurstIsBoundedAndForgotten<double> (1.0e200);
    expectHugeBurstIsBoundedAndForgotten<double> (1.0e7);
    // 3.0e38 is just below the largest finite float, so the float buffer holds it as a finite
    // value.
    expectHugeBurstIsBoundedAndForgotten<float> (3.0e38);
}
