// The adaptive low-pass: blend, resting cutoffs, rate limits, timing, measured response
// and the Master-mode preview running ahead of the engine.

#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "ProcessorHarness.h"
#include "engine/AdaptiveLowPass.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using korvalent::KorvalentDSP;
using namespace korvalent::testing;

constexpr double pi = 3.14159265358979323846;

// Silence through the engine for `seconds`.
void runSilence (KorvalentDSP& dsp, double seconds)
{
    const auto n = static_cast<long> (seconds * dsp.engineSampleRate);
    for (long i = 0; i < n; ++i)
    {
        double l = 0.0, r = 0.0;
        dsp.processSample (l, r);
    }
}

TEST (AdaptiveLowPass, SwitchedOffPassesTheColouredPairWhileTheFilterRuns)
{
    Controls c;
    auto dsp = makeEngine (48000.0, c);
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);

    bool untouched = true;
    for (int n = 0; n < 4800; ++n)
    {
        korvalent::FrameSignals frame;
        frame.colouredPair = korvalent::Stereo { noise (rng), noise (rng) };
        korvalent::applyAdaptiveLowPass (*dsp, frame);
        untouched = untouched && std::memcmp (&frame.outputPair, &frame.colouredPair, sizeof frame.outputPair) == 0;
    }
    EXPECT_TRUE (untouched);
    EXPECT_NE (dsp->lpfState[0], 0.0); // the filter kept running
    EXPECT_EQ (dsp->smoothedLpfCutoffHz, 18500.0); // the target stayed at the ceiling
}

// Resting index and cutoff in silence (no band boosted, air index 0).
struct RestCase
{
    double fs;
    bool mastering;
    double index, cutoffHz;
};

TEST (AdaptiveLowPass, SilenceSettlesTheIndexAndCutoffOfTheMode)
{
    const RestCase cases[] = {
        { 44100.0, false, 0.12, 18500.0 - 9700.0 * 0.12 },
        { 48000.0, false, 0.12, 18500.0 - 9700.0 * 0.12 },
        { 96000.0, false, 0.12, 18500.0 - 9700.0 * 0.12 },
        { 48000.0, true, 0.18, 20000.0 - 6000.0 * 0.86 * 0.92 * 0.18 },
        // 32 kHz: the ceiling is 0.42 fs = 13440 Hz in both modes; Master cannot move.
        { 32000.0, false, 0.12, 13440.0 - (13440.0 - 8800.0) * 0.12 },
        { 32000.0, true, 0.18, 13440.0 },
    };

    for (const auto& rest : cases)
    {
        Controls c;
        c.lpf = true;
        c.mastering = rest.mastering;
        auto dsp = makeEngine (rest.fs, c);
        runSilence (*dsp, 6.0);
        EXPECT_NEAR (dsp->harshnessIndex, rest.index, 1.0e-6) << rest.fs << " Hz, mastering " << rest.mastering;
        EXPECT_NEAR (dsp->smoothedLpfCutoffHz, rest.cutoffHz, 0.05) << rest.fs << " Hz, mastering " << rest.mastering;
    }
}

TEST (AdaptiveLowPass, BlendFollowsTheSwitchThroughTwoSmoothers)
{
    const double fs = 48000.0;
    Controls c;
    auto dsp = makeEngine (fs, c);

    // On: the 18 ms switch smoother feeds the 38 ms blend smoother.
    dsp->lpfSwitch = 1.0;
    const auto cascade = [] (double t, double t1, double t2)
    { return 1.0 - (t2 * std::exp (-t / t2) - t1 * std::exp (-t / t1)) / (t2 - t1); };
    for (int n = 1; n <= 9600; ++n)
    {
        double l = 0.0, r = 0.0;
        dsp->processSample (l, r);
        if (n % 1200 == 0)
        {
            EXPECT_NEAR (dsp->lpfBlendAmount, cascade (n / fs, 0.018, 0.038), 0.005) << "sample " << n;
        }
    }

    // Off: the blend falls with 0.54 s behind the 18 ms smoother.
    dsp->lpfSwitch = 0.0;
    runSilence (*dsp, 0.54);
    EXPECT_NEAR (dsp->lpfBlendAmount, 1.0 - cascade (0.54, 0.018, 0.54), 0.005);
}

// Transfer function of the trapezoidal state-variable low-pass with damping sqrt 2.
double lowPassResponseDb (double f, double cutoffHz, double fs)
{
    const double g = std::tan (pi * cutoffHz / fs);
    const std::complex<double> z = std::polar (1.0, 2.0 * pi * f / fs);
    const std::complex<double> s = (z - 1.0) / (z + 1.0) / g;
    return 20.0 * std::log10 (std::abs (1.0 / (s * s + std::sqrt (2.0) * s + 1.0)));
}

