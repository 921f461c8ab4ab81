// The low-end analysis and the adaptive high-pass it steers: seeding from rest,
// the glide of the cutoff and of the excess index, and the ranges of each mode.

#include <gtest/gtest.h>

#include "EngineHarness.h"

#include <algorithm>
#include <cmath>

using namespace korvalent::testing;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;

double tau (double seconds) { return 1.0 - std::exp (-1.0 / (seconds * fs)); }

void runSilence (korvalent::KorvalentDSP& dsp, int samples)
{
    for (int n = 0; n < samples; ++n)
    {
        double l = 0.0, r = 0.0;
        dsp.processSample (l, r);
    }
}
} // namespace

TEST (AdaptiveHighPass, LowEndEnvelopesSeedFromRestAndAfterLongSilence)
{
    for (const bool mastering : { false, true })
    {
        Controls c;
        c.mastering = mastering;
        auto dsp = makeEngine (fs, c);

        // First sample from rest: both envelopes take the detector value at once. With
        // left = right = x and every band flat, the broad term dominates: P = a x.
        const double broadWeight = mastering ? 0.08 : 0.16;
        double l = 0.5, r = 0.5;
        dsp->processSample (l, r);
        EXPECT_DOUBLE_EQ (dsp->lowEndFastEnvelope, broadWeight * 0.5);
        EXPECT_DOUBLE_EQ (dsp->lowEndSlowEnvelope, broadWeight * 0.5);
        EXPECT_EQ (dsp->lowEndExcessIndex, 0.0);
        EXPECT_EQ (dsp->subRumbleIndex, 0.0);

        // A low burst raises the excess index; long silence lets both envelopes fall
        // below the seeding threshold, and the next sound seeds them afresh.
        for (int n = 0; n < 4800; ++n)
        {
            l = r = (n / 1200) % 2 == 0 ? 0.9 * std::sin (2.0 * pi * 40.0 * n / fs) : 0.0;
            dsp->processSample (l, r);
        }
        EXPECT_GT (dsp->lowEndExcessIndex, 0.0) << "mastering " << mastering;

        runSilence (*dsp, static_cast<int> (6.0 * fs));
        EXPECT_LT (std::max (dsp->lowEndFastEnvelope, dsp->lowEndSlowEnvelope), 1.0e-6);

        l = r = 0.25;
        dsp->processSample (l, r);
        EXPECT_DOUBLE_EQ (dsp->lowEndFastEnvelope, dsp->lowEndSlowEnvelope);
        EXPECT_EQ (dsp->lowEndExcessIndex, 0.0);
        EXPECT_EQ (dsp->subRumbleIndex, 0.0);
    }
}

TEST (AdaptiveHighPass, CutoffFollowsAFallingTargetFastAndARisingOneSlowly)
{
    struct Case
    {
        bool mastering;
        double startHz, excess, subRumble, targetHz, timeConstant;
    };

    // Targets: Live 45 - 13 X; Master 32 + 13 Y - 4 X.
    const Case cases[] {
        { false, 45.0, 1.0, 0.0, 32.0, 0.0075 }, { false, 32.0, 0.0, 0.0, 45.0, 0.12 },
        { false, 40.0, 0.0, 1.0, 45.0, 0.12 }, // sub rumble does not steer Live mode
        { true, 45.0, 1.0, 0.0, 28.0, 0.042 },   { true, 28.0, 0.0, 1.0, 45.0, 0.42 },
        { true, 40.0, 0.0, 0.0, 32.0, 0.042 },
    };

    for (const auto& k : cases)
    {
        Controls c;
        c.mastering = k.mastering;
        c.hpf = true;
        auto dsp = makeEngine (fs, c);

        // The cutoff stage reads the indices the previous sample left; silence then
        // re-seeds the analysis, which does not touch the cutoff of this sample.
        dsp->smoothedHpfCutoffHz = k.startHz;
        dsp->lowEndExcessIndex = k.excess;
        dsp->subRumbleIndex = k.subRumble;
        runSilence (*dsp, 1);

        const double expected = k.startHz + tau (k.timeConstant) * (k.targetHz - k.startHz);
        EXPECT_NEAR (dsp->smoothedHpfCutoffHz, expected, 1.0e-12)
            << (k.mastering ? "Master" : "Live") << " from " << k.startHz << " to " << k.targetHz;
        EXPECT_NEAR (dsp->hpfG, std::tan (pi * expected / fs), 1.0e-15);
    }
}

