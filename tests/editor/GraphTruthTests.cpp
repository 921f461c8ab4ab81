// The graph tells the truth: sine tones through the real engine in Master mode, each measured at
// the output, against the curves the graph computes from the display record of the moment
// (the sum of the four band curves in dB, the high-pass riding on the bass curve).
//
// Where the display deliberately draws something other than the audio path (the 170 Hz
// compensation peak has no curve; the shelves are blended by magnitude; the bands are drawn one by
// one, not as their parallel sum) the difference is measured and printed, and held to its size.

#include <gtest/gtest.h>

#include "../engine/EngineHarness.h"
#include "editor/graph/GraphMath.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
using namespace korvalent::testing;

constexpr double pi = 3.14159265358979323846;

// The record the engine publishes, for the fields the graph reads.
korvalent::KorvalentVisualEqState recordOf (const korvalent::KorvalentDSP& d)
{
    korvalent::KorvalentVisualEqState s;
    const auto blend = std::min (std::max (d.smoothedEqBlend, 0.0), 1.0);

    for (size_t i = 0; i < 4; ++i)
    {
        s.bandGainDb[i] = (float) d.effectiveGainDb[i];
        s.smartMsWeights[i] = (float) d.smartMsWeights[i];
        const auto x = std::min (std::max (d.smartMsDb[i], -48.0), 48.0);
        s.smartMsDisplayDb[i] = (float) (20.0 * std::log10 (std::min (std::max (1.0 + blend * (std::pow (10.0, x / 20.0) - 1.0), 1.0e-6), 1000.0)));
    }

    for (size_t i = 0; i < 5; ++i)
        s.bandWeights[i] = (float) d.contributionWeights[i];

    s.sampleRate = (float) d.engineSampleRate;
    s.eqBlendValue = (float) d.smoothedEqBlend;
    s.bandQ = { (float) d.bellQ[0], (float) d.bellQ[1] };
    s.analysisIndices = { (float) d.lowMidFocusIndex, (float) d.midFocusIndex, (float) d.lowEndDominanceIndex, (float) d.airIndex };
    s.lowMidCentreHz = (float) d.smoothedLowMidCentreHz;
    s.midCentreHz = (float) d.smoothedMidCentreHz;
    s.hpfAmount = (float) d.appliedHpfAmount;
    s.hpfCutoffHz = (float) d.smoothedHpfCutoffHz;
    s.lpfAmount = (float) d.lpfBlendAmount;
    s.lpfCutoffHz = (float) d.smoothedLpfCutoffHz;
    s.masteringModeActive = d.engineMasteringMode;
    return s;
}

// Everything the graph draws at one frequency, summed.
float graphDb (const korvalent::KorvalentVisualEqState& s, float f)
{
    return GraphMath::bassCurveDb (s, f, s.bandGainDb[0]) + GraphMath::actualBellContributionDb (s, 2, f)
         + GraphMath::actualBellContributionDb (s, 3, f) + GraphMath::highCurveDb (s, f, s.bandGainDb[3]);
}

struct Point
{
    double frequencyHz, engineDb, graphDb;
};

// One steady tone: 0.8 s to settle, then a window of a whole number of cycles (the tone is tuned
// to fit it) correlated with the tone. The record is taken in the middle of the window.
Point measure (const Controls& controls, double fs, double nominalHz)
{
    auto dsp = makeEngine (fs, controls);
    const auto cycles = std::max (8, (int) std::ceil (0.1 * nominalHz));
    const auto window = (int) std::lround (cycles * fs / nominalHz);
    const auto f = cycles * fs / window;
    const auto settle = (int) (0.8 * fs);
    constexpr double amplitude = 0.1;

    double inPhase = 0.0, quadrature = 0.0;
    korvalent::KorvalentVisualEqState record;

    for (int n = 0; n < settle + window; ++n)
    {
        const auto phase = 2.0 * pi * f * n / fs;
        double left = amplitude * std::sin (phase), right = left;
        dsp->processSample (left, right);

        if (n >= settle)
        {
            inPhase += left * std::sin (phase);
            quadrature += left * std::cos (phase);
        }

        if (n == settle + window / 2)
            record = recordOf (*dsp);
    }

    const auto gain = 2.0 * std::sqrt (inPhase * inPhase + quadrature * quadrature) / window / amplitude;
    return { f, 20.0 * std::log10 (gain), graphDb (record, (float) f) };
}

