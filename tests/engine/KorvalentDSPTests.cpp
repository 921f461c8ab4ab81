#include <gtest/gtest.h>

#include "EngineHarness.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
using korvalent::KorvalentDSP;
using namespace korvalent::testing;
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;

double tau (double seconds, double fs) { return 1.0 - std::exp (-1.0 / (seconds * fs)); }

std::vector<double> noise (size_t n, unsigned seed, double amplitude = 0.5)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<double> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Response of a biquad given in coefficient-major slot layout.
Complex biquadResponse (const std::array<double, 25>& q, int slot, double frequencyHz, double fs)
{
    const auto s = static_cast<size_t> (slot);
    const Complex z1 = std::polar (1.0, -2.0 * pi * frequencyHz / fs);
    const Complex z2 = z1 * z1;
    return (q[s] + q[5 + s] * z1 + q[10 + s] * z2) / (1.0 + q[15 + s] * z1 + q[20 + s] * z2);
}

// Cookbook peaking biquad evaluated on the unit circle.
Complex peakingBiquad (double f, double f0, double gainDb, double q, double fs)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * f0 / fs;
    const double alpha = std::sin (w0) / (2.0 * q);
    const Complex z1 = std::polar (1.0, -2.0 * pi * f / fs);
    const Complex z2 = z1 * z1;
    return (1.0 + alpha * a - 2.0 * std::cos (w0) * z1 + (1.0 - alpha * a) * z2)
           / (1.0 + alpha / a - 2.0 * std::cos (w0) * z1 + (1.0 - alpha / a) * z2);
}

double dB (double magnitude) { return 20.0 * std::log10 (magnitude); }

//==============================================================================
// Edge cases of the core

TEST (KorvalentDSP, AllGainsZeroLeaveTheHighPassedSignalForAnyBlend)
{
    for (bool mastering : { false, true })
        for (double blend : { 0.37, 1.0 })
        {
            Controls c;
            c.hpf = true;
            c.mastering = mastering;
            c.eqBlend = 0.0;
            auto reference = makeEngine (48000.0, c); // blend 0: output is the high-passed pair
            c.eqBlend = blend;
            auto dsp = makeEngine (48000.0, c);

            const auto in = noise (24000, 7);
            double maxDifference = 0.0;
            for (size_t n = 0; n + 1 < in.size(); n += 2)
            {
                double l = in[n], r = in[n + 1], refL = l, refR = r;
                dsp->processSample (l, r);
                reference->processSample (refL, refR);
                maxDifference = std::max ({ maxDifference, std::abs (l - refL), std::abs (r - refR) });
            }
            EXPECT_LE (maxDifference, 1.0e-12) << "mastering " << mastering << " blend " << blend;
        }
}

TEST (KorvalentDSP, EqBlendZeroStillHighPasses)
{
    Controls flat;
    flat.hpf = true;
    flat.eqBlend = 0.0;
    Controls boosted = flat;
    boosted.bass = 8.0;
    boosted.lowMid = -6.0;
    boosted.mid = 5.0;
    boosted.high = 8.0;

    auto reference = makeEngine (48000.0, flat);
    auto dsp = makeEngine (48000.0, boosted);

    // 25 Hz lies well below the resting 45 Hz corner.
    const double fs = 48000.0;
    double inEnergy = 0.0, outEnergy = 0.0, maxDifference = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const double x = 0.5 * std::sin (2.0 * pi * 25.0 * n / fs);
        double l = x, r = x, refL = x, refR = x;
        dsp->processSample (l, r);
        reference->processSample (refL, refR);
        maxDifference = std::max (maxDifference, std::abs (l - refL));
        if (n >= 24000)
        {
            inEnergy += x * x;
            outEnergy += l * l;
        }
    }
    EXPECT_LE (maxDifference, 1.0e-12);
    EXPECT_LT (std::sqrt (outEnergy / inEnergy), 0.4);
}

