// The graph's single-precision responses against double-precision evaluations of the same
// filters, written independently in powers of z^-1, over tables of frequencies, rates, gains
// and Q, with the input limits (20 Hz floor, 0.45 fs ceiling, sample rate 0, Q and gain limits).

#include <gtest/gtest.h>

#include "editor/graph/GraphMath.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using namespace GraphMath;
using Cd = std::complex<double>;

constexpr double pi = 3.14159265358979323846;

// The lower bound is applied first and the upper bound last, so the result is always at most hi.
double clampd (double v, double lo, double hi) { return std::min (std::max (v, lo), hi); }

// Magnitudes below 1e-6 read as -120 dB, and magnitudes above 1000 are capped, so the result never
// exceeds 60 dB. For example, 2000 and 1000 both give 60 dB.
double dbOf (double magnitude) { return magnitude < 1.0e-6 ? -120.0 : 20.0 * std::log10 (std::min (magnitude, 1000.0)); }

// Evaluates z^-1 on the unit circle as e^(-j2πf/fs). At f = fs/4 it equals -j, and at DC it equals
// 1.
Cd zInverse (double f, double fs) { return std::exp (Cd (0.0, -2.0 * pi * f / fs)); }

// The audio shelves: two trapezoidal one-pole sections, each with half of the gain.
double shelfReference (bool low, double gainDb, double f, double fc, double sampleRate)
{
    // Shelf rates are held between 1000 and 384000 Hz, so a rate of 0 behaves as 1000 Hz and
    // 768000 behaves as 384000. The exact-equality check in InputLimitsActAsTheirLimitValues
    // relies on this.
    const auto fs = clampd (sampleRate, 1000.0, 384000.0);
    f = clampd (f, 20.0, 0.45 * fs);
    fc = clampd (fc, 20.0, 0.45 * fs);
    // The corner is prewarped with tan. g = t/(1+t) is the trapezoidal one-pole gain, so at DC (z
    // = 1) lp = 2g/2g = 1, and at Nyquist (z = -1) its numerator is 0.
    const auto t = std::tan (pi * fc / fs);
    const auto g = t / (1.0 + t);
    const auto z = zInverse (f, fs);
    const auto lp = g * (1.0 + z) / (1.0 - (1.0 - 2.0 * g) * z);
    // Each of the two sections carries half the gain in dB, hence /40. For example, +6 dB gives
    // 10^0.15 ≈ 1.413 and k ≈ 0.413. At DC a low shelf section is 1.413, and squaring it gives
    // about 1.995, which is 6.0 dB. Gains beyond ±18 dB act as ±18.
    const auto k = std::pow (10.0, clampd (gainDb, -18.0, 18.0) / 40.0) - 1.0;
    // The high shelf uses 1 - lp, the complementary high-pass. At DC it is therefore 1, which
    // makes that end flat.
    const auto section = low ? 1.0 + k * lp : 1.0 + k * (1.0 - lp);
    // Squaring the complex section gives two identical sections in series.
    return dbOf (std::abs (section * section));
}

// Holds z^-1, the unnormalised denominator polynomial and the prewarped g, so each caller can
// build its own numerator over the shared denominator.
struct SvfReference
{
    Cd z, den;
    double g;
};

SvfReference svfReference (double f, double fc, double k, double sampleRate)
{
    // Filters and bells use a floor of 8000 Hz, not the shelves' 1000 Hz, so rate 0 behaves as
    // 8000 here.
    const auto fs = clampd (sampleRate, 8000.0, 384000.0);
    f = clampd (f, 20.0, 0.45 * fs);
    fc = clampd (fc, 20.0, 0.45 * fs);
    const auto g = std::tan (pi * fc / fs);
    const auto z = zInverse (f, fs);
    // The denominator is the bilinear second-order denominator with damping k. Its z^0 coefficient
    // 1 + gk + g² is left in, which is why LowHighPassCutoffsAtHighRatesKeepTheirTrueResponse
    // divides by it.
    return { z, (1.0 + g * k + g * g) + 2.0 * (g * g - 1.0) * z + (1.0 - g * k + g * g) * z * z, g };
}