TEST (AdaptiveLowPass, MeasuredResponseMatchesTheFilterAtTheSettledCutoff)
{
    const double fs = 48000.0;
    for (const double f : { 1000.0, 6000.0, 11000.0, 15000.0, 19000.0 })
    {
        Controls c;
        c.lpf = true;
        auto dsp = makeEngine (fs, c);

        // A steady tone; the last 0.25 s (a whole number of cycles) is measured.
        const int total = 3 * 48000, measured = 12000;
        std::complex<double> in, out;
        double cutoffAtStart = 0.0;
        for (int n = 0; n < total; ++n)
        {
            const double x = 0.25 * std::sin (2.0 * pi * f * n / fs);
            double l = x, r = x;
            dsp->processSample (l, r);
            if (n == total - measured)
                cutoffAtStart = dsp->smoothedLpfCutoffHz;
            if (n >= total - measured)
            {
                const auto phasor = std::polar (1.0, -2.0 * pi * f * n / fs);
                in += x * phasor;
                out += l * phasor;
            }
        }

        ASSERT_NEAR (dsp->smoothedLpfCutoffHz, cutoffAtStart, 0.5) << f << " Hz: programme not steady";
        const double measuredDb = 20.0 * std::log10 (std::abs (out) / std::abs (in));
        EXPECT_NEAR (measuredDb, lowPassResponseDb (f, dsp->smoothedLpfCutoffHz, fs), 0.02) << f << " Hz";
    }
}

// In Master mode the preview sees the input 192 samples before the engine: its index leaves
// its rest on the tone's first non-zero input sample, and the cutoff falls earlier than it
// would by the engine's own analysis (against a reference engine fed the same delayed input
// without the preview).
TEST (AdaptiveLowPass, MasterPreviewMovesTheCutoffBeforeTheMaterialArrives)
{
    const double fs = 48000.0;
    auto processor = makeProcessor();
    setParameter (*processor, "lpf", 1.0f);
    setParameter (*processor, "masteringMode", 1.0f);
    processor->prepareToPlay (fs, 1);
    processor->prepareToPlay (fs, 1); // now prepared in Master mode from the start
    ASSERT_TRUE (processor->dsp.engineMasteringMode);

    Controls c;
    c.mastering = true;
    c.lpf = true;
    auto reference = makeEngine (fs, c);
    std::vector<double> lookahead (192, 0.0);

    // Silence, then from burstStart a steady 8 kHz tone. Both cutoffs start at rest; the
    // time each takes to fall 300 Hz below it is compared.
    const long burstStart = 2 * 48000;
    double processorRest = 0.0, referenceRest = 0.0, previewRest = -1.0;
    long processorCrossing = -1, referenceCrossing = -1, previewMove = -1;
    for (long n = 0; n < burstStart + 48000; ++n)
    {
        const double x = n < burstStart ? 0.0 : 0.3 * std::sin (2.0 * pi * 8000.0 * static_cast<double> (n) / fs);
        runBlock (*processor, std::vector<double> { x });

        double l = lookahead[static_cast<size_t> (n % 192)], r = l;
        lookahead[static_cast<size_t> (n % 192)] = x;
        reference->processSample (l, r);

        // The preview index is exactly at rest for the last 1000 samples of silence.
        if (n == burstStart - 1000)
            previewRest = processor->dsp.masteringPreviewIndex;
        if (n > burstStart - 1000 && n < burstStart)
        {
            ASSERT_EQ (processor->dsp.masteringPreviewIndex, previewRest) << n;
        }
        if (n >= burstStart && previewMove < 0 && processor->dsp.masteringPreviewIndex != previewRest)
            previewMove = n - burstStart;

        if (n == burstStart - 1)
        {
            processorRest = processor->dsp.smoothedLpfCutoffHz;
            referenceRest = reference->smoothedLpfCutoffHz;
        }
        if (n >= burstStart && processorCrossing < 0 && processor->dsp.smoothedLpfCutoffHz < processorRest - 300.0)
            processorCrossing = n - burstStart;
        if (n >= burstStart && referenceCrossing < 0 && reference->smoothedLpfCutoffHz < referenceRest - 300.0)
            referenceCrossing = n - burstStart;
    }

    // The tone's first sample is 0; its second is the first the preview can see.
    EXPECT_GE (previewMove, 0);
    EXPECT_LE (previewMove, 1);

    ASSERT_GE (processorCrossing, 0);
    ASSERT_GE (referenceCrossing, 0);
    // The preview leads, by at most the look-ahead: the engine's own index, rising on the
    // same material, takes over from 0.7 times the preview as the tone arrives.
    const long lead = referenceCrossing - processorCrossing;
    EXPECT_GT (lead, 40);
    EXPECT_LE (lead, 192);
}
} // namespace
