#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "engine/EngineDispatch.h"
#include "engine/PerceptualAnalyser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <random>
#include <thread>

using namespace korvalent::testing;

namespace
{
constexpr int bands = KorvalentAudioProcessor::perceptualBandCount;

std::unique_ptr<KorvalentAudioProcessor> preparedProcessor (double rate)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (rate, 512);
    return processor;
}

// The analyser's per-sample step written plainly, one band after another, to hold the
// block loop's chunked form to.
struct ReferenceAnalyser
{
    const KorvalentAudioProcessor& design;
    std::array<double, bands> x1 {}, x2 {}, y1 {}, y2 {}, energy {};
    double power = 1.0e-9, peak = 1.0e-9;

    explicit ReferenceAnalyser (const KorvalentAudioProcessor& p) : design (p) { energy.fill (1.0e-12); }

    void run (float left, float right)
    {
        const auto& c = design.perceptualBandCoefficients;
        const auto& r = design.perceptualRates;
        const double x = static_cast<double> ((left + right) * 0.5f);
        power += (x * x - power) * (x * x > power ? r[0] : r[1]);

        double largest = 0.0;

        for (size_t k = 0; k < (size_t) bands; ++k)
        {
            double y = c[0][k] * x + c[1][k] * x2[k] - c[2][k] * y1[k] - c[3][k] * y2[k];
            if (! std::isfinite (y))
                y = 0.0;

            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;

            const double v = std::clamp (y, -8.0, 8.0);
            energy[k] += (v * v - energy[k]) * (v * v > energy[k] ? r[0] : r[2]);
            largest = std::max (largest, energy[k]);
        }

        const double m = std::max (largest, 1.0e-9);
        peak += (m - peak) * (m > peak ? r[3] : r[4]);
    }
};

// |H| of band k's filter (b1 = 0) at f Hz.
double gainAt (const KorvalentAudioProcessor& p, int k, double f, double rate)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * f / rate;
    const auto& c = p.perceptualBandCoefficients;
    const auto band = (size_t) k;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    return std::abs ((c[0][band] + c[1][band] * z2) / (1.0 + c[2][band] * z1 + c[3][band] * z2));
}

// Energies, mean power and peak band energy set by hand, then one output step.
void outputStepWith (KorvalentAudioProcessor& p, double bandEnergy, double meanPower, double peakEnergy)
{
    p.perceptualBandEnergy.fill (bandEnergy);
    p.perceptualMeanPower = meanPower;
    p.perceptualPeakBandEnergy = peakEnergy;
    p.runPerceptualTruthOutputStep();
}
} // namespace

TEST (PerceptualAnalyser, OutputStepIntervals)
{
    struct Case
    {
        double hostRate;
        double analyserRate;
        int hop;
    };

    for (const auto& c : { Case { 44100.0, 44100.0, 490 }, Case { 8000.0, 8000.0, 88 }, Case { 4000.0, 8000.0, 88 },
                           Case { 192000.0, 192000.0, 2133 } })
    {
        auto p = preparedProcessor (c.hostRate);
        EXPECT_EQ (p->perceptualTruthSampleRate, c.analyserRate) << c.hostRate;
        ASSERT_EQ (p->perceptualHopLength, c.hop) << c.hostRate;

        // Two hops sample by sample: the sequence moves (by one bracket) exactly on the last
        // sample of each.
        for (int step = 1; step <= 2; ++step)
        {
            const int before = p->perceptualTruthSequence.load();

            for (int i = 0; i < c.hop - 1; ++i)
                p->processPerceptualTruthSample (0.1f, -0.2f);

            EXPECT_EQ (p->perceptualTruthSequence.load(), before) << c.hostRate << " step " << step;
            p->processPerceptualTruthSample (0.1f, -0.2f);
            EXPECT_EQ (p->perceptualTruthSequence.load(), before + 2) << c.hostRate << " step " << step;
        }
    }
}

