// Master-mode band protection: the excess law and the block work on their own, then the
// whole path through processBlock (limits, transient detector, switching bands and modes,
// mono, a long boosted programme).

#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>

using namespace korvalent::testing;
using korvalent::MasteringProtection;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int latency = 448;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// A record prepared at 48 kHz (6000 blocks a second) with the given gains and colour.
MasteringProtection preparedProtection (std::array<double, 4> gainsDb, double colour)
{
    MasteringProtection m;
    m.prepare (48000.0);
    m.setInputs (gainsDb, colour);
    return m;
}

// One block of 8 samples whose sums are the given per-sample means and peaks, for band 0.
void feedBandBlock (MasteringProtection& m, double baseMean, double bandMean, double basePeak, double bandPeak,
                    double transientIndex = 0.0)
{
    m.baseEnergySum = 8.0 * baseMean;
    m.bandEnergySum[0] = 8.0 * bandMean;
    m.basePeak = basePeak;
    m.bandPeak[0] = bandPeak;
    m.transientBlockMax = transientIndex;
    m.finishBlock();
}

//==============================================================================
// A processor in Master mode at 48 kHz, driven block by block with a generated stereo signal.
struct MasterRun
{
    std::unique_ptr<KorvalentAudioProcessor> processor = makeProcessor();
    long position = 0;
    std::mt19937 random { 2024 };

    MasterRun (std::array<float, 4> gainsDb, float colour, bool mono = false)
    {
        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (processor->setBusesLayout (layout));
        }

        setGains (gainsDb, colour);
        setParameter (*processor, "masteringMode", 1.0f);
        processor->prepareToPlay (48000.0, 512);
    }

    void setGains (std::array<float, 4> gainsDb, float colour)
    {
        const char* ids[] = { "bass", "lowMid", "mid", "high" };
        for (size_t k = 0; k < 4; ++k)
            setParameter (*processor, ids[k], gainsDb[k]);
        setParameter (*processor, "colour", colour);
    }

    // Programme: a low tone, a mid tone and noise; left and right differ unless `equal`.
    std::pair<double, double> programme (double level, bool equal = false)
    {
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        const double t = static_cast<double> (position) / 48000.0;
        const double common = 0.5 * std::sin (2.0 * pi * 55.0 * t) + 0.3 * std::sin (2.0 * pi * 1800.0 * t);
        const double left = level * (common + 0.2 * noise (random));
        const double right = equal ? left : level * (0.8 * common + 0.2 * noise (random));
        return { left, right };
    }

    // Runs `samples` samples in blocks of `blockSize`, calling `afterBlock` after each.
    template <typename Source, typename After>
    std::vector<double> run (int samples, int blockSize, Source&& source, After&& afterBlock)
    {
        std::vector<double> leftOut;
        const int channels = processor->getTotalNumInputChannels();

        for (int done = 0; done < samples; done += blockSize)
        {
            const int n = std::min (blockSize, samples - done);
            juce::AudioBuffer<double> buffer (channels, n);

            for (int i = 0; i < n; ++i, ++position)
            {
                const auto [l, r] = source();
                buffer.setSample (0, i, l);
                if (channels > 1)
                    buffer.setSample (1, i, r);
            }

            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            leftOut.insert (leftOut.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            afterBlock();
        }

        return leftOut;
    }

    template <typename Source>
    std::vector<double> run (int samples, Source&& source)
    {
        return run (samples, 512, source, [] {});
    }

    const MasteringProtection& protection() const { return processor->masteringProtection; }
};
} // namespace