TEST (KorvalentDSP, HighPassBlendTiming)
{
    const double fs = 48000.0;
    Controls c;
    c.hpf = true;
    auto dsp = makeEngine (fs, c);

    // Switched off: the amount falls below 1e-6 in ln(1e6) x 18 ms, then the
    // input passes bit for bit.
    dsp->hpfSwitch = 0.0;
    const auto in = noise (2 * 48000, 3);
    int offSample = -1;
    bool exactAfterwards = true;
    for (size_t n = 0; n < 48000; ++n)
    {
        double l = in[2 * n], r = in[2 * n + 1];
        dsp->processSample (l, r);
        if (offSample < 0 && dsp->appliedHpfAmount < 1.0e-6)
            offSample = static_cast<int> (n);
        if (offSample >= 0)
            exactAfterwards = exactAfterwards && std::memcmp (&l, &in[2 * n], sizeof l) == 0
                              && std::memcmp (&r, &in[2 * n + 1], sizeof r) == 0;
    }
    ASSERT_GE (offSample, 0);
    EXPECT_NEAR (offSample / fs, std::log (1.0e6) * 0.018, 0.002);
    EXPECT_TRUE (exactAfterwards);

    // Switched on: the full filter takes over once the amount passes 0.999.
    dsp->hpfSwitch = 1.0;
    int fullSample = -1;
    for (size_t n = 0; n < 48000 && fullSample < 0; ++n)
    {
        double l = in[2 * n], r = in[2 * n + 1];
        dsp->processSample (l, r);
        if (dsp->appliedHpfAmount >= 0.999)
            fullSample = static_cast<int> (n);
    }
    ASSERT_GE (fullSample, 0);
    EXPECT_NEAR (fullSample / fs, std::log (1000.0) * 0.018, 0.002);
}

TEST (KorvalentDSP, GainSmoothingLandsExactlyOnTarget)
{
    const double fs = 48000.0;
    Controls c;
    c.lowMid = -8.0;
    auto dsp = makeEngine (fs, c);
    dsp->targetGainDb[1] = 8.0;

    double l = 0.0, r = 0.0;
    dsp->processSample (l, r);
    // A 16 dB step starts at the fast rate.
    EXPECT_NEAR (dsp->smoothedGainDb[1] + 8.0, 16.0 * tau (0.012, fs), 1.0e-12);

    double previous = dsp->smoothedGainDb[1];
    double previousRate = 1.0;
    int landed = -1;
    for (int n = 1; n < 3 * 48000 && landed < 0; ++n)
    {
        dsp->processSample (l, r);
        ASSERT_GE (dsp->smoothedGainDb[1], previous);
        ASSERT_LE (dsp->smoothedGainDb[1], 8.0);
        if (dsp->smoothedGainDb[1] < 8.0)
        {
            // The fraction of the remaining distance covered per sample only
            // shrinks, from the fast rate down to the slow one.
            const double rate = (dsp->smoothedGainDb[1] - previous) / (8.0 - previous);
            ASSERT_LE (rate, previousRate + 1.0e-9);
            ASSERT_GE (rate, tau (0.058, fs) - 1.0e-9);
            previousRate = rate;
        }
        previous = dsp->smoothedGainDb[1];
        if (dsp->smoothedGainDb[1] == 8.0)
            landed = n;
    }
    ASSERT_GT (landed, 0);
    // The final approach runs at the slow rate: 1e-5 dB is reached well
    // before a second but long after the fast rate alone would get there.
    EXPECT_GT (landed / fs, 0.2);
    EXPECT_LT (landed / fs, 1.5);
    for (int n = 0; n < 1000; ++n)
        dsp->processSample (l, r);
    EXPECT_EQ (dsp->smoothedGainDb[1], 8.0);
}

