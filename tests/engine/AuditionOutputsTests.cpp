// The band audition outputs: silent when nothing is auditioned or nothing is dialled in,
// the main path's contribution when the protection filters are off, and a fresh start for
// every audition.

#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "ProcessorHarness.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

namespace
{
using korvalent::KorvalentDSP;
using namespace korvalent::testing;

constexpr double pi = 3.14159265358979323846;

bool allZero (const std::array<double, 8>& outputs)
{
    for (double v : outputs)
        if (v != 0.0)
            return false;
    return true;
}

TEST (AuditionOutputs, NoAuditionGivesExactZeros)
{
    auto processor = makeProcessor();
    for (auto* id : { "bass", "lowMid", "mid", "high" })
        setParameter (*processor, id, 6.0f);
    processor->prepareToPlay (48000.0, 64);

    std::mt19937 rng (2);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    bool zero = true;
    for (int block = 0; block < 200; ++block)
    {
        std::vector<double> input (64);
        for (auto& x : input)
            x = noise (rng);
        runBlock (*processor, input);
        zero = zero && allZero (processor->dsp.auditionOutputs);
    }
    EXPECT_TRUE (zero);
}

// Outputs that must be silent although the audition runs: bands at 0 dB, or EQ Blend 0.
TEST (AuditionOutputs, FlatBandsOrNoBlendGiveZeros)
{
    struct Case
    {
        const char* name;
        Controls controls;
    };
    Controls flat;
    flat.hpf = flat.lpf = true;
    Controls noBlend = flat;
    noBlend.bass = 8.0;
    noBlend.lowMid = -6.0;
    noBlend.mid = 5.0;
    noBlend.high = 8.0;
    noBlend.eqBlend = 0.0;

    for (const auto& k : { Case { "0 dB", flat }, Case { "EQ Blend 0", noBlend } })
    {
        auto dsp = makeEngine (48000.0, k.controls);
        dsp->auditionActive = true;
        std::mt19937 rng (4);
        std::uniform_real_distribution<double> noise (-0.5, 0.5);
        bool zero = true;
        for (int n = 0; n < 9600; ++n)
        {
            double l = noise (rng), r = noise (rng);
            dsp->processSample (l, r);
            zero = zero && allZero (dsp->auditionOutputs);
        }
        EXPECT_TRUE (zero) << k.name;
    }
}

// With the HPF and LPF off the shelves' audition outputs are the main path's contributions
// to the bit (the same filters on the same input), and a bell's audition output has the
// main bell's gain at its centre.
TEST (AuditionOutputs, WithoutProtectionFiltersTheyAreTheBandContributions)
{
    const double fs = 48000.0;
    Controls c;
    c.bass = 6.0;
    c.lowMid = -5.0;
    c.mid = 4.0;
    c.high = -7.0;
    c.eqBlend = 0.6;
    auto dsp = makeEngine (fs, c);
    dsp->auditionActive = true;

    std::mt19937 rng (8);
    std::uniform_real_distribution<double> noise (-0.4, 0.4);
    bool shelvesExact = true;
    for (int n = 0; n < 9600; ++n)
    {
        double l = noise (rng), r = noise (rng);
        dsp->processSample (l, r);
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t band : { 0u, 3u })
                shelvesExact = shelvesExact
                               && dsp->auditionOutputs[4 * channel + band] == dsp->bandContributions[4 * channel + band];
    }
    EXPECT_TRUE (shelvesExact);

    // Tones at the bells' centres (362 Hz low mid, 2050 Hz mid): one bell at a time.
    for (const size_t band : { 1u, 2u })
    {
        const double centre = band == 1 ? 362.0 : 2050.0;
        auto bell = makeEngine (fs, c);
        bell->auditionActive = true;
        std::complex<double> audition, contribution;
        for (int n = 0; n < 2 * 48000; ++n)
        {
            double l = 0.3 * std::sin (2.0 * pi * centre * n / fs), r = l;
            bell->processSample (l, r);
            if (n >= 48000)
            {
                const auto phasor = std::polar (1.0, -2.0 * pi * centre * n / fs);
                audition += bell->auditionOutputs[band] * phasor;
                contribution += bell->bandContributions[band] * phasor;
            }
        }
        EXPECT_NEAR (20.0 * std::log10 (std::abs (audition) / std::abs (contribution)), 0.0, 0.05) << "band " << band;
    }
}