double filterReference (double f, double fc, double amount, bool highPass, double fs)
{
    // A damping of √2 gives a Butterworth response, whose magnitude at the cutoff is 1/√2, or
    // -3.01 dB. The end of BlendedFiltersMatchTheStateVariableFilterAcrossRatesCutoffsAndAmounts
    // asserts this.
    const auto r = svfReference (f, fc, std::sqrt (2.0), fs);
    // The high-pass numerator (1-z)² is zero at DC and makes the response 4/4 = 1 at Nyquist. The
    // low-pass numerator g²(1+z)² is zero at Nyquist and makes the response 4g²/4g² = 1 at DC.
    const auto h = highPass ? (1.0 - r.z) * (1.0 - r.z) / r.den : r.g * r.g * (1.0 + r.z) * (1.0 + r.z) / r.den;
    // The complex crossfade is taken between the dry signal (1) and the filter. Amount is clamped
    // first, so -0.5 gives exactly 0 dB and 2 behaves as 1.
    return dbOf (std::abs (1.0 + clampd (amount, 0.0, 1.0) * (h - 1.0)));
}

Cd peakReference (double centre, double gainDb, double q, double fs, double f)
{
    // Q is held between 0.18 and 12 before being inverted into the damping k.
    const auto k = 1.0 / clampd (q, 0.18, 12.0);
    const auto r = svfReference (f, centre, k, fs);
    // At the centre frequency this bandpass equals 1/k, so k·bandPass is 1 there. The bell then
    // equals its linear gain with zero phase, as
    // BellsMatchTheStateVariableBellAcrossRatesCentresGainsAndQ checks at the end.
    const auto bandPass = r.g * (1.0 - r.z * r.z) / r.den;
    // Unlike the shelves, the gain is not clamped here.
    return 1.0 + (std::pow (10.0, gainDb / 20.0) - 1.0) * k * bandPass;
}

// 0 and 768000 lie outside every clamp range, so both ends of each rate limit are exercised.
const float rates[] { 0.0f, 1000.0f, 8000.0f, 16000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f, 768000.0f };
// 5 Hz lies below the 20 Hz floor, and 30000 Hz lies above 0.45 fs for every rate up to 48000.
const float frequencies[] { 5.0f, 20.0f, 25.0f, 31.5f, 45.0f, 64.0f, 100.0f, 170.0f, 362.0f, 1000.0f,
                            2050.0f, 4200.0f, 8100.0f, 12500.0f, 16000.0f, 20000.0f, 30000.0f };
} // namespace

TEST (GraphMath, ShelvesMatchTheAudioShelvesAcrossRatesGainsAndFrequencies)
{
    for (const bool low : { true, false })
        for (const auto fs : rates)
            for (const auto gain : { -30.0f, -18.0f, -8.0f, -2.5f, 0.0f, 3.0f, 8.0f, 18.0f, 24.0f })
                for (const auto f : frequencies)
                {
                    const auto corner = low ? bassCornerHz : highCornerHz;
                    const auto got = low ? analogLowShelfResponseDb (gain, f, corner, fs)
                                         : analogHighShelfResponseDb (gain, f, corner, fs);
                    // The reference clamps its inputs in the same way, so out-of-range gains,
                    // rates and frequencies must also agree within 0.002 dB.
                    EXPECT_NEAR (got, shelfReference (low, gain, f, corner, fs), 0.002)
                        << (low ? "low" : "high") << " fs " << fs << " gain " << gain << " f " << f;
                }
}