TEST (KorvalentDSP, CompensationPeakFollowsTheBassGain)
{
    struct Case
    {
        double bassDb, peakDb, q;
    };
    const double fs = 48000.0;
    for (const Case& k : { Case { 8.0, -0.84, 0.3808 }, Case { -8.0, 0.44, 0.4828 }, Case { 0.0, 0.0, 0.0 } })
    {
        // Master mode: the effective bass gain is the user's gain there.
        Controls c;
        c.mastering = true;
        c.bass = k.bassDb;
        auto dsp = makeEngine (fs, c);
        double l = 0.0, r = 0.0;
        dsp->processSample (l, r);

        EXPECT_NEAR (dsp->effectiveCompensationDb, k.peakDb, 1.0e-12);
        const auto& q = dsp->targetBiquad;
        const int s = KorvalentDSP::compensationSlot;
        if (k.bassDb == 0.0)
        {
            // Identity: numerator equals denominator.
            EXPECT_EQ (q[s], 1.0);
            EXPECT_EQ (q[5 + s], q[15 + s]);
            EXPECT_EQ (q[10 + s], q[20 + s]);
            continue;
        }

        // Peak of exactly the compensation gain at 170 Hz.
        EXPECT_NEAR (dB (std::abs (biquadResponse (q, s, 170.0, fs))), k.peakDb, 1.0e-9);

        // Q: the whole response is the cookbook peak of that gain and Q.
        for (double f : { 40.0, 100.0, 300.0, 1000.0 })
            EXPECT_NEAR (std::abs (biquadResponse (q, s, f, fs) - peakingBiquad (f, 170.0, k.peakDb, k.q, fs)), 0.0,
                         1.0e-12);
    }
}

TEST (KorvalentDSP, DesignsClampToTheRateAt1000Hz)
{
    const double fs = 1000.0;
    Controls c;
    c.mastering = true; // effective gains are the user's gains
    c.bass = 6.0;
    c.high = -6.0;
    c.mid = 4.0;
    auto dsp = makeEngine (500.0, c); // the engine runs at 1000 Hz
    ASSERT_EQ (dsp->engineSampleRate, fs);
    double l = 0.0, r = 0.0;
    dsp->processSample (l, r);

    const auto& q = dsp->targetBiquad;
    // A shelving biquad gives half its gain at its corner; the high shelf is
    // designed at 450 Hz instead of 8100 Hz, the bass shelf keeps 64 Hz.
    EXPECT_NEAR (dB (std::abs (biquadResponse (q, 4, 450.0, fs))), -3.0, 1.0e-9);
    EXPECT_NEAR (dB (std::abs (biquadResponse (q, 0, 64.0, fs))), 3.0, 1.0e-9);
    // The compensation peak keeps 170 Hz.
    EXPECT_NEAR (dB (std::abs (biquadResponse (q, 1, 170.0, fs))), -0.63, 1.0e-9);

    // Bells: the 2050 Hz mid centre is designed at 450 Hz, 362 Hz stays.
    EXPECT_NEAR (dsp->targetBellG[1], std::tan (pi * 450.0 / fs), 1.0e-12);
    EXPECT_NEAR (dsp->targetBellG[0], std::tan (pi * 362.0 / fs), 1.0e-12);

    // Audio shelves: 8100 Hz held at 450 Hz, 64 Hz kept.
    const auto g = [fs] (double f)
    {
        const double t = std::tan (pi * f / fs);
        return t / (1.0 + t);
    };
    EXPECT_NEAR (dsp->targetShelfG[1], g (450.0), 1.0e-12);
    EXPECT_NEAR (dsp->targetShelfG[0], g (64.0), 1.0e-12);
}