TEST (PerceptualAnalyser, BandCentresAndTheirCollapseAtTheTop)
{
    // 20 Hz to 20 kHz in 64 equal ratios; each band a band-pass of 0 dB at its centre.
    auto p = preparedProcessor (48000.0);
    EXPECT_NEAR (korvalent::perceptualBandCentreHz (0, 48000.0), 20.0 * std::pow (1000.0, 0.5 / 64.0), 1.0e-9);
    EXPECT_NEAR (korvalent::perceptualBandCentreHz (63, 48000.0), 20.0 * std::pow (1000.0, 63.5 / 64.0), 1.0e-6);

    for (int k = 0; k < bands; ++k)
    {
        const double f = korvalent::perceptualBandCentreHz (k, 48000.0);
        EXPECT_NEAR (gainAt (*p, k, f, 48000.0), 1.0, 1.0e-9) << "band " << k;

        if (k > 0)
        {
            EXPECT_GT (f, korvalent::perceptualBandCentreHz (k - 1, 48000.0));
        }
    }

    // At 22.05 kHz the six bands whose centres lie above 0.45 fs all analyse 9922.5 Hz.
    auto low = preparedProcessor (22050.0);
    int collapsed = 0;

    for (int k = 0; k < bands; ++k)
        if (korvalent::perceptualBandCentreHz (k, 22050.0) == 0.45 * 22050.0)
        {
            ++collapsed;
            EXPECT_GE (k, 58);

            EXPECT_NEAR (gainAt (*low, k, 0.45 * 22050.0, 22050.0), 1.0, 1.0e-9) << "band " << k;
        }

    EXPECT_EQ (collapsed, 6);
}

TEST (PerceptualAnalyser, BlockLoopMatchesThePlainPerSampleStep)
{
    // Noise through the processor in blocks longer and shorter than the analyser's chunk,
    // in every built instruction set: the analyser's state is the one the plain per-sample
    // order gives for the output the host received, to the bit.
    for (const auto isa : korvalent::availableEngineInstructionSets())
    {
        const korvalent::ScopedEngineInstructionSet forced (isa);
        auto p = preparedProcessor (48000.0);
        ReferenceAnalyser reference (*p);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.7f, 0.7f);
        juce::MidiBuffer midi;

        for (const int length : { 1000, 333, 1, 256, 2047, 97 })
        {
            juce::AudioBuffer<float> buffer (2, length);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (channel, i, noise (random));

            p->processBlock (buffer, midi);

            for (int i = 0; i < length; ++i)
                reference.run (buffer.getSample (0, i), buffer.getSample (1, i));
        }

        EXPECT_EQ (p->perceptualPendingCount, 0);
        EXPECT_EQ (p->perceptualMeanPower, reference.power);
        EXPECT_EQ (p->perceptualPeakBandEnergy, reference.peak);

        for (size_t k = 0; k < (size_t) bands; ++k)
        {
            ASSERT_EQ (p->perceptualBandEnergy[k], reference.energy[k]) << korvalent::engineInstructionSetName (isa) << " band " << k;
            ASSERT_EQ (p->perceptualBandStates[2][k], reference.y1[k]);
            ASSERT_EQ (p->perceptualBandStates[3][k], reference.y2[k]);
            ASSERT_EQ (p->perceptualBandStates[0][k], reference.x1[k]);
            ASSERT_EQ (p->perceptualBandStates[1][k], reference.x2[k]);
        }
    }
}

TEST (PerceptualAnalyser, ANonFiniteRecursionCountsAsSilenceAsInThePlainStep)
{
    // Band states that went non-finite: the chunk is run again with the per-sample test, and
    // every value is still the plain per-sample order's.
    auto p = preparedProcessor (48000.0);
    ReferenceAnalyser reference (*p);
    p->perceptualBandStates[2][5] = reference.y1[5] = std::numeric_limits<double>::infinity();
    p->perceptualBandStates[3][9] = reference.y2[9] = std::numeric_limits<double>::quiet_NaN();
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (int i = 0; i < 700; ++i)
    {
        const float left = noise (random), right = noise (random);
        korvalent::feedPerceptualTruth (*p, left, right);
        reference.run (left, right);
    }
    korvalent::analysePendingPerceptualTruth (*p);

    EXPECT_EQ (p->perceptualPeakBandEnergy, reference.peak);
    for (size_t k = 0; k < (size_t) bands; ++k)
    {
        ASSERT_EQ (p->perceptualBandEnergy[k], reference.energy[k]) << "band " << k;
        ASSERT_EQ (p->perceptualBandStates[2][k], reference.y1[k]) << "band " << k;
        ASSERT_EQ (p->perceptualBandStates[3][k], reference.y2[k]) << "band " << k;
    }
}