TEST (GraphMath, ShelfLandmarks)
{
    struct Case
    {
        bool low;
        float gainDb, frequencyHz, sampleRate, expectedDb, tolerance;
    };

    // The tolerances are loose where the expected values are rounded readings, and tight (0.01)
    // where the curve must be flat at the far end.
    const Case cases[] {
        { true, 6.0f, 20.0f, 48000.0f, 5.6f, 0.1f },    { true, 6.0f, 64.0f, 48000.0f, 3.5f, 0.1f },
        { true, 6.0f, 20000.0f, 48000.0f, 0.0f, 0.01f }, { false, 6.0f, 20000.0f, 48000.0f, 5.9f, 0.1f },
        { false, 6.0f, 8100.0f, 48000.0f, 3.5f, 0.1f },  { false, 6.0f, 20.0f, 48000.0f, 0.0f, 0.01f },
    };

    for (const auto& c : cases)
    {
        const auto got = c.low ? analogLowShelfResponseDb (c.gainDb, c.frequencyHz, bassCornerHz, c.sampleRate)
                               : analogHighShelfResponseDb (c.gainDb, c.frequencyHz, highCornerHz, c.sampleRate);
        EXPECT_NEAR (got, c.expectedDb, c.tolerance) << (c.low ? "low" : "high") << " at " << c.frequencyHz;
    }

    // A gain of 0 is flat everywhere, at every rate.
    for (const auto fs : rates)
        for (const auto f : frequencies)
        {
            // Exact equality holds because a zero gain makes k exactly 0, so every section is
            // exactly 1.
            EXPECT_EQ (analogLowShelfResponseDb (0.0f, f, bassCornerHz, fs), 0.0f);
            EXPECT_EQ (analogHighShelfResponseDb (0.0f, f, highCornerHz, fs), 0.0f);
        }
}

// Each check uses exact equality, so a limited input must give a bit-identical result to its limit
// value, not merely a close one.
TEST (GraphMath, InputLimitsActAsTheirLimitValues)
{
    for (const auto f : { 20.0f, 64.0f, 1000.0f, 8100.0f })
    {
        // Gains beyond +-18 dB are the +-18 dB curves.
        EXPECT_EQ (analogLowShelfResponseDb (40.0f, f, 64.0f, 48000.0f), analogLowShelfResponseDb (18.0f, f, 64.0f, 48000.0f));
        EXPECT_EQ (analogHighShelfResponseDb (-40.0f, f, 8100.0f, 48000.0f),
                   analogHighShelfResponseDb (-18.0f, f, 8100.0f, 48000.0f));

        // A sample rate of 0 is 1000 Hz for the shelves and 8000 Hz for the filters and bells.
        EXPECT_EQ (analogLowShelfResponseDb (6.0f, f, 64.0f, 0.0f), analogLowShelfResponseDb (6.0f, f, 64.0f, 1000.0f));
        EXPECT_EQ (exactFilterBlendDb (f, 45.0f, 1.0f, true, 0.0f), exactFilterBlendDb (f, 45.0f, 1.0f, true, 8000.0f));
        EXPECT_EQ (peakResponseAt (362.0f, 6.0f, 1.0f, 0.0f, f), peakResponseAt (362.0f, 6.0f, 1.0f, 8000.0f, f));

        // Q outside 0.18 .. 12 is its limit.
        EXPECT_EQ (peakResponseAt (2050.0f, -6.0f, 0.01f, 48000.0f, f), peakResponseAt (2050.0f, -6.0f, 0.18f, 48000.0f, f));
        EXPECT_EQ (peakResponseAt (2050.0f, -6.0f, 100.0f, 48000.0f, f), peakResponseAt (2050.0f, -6.0f, 12.0f, 48000.0f, f));
    }

    // Frequencies below 20 Hz read at 20 Hz, above 0.45 fs at 0.45 fs.
    EXPECT_EQ (analogLowShelfResponseDb (6.0f, 3.0f, 64.0f, 48000.0f), analogLowShelfResponseDb (6.0f, 20.0f, 64.0f, 48000.0f));
    // 21600 is 0.45 × 48000, the frequency ceiling at this rate.
    EXPECT_EQ (analogHighShelfResponseDb (6.0f, 24000.0f, 8100.0f, 48000.0f),
               analogHighShelfResponseDb (6.0f, 21600.0f, 8100.0f, 48000.0f));
    EXPECT_EQ (exactFilterBlendDb (10.0f, 45.0f, 1.0f, true, 48000.0f), exactFilterBlendDb (20.0f, 45.0f, 1.0f, true, 48000.0f));
    // 23000 Hz lies above the 21600 Hz ceiling, so it must read as 21600.
    EXPECT_EQ (exactFilterBlendDb (23000.0f, 2000.0f, 1.0f, false, 48000.0f),
               exactFilterBlendDb (21600.0f, 2000.0f, 1.0f, false, 48000.0f));

    // Below 18 kHz the high shelf's corner is lowered to 0.45 fs.
    for (const auto f : { 100.0f, 1000.0f, 5000.0f, 7000.0f })
        EXPECT_EQ (analogHighShelfResponseDb (6.0f, f, 8100.0f, 16000.0f), analogHighShelfResponseDb (6.0f, f, 7200.0f, 16000.0f));
}