// The bells' audition band-passes keep the main bell's -3 dB bandwidth: at the edges of one
// section with the bell's damping k = 1/Q, tan (pi f / fs) = tan (pi f0 / fs) (sqrt (k^2 + 4)
// +- k) / 2, the output is the centre's over sqrt 2, that is 0.3 B |10^(G/20) - 1| / sqrt 2
// for a tone of 0.3. Q from the law: low mid at -5 dB, l = 0.625, r = 0.68 sqrt (l) + 0.32 l
// = 0.7375869, Q = 0.48 (1 + 2.45 r) = 1.3474022; mid at +4 dB, l = 0.5, Q = 0.44 (1 + 0.26
// s (l)) = 0.4972.
TEST (AuditionOutputs, BellsKeepTheMainBellsBandwidthAtTheirEdges)
{
    const double fs = 48000.0;
    Controls c;
    c.lowMid = -5.0;
    c.mid = 4.0;
    c.eqBlend = 0.6;

    struct Case
    {
        size_t band;
        double centre, gainDb, q;
    };
    for (const auto& k : { Case { 1, 362.0, -5.0, 1.3474022 }, Case { 2, 2050.0, 4.0, 0.4972 } })
        for (const double side : { -1.0, 1.0 })
        {
            const double damping = 1.0 / k.q;
            const double edge = fs / pi
                                * std::atan (std::tan (pi * k.centre / fs)
                                             * (std::sqrt (damping * damping + 4.0) + side * damping) / 2.0);
            auto dsp = makeEngine (fs, c);
            dsp->auditionActive = true;
            std::complex<double> audition;
            for (int n = 0; n < 2 * 48000; ++n)
            {
                double l = 0.3 * std::sin (2.0 * pi * edge * n / fs), r = l;
                dsp->processSample (l, r);
                if (n >= 48000)
                    audition += dsp->auditionOutputs[k.band] * std::polar (1.0, -2.0 * pi * edge * n / fs);
            }
            const double amplitude = 2.0 * std::abs (audition) / 48000.0;
            const double expected = 0.3 * 0.6 * std::abs (std::pow (10.0, k.gainDb / 20.0) - 1.0) / std::sqrt (2.0);
            EXPECT_NEAR (20.0 * std::log10 (amplitude / expected), 0.0, 0.01)
                << "band " << k.band << " at " << edge << " Hz";
        }
}

// An audition that ends clears its states: the next one starts exactly as one that never
// ran before (a twin engine whose first audition starts at the same sample).
TEST (AuditionOutputs, EachAuditionStartsFromRest)
{
    Controls c;
    c.bass = 5.0;
    c.lowMid = 4.0;
    c.mid = -3.0;
    c.high = 6.0;
    c.hpf = c.lpf = true;
    auto dsp = makeEngine (48000.0, c);
    auto twin = makeEngine (48000.0, c);

    std::mt19937 rng (12);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    const auto step = [&]
    {
        const double x = noise (rng), y = noise (rng);
        double l = x, r = y, twinL = x, twinR = y;
        dsp->processSample (l, r);
        twin->processSample (twinL, twinR);
    };

    dsp->auditionActive = true;
    for (int n = 0; n < 4800; ++n)
        step();
    dsp->clearAuditionState(); // what the block loop does when an audition ends
    for (int n = 0; n < 480; ++n)
        step();

    dsp->auditionActive = twin->auditionActive = true;
    step();
    EXPECT_EQ (std::memcmp (dsp->auditionOutputs.data(), twin->auditionOutputs.data(), sizeof dsp->auditionOutputs), 0);
    EXPECT_FALSE (allZero (dsp->auditionOutputs));
}

TEST (AuditionOutputs, BlockLoopClearsTheStatesWhenAnAuditionEnds)
{
    auto processor = makeProcessor();
    setParameter (*processor, "bass", 6.0f);
    setParameter (*processor, "hpf", 1.0f);
    setParameter (*processor, "lpf", 1.0f);
    processor->prepareToPlay (48000.0, 256);

    std::vector<double> input (256);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.3 * std::sin (0.05 * static_cast<double> (i));

    processor->activeBandAudition = 0;
    for (int b = 0; b < 20; ++b)
        runBlock (*processor, input);
    ASSERT_FALSE (allZero (processor->dsp.auditionOutputs));

    processor->activeBandAudition = -1;
    for (int b = 0; b < 20; ++b)
        runBlock (*processor, input);

    const auto& d = processor->dsp;
    EXPECT_FALSE (d.auditionActive);
    EXPECT_TRUE (allZero (d.auditionOutputs));
    for (const double* states : { d.auditionHpfStates.data(), d.auditionLpfStates.data() })
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ (states[i], 0.0);
    for (double s : d.auditionBandPassStates)
        EXPECT_EQ (s, 0.0);
    for (double s : d.auditionShelfStates)
        EXPECT_EQ (s, 0.0);
}

TEST (AuditionOutputs, StayFiniteOnExtremeInput)
{
    Controls c;
    c.bass = 8.0;
    c.lowMid = 8.0;
    c.mid = -8.0;
    c.high = 8.0;
    c.hpf = c.lpf = c.lowMidSmart = c.midSmart = c.autoMatch = c.lowFocus = true;
    for (const bool mastering : { false, true })
    {
        c.mastering = mastering;
        auto dsp = makeEngine (44100.0, c);
        dsp->auditionActive = true;
        bool finite = true;
        for (int n = 0; n < 44100; ++n)
        {
            double l = (n % 2 == 0 ? 1.0 : -1.0) * (n < 64 ? 1.0e6 : 1.0), r = n % 7 == 0 ? 1.0 : -0.5;
            dsp->processSample (l, r);
            for (double v : dsp->auditionOutputs)
                finite = finite && std::isfinite (v);
        }
        EXPECT_TRUE (finite) << "mastering " << mastering;
    }
}
} // namespace