TEST (KorvalentDSP, FirstSampleAfterPrepareOrResetRunsAControlTick)
{
    Controls c;
    c.mastering = true; // effective gains are the user's gains
    c.bass = 6.0;
    auto dsp = makeEngine (48000.0, c);
    EXPECT_EQ (dsp->targetShelfA[0], 1.0);

    double l = 0.0, r = 0.0;
    dsp->processSample (l, r);
    EXPECT_EQ (dsp->tickCounter, 0);
    EXPECT_NEAR (dsp->targetShelfA[0], std::pow (10.0, 6.0 / 40.0), 1.0e-12);

    // The next tick comes 16 samples later.
    dsp->targetGainDb[0] = dsp->smoothedGainDb[0] = -4.0;
    for (int n = 0; n < 15; ++n)
        dsp->processSample (l, r);
    EXPECT_NEAR (dsp->targetShelfA[0], std::pow (10.0, 6.0 / 40.0), 1.0e-12);
    dsp->processSample (l, r);
    EXPECT_NEAR (dsp->targetShelfA[0], std::pow (10.0, -4.0 / 40.0), 1.0e-12);

    // Run some audio, then reset as the processor does: silence in gives
    // silence out at once, and the first sample ticks again.
    const auto in = noise (9600, 11);
    for (size_t n = 0; n + 1 < in.size(); n += 2)
    {
        l = in[n];
        r = in[n + 1];
        dsp->processSample (l, r);
    }
    for (int n = 0; n < 5; ++n)
        dsp->processSample (l, r);
    dsp->clearEngineState();
    dsp->initialiseCoefficients();
    EXPECT_EQ (dsp->tickCounter, 16);
    dsp->targetGainDb[0] = dsp->smoothedGainDb[0] = 2.0;
    l = r = 0.0;
    dsp->processSample (l, r);
    EXPECT_EQ (dsp->tickCounter, 0);
    EXPECT_NEAR (dsp->targetShelfA[0], std::pow (10.0, 2.0 / 40.0), 1.0e-12);
    EXPECT_EQ (l, 0.0);
    EXPECT_EQ (r, 0.0);
}

TEST (KorvalentDSP, ContributionGuardPullsBackASmartBandGradually)
{
    // A +8 dB low-mid bell fed a tone at its centre: its delta is larger than
    // the signal, so in Live mode with the smart switch on its weight drops.
    struct Case
    {
        bool smart, mastering;
    };
    const double fs = 48000.0;
    for (const Case& k : { Case { true, false }, Case { false, false }, Case { true, true } })
    {
        Controls c;
        c.lowMid = 8.0;
        c.bass = 8.0;
        c.lowMidSmart = k.smart;
        c.mastering = k.mastering;
        auto dsp = makeEngine (fs, c);

        double lowest = 1.0, largestStep = 0.0, previous = 1.0;
        for (int n = 0; n < 2 * 48000; ++n)
        {
            double l = 0.5 * std::sin (2.0 * pi * 362.0 * n / fs), r = l;
            dsp->processSample (l, r);
            const double w = dsp->contributionWeights[2];
            lowest = std::min (lowest, w);
            largestStep = std::max (largestStep, std::abs (w - previous));
            previous = w;
            // The shelves are never held back, and the peak's delta stays far
            // below the signal, so its weight stays at 1.
            ASSERT_EQ (dsp->contributionWeights[0], 1.0);
            ASSERT_EQ (dsp->contributionWeights[4], 1.0);
            ASSERT_EQ (dsp->contributionWeights[1], 1.0);
        }
        if (k.smart && ! k.mastering)
        {
            EXPECT_LT (previous, 0.9);
            EXPECT_GE (lowest, 0.78);
            EXPECT_LT (largestStep, 1.0e-4);
        }
        else
        {
            EXPECT_EQ (lowest, 1.0);
        }
    }
}

//==============================================================================
// The audio against the closed-form response of the band filters

// First-order low-pass prototype after the bilinear transform with the
// corner prewarped: 1 / (1 + j tan(w/2) / tan(pi fc / fs)).
Complex firstOrderLowPass (double f, double fc, double fs)
{
    const double t = std::tan (pi * std::min (fc, 0.45 * fs) / fs);
    return 1.0 / Complex (1.0, std::tan (pi * f / fs) / t);
}