TEST (GraphMath, BlendedFiltersMatchTheStateVariableFilterAcrossRatesCutoffsAndAmounts)
{
    for (const bool highPass : { true, false })
        for (const auto fs : rates)
            for (const auto cutoff : highPass ? std::vector<float> { 20.0f, 24.0f, 32.0f, 45.0f, 120.0f }
                                              : std::vector<float> { 2500.0f, 8000.0f, 12000.0f, 18500.0f })
                for (const auto amount : { -0.5f, 0.0f, 0.3f, 0.999f, 1.0f, 2.0f })
                    for (const auto f : frequencies)
                    {
                        const auto expected = filterReference (f, cutoff, amount, highPass, fs);
                        const auto got = exactFilterBlendDb (f, cutoff, amount, highPass, fs);
                        // The tolerance widens with depth. For example, a -60 dB point allows 0.01
                        // + 0.03 = 0.04 dB.
                        EXPECT_NEAR (got, expected, 0.01 + 0.0005 * std::abs (expected))
                            << (highPass ? "high-pass" : "low-pass") << " fs " << fs << " cutoff " << cutoff
                            << " amount " << amount << " f " << f;
                    }

    // No filter at all with amount 0 (or below); the bare filter's -3 dB at its cutoff with 1.
    for (const auto f : frequencies)
        EXPECT_EQ (exactFilterBlendDb (f, 45.0f, 0.0f, true, 48000.0f), 0.0f);

    // -3.01 is 20·log10(1/√2), the Butterworth level at the cutoff.
    EXPECT_NEAR (exactFilterBlendDb (45.0f, 45.0f, 1.0f, true, 48000.0f), -3.01f, 0.02f);
    EXPECT_NEAR (exactFilterBlendDb (8000.0f, 8000.0f, 1.0f, false, 48000.0f), -3.01f, 0.02f);
}

// Low high-pass cutoffs at high rates: written in powers of z^-1, numerator and denominator of the
// filter shrink below single-precision resolution at the graph's lowest frequencies (the
// normalised denominator falls below 0.000001 there). The graph still draws the true response:
// several dB down below the cutoff, not 0 dB.
TEST (GraphMath, LowHighPassCutoffsAtHighRatesKeepTheirTrueResponse)
{
    struct Case
    {
        float sampleRate, cutoffHz, frequencyHz;
    };

    const Case cases[] { { 192000.0f, 24.0f, 20.0f }, { 192000.0f, 24.0f, 24.0f }, { 384000.0f, 32.0f, 20.0f },
                         { 384000.0f, 32.0f, 25.0f }, { 384000.0f, 20.0f, 20.0f } };

    for (const auto& c : cases)
    {
        const auto r = svfReference (c.frequencyHz, c.cutoffHz, std::sqrt (2.0), c.sampleRate);
        // Dividing by the z^0 coefficient normalises the denominator, so the threshold does not
        // depend on how the polynomial is scaled.
        const auto normalised = std::abs (r.den) / (1.0 + r.g * std::sqrt (2.0) + r.g * r.g);
        // This guards the premise: each case must really reach the tiny-denominator regime, or the
        // test would prove nothing about it.
        EXPECT_LT (normalised, 0.000001) << "a case where the denominator is that small";

        const auto expected = filterReference (c.frequencyHz, c.cutoffHz, 1.0, true, c.sampleRate);
        // This confirms the true response is well below 0 dB, so a graph that drew 0 dB would fail
        // the following check.
        EXPECT_LT (expected, -2.9);
        EXPECT_NEAR (exactFilterBlendDb (c.frequencyHz, c.cutoffHz, 1.0f, true, c.sampleRate), expected, 0.01)
            << c.sampleRate << " Hz, cutoff " << c.cutoffHz << ", at " << c.frequencyHz;
    }
}