TEST (PerceptualAnalyser, SteadySineShowsItsBandAndHidesQuietOnes)
{
    auto p = preparedProcessor (48000.0);
    const double hz = 1000.0;
    size_t t = 0;

    for (int block = 0; block < 300; ++block) // 3.2 s
        runBlock (*p, generatedSignal (512, [&] (size_t) { return 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) t++ / 48000.0); }));

    int nearest = 0;
    for (int k = 1; k < bands; ++k)
        if (std::abs (std::log (korvalent::perceptualBandCentreHz (k, 48000.0) / hz))
            < std::abs (std::log (korvalent::perceptualBandCentreHz (nearest, 48000.0) / hz)))
            nearest = k;

    korvalent::PerceptualTruthArrays arrays;
    ASSERT_TRUE (korvalent::copyPerceptualTruthArrays (*p, arrays));

    const auto loudest = std::max_element (arrays.level.begin(), arrays.level.end()) - arrays.level.begin();
    EXPECT_EQ (loudest, nearest);
    EXPECT_GT (arrays.level[(size_t) nearest], 0.97f);

    // Bands 24 dB or more below the loudest band read 0.
    const double peak = p->perceptualPeakBandEnergy;
    int quiet = 0;

    for (size_t k = 0; k < (size_t) bands; ++k)
        if (p->perceptualBandEnergy[k] <= peak * std::pow (10.0, -2.4))
        {
            ++quiet;
            EXPECT_EQ (arrays.level[k], 0.0f) << "band " << k;
        }

    EXPECT_GT (quiet, 40);
}

TEST (PerceptualAnalyser, ValuesRiseAtOnceFallByAFifthOfTheGapAndSnapToZero)
{
    auto p = preparedProcessor (48000.0);

    // Loud everywhere (0 dB to the peak, far above the floor): every level target is 1.
    outputStepWith (*p, 1.0, 1.0, 1.0);
    EXPECT_EQ (p->perceptualLevel[10].load(), 1.0f);
    EXPECT_EQ (p->perceptualAudibility[10].load(), 1.0f);

    // Silent: targets 0; each step keeps 95 % of the value until it is below 0.0025.
    double expected = 1.0;
    int steps = 0;

    while (expected > 0.0)
    {
        outputStepWith (*p, 1.0e-12, 1.0, 1.0);
        expected += (0.0 - expected) * 0.05;
        expected = expected < 0.0025 ? 0.0 : expected;
        ++steps;
        ASSERT_NEAR (p->perceptualSmoothedLevel[10], expected, 1.0e-12) << "step " << steps;
        ASSERT_EQ (p->perceptualLevel[10].load(), (float) expected);
    }

    EXPECT_EQ (steps, 117); // 0.95^116 = 0.00259, 0.95^117 = 0.00246

    // The snap also catches a value that falls from just above the threshold.
    p->perceptualSmoothedLevel[10] = 0.0026;
    outputStepWith (*p, 1.0e-12, 1.0, 1.0);
    EXPECT_EQ (p->perceptualLevel[10].load(), 0.0f);
}

TEST (PerceptualAnalyser, EdgeBandsUseOnlyTheNeighboursThatExist)
{
    // All bands at 1 except the edge bands' single neighbours at 1/8; peak energy 4.
    // Bands 0 and 63 then see the largest contrast (x 8) and no masking from outside.
    auto p = preparedProcessor (48000.0);
    p->perceptualBandEnergy.fill (1.0);
    p->perceptualBandEnergy[1] = p->perceptualBandEnergy[62] = 0.125;
    p->perceptualMeanPower = 1.0;
    p->perceptualPeakBandEnergy = 4.0;
    p->runPerceptualTruthOutputStep();

    const double contrast = 0.18 * std::log10 (8.0) + 0.92;

    for (const size_t k : { (size_t) 0, (size_t) 63 })
    {
        const double weight = std::clamp (0.72 + 0.2 * p->perceptualCWeight[k] + 0.08 * p->perceptualRegionWeight[k], 0.72, 1.16);
        // Band 0 has no band below; band 63's lower neighbours (0.125 then 1s) mask only
        // through the first, 0.74 x 0.125 < 0.72: nothing masks either.
        const double perceived = 10.0 * std::log10 (weight * contrast * 0.25) / 24.0 + 1.0;
        EXPECT_NEAR (p->perceptualPerceived[k].load(), perceived, 1.0e-6) << "band " << k;
        EXPECT_NEAR (p->perceptualLevel[k].load(), 10.0 * std::log10 (0.25) / 24.0 + 1.0, 1.0e-6);
    }
}