const double probeHz[] { 30, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                         800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 15000 };

struct Deviation
{
    double largestDb = 0.0, atHz = 0.0;
};

Deviation compare (const std::string& name, const Controls& controls, double fs)
{
    Deviation d;

    for (const auto hz : probeHz)
    {
        const auto p = measure (controls, fs, hz);
        const auto difference = p.graphDb - p.engineDb;

        if (std::abs (difference) > std::abs (d.largestDb))
            d = { difference, p.frequencyHz };
    }

    std::printf ("[graph truth] %-44s largest graph - engine %+.3f dB at %.0f Hz\n", name.c_str(), d.largestDb, d.atHz);
    return d;
}

Controls master (double bass, double lowMid, double mid, double high, double blend = 1.0, bool hpf = false,
                 bool lpf = false)
{
    Controls c;
    c.lpf = lpf;
    c.mastering = true;
    c.bass = bass;
    c.lowMid = lowMid;
    c.mid = mid;
    c.high = high;
    c.eqBlend = blend;
    c.hpf = hpf;
    return c;
}
} // namespace

TEST (GraphTruth, EachBandCurveAgreesWithTheEngineWithinHalfADecibel)
{
    struct Case
    {
        const char* name;
        Controls controls;
        double fs;
    };

    const Case cases[] {
        { "flat", master (0, 0, 0, 0), 48000.0 },
        { "low mid +6", master (0, 6, 0, 0), 48000.0 },
        { "low mid -8", master (0, -8, 0, 0), 48000.0 },
        { "mid +8", master (0, 0, 8, 0), 48000.0 },
        { "mid -6, EQ Blend 0.4", master (0, 0, -6, 0, 0.4), 48000.0 },
        { "high +6", master (0, 0, 0, 6), 48000.0 },
        { "high -8", master (0, 0, 0, -8), 44100.0 },
        { "bass -8 (compensation +0.44 dB)", master (-8, 0, 0, 0), 48000.0 },
        { "bass +4 (compensation -0.42 dB)", master (4, 0, 0, 0), 48000.0 },
        { "HPF, mid +4", master (0, 0, 4, 0, 1.0, true), 48000.0 },
        { "HPF, low mid -4 at 96 kHz", master (0, -4, 0, 0, 1.0, true), 96000.0 },
        { "HPF, high +5 at 192 kHz", master (0, 0, 0, 5, 1.0, true), 192000.0 },
        { "LPF at its settled cutoff, high +4", master (0, 0, 0, 4, 1.0, false, true), 48000.0 },
        { "LPF and HPF, mid -4 at 44.1 kHz", master (0, 0, -4, 0, 1.0, true, true), 44100.0 },
    };

    for (const auto& c : cases)
    {
        const auto d = compare (c.name, c.controls, c.fs);
        EXPECT_LT (std::abs (d.largestDb), 0.5) << c.name << " at " << d.atHz << " Hz";
    }
}

TEST (GraphTruth, DeliberateDifferencesKeepTheirSize)
{
    // No curve for the compensation peak: its gain is -0.105 x bass for a boost.
    const auto boost = compare ("bass +8 (compensation -0.84 dB)", master (8, 0, 0, 0), 48000.0);
    EXPECT_GT (boost.largestDb, 0.6);
    EXPECT_LT (boost.largestDb, 0.95);
    EXPECT_GT (boost.atHz, 100.0);
    EXPECT_LT (boost.atHz, 300.0);

    // Shelves blended by magnitude instead of as complex responses.
    const auto blended = compare ("high +8, EQ Blend 0.5", master (0, 0, 0, 8, 0.5), 48000.0);
    EXPECT_LT (std::abs (blended.largestDb), 0.5);
    const auto blendedBass = compare ("bass -8, EQ Blend 0.5", master (-8, 0, 0, 0, 0.5), 48000.0);
    EXPECT_LT (std::abs (blendedBass.largestDb), 0.5);

    // Bands drawn one by one: where two broad bells overlap, the sum of their dB curves is not
    // their parallel sum.
    const auto overlap = compare ("low mid +8, mid +8 (overlapping bells)", master (0, 8, 8, 0), 48000.0);
    EXPECT_GT (std::abs (overlap.largestDb), 0.5);
    EXPECT_LT (std::abs (overlap.largestDb), 3.5);
}