TEST (GraphMath, BellsMatchTheStateVariableBellAcrossRatesCentresGainsAndQ)
{
    for (const auto fs : rates)
        for (const auto centre : { 181.0f, 362.0f, 724.0f, 2050.0f, 3250.0f, 30000.0f })
            for (const auto gain : { -18.0f, -8.0f, -0.5f, 0.0f, 4.0f, 8.0f, 24.0f })
                for (const auto q : { 0.1f, 0.18f, 0.44f, 1.656f, 5.5f, 12.0f, 30.0f })
                    for (const auto f : frequencies)
                    {
                        const auto expected = peakReference (centre, gain, q, fs, f);
                        const auto got = peakResponseAt (centre, gain, q, fs, f);
                        // The complex difference is compared, so phase must match as well as
                        // magnitude. The allowance is 2e-5 relative plus 1e-6 absolute for deep
                        // notches.
                        EXPECT_NEAR (std::abs (Cd (got.real(), got.imag()) - expected), 0.0, 2.0e-5 * std::abs (expected) + 1.0e-6)
                            << "fs " << fs << " centre " << centre << " gain " << gain << " q " << q << " f " << f;
                    }

    // At its centre the bell is exactly its gain, with no phase.
    for (const auto fs : { 8000.0f, 48000.0f, 192000.0f })
        for (const auto centre : { 181.0f, 2050.0f, 3250.0f })
            for (const auto gain : { -8.0f, 3.0f, 8.0f })
            {
                // Q 0.7 is inside the limits, and at the centre the bandpass term makes the
                // response exactly the linear gain.
                const auto h = peakResponseAt (centre, gain, 0.7f, fs, centre);
                EXPECT_NEAR (h.real(), std::pow (10.0f, gain / 20.0f), 2.0e-6f);
                EXPECT_NEAR (h.imag(), 0.0f, 2.0e-6f);
            }
}

TEST (GraphMath, BlendMagnitude)
{
    for (const auto gain : { -60.0f, -8.0f, 0.0f, 6.0f, 60.0f })
        EXPECT_EQ (blendMagnitudeDb (gain, 0.0f), 0.0f) << gain;

    // The results of -48 and +48 dB at full blend show the input gain is held within ±48 dB before
    // blending.
    EXPECT_NEAR (blendMagnitudeDb (-60.0f, 1.0f), -48.0f, 1.0e-4f);
    EXPECT_NEAR (blendMagnitudeDb (60.0f, 1.0f), 48.0f, 1.0e-4f);
    EXPECT_NEAR (blendMagnitudeDb (6.0f, 1.0f), 6.0f, 1.0e-4f);
    // 0.3 is 6/20. The blend is linear in magnitude, 1 + b(10^(g/20) - 1), not linear in dB.
    EXPECT_NEAR (blendMagnitudeDb (6.0f, 0.5f), 20.0 * std::log10 (1.0 + 0.5 * (std::pow (10.0, 0.3) - 1.0)), 1.0e-4);
    EXPECT_NEAR (blendMagnitudeDb (-6.0f, 0.5f), 20.0 * std::log10 (1.0 - 0.5 * (1.0 - std::pow (10.0, -0.3))), 1.0e-4);
    // A blend below 0 gives exactly 0 dB, and a blend above 1 behaves as 1.
    EXPECT_EQ (blendMagnitudeDb (6.0f, -1.0f), 0.0f);
    EXPECT_EQ (blendMagnitudeDb (6.0f, 3.0f), blendMagnitudeDb (6.0f, 1.0f));
}