// One output step on energies set by hand, the expected values worked out from the laws:
// every band silent (1e-12) but band 30 (1) with band 29 (2) below it, and band 40 (1) with
// band 41 (4) above it; the loudest band holds 4 and the mean power 10^5.4, which puts the
// hearing floor (10^-6.4 for both centres) 10 dB under the energy 1.
//   audibility 10 log10 (10) / 18 = 5/9; level 10 log10 (1/4) / 24 + 1 = 0.7491417 (both);
//   band 30, 537.92 Hz: C weight 1.0035062, region 1.02, W = 1.0023012; neighbours average
//     1, contrast 0.92; masked from below only, 0.74 x 2 - 0.72 = 0.76, G = 1 / 1.1672;
//   band 40, 1582.95 Hz: C weight 0.9900929, region 1.07, W = 1.0036186; neighbours average
//     2, contrast 0.92 - 0.18 log10 2 = 0.8658154; masked from above only, 0.40 x 4 - 0.86 =
//     0.74, G = 1 / 1.1628;
//   perceived (10 log10 (W C G / 4) / 24 + 1) 5/9.
TEST (PerceptualAnalyser, OutputStepMatchesHandComputedValues)
{
    auto p = preparedProcessor (48000.0);
    p->perceptualBandEnergy.fill (1.0e-12);
    p->perceptualBandEnergy[29] = 2.0;
    p->perceptualBandEnergy[30] = 1.0;
    p->perceptualBandEnergy[40] = 1.0;
    p->perceptualBandEnergy[41] = 4.0;
    p->perceptualMeanPower = std::pow (10.0, 5.4);
    p->perceptualPeakBandEnergy = 4.0;
    p->runPerceptualTruthOutputStep();

    struct Case
    {
        size_t band;
        double perceived;
    };
    for (const auto& c : { Case { 30, 0.3924956 }, Case { 40, 0.3869048 } })
    {
        EXPECT_NEAR (p->perceptualAudibility[c.band].load(), 5.0 / 9.0, 1.0e-6) << "band " << c.band;
        EXPECT_NEAR (p->perceptualLevel[c.band].load(), 0.7491417, 1.0e-6) << "band " << c.band;
        EXPECT_NEAR (p->perceptualPerceived[c.band].load(), c.perceived, 1.0e-6) << "band " << c.band;
    }
}

TEST (PerceptualAnalyser, ReaderNeverSeesATornSet)
{
    // The writer publishes sets in which every band has the same level, a different one for
    // each set; a copy the sequence counter accepts must hold one set only.
    auto p = preparedProcessor (48000.0);
    std::atomic<bool> done { false };

    std::thread writer (
        [&]
        {
            for (int stamp = 0; stamp < 20000; ++stamp)
            {
                p->perceptualSmoothedLevel.fill (0.0);
                outputStepWith (*p, 1.0, 1.0, 1.0 + (stamp % 1000) * 0.01);
            }

            done = true;
        });

    int accepted = 0, reads = 0;
    korvalent::PerceptualTruthArrays arrays;

    while (! done || reads == 0)
    {
        ++reads;

        if (! korvalent::copyPerceptualTruthArrays (*p, arrays))
            continue;

        ++accepted;
        const float first = arrays.level[0];

        for (const float value : arrays.level)
            ASSERT_EQ (value, first) << "torn copy after " << reads << " reads";
    }

    writer.join();
    EXPECT_GT (accepted, 0);
}

TEST (PerceptualAnalyser, GateClosedByAuditionZeroesTheArraysAndReopensCleared)
{
    auto p = preparedProcessor (48000.0);
    const auto noise = generatedSignal (1024, [] (size_t i) { return 0.3 * std::sin (0.37 * (double) i * (double) i); });
    korvalent::PerceptualTruthArrays arrays;

    const auto anyShown = [&]
    {
        korvalent::copyPerceptualTruthArrays (*p, arrays);
        return std::any_of (arrays.audibility.begin(), arrays.audibility.end(), [] (float v) { return v > 0.0f; });
    };

    runBlock (*p, noise);
    EXPECT_TRUE (anyShown());

    p->activeBandAudition = 2;
    for (int i = 0; i < 4; ++i)
    {
        runBlock (*p, noise);
        EXPECT_FALSE (anyShown()) << "block " << i;
    }

    // The gate opens on the block after the cross-fade has settled: the analyser starts from
    // cleared state then.
    p->activeBandAudition = -1;
    for (int guard = 0; guard < 100 && ! p->perceptualTruthActive; ++guard)
        runBlock (*p, constantSignal (64, 0.0));

    ASSERT_TRUE (p->perceptualTruthActive);

    EXPECT_EQ (p->perceptualHopCounter, 64 % p->perceptualHopLength);
    EXPECT_FALSE (anyShown());
    EXPECT_EQ (p->perceptualSmoothedAudibility[20], 0.0);
}