// Peak of gain G at f0, bandwidth 1/Q: 1 + (10^(G/20) - 1) (S/Q) / (S^2 + S/Q + 1).
Complex bell (double f, double f0, double gainDb, double q, double fs)
{
    const Complex s (0.0, std::tan (pi * f / fs) / std::tan (pi * std::min (f0, 0.45 * fs) / fs));
    return 1.0 + (std::pow (10.0, gainDb / 20.0) - 1.0) * (s / q) / (s * s + s / q + 1.0);
}

Complex expectedResponse (const Controls& c, const KorvalentDSP& dsp, double f, double fs)
{
    const double aBass = std::pow (10.0, c.bass / 40.0);
    const double aHigh = std::pow (10.0, c.high / 40.0);
    const Complex lowBass = firstOrderLowPass (f, 64.0, fs);
    const Complex lowHigh = firstOrderLowPass (f, 8100.0, fs);
    const Complex bassShelf = std::pow (1.0 + (aBass - 1.0) * lowBass, 2);
    const Complex highShelf = std::pow (1.0 + (aHigh - 1.0) * (1.0 - lowHigh), 2);

    const double s = std::min (std::abs (c.bass) / 8.0, 1.0);
    const double smooth = s * s * (3.0 - 2.0 * s);
    const double compensationDb = c.bass > 0.0 ? -0.105 * c.bass : 0.055 * std::abs (c.bass);
    const double compensationQ = 0.34 * (1.0 + smooth * (c.bass >= 0.0 ? 0.12 : 0.42));
    const Complex peak = peakingBiquad (f, 170.0, compensationDb, compensationQ, fs);

    const Complex lowMidBell = bell (f, dsp.smoothedLowMidCentreHz, c.lowMid, dsp.bellQ[0], fs);
    const Complex midBell = bell (f, dsp.smoothedMidCentreHz, c.mid, dsp.bellQ[1], fs);

    // Parallel deltas on the same input, scaled by EQ Blend.
    return 1.0
           + c.eqBlend * ((bassShelf - 1.0) + (peak - 1.0) + (lowMidBell - 1.0) + (midBell - 1.0) + (highShelf - 1.0));
}

TEST (KorvalentDSP, SteadyStateResponseMatchesTheFilterDesigns)
{
    std::vector<Controls> settings (6);
    settings[0].bass = 8.0;
    settings[1].bass = -8.0;
    settings[2].lowMid = 6.0;
    settings[3].mid = -7.5;
    settings[4].high = 8.0;
    settings[5].bass = 5.0, settings[5].lowMid = -4.0, settings[5].mid = 3.0, settings[5].high = -6.0,
    settings[5].eqBlend = 0.6;
    for (auto& c : settings)
        c.mastering = true; // the core alone decides the weights and gains

    // Multiples of 10 Hz, so a 0.1 s window holds whole cycles.
    const double frequencies[] = { 30, 60, 110, 170, 360, 700, 1000, 2050, 4000, 8100, 14000 };

    for (double fs : { 44100.0, 96000.0 })
        for (const Controls& c : settings)
        {
            auto dsp = makeEngine (fs, c);
            bool first = true;
            for (double f : frequencies)
            {
                // The coefficients glide in over the first few tens of ms;
                // later tones only wait for the filters' own transients.
                const auto settle = static_cast<int> ((first ? 0.3 : 0.1) * fs);
                const auto length = static_cast<int> (fs / 10);
                first = false;
                double sinSum = 0.0, cosSum = 0.0;
                for (int n = 0; n < settle + length; ++n)
                {
                    const double phase = 2.0 * pi * f * (n % length) / fs;
                    double l = 0.25 * std::sin (phase), r = l;
                    dsp->processSample (l, r);
                    if (n >= settle)
                    {
                        sinSum += l * std::sin (phase);
                        cosSum += l * std::cos (phase);
                    }
                }
                const Complex measured (sinSum, cosSum);
                const Complex expected = expectedResponse (c, *dsp, f, fs) * 0.25 * (length / 2.0);
                EXPECT_NEAR (dB (std::abs (measured)), dB (std::abs (expected)), 0.005)
                    << "fs " << fs << " f " << f << " gains " << c.bass << " " << c.lowMid << " " << c.mid << " "
                    << c.high;
                EXPECT_NEAR (std::arg (measured / expected), 0.0, 1.0e-3) << "fs " << fs << " f " << f;
            }
        }
}