TEST (GraphMath, DisplayDecibels)
{
    EXPECT_EQ (displayDb (0.0f), -120.0f);
    // Just below the 1e-6 floor the value is forced to -120 dB. At 1e-6 itself, 20·log10 also
    // gives -120, so the curve has no step.
    EXPECT_EQ (displayDb (0.00000099f), -120.0f);
    EXPECT_NEAR (displayDb (0.000001f), -120.0f, 1.0e-4f);
    EXPECT_NEAR (displayDb (1.0f), 0.0f, 1.0e-6f);
    // 1e6 reads as 60 dB, showing magnitudes are capped at 1000.
    EXPECT_NEAR (displayDb (1.0e6f), 60.0f, 1.0e-4f);
}

TEST (GraphMath, BellContributionWeights)
{
    State state;
    state.sampleRate = 48000.0f;
    state.bandGainDb = { 0.0f, 6.0f, -5.0f, 0.0f };
    state.bandQ = { 0.9f, 1.4f };
    state.lowMidCentreHz = 300.0f;
    state.midCentreHz = 2500.0f;
    // Index 2 weights the low mid bell and index 3 the mid bell.
    state.bandWeights = { 1.0f, 1.0f, 0.9f, 0.8f, 1.0f };
    state.smartMsWeights = { 1.1f, 0.6f, 0.7f, 1.3f };
    state.eqBlendValue = 0.75f;

    for (const int band : { 2, 3 })
        for (const auto f : frequencies)
        {
            const auto lowMid = band == 2;
            const auto h = peakReference (lowMid ? 300.0 : 2500.0, lowMid ? 6.0 : -5.0, lowMid ? 0.9 : 1.4, 48000.0, f);
            // The mid/side weight is 0.62 M + 0.38 S, using weights 0 and 1 for the low mid and 2
            // and 3 for the mid. For example, 0.62·1.1 + 0.38·0.6 = 0.91, so the low mid weight is
            // 0.75·0.9·0.91 ≈ 0.614.
            const auto msWeight = lowMid ? 0.62 * 1.1 + 0.38 * 0.6 : 0.62 * 0.7 + 0.38 * 1.3;
            const auto weight = 0.75 * (lowMid ? 0.9 : 0.8) * msWeight;
            EXPECT_NEAR (actualBellContributionDb (state, band, f), dbOf (std::abs (1.0 + weight * (h - 1.0))), 1.0e-4)
                << band << " at " << f;
        }

    // Any zero weight leaves nothing.
    for (const auto zero : { 0, 1, 2 })
    {
        // Each copy zeroes one factor of the product (band weight, mid/side weights or blend), and
        // each one alone must give exactly 0 dB.
        auto s = state;
        if (zero == 0)
            s.bandWeights[2] = s.bandWeights[3] = 0.0f;
        else if (zero == 1)
            s.smartMsWeights = {};
        else
            s.eqBlendValue = 0.0f;

        for (const int band : { 2, 3 })
            for (const auto f : frequencies)
                EXPECT_EQ (actualBellContributionDb (s, band, f), 0.0f);
    }

    // The mid/side weight is limited to 1.25.
    auto heavy = state;
    heavy.smartMsWeights = { 3.0f, 3.0f, 3.0f, 3.0f };
    auto limited = state;
    limited.smartMsWeights = { 1.25f, 1.25f, 1.25f, 1.25f };
    // With all four weights equal, a limit on each weight and a limit on the weighted mix both
    // give 1.25, so this check holds under either rule.
    EXPECT_EQ (actualBellContributionDb (heavy, 2, 300.0f), actualBellContributionDb (limited, 2, 300.0f));
}