TEST (AdaptiveHighPass, ExcessIndexRisesFastAndFallsSlowly)
{
    struct Case
    {
        bool mastering;
        double fastOverSlow, start, target, timeConstant;
    };

    // Fast envelope ten times the slow one: the burst measure saturates at 1 (target 1);
    // equal envelopes: no burst (target 0).
    const Case cases[] {
        { false, 10.0, 0.0, 1.0, 0.0075 },
        { false, 1.0, 1.0, 0.0, 0.12 },
        { true, 10.0, 0.0, 1.0, 0.042 },
        { true, 1.0, 1.0, 0.0, 0.42 },
    };

    for (const auto& k : cases)
    {
        Controls c;
        c.mastering = k.mastering;
        auto dsp = makeEngine (fs, c);
        runSilence (*dsp, 1);

        // Silence moves both envelopes down by their own fractions; the ratio stays
        // on the same side of the thresholds.
        dsp->lowEndSlowEnvelope = 0.01;
        dsp->lowEndFastEnvelope = 0.01 * k.fastOverSlow;
        dsp->lowEndExcessIndex = k.start;
        runSilence (*dsp, 1);

        EXPECT_NEAR (dsp->lowEndExcessIndex, k.start + tau (k.timeConstant) * (k.target - k.start), 1.0e-12)
            << (k.mastering ? "Master" : "Live") << " toward " << k.target;
    }
}

TEST (AdaptiveHighPass, CutoffStaysInsideTheRangeOfEachMode)
{
    // Bursts of 40 Hz, then steady sub rumble at 22 Hz under a quiet 1 kHz tone.
    const auto programme = [] (int n)
    {
        const double t = n / fs;
        if (t < 4.0)
            return std::fmod (t, 0.4) < 0.05 ? 0.9 * std::sin (2.0 * pi * 40.0 * t) : 0.02 * std::sin (2.0 * pi * 1000.0 * t);
        return 0.5 * std::sin (2.0 * pi * 22.0 * t) + 0.01 * std::sin (2.0 * pi * 1000.0 * t);
    };

    struct Range
    {
        bool mastering;
        double lowestHz, highestHz;
    };

    for (const auto& range : { Range { false, 32.0, 45.0 }, Range { true, 24.0, 45.0 } })
    {
        Controls c;
        c.mastering = range.mastering;
        c.hpf = true;
        auto dsp = makeEngine (fs, c);

        double lowest = 1.0e9, highest = 0.0, highestUnderRumble = 0.0;
        for (int n = 0; n < static_cast<int> (8.0 * fs); ++n)
        {
            double l = programme (n), r = l;
            dsp->processSample (l, r);
            lowest = std::min (lowest, dsp->smoothedHpfCutoffHz);
            highest = std::max (highest, dsp->smoothedHpfCutoffHz);
            if (n > static_cast<int> (6.0 * fs))
                highestUnderRumble = std::max (highestUnderRumble, dsp->smoothedHpfCutoffHz);
        }

        const char* mode = range.mastering ? "Master" : "Live";
        EXPECT_GE (lowest, range.lowestHz) << mode;
        EXPECT_LE (highest, range.highestHz) << mode;

        // Bursts pull the cutoff down from its resting value.
        EXPECT_LT (lowest, range.mastering ? 31.0 : 44.0) << mode;

        // Steady sub rumble raises the Master cutoff above its resting 32 Hz; in Live
        // mode the rumble index only decays, so the cutoff settles back toward 45 Hz.
        if (range.mastering)
        {
            EXPECT_GT (highestUnderRumble, 33.0);
        }
        EXPECT_EQ (range.mastering, dsp->subRumbleIndex > 0.0) << mode;
    }
}