//==============================================================================
TEST (MasteringProtection, ExcessLawReachesItsScaleAndItsPeakCeiling)
{
    // Energy at T·E0·10^(1.15/10) is 1.15 dB over the allowance: (1 - 1/e) of the scale.
    // Peak at the ceiling ·10^(0.75/20): (1 - 1/e) of min (0.2 g, 0.2).
    const double oneE = 1.0 - std::exp (-1.0);
    const double threshold = std::pow (10.0, 0.055);
    const double ceilingOver = std::pow (10.0, 0.75 / 20.0);

    struct Case
    {
        const char* what;
        double baseEnergy, energy, basePeak, peak, scale, threshold;
        double energyDb, peakDb;
    };

    const Case cases[] {
        { "energy 1.15 dB over, band at +8 dB", 0.01, 0.01 * threshold * std::pow (10.0, 0.115), 0.1, 0.1, 1.0,
          threshold, oneE, 0.0 },
        { "energy 1.15 dB over, full colour", 0.01, 0.01 * threshold * std::pow (10.0, 0.115), 0.1, 0.1, 1.5,
          threshold, 1.5 * oneE, 0.0 },
        { "energy 60 dB over reaches the scale", 1.0e-6, 1.0, 0.1, 0.1, 1.0, threshold, 1.0, 0.0 },
        { "energy within the threshold", 0.01, 0.01 * threshold, 0.1, 0.1, 1.0, threshold, 0.0, 0.0 },
        { "peak 0.75 dB over +1 dB of the base", 0.01, 0.01, 0.9, 0.9 * 1.1220184543019633 * ceilingOver, 1.0,
          threshold, 0.0, 0.2 * oneE },
        { "peak ceiling never below -0.5 dBFS", 0.01, 0.01, 0.1, 0.9440608762859234 * ceilingOver, 0.5, threshold,
          0.0, 0.1 * oneE },
        { "peak below -0.5 dBFS counts nothing", 0.01, 0.01, 0.1, 0.9, 1.0, threshold, 0.0, 0.0 },
        { "colour's peak part stays at 0.2 dB", 0.01, 0.01, 0.1, 100.0, 1.5, threshold, 0.0, 0.2 },
        { "no scale, no reduction", 1.0e-6, 1.0, 0.1, 10.0, 0.0, threshold, 0.0, 0.0 },
        { "no energy, no reduction", 0.0, 1.0e-14, 0.0, 10.0, 1.0, threshold, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto r = MasteringProtection::excessReduction (c.baseEnergy, c.energy, c.basePeak, c.peak, c.scale,
                                                             c.threshold);
        EXPECT_NEAR (r.energyDb, c.energyDb, 1.0e-9) << c.what;
        EXPECT_NEAR (r.peakDb, c.peakDb, 1.0e-9) << c.what;
    }
}

TEST (MasteringProtection, ThresholdsAndScalesFollowTheBoost)
{
    auto m = preparedProtection ({ 8.0, 4.0, 0.0, -6.0 }, 0.5);

    EXPECT_DOUBLE_EQ (m.bandBoost[0], 1.0);
    EXPECT_DOUBLE_EQ (m.bandBoost[1], 0.5);
    EXPECT_EQ (m.bandBoost[2], 0.0);
    EXPECT_EQ (m.bandBoost[3], 0.0);
    EXPECT_NEAR (10.0 * std::log10 (m.bandThreshold[0]), 0.55, 1.0e-12);
    EXPECT_NEAR (10.0 * std::log10 (m.bandThreshold[1]), 0.725, 1.0e-12);
    EXPECT_NEAR (10.0 * std::log10 (m.bandThreshold[3]), 0.9, 1.0e-12);
    EXPECT_NEAR (10.0 * std::log10 (m.colourThreshold), 0.725, 1.0e-12);
    EXPECT_DOUBLE_EQ (m.colourExcessScale, 0.75);
    EXPECT_TRUE (m.anyBandActive);
    EXPECT_TRUE (m.anyActive);
    EXPECT_EQ (m.releaseHoldBlocks, 480);

    m.setInputs ({ 0.0, 0.0, 0.0, 0.0 }, 0.0);
    EXPECT_FALSE (m.anyBandActive);
    EXPECT_FALSE (m.anyActive);
    EXPECT_NEAR (10.0 * std::log10 (m.bandThreshold[0]), 0.9, 1.0e-12);
}

// A single-sample peak: the peak part stays within 0.2 b dB and is approached with 3 ms.
TEST (MasteringProtection, SingleSamplePeakGivesAtMostAFifthOfTheBoostWithTheFastAttack)
{
    for (const double gainDb : { 8.0, 4.0 })
    {
        const double b = gainDb / 8.0;
        auto m = preparedProtection ({ gainDb, 0.0, 0.0, 0.0 }, 0.0);

        // Equal energies (no energy part); in every block one sample 6 dB above a base peak
        // of 0.9, well over -0.5 dBFS.
        feedBandBlock (m, 0.01, 0.01, 0.9, 1.8);
        EXPECT_EQ (m.bandTargetDb[0], 0.0) << "the first block only primes";

        feedBandBlock (m, 0.01, 0.01, 0.9, 1.8);
        const double target = m.bandTargetDb[0];
        EXPECT_GT (target, 0.19 * b);
        EXPECT_LE (target, 0.2 * b);

        // 3 ms at 6000 blocks a second: 18 blocks reach 1 - 1/e of the target (30 ms would
        // reach a tenth of that).
        for (int block = 1; block < 18; ++block)
            feedBandBlock (m, 0.01, 0.01, 0.9, 1.8);

        EXPECT_NEAR (m.bandSmoothedDb[0] / target, 1.0 - std::exp (-1.0), 0.01) << gainDb;

        for (int block = 0; block < 600; ++block)
            feedBandBlock (m, 0.01, 0.01, 0.9, 1.8);

        EXPECT_LE (m.bandReductionDb[0], 0.2 * b);
        EXPECT_NEAR (m.bandGain[0], dbToGain (-m.bandReductionDb[0]), 1.0e-15);
    }
}

// The transient index of a block scales the energy part by tau = 1 - 0.97 min (1, 1.6 x),
// and above 0.05 makes a falling reduction release with 2 ms.
TEST (MasteringProtection, TransientScalesTheEnergyPartAndSpeedsTheRelease)
{
    struct Case
    {
        double index, tau, releaseCoefficient;
    };
    // Below 0.05 the reduction, held for longer than 80 ms, releases with 170 ms.
    const double slow = 1.0 - std::exp (-1.0 / (0.170 * 6000.0));
    const double fast = 1.0 - std::exp (-1.0 / (0.002 * 6000.0));
    const Case cases[] { { 0.0, 1.0, slow }, { 0.04, 1.0 - 0.97 * 0.064, slow }, { 0.3125, 0.515, fast },
                         { 0.625, 0.03, fast }, { 1.0, 0.03, fast } };

    for (const auto& c : cases)
    {
        auto m = preparedProtection ({ 8.0, 0.0, 0.0, 0.0 }, 0.0);

        // 6 dB more energy with the band, peaks well below the ceiling; long enough for
        // every smoother to settle.
        for (int block = 0; block < 3000; ++block)
            feedBandBlock (m, 0.01, 0.04, 0.2, 0.2);

        const double steadyTarget = m.bandTargetDb[0];
        const double before = m.bandSmoothedDb[0];
        ASSERT_GT (steadyTarget, 0.98);
        ASSERT_NEAR (before, steadyTarget, 1.0e-6);

        feedBandBlock (m, 0.01, 0.04, 0.2, 0.2, c.index);
        EXPECT_NEAR (m.bandTargetDb[0], c.tau * steadyTarget, 1.0e-9) << c.index;

        if (c.tau < 1.0)
        {
            EXPECT_NEAR ((before - m.bandSmoothedDb[0]) / (before - m.bandTargetDb[0]), c.releaseCoefficient, 1.0e-9)
                << c.index;
        }
    }
}

TEST (MasteringProtection, ReductionsHeldLessThan80MsReleaseFasterThanLongerOnes)
{
    const auto m = preparedProtection ({ 8.0, 0.0, 0.0, 0.0 }, 0.0);

    // A target of 1 dB for 40 ms and for 400 ms of blocks, then 0: 65 ms and 170 ms.
    for (const int activeBlocks : { 240, 2400 })
    {
        double smoothed = 0.0;
        int count = 0;
        for (int block = 0; block < activeBlocks; ++block)
            smoothed = m.releaseStep (1.0, smoothed, count, false, false);
        ASSERT_EQ (count, activeBlocks);

        const double before = smoothed;
        smoothed = m.releaseStep (0.0, smoothed, count, false, false);
        const double seconds = activeBlocks < 480 ? 0.065 : 0.170;
        EXPECT_NEAR (smoothed / before, std::exp (-1.0 / (seconds * 6000.0)), 1.0e-12) << activeBlocks;

        // Down to rest: the count starts again.
        while (smoothed > 0.0)
            smoothed = m.releaseStep (0.0, smoothed, count, false, false);
        EXPECT_EQ (count, 0);
    }

    // Rising: 30 ms, or 3 ms when the peak part leads.
    for (const bool peakLed : { false, true })
    {
        int count = 0;
        const double seconds = peakLed ? 0.003 : 0.030;
        EXPECT_NEAR (m.releaseStep (1.0, 0.0, count, peakLed, false), 1.0 - std::exp (-1.0 / (seconds * 6000.0)),
                     1.0e-12);
    }
}

// Colour alone: its part reaches 1.5 dB at full colour and no more; with four bands, the
// five share 2 dB by one factor.
TEST (MasteringProtection, ColourPartAndCommonLimit)
{
    for (const bool withBands : { false, true })
    {
        auto m = preparedProtection (withBands ? std::array { 8.0, 8.0, 8.0, 8.0 } : std::array { 0.0, 0.0, 0.0, 0.0 },
                                     1.0);

        for (int block = 0; block < 6000; ++block)
        {
            m.colourBaseEnergySum = 8.0 * 0.001;
            m.colourEnergySum = 8.0 * 1.0;
            m.colourBasePeak = m.colourPeak = 0.2;
            for (size_t k = 0; k < 4; ++k)
            {
                m.bandEnergySum[k] = 8.0 * 1.0;
                m.bandPeak[k] = 0.2;
            }
            m.baseEnergySum = 8.0 * 0.001;
            m.basePeak = 0.2;
            m.finishBlock();

            ASSERT_LE (m.colourReductionDb, 1.5);
            ASSERT_LE (m.totalReductionDb, 2.0 + 1.0e-12);
        }

        if (withBands)
        {
            // Targets of 1 dB per band and 1.5 dB of colour, all scaled by 2 / 5.5.
            EXPECT_NEAR (m.totalReductionDb, 2.0, 1.0e-12);
            EXPECT_NEAR (m.colourReductionDb, 1.5 * 2.0 / 5.5, 1.0e-6);
            for (size_t k = 0; k < 4; ++k)
                EXPECT_NEAR (m.bandReductionDb[k], 2.0 / 5.5, 1.0e-6);
        }
        else
        {
            EXPECT_NEAR (m.colourReductionDb, 1.5, 1.0e-6);
        }

        EXPECT_NEAR (m.colourGain, dbToGain (-m.colourReductionDb), 1.0e-15);
    }
}

//==============================================================================
// Each band under steady reduction comes out lowered by its own applied gain, and only that
// band: one band at +8 dB alone on a steady tone where it lifts the level, everything else
// neutral, so the output is the tone times |1 + p D|, with D the band's delta response at the
// tone and p the gain of its applied reduction. The responses are the designs at 48 kHz:
// the shelves two first-order sections of 4 dB each (trapezoidal one-poles, bass at 64 Hz
// with the compensation peak at 170 Hz, -0.84 dB, Q 0.3808; high at 8100 Hz), the bells
// state-variable band-passes scaled to +8 dB at their fixed centres (362 Hz with Q 0.6144,
// 2050 Hz with Q 0.5544).
TEST (MasteringProtection, SteadyReductionLowersEachBandByItsAppliedGain)
{
    using Complex = std::complex<double>;
    constexpr double fs = 48000.0, level = 0.1;
    const double sectionA = std::pow (10.0, 8.0 / 40.0);

    const auto onePoleLowPass = [] (double f, double corner)
    { return 1.0 / Complex (1.0, std::tan (pi * f / fs) / std::tan (pi * corner / fs)); };

    const auto bell = [] (double f, double centre, double q)
    {
        const double r = std::tan (pi * f / fs) / std::tan (pi * centre / fs);
        return (dbToGain (8.0) - 1.0) * Complex (0.0, r / q) / Complex (1.0 - r * r, r / q);
    };

    const auto bass = [&] (double f)
    {
        const Complex shelf = 1.0 + (sectionA - 1.0) * onePoleLowPass (f, 64.0);
        const Complex z = std::polar (1.0, 2.0 * pi * f / fs);
        const double w0 = 2.0 * pi * 170.0 / fs, peakA = std::pow (10.0, -0.84 / 40.0);
        const double alpha = std::sin (w0) / (2.0 * 0.3808), c = -2.0 * std::cos (w0);
        const Complex peak = ((1.0 + alpha * peakA) + c / z + (1.0 - alpha * peakA) / (z * z))
                             / ((1.0 + alpha / peakA) + c / z + (1.0 - alpha / peakA) / (z * z));
        return shelf * shelf - 1.0 + peak - 1.0;
    };

    const auto high = [&] (double f)
    {
        const Complex shelf = 1.0 + (sectionA - 1.0) * (1.0 - onePoleLowPass (f, 8100.0));
        return shelf * shelf - 1.0;
    };

    // Tones with whole periods in the 9600 samples measured.
    struct Case
    {
        const char* band;
        size_t index;
        double toneHz;
        Complex delta;
    };
    const Case cases[] { { "bass", 0, 50.0, bass (50.0) },
                         { "low mid", 1, 360.0, bell (360.0, 362.0, 0.6144) },
                         { "mid", 2, 2050.0, bell (2050.0, 2050.0, 0.5544) },
                         { "high", 3, 10000.0, high (10000.0) } };

    for (const auto& c : cases)
    {
        // The energy law's reduction for the band's level over the tone (threshold 0.55 dB at
        // full boost; the peak stays far below -0.5 dBFS, so the peak part is 0).
        const double bandLevelDb = 20.0 * std::log10 (std::abs (1.0 + c.delta));
        const double expectedReductionDb = 1.0 - std::exp (-(bandLevelDb - 0.55) / 1.15);

        std::array<float, 4> gains {};
        gains[c.index] = 8.0f;
        MasterRun run (gains, 0.0f);
        const auto tone = [&]
        {
            const double x = level * std::sin (2.0 * pi * c.toneHz * static_cast<double> (run.position) / fs);
            return std::pair { x, x };
        };
        run.run (72000, tone);
        const auto& m = run.protection();
        const double reductionDb = m.bandReductionDb[c.index];
        ASSERT_NEAR (reductionDb, expectedReductionDb, 0.001) << c.band;

        for (size_t k = 0; k < 4; ++k)
        {
            if (k != c.index)
            {
                EXPECT_EQ (m.bandReductionDb[k], 0.0) << c.band << ": band " << k;
            }
        }
        EXPECT_EQ (m.colourReductionDb, 0.0) << c.band;

        // 0.2 s of the tone, under the same reduction throughout.
        const auto out = run.run (9600, tone);
        ASSERT_NEAR (m.bandReductionDb[c.index], reductionDb, 1.0e-6) << c.band;

        double sumOfSquares = 0.0;
        for (double y : out)
            sumOfSquares += y * y;
        const double gain = std::sqrt (sumOfSquares / static_cast<double> (out.size())) / (level / std::sqrt (2.0));
        EXPECT_NEAR (gain, std::abs (1.0 + dbToGain (-reductionDb) * c.delta), 1.0e-5)
            << c.band << ": unprotected " << std::abs (1.0 + c.delta);
    }
}

//==============================================================================
TEST (MasteringProtection, NothingBoostedIsAPureDelayOf448Samples)
{
    MasterRun run ({ 0.0f, -3.0f, 0.0f, -8.0f }, 0.0f);
    // Only the cut bands shape the sound; with those at 0 too the engine is neutral.
    run.setGains ({ 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f);

    std::vector<double> input;
    int index = 0;
    const auto output = run.run (48000, 256,
                                 [&]
                                 {
                                     // Loud bursts that would trip the transient detector.
                                     const double x = (index / 2400) % 2 == 0 ? 0.9 * std::sin (0.37 * index)
                                                                              : 0.001 * std::sin (0.05 * index);
                                     ++index;
                                     input.push_back (x);
                                     return std::pair { x, x };
                                 },
                                 [&]
                                 {
                                     const auto& p = *run.processor;
                                     ASSERT_EQ (p.transientFastEnvelope, 0.0);
                                     ASSERT_EQ (p.transientSlowEnvelope, 0.0);
                                     ASSERT_EQ (p.lookaheadTransientIndex, 0.0);
                                     ASSERT_EQ (run.protection().blockPosition, 0);
                                     ASSERT_FALSE (p.dsp.bandProtectionActive);
                                     ASSERT_FALSE (p.dsp.colourProtectionActive);
                                     for (double g : p.dsp.protectionGains)
                                         ASSERT_EQ (g, 1.0);
                                     ASSERT_EQ (p.dsp.colourProtectionGain, 1.0);
                                     for (const auto& meter : p.masteringProtectionMeters)
                                         ASSERT_EQ (meter.load(), 0.0f);
                                 });

    for (size_t i = 0; i < output.size(); ++i)
    {
        const double expected = i < latency ? 0.0 : input[i - latency];
        ASSERT_EQ (std::memcmp (&output[i], &expected, sizeof expected), 0)
            << "sample " << i << ": " << output[i] << " instead of " << expected;
    }
}

TEST (MasteringProtection, EachLimitHoldsOnAHeavilyBoostedProgramme)
{
    struct Case
    {
        const char* what;
        std::array<float, 4> gains;
        float colour;
    };
    const Case cases[] { { "bass at +8 dB", { 8.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
                         { "bass at +8 dB with full colour", { 8.0f, 0.0f, 0.0f, 0.0f }, 1.0f },
                         { "four bands at +8 dB with full colour", { 8.0f, 8.0f, 8.0f, 8.0f }, 1.0f } };

    for (const auto& c : cases)
    {
        MasterRun run (c.gains, c.colour);
        double largestBand = 0.0, largestColour = 0.0, largestTotal = 0.0, smallestGain = 1.0;
        int blocksOverTheLimit = 0;

        run.run (
            96000, 64, [&] { return run.programme (0.9); },
            [&]
            {
                const auto& m = run.protection();
                const auto& d = run.processor->dsp;
                const double smoothedSum =
                    m.colourSmoothedDb + m.bandSmoothedDb[0] + m.bandSmoothedDb[1] + m.bandSmoothedDb[2] + m.bandSmoothedDb[3];
                const double targetSum =
                    m.colourTargetDb + m.bandTargetDb[0] + m.bandTargetDb[1] + m.bandTargetDb[2] + m.bandTargetDb[3];

                for (size_t k = 0; k < 4; ++k)
                {
                    largestBand = std::max (largestBand, m.bandReductionDb[k]);
                    smallestGain = std::min (smallestGain, d.protectionGains[k]);
                }

                largestColour = std::max (largestColour, m.colourReductionDb);
                largestTotal = std::max (largestTotal, m.totalReductionDb);
                ASSERT_LE (targetSum, 2.0 + 1.0e-12) << c.what;

                // Over 2 dB in all, every reduction is scaled by the same factor.
                if (smoothedSum > 2.0)
                {
                    ++blocksOverTheLimit;
                    const double factor = 2.0 / smoothedSum;
                    for (size_t k = 0; k < 4; ++k)
                        ASSERT_NEAR (m.bandReductionDb[k], factor * m.bandSmoothedDb[k], 1.0e-15) << c.what;
                    ASSERT_NEAR (m.colourReductionDb, factor * m.colourSmoothedDb, 1.0e-15) << c.what;
                }
            });

        EXPECT_LE (largestBand, 1.0) << c.what;
        EXPECT_GT (largestBand, 0.5) << c.what << ": the programme drives the protection";
        EXPECT_LE (largestColour, 1.5) << c.what;
        EXPECT_LE (largestTotal, 2.0 + 1.0e-12) << c.what;
        EXPECT_GE (smallestGain, dbToGain (-1.0) - 1.0e-15) << c.what;

        if (c.gains[3] > 0.0f)
        {
            EXPECT_GT (blocksOverTheLimit, 100) << c.what << ": the common limit was reached";
        }
    }
}

TEST (MasteringProtection, TransientDetectorFollowsTheUndelayedInput)
{
    MasterRun run ({ 8.0f, 0.0f, 0.0f, 0.0f }, 0.0f);
    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    double level = 0.01;
    const auto source = [&]
    {
        const double x = level * noise (random);
        return std::pair { x, x };
    };

    // Steady noise: fast and slow power agree, no transient.
    run.run (24000, source);
    EXPECT_LT (run.processor->lookaheadTransientIndex, 0.05);

    // +30 dB at once: the index reaches 1 within a millisecond, long before the engine
    // (192 samples behind) sees the step.
    level = 0.3;
    double largest = 0.0, largestInBlock = 0.0;
    run.run (48, 1, source,
             [&]
             {
                 largest = std::max (largest, run.processor->lookaheadTransientIndex);
                 largestInBlock = std::max (largestInBlock, run.protection().transientBlockMax);
             });
    EXPECT_GT (largest, 0.99);
    EXPECT_GT (largestInBlock, 0.99);

    // Held at the new level the slow envelope catches up and the index falls back to 0.
    run.run (48000, source);
    EXPECT_EQ (run.processor->lookaheadTransientIndex, 0.0);
}

TEST (MasteringProtection, BandSwitchedOffMidReductionIsBackAtUnityWithin8Samples)
{
    MasterRun run ({ 8.0f, 0.0f, 0.0f, 0.0f }, 0.0f);
    run.run (48000, [&] { return run.programme (0.9); });
    ASSERT_GT (run.protection().bandReductionDb[0], 0.5);
    ASSERT_LT (run.processor->dsp.protectionGains[0], 0.99);

    run.setGains ({ 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f);
    run.run (8, 8, [&] { return run.programme (0.9); }, [] {});

    const auto& m = run.protection();
    EXPECT_EQ (run.processor->dsp.protectionGains[0], 1.0);
    EXPECT_FALSE (run.processor->dsp.bandProtectionActive);
    EXPECT_EQ (m.bandSmoothedDb[0], 0.0);
    EXPECT_EQ (m.bandTargetDb[0], 0.0);
    EXPECT_EQ (m.bandActiveBlocks[0], 0);
    EXPECT_EQ (m.bandEnergySlow[0], 0.0);
    EXPECT_TRUE (m.bandFresh[0]);
    EXPECT_EQ (run.processor->protectionBlockReductionDb[0], 0.0);

    // On again: the first block only primes the band's smoothers.
    run.setGains ({ 8.0f, 0.0f, 0.0f, 0.0f }, 0.0f);
    run.run (8, 8, [&] { return run.programme (0.9); }, [] {});
    EXPECT_FALSE (m.bandFresh[0]);
    EXPECT_GT (m.bandEnergySlow[0], 0.0);
    EXPECT_EQ (m.bandTargetDb[0], 0.0);
    EXPECT_EQ (m.bandSmoothedDb[0], 0.0);

    run.run (8, 8, [&] { return run.programme (0.9); }, [] {});
    EXPECT_GT (m.bandTargetDb[0], 0.0);
}

TEST (MasteringProtection, LeavingMasterModeAndComingBackStartsFromSilenceAndRest)
{
    MasterRun run ({ 8.0f, 8.0f, 0.0f, 0.0f }, 1.0f);
    run.run (24000, [&] { return run.programme (0.9); });
    ASSERT_GT (run.protection().totalReductionDb, 0.5);

    // To Live: once switched, nothing of the protection is left and nothing runs.
    setParameter (*run.processor, "masteringMode", 0.0f);
    run.run (4096, [&] { return run.programme (0.9); });
    ASSERT_FALSE (run.processor->masteringModeActive.load());

    const auto expectAtRest = [&run] (const char* when)
    {
        const auto& p = *run.processor;
        const auto& m = run.protection();
        EXPECT_EQ (m.totalReductionDb, 0.0) << when;
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (m.bandSmoothedDb[k], 0.0) << when;
            EXPECT_TRUE (m.bandFresh[k]) << when;
            EXPECT_EQ (p.dsp.protectionGains[k], 1.0) << when;
            EXPECT_EQ (p.protectionBlockReductionDb[k], 0.0) << when;
            EXPECT_EQ (p.masteringProtectionMeters[k].load(), 0.0f) << when;
        }
        EXPECT_EQ (p.dsp.colourProtectionGain, 1.0) << when;
    };
    expectAtRest ("in Live mode");
    EXPECT_EQ (run.protection().blockPosition, 0);
    EXPECT_EQ (run.processor->lookaheadTransientIndex, 0.0);

    // Back to Master: at the silent point everything starts from rest and empty delay
    // lines, so the 448 samples from it on are silence under the fade-in.
    setParameter (*run.processor, "masteringMode", 1.0f);
    int sample = 0, switchSample = -1;
    const auto output = run.run (
        run.processor->modeTransitionLength + 2 * latency, 1, [&] { return run.programme (0.9); },
        [&]
        {
            if (switchSample < 0 && run.processor->masteringModeActive.load())
            {
                switchSample = sample;
                expectAtRest ("at the switch");
            }
            ++sample;
        });

    ASSERT_GE (switchSample, 0);
    ASSERT_GE (output.size(), static_cast<size_t> (switchSample + latency));
    for (int i = switchSample; i < switchSample + latency; ++i)
        ASSERT_EQ (output[static_cast<size_t> (i)], 0.0) << "sample " << i - switchSample << " after the switch";
    EXPECT_NE (output.back(), 0.0);
}

TEST (MasteringProtection, MonoBusProtectsAsStereoWithEqualChannels)
{
    MasterRun mono ({ 8.0f, 0.0f, 6.0f, 8.0f }, 1.0f, true);
    MasterRun stereo ({ 8.0f, 0.0f, 6.0f, 8.0f }, 1.0f);

    for (int block = 0; block < 60; ++block)
    {
        const auto monoOut = mono.run (512, [&] { return mono.programme (0.9, true); });
        const auto stereoOut = stereo.run (512, [&] { return stereo.programme (0.9, true); });

        const auto& a = mono.protection();
        const auto& b = stereo.protection();
        for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ (a.bandReductionDb[k], b.bandReductionDb[k]) << "block " << block;
        ASSERT_EQ (a.colourReductionDb, b.colourReductionDb) << "block " << block;
        ASSERT_EQ (mono.processor->lookaheadTransientIndex, stereo.processor->lookaheadTransientIndex);

        for (size_t i = 0; i < monoOut.size(); ++i)
            ASSERT_NEAR (monoOut[i], stereoOut[i], 1.0e-12) << "block " << block << " sample " << i;
    }

    EXPECT_GT (mono.protection().totalReductionDb, 0.1);
}

TEST (MasteringProtection, LongBoostedProgrammeStaysBoundedAndMetersStayInRange)
{
    MasterRun run ({ 8.0f, 8.0f, 8.0f, 8.0f }, 1.0f);
    setParameter (*run.processor, "autoMatch", 1.0f);
    setParameter (*run.processor, "lowMidSmart", 1.0f);
    setParameter (*run.processor, "midSmart", 1.0f);

    // 20 s: loud programme with quiet passages and hard clicks.
    std::mt19937 random (99);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    long n = 0;
    double largestMeter = 0.0;
    const auto output = run.run (
        20 * 48000, 512,
        [&]
        {
            const long section = (n / 24000) % 4;
            const double level = section == 0 ? 1.0 : (section == 1 ? 0.3 : (section == 2 ? 0.001 : 0.7));
            double x = level * (0.6 * std::sin (0.01 * static_cast<double> (n)) + 0.4 * noise (random));
            if (n % 9001 == 0)
                x = 1.0;
            ++n;
            return std::pair { x, -0.5 * x + 0.1 * noise (random) };
        },
        [&]
        {
            const auto& p = *run.processor;
            for (const auto& meter : p.masteringProtectionMeters)
            {
                const float m = meter.load();
                ASSERT_GE (m, 0.0f);
                ASSERT_LE (m, 1.0f);
                largestMeter = std::max (largestMeter, static_cast<double> (m));
            }
            ASSERT_LE (run.protection().totalReductionDb, 2.0 + 1.0e-12);
            for (double g : p.dsp.protectionGains)
                ASSERT_GE (g, dbToGain (-2.0) - 1.0e-15);
        });

    for (const double y : output)
        ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 16.0);

    EXPECT_GT (largestMeter, 0.0) << "the meters show the protection";
}