TEST (GraphMath, NominalBellFollowsTheSliderWithOnlyTheBlend)
{
    for (const auto blend : { 0.0f, 0.4f, 1.0f })
        for (const auto f : frequencies)
        {
            const auto h = peakReference (700.0, -6.0, 1.2, 44100.0, f);
            // Only the blend scales the nominal bell; the band weights and mid/side weights play
            // no part.
            EXPECT_NEAR (nominalBellDb (-6.0f, 700.0f, 1.2f, 44100.0f, blend, f), dbOf (std::abs (1.0 + (double) blend * (h - 1.0))), 1.0e-4);
        }
}

TEST (GraphMath, NominalSmartQ)
{
    struct Case
    {
        float gainDb;
        bool lowMid;
        float score, expected;
    };

    // Expected values are written as products, so each factor of the rule is visible. At zero gain
    // the score leaves Q at 0.48 (low mid) and 0.44 (mid). Gain -20 with score 5 must equal gain
    // -8 with score 1.
    const Case cases[] {
        { 0.0f, true, 0.7f, 0.48f },       { 0.0f, false, 0.7f, 0.44f },
        { -8.0f, true, 0.0f, 1.656f },     { -8.0f, false, 1.0f, 0.44f * 3.8f * 1.7f },
        { -20.0f, false, 5.0f, 0.44f * 3.8f * 1.7f }, // gain and score limited
        { -2.0f, true, 0.0f, 0.48f * (1.0f + 2.45f * 0.42f) },
        { -2.0f, true, 0.5f, 0.48f * (1.0f + 2.45f * 0.42f) * (1.0f + 0.58f * 0.5f * 0.42f) },
        { 8.0f, true, 0.0f, 0.48f * 1.28f }, { 8.0f, false, 1.0f, 0.44f * 1.26f * 0.88f },
        { 4.0f, true, 1.0f, 0.48f * (1.0f + 0.28f * 0.25f * 2.0f) * (1.0f - 0.1f * 0.5f) },
        { 4.0f, false, -1.0f, 0.44f * (1.0f + 0.26f * 0.25f * 2.0f) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (nominalSmartQ (c.gainDb, c.lowMid ? lowMidQConstants : midQConstants, c.score), c.expected, 1.0e-5f)
            << c.gainDb << (c.lowMid ? " low mid" : " mid") << " score " << c.score;

    State state;
    state.analysisIndices = { 0.3f, 0.6f, 0.9f, 0.9f };
    // Band 2 reads analysis index 0 and band 3 reads index 1. Mastering mode sets both scores to
    // 0.
    EXPECT_EQ (nominalQScore (state, 2), 0.3f);
    EXPECT_EQ (nominalQScore (state, 3), 0.6f);
    state.masteringModeActive = true;
    EXPECT_EQ (nominalQScore (state, 2), 0.0f);
    EXPECT_EQ (nominalQScore (state, 3), 0.0f);
}

TEST (GraphMath, GapActivities)
{
    State live;
    live.sampleRate = 48000.0f;
    live.bandGainDb = { 6.0f, 2.0f, -3.0f, -4.0f };
    live.smartMsDisplayDb = { 2.0f, 2.0f, -3.0f, -3.0f };

    // Every slider at its effective gain, M = S and equal to the blended slider: nothing shows.
    const SliderGains same { 6.0f, 2.0f, -3.0f, -4.0f };
    const auto none = gapActivities (live, same);
    EXPECT_EQ (none.bass, 0.0f);
    EXPECT_EQ (none.high, 0.0f);
    EXPECT_NEAR (none.lowMid, 0.0f, 1.0e-5f);
    EXPECT_NEAR (none.mid, 0.0f, 1.0e-5f);

    // 1.2 dB between slider and effective gain is half of full; the probes differ by less.
    const auto half = gapActivities (live, { 4.8f, 2.0f, -3.0f, -2.8f });
    EXPECT_NEAR (half.bass, 0.5f, 1.0e-5f);
    EXPECT_NEAR (half.high, 0.5f, 1.0e-5f);

    // Full at most for the shelves.
    const auto full = gapActivities (live, { -8.0f, 2.0f, -3.0f, 8.0f });
    EXPECT_EQ (full.bass, 1.0f);
    EXPECT_EQ (full.high, 1.0f);

    // A smart band whose M and S differ by 7 dB: 2, beyond 1.
    auto spread = live;
    // Here the weighted term is 0.62·5.5 + 0.38·(-1.5) = 2.84, only 0.84 dB from the low mid
    // slider of 2. That gives 0.35, so the result of 2 comes from the M/S spread.
    spread.smartMsDisplayDb = { 5.5f, -1.5f, -3.0f, -3.0f };
    EXPECT_NEAR (gapActivities (spread, same).lowMid, 2.0f, 1.0e-5f);

    // Weighted dB away from the blended slider: |0.62 M + 0.38 S - N| / 2.4, at most 1.
    auto shifted = live;
    // The weighted mean is -1.8 and the mid slider is -3, so |1.2|/2.4 = 0.5.
    shifted.smartMsDisplayDb = { 2.0f, 2.0f, -1.8f, -1.8f };
    EXPECT_NEAR (gapActivities (shifted, same).mid, 0.5f, 1.0e-5f);
    // 8 - (-3) = 11 dB gives 4.58, which is held at 1.
    shifted.smartMsDisplayDb[2] = shifted.smartMsDisplayDb[3] = 8.0f;
    EXPECT_EQ (gapActivities (shifted, same).mid, 1.0f);

    // Master mode: all zero, whatever the differences.
    auto master = spread;
    master.masteringModeActive = true;
    const auto zero = gapActivities (master, { -8.0f, 8.0f, 8.0f, 8.0f });
    EXPECT_EQ (zero.bass, 0.0f);
    EXPECT_EQ (zero.high, 0.0f);
    EXPECT_EQ (zero.lowMid, 0.0f);
    EXPECT_EQ (zero.mid, 0.0f);
}

TEST (GraphMath, SweepAndPositions)
{
    EXPECT_NEAR (sweepFrequency (0), 20.0f, 1.0e-4f);
    // The last sweep point lands on 20 kHz within 0.05 Hz.
    EXPECT_NEAR (sweepFrequency (sweepPoints - 1), 20000.0f, 0.05f);
    EXPECT_EQ (sweepPosition (0), 0.0f);
    EXPECT_EQ (sweepPosition (sweepPoints - 1), 1.0f);

    EXPECT_EQ (frequencyPosition (20.0f), 0.0f);
    EXPECT_EQ (frequencyPosition (5.0f), 0.0f);
    EXPECT_NEAR (frequencyPosition (20000.0f), 1.0f, 1.0e-6f);
    EXPECT_EQ (frequencyPosition (1.0e6f), frequencyPosition (20000.0f));
    // 632.4555 Hz is √(20·20000), the geometric mean, which confirms the axis is logarithmic
    // between 20 Hz and 20 kHz.
    EXPECT_NEAR (frequencyPosition (632.4555f), 0.5f, 1.0e-5f);

    // Every sweep frequency must map back to its own sweep position, so the curves land on the
    // sweep's x positions.
    for (int i = 0; i < sweepPoints; ++i)
        EXPECT_NEAR (frequencyPosition (sweepFrequency (i)), sweepPosition (i), 2.0e-6f) << i;
}

TEST (GraphMath, AuditionPulse)
{
    // The three samples fit 0.7 + 0.24·sin(2πt) with t in cycles: 0.94 at a quarter and 0.46 at
    // three quarters.
    EXPECT_NEAR (auditionPulseAlpha (0.0f), 0.7f, 1.0e-6f);
    EXPECT_NEAR (auditionPulseAlpha (0.25f), 0.94f, 1.0e-6f);
    EXPECT_NEAR (auditionPulseAlpha (0.75f), 0.46f, 1.0e-6f);

    // 101 phases across one cycle must stay between 0.46 and 0.94, with a slack of 1e-6 for float
    // rounding.
    for (int i = 0; i <= 100; ++i)
    {
        const auto a = auditionPulseAlpha ((float) i / 100.0f);
        EXPECT_GE (a, 0.46f - 1.0e-6f);
        EXPECT_LE (a, 0.94f + 1.0e-6f);
    }
}