//==============================================================================
// Preparation

TEST (KorvalentDSP, PreparationClampsTheRateAndDerivesCoefficients)
{
    struct Case
    {
        double hostRate, engineRate;
    };
    for (const Case& k :
         { Case { 500.0, 1000.0 }, Case { 44100.0, 44100.0 }, Case { 768000.0, 384000.0 }, Case { 0.0, 1000.0 } })
    {
        KorvalentDSP dsp;
        dsp.prepare (k.hostRate);
        EXPECT_EQ (dsp.engineSampleRate, k.engineRate);
        EXPECT_DOUBLE_EQ (dsp.engineSamplePeriod, 1.0 / k.engineRate);
        EXPECT_DOUBLE_EQ (dsp.gainFastCoeff, tau (0.012, k.engineRate));
        EXPECT_DOUBLE_EQ (dsp.coefficientSmoothCoeff, tau (0.0105, k.engineRate));
        EXPECT_DOUBLE_EQ (
            dsp.analysisLowPassCoeffs[2],
            std::min (0.88, 1.0 - std::exp (-2.0 * pi * std::min (6750.0, 0.45 * k.engineRate) / k.engineRate)));
        EXPECT_DOUBLE_EQ (dsp.smoothedLpfCutoffHz, std::min (0.42 * k.engineRate, 18500.0));
        EXPECT_DOUBLE_EQ (dsp.hpfG, std::tan (pi * 45.0 / k.engineRate));
        EXPECT_DOUBLE_EQ (dsp.targetShelfG[1], dsp.smoothedShelfG[1]);
        EXPECT_EQ (dsp.tickCounter, 16);
    }

    KorvalentDSP master;
    master.engineMasteringMode = true;
    master.prepare (48000.0);
    EXPECT_EQ (master.smoothedHpfCutoffHz, 32.0);
    EXPECT_EQ (master.smoothedLpfCutoffHz, 20000.0);
    EXPECT_DOUBLE_EQ (master.autoLevelGainRiseCoeff, tau (0.68, 48000.0));
    EXPECT_EQ (master.lowMidWarmUpTicks, 4800);
    EXPECT_EQ (master.lowMidHoldTicks, 9600);
    EXPECT_EQ (master.midHoldTicks, 15600);

    KorvalentDSP fast;
    fast.prepare (384000.0);
    EXPECT_EQ (fast.lowMidWarmUpTicks, 20000);
    EXPECT_EQ (fast.midWarmUpTicks, 30000);
    EXPECT_EQ (fast.lowMidHoldTicks, 30000);
    EXPECT_EQ (fast.midHoldTicks, 45000);
}

TEST (KorvalentDSP, InitialiseCoefficientsMakesTheFiltersNeutral)
{
    Controls c;
    c.bass = 8.0;
    c.mid = -8.0;
    c.hpf = true;
    auto dsp = makeEngine (48000.0, c);
    const auto in = noise (20000, 5);
    for (size_t n = 0; n + 1 < in.size(); n += 2)
    {
        double l = in[n], r = in[n + 1];
        dsp->processSample (l, r);
    }
    dsp->hpfSwitch = 0.0;
    dsp->initialiseCoefficients();

    for (int slot = 0; slot < 5; ++slot)
        for (double f : { 100.0, 5000.0 })
            EXPECT_NEAR (std::abs (biquadResponse (dsp->smoothedBiquad, slot, f, 48000.0)), 1.0, 1.0e-15);
    EXPECT_EQ (dsp->smoothedBellGainTerm[1], 0.0);
    EXPECT_EQ (dsp->smoothedShelfA[0], 1.0);
    EXPECT_EQ (dsp->contributionWeights[1], 1.0);
    EXPECT_EQ (dsp->appliedHpfAmount, 0.0);
    EXPECT_EQ (dsp->smoothedHpfCutoffHz, 45.0);
    EXPECT_TRUE (dsp->hpfFirstUpdate && dsp->lpfFirstUpdate && dsp->eqBlendFirstUpdate);
}

//==============================================================================
// Stability

enum class Signal
{
    noise,
    silence,
    dc,
    square,
    impulse,
    boundedBurst
};

double signalSample (Signal s, int n, double fs, std::mt19937& rng)
{
    switch (s)
    {
        case Signal::noise:
            return std::uniform_real_distribution<double> (-1.0, 1.0) (rng);
        case Signal::silence:
            return 0.0;
        case Signal::dc:
            return 1.0;
        case Signal::square:
            return std::fmod (n * 55.0 / fs, 1.0) < 0.5 ? 1.0 : -1.0;
        case Signal::impulse:
            return n == 0 ? 1.0 : 0.0;
        case Signal::boundedBurst:
            // The largest input the block loop lets through, then ordinary noise.
            if (n < 64)
                return (n % 2 == 0 ? 1.0 : -1.0) * 1.0e6;
            return std::uniform_real_distribution<double> (-1.0, 1.0) (rng);
    }
    return 0.0;
}

bool isClean (double x) { return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL; }

TEST (KorvalentDSP, StaysFiniteForEverySwitchCombination)
{
    // The block loop runs the engine with subnormals flushed to zero; the stability runs do the same.
    const juce::ScopedNoDenormals noDenormals;
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const Signal signals[] = { Signal::noise,   Signal::silence,       Signal::dc, Signal::square, Signal::impulse,
                               Signal::silence, Signal::boundedBurst };

    // Seven switches: every combination, each at one of the rates, with
    // extreme gains that alternate in sign.
    for (int combo = 0; combo < 128; ++combo)
    {
        Controls c;
        c.lowMidSmart = combo & 1;
        c.midSmart = combo & 2;
        c.hpf = combo & 4;
        c.lpf = combo & 8;
        c.lowFocus = combo & 16;
        c.autoMatch = combo & 32;
        c.mastering = combo & 64;
        const double sign = (combo % 3 == 0) ? 1.0 : -1.0;
        c.bass = 8.0 * sign;
        c.lowMid = -8.0 * sign;
        c.mid = 8.0 * sign;
        c.high = -8.0 * sign;
        c.eqBlend = (combo % 5) / 4.0;

        const double fs = rates[combo % 4];
        auto dsp = makeEngine (fs, c);
        std::mt19937 rng (static_cast<unsigned> (combo));

        bool clean = true;
        std::string where;
        for (Signal s : signals)
        {
            const auto length = static_cast<int> (0.1 * fs);
            for (int n = 0; n < length; ++n)
            {
                const double x = signalSample (s, n, fs, rng);
                double l = x, r = (s == Signal::noise) ? signalSample (s, n, fs, rng) : -x;
                dsp->processSample (l, r);
                if (! isClean (l) || ! isClean (r))
                {
                    clean = false;
                    where = "signal " + std::to_string (static_cast<int> (s)) + " sample " + std::to_string (n);
                    break;
                }
            }
            if (! clean)
                break;
        }
        EXPECT_TRUE (clean) << "combination " << combo << " at " << fs << " Hz, " << where;
        EXPECT_TRUE (std::isfinite (dsp->smoothedHpfCutoffHz) && std::isfinite (dsp->lowEndExcessIndex)
                     && std::isfinite (dsp->airIndex) && std::isfinite (dsp->contributionWeights[1]));
    }
}
} // namespace
