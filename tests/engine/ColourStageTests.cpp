// The colour stage: identity when off, the oversampling factor, the DC and clamp cases,
// the second shaper's limits, the anti-alias designs, and what a listener hears (level,
// harmonics, aliasing). The stage is driven directly from a prepared engine, so these
// tests do not depend on the stages around it; the listener cases run the whole engine
// with every other feature off.

#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "ProcessorHarness.h"
#include "engine/AntiAlias.h"
#include "engine/ColourStage.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using korvalent::KorvalentDSP;
using korvalent::Stereo;
using namespace korvalent::testing;

constexpr double pi = 3.14159265358979323846;

std::unique_ptr<KorvalentDSP> colourEngine (double fs, bool mastering, double colour)
{
    Controls c;
    c.mastering = mastering;
    auto dsp = makeEngine (fs, c);
    dsp->targetColour = dsp->smoothedColour = colour;
    return dsp;
}

// Stage 5's colour part and stage 17 on one focused frame; returns the coloured pair.
Stereo colourFrame (KorvalentDSP& d, double left, double right)
{
    d.focusedPair = { left, right };
    korvalent::sumBandGains (d);
    korvalent::setUpColour (d);
    korvalent::FrameSignals frame;
    korvalent::applyColour (d, frame);
    return frame.colouredPair;
}

bool anyNonZero (const std::array<korvalent::AntiAliasState, 2>& states)
{
    for (const auto& channel : states)
        for (double s : channel.states)
            if (s != 0.0)
                return true;
    return false;
}

// Power of x at `frequency` over the whole signal (a single DFT bin; the signal holds a
// whole number of its periods).
double binPower (const std::vector<double>& x, double frequency, double fs)
{
    std::complex<double> sum;
    for (size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar (1.0, -2.0 * pi * frequency * (double) n / fs);
    return std::norm (sum / (double) x.size());
}

double dB (double power) { return 10.0 * std::log10 (power); }
} // namespace

//==============================================================================

TEST (ColourStage, ColourZeroIsExactIdentityInBothModes)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> dist (-3.0, 3.0);

    for (bool mastering : { false, true })
    {
        auto dsp = colourEngine (48000.0, mastering, 0.0);
        dsp->smoothedGainDb = dsp->targetGainDb = { 8.0, -8.0, 8.0, 8.0 };
        dsp->harshnessIndex = dsp->airIndex = dsp->masteringPreviewIndex = 1.0;

        for (int n = 0; n < 4000; ++n)
        {
            const double l = dist (rng), r = dist (rng);
            const Stereo out = colourFrame (*dsp, l, r);
            ASSERT_EQ (out[0], l);
            ASSERT_EQ (out[1], r);
            ASSERT_EQ (dsp->colourDelta[0], 0.0);
            ASSERT_EQ (dsp->colourDelta[1], 0.0);
        }

        // Nothing moved but the previous inputs.
        EXPECT_EQ (dsp->colourShaperState.biasFast[0], 0.0);
        EXPECT_EQ (dsp->colourShaperState.dcTracker[1], 0.0);
        EXPECT_FALSE (anyNonZero (dsp->colourAntiAlias2x) || anyNonZero (dsp->colourAntiAlias4x));
        EXPECT_TRUE (dsp->colourShaperState.previousInputValid);
    }
}

TEST (ColourStage, OversamplingFactorFollowsRateAndMode)
{
    struct Case
    {
        double fs;
        bool mastering;
        int factor;
    };
    const Case cases[] = { { 44100.0, false, 2 },  { 44100.0, true, 4 },   { 48000.0, false, 2 },
                           { 48000.0, true, 4 },   { 63999.0, true, 4 },   { 64000.0, true, 2 },
                           { 96000.0, false, 2 },  { 96000.0, true, 2 },   { 159999.0, false, 2 },
                           { 160000.0, false, 1 }, { 160000.0, true, 1 },  { 192000.0, false, 1 },
                           { 192000.0, true, 1 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (korvalent::colourOversamplingFactor (c.fs, c.mastering), c.factor) << c.fs << " " << c.mastering;

        // The stage runs the cascade of its factor and no other.
        auto dsp = colourEngine (c.fs, c.mastering, 1.0);
        for (int n = 0; n < 64; ++n)
            colourFrame (*dsp, 0.5 * std::sin (0.3 * n), 0.4 * std::cos (0.2 * n));
        EXPECT_EQ (anyNonZero (dsp->colourAntiAlias2x), c.factor == 2) << c.fs << " " << c.mastering;
        EXPECT_EQ (anyNonZero (dsp->colourAntiAlias4x), c.factor == 4) << c.fs << " " << c.mastering;
        EXPECT_EQ (anyNonZero (dsp->masteringAntiAlias2x), c.mastering && c.factor == 2);
        EXPECT_EQ (anyNonZero (dsp->masteringAntiAlias4x), c.mastering && c.factor == 4);
    }
}

TEST (ColourStage, DcLeavesAsInputTimesLevelCompensation)
{
    for (double fs : { 48000.0, 192000.0 })
        for (bool mastering : { false, true })
        {
            auto dsp = colourEngine (fs, mastering, 1.0);
            const double x = 0.3;
            Stereo out {};
            for (int n = 0; n < (int) (8.0 * fs); ++n)
                out = colourFrame (*dsp, x, -x);

            const double gain = korvalent::colourLevelCompensation (1.0, mastering);
            EXPECT_DOUBLE_EQ (gain, mastering ? 1.045 : 1.062);
            EXPECT_NEAR (out[0], x * gain, 1.0e-9) << fs << " " << mastering;
            EXPECT_NEAR (out[1], -x * gain, 1.0e-9) << fs << " " << mastering;
        }
}

TEST (ColourStage, ShapingBeyondTheClampIsThatOfTheClampWhileTheInputPasses)
{
    // With no bias the clamped value is reached from 2.2 minus the offset on; every input
    // above gets the same shaping added, and the input itself is not clamped.
    for (bool mastering : { false, true })
        for (double sign : { 1.0, -1.0 })
        {
            const auto desk = [&] (double x) { return korvalent::subtleDeskStage (x, 1.0, 0.0, 0.1, 0.3, mastering); };
            const auto second = [&] (double x) { return korvalent::masteringShaperCurve (x, 0.6, 0.0, 0.1, 0.3); };

            const double reference = desk (2.3 * sign) - 2.3 * sign;
            const double referenceSecond = second (2.3 * sign);
            EXPECT_GT (std::abs (reference), 1.0e-3);
            EXPECT_NE (desk (2.0 * sign) - 2.0 * sign, reference);

            // The output keeps following the input one to one.
            for (double x : { 2.5, 3.0, 10.0, 100.0 })
            {
                EXPECT_NEAR (desk (x * sign) - x * sign, reference, 1.0e-12) << x;
                EXPECT_NEAR (desk (x * sign) - desk (2.3 * sign), (x - 2.3) * sign, 1.0e-12) << x;
                EXPECT_EQ (second (x * sign), referenceSecond) << x;
            }
        }
}

TEST (ColourStage, SetUpStaysInsideItsLimits)
{
    // Every corner of the inputs: colour, gains, mode and the three indices.
    for (bool mastering : { false, true })
        for (double colour : { 0.0, 0.3, 0.93, 1.0 })
            for (double gain : { -8.0, 0.0, 8.0 })
                for (double index : { 0.0, 1.0 })
                {
                    auto dsp = colourEngine (48000.0, mastering, colour);
                    dsp->smoothedGainDb = { gain, -gain, gain, gain };
                    dsp->harshnessIndex = dsp->airIndex = dsp->masteringPreviewIndex = index;
                    colourFrame (*dsp, 0.1, 0.1);
                    const auto& s = dsp->colourSetUp;

                    EXPECT_GE (s.drive, 0.0);
                    EXPECT_LE (s.drive, 1.0);
                    if (colour == 0.0)
                    {
                        EXPECT_EQ (s.drive, 0.0);
                        continue;
                    }

                    EXPECT_GT (s.biasCoeff, 0.0);
                    EXPECT_LE (s.biasCoeff, 0.22);
                    EXPECT_GT (s.toneCoeff, 0.0);
                    EXPECT_LE (s.toneCoeff, 0.82);
                    EXPECT_LE (s.toneMix, mastering ? 0.58 : 0.42);
                    EXPECT_LE (s.brightness, mastering ? 0.3 : 0.18);

                    // The second shaper: Master mode only, drive at most 0.64, at most 30 % mixed in.
                    if (mastering)
                    {
                        EXPECT_GT (s.masteringDrive, 0.0);
                        EXPECT_LE (s.masteringDrive, 0.64);
                        EXPECT_GT (s.masteringMix, 0.0);
                        EXPECT_LE (s.masteringMix, 0.3);
                    }
                    else
                        EXPECT_EQ (s.masteringDrive, 0.0);
                }

    // Full drive is reached a little below full Colour.
    for (auto [mastering, colour] : { std::pair { false, 0.93 }, std::pair { true, 0.99 } })
    {
        auto dsp = colourEngine (48000.0, mastering, colour);
        colourFrame (*dsp, 0.1, 0.1);
        EXPECT_EQ (dsp->colourSetUp.drive, 1.0) << mastering;
    }
}

TEST (ColourStage, ProtectionScalesTheDeltaWhichKeepsItsUnscaledValue)
{
    auto dsp = colourEngine (48000.0, true, 1.0);
    auto twin = colourEngine (48000.0, true, 1.0);
    dsp->colourProtectionActive = true;
    dsp->colourProtectionGain = 0.8;

    for (int n = 0; n < 2000; ++n)
    {
        const double x = 0.8 * std::sin (0.05 * n);
        const Stereo scaled = colourFrame (*dsp, x, -x);
        const Stereo plain = colourFrame (*twin, x, -x);
        ASSERT_EQ (dsp->colourDelta[0], twin->colourDelta[0]);
        ASSERT_EQ (scaled[0], x + 0.8 * twin->colourDelta[0]);
        ASSERT_EQ (plain[0] - x, twin->colourDelta[0]);
    }
}

TEST (ColourStage, LiveToMasterKeepsTheFilterStates)
{
    using namespace korvalent::testing;
    auto processor = makeProcessor();
    setParameter (*processor, "colour", 1.0f);
    processor->prepareToPlay (48000.0, 512);

    const auto signal = generatedSignal (512, [] (size_t i) { return 0.5 * std::sin (0.11 * (double) i); });
    for (int b = 0; b < 20; ++b)
        runBlock (*processor, signal);

    auto& dsp = processor->dsp;
    ASSERT_TRUE (anyNonZero (dsp.colourAntiAlias2x));

    // Into Master mode: from the switch on the 4x cascade runs, and the 2x one keeps what it held.
    setParameter (*processor, "masteringMode", 1.0f);
    while (! dsp.engineMasteringMode)
        runBlock (*processor, std::vector<double> (1, 0.25));
    const auto held = dsp.colourAntiAlias2x;
    const double heldBias = dsp.colourShaperState.biasSlow[0];
    EXPECT_TRUE (anyNonZero (held));
    EXPECT_NE (heldBias, 0.0);

    for (int b = 0; b < 4; ++b)
        runBlock (*processor, signal);
    EXPECT_EQ (std::memcmp (&held, &dsp.colourAntiAlias2x, sizeof held), 0);
    EXPECT_TRUE (anyNonZero (dsp.colourAntiAlias4x));
}

//==============================================================================
// The anti-alias designs

TEST (ColourStage, AntiAliasCascadeIsAnEighthOrderButterworthAtItsCorner)
{
    struct Case
    {
        double fs;
        int factor;
        double cornerHz;
    };
    // 0.485 fs below 8 kHz takes 8 kHz (kept below 0.45 of the running rate).
    const Case cases[] = { { 44100.0, 2, 21388.5 }, { 48000.0, 2, 23280.0 }, { 48000.0, 4, 23280.0 },
                           { 96000.0, 2, 46560.0 }, { 12000.0, 2, 8000.0 },  { 8000.0, 2, 7200.0 },
                           { 8000.0, 4, 8000.0 } };

    for (const auto& c : cases)
    {
        const double rate = c.factor * c.fs;
        EXPECT_DOUBLE_EQ (korvalent::antiAliasCornerHz (rate, c.fs), c.cornerHz) << c.fs << " x" << c.factor;

        auto dsp = colourEngine (c.fs, false, 0.0);
        const auto& design = c.factor == 2 ? dsp->antiAlias2x : dsp->antiAlias4x;

        // Each section is a unity-gain low-pass at DC, zeros at Nyquist (b0 = b2 = b1 / 2).
        for (size_t s = 0; s < 4; ++s)
        {
            const auto& k = design.coefficients;
            EXPECT_EQ (k[s], k[8 + s]);
            EXPECT_NEAR (k[4 + s], 2.0 * k[s], 1.0e-15);
            EXPECT_NEAR ((k[s] + k[4 + s] + k[8 + s]) / (1.0 + k[12 + s] + k[16 + s]), 1.0, 1.0e-9);
        }

        // The measured response: the impulse response through the cascade, one bin at a time.
        korvalent::AntiAliasSections<double> state;
        std::vector<double> impulse (16384);
        for (size_t n = 0; n < impulse.size(); ++n)
            impulse[n] = korvalent::antiAliasLowPass (design, state, n == 0 ? 1.0 : 0.0);
        const auto gainDb = [&] (double f)
        { return dB (binPower (impulse, f, rate) * (double) impulse.size() * (double) impulse.size()); };

        EXPECT_NEAR (gainDb (c.cornerHz / 4.0), 0.0, 0.01) << c.fs;
        EXPECT_NEAR (gainDb (c.cornerHz), -3.0103, 0.01) << c.fs;
        const double beyond = std::min (1.5 * c.cornerHz, 0.49 * rate);
        EXPECT_LT (gainDb (beyond), -25.0) << c.fs;
        if (2.0 * c.cornerHz < 0.49 * rate)
        {
            EXPECT_LT (gainDb (2.0 * c.cornerHz), -48.0) << c.fs;
        }
    }
}

//==============================================================================
// What a listener hears: the whole engine, every other feature off.

namespace
{
std::vector<double> runEngine (KorvalentDSP& d, double frequency, double amplitude, double seconds, double keep)
{
    const double fs = d.engineSampleRate;
    const auto total = (size_t) (seconds * fs);
    const auto kept = (size_t) (keep * fs);
    std::vector<double> out;
    for (size_t n = 0; n < total; ++n)
    {
        double l = amplitude * std::sin (2.0 * pi * frequency * (double) n / fs), r = l;
        d.processSample (l, r);
        if (n >= total - kept)
            out.push_back (l);
    }
    return out;
}
} // namespace

TEST (ColourStage, SineGainsHarmonicsAtAboutItsLevel)
{
    // At full scale the shaper's own compression of the peaks takes about 2 dB off the
    // fundamental; at -12 dBFS the level stays within 1 dB.
    for (auto [mastering, amplitude, tolerance] :
         { std::tuple { false, 1.0, 2.5 }, std::tuple { true, 1.0, 2.5 }, std::tuple { false, 0.25, 1.0 },
           std::tuple { true, 0.25, 1.0 } })
    {
        auto dsp = colourEngine (48000.0, mastering, 1.0);
        const auto out = runEngine (*dsp, 1000.0, amplitude, 3.0, 0.5);

        // A sine's bin power is a quarter of its squared amplitude.
        const double fundamental = binPower (out, 1000.0, 48000.0);
        EXPECT_NEAR (dB (fundamental / (0.25 * amplitude * amplitude)), 0.0, tolerance) << mastering << " " << amplitude;

        double harmonics = 0.0;
        for (int k = 2; k <= 7; ++k)
            harmonics += binPower (out, 1000.0 * k, 48000.0);
        EXPECT_GT (dB (harmonics / fundamental), -60.0) << mastering;

        // Without colour the same engine adds none.
        auto plain = colourEngine (48000.0, mastering, 0.0);
        const auto clean = runEngine (*plain, 1000.0, amplitude, 3.0, 0.5);
        double cleanHarmonics = 0.0;
        for (int k = 2; k <= 7; ++k)
            cleanHarmonics += binPower (clean, 1000.0 * k, 48000.0);
        EXPECT_LT (dB (cleanHarmonics / binPower (clean, 1000.0, 48000.0)), -120.0) << mastering;
    }
}

TEST (ColourStage, OversamplingKeepsAliasesOfAHighSineFarDown)
{
    // 15 kHz at 48 kHz: every harmonic lies above Nyquist, and all of them alias onto
    // multiples of 3 kHz; the plain shaper is the same stage run at 1x on the same input.
    const double fs = 48000.0;
    for (bool mastering : { false, true })
    {
        auto dsp = colourEngine (fs, mastering, 1.0);
        auto plain = colourEngine (fs, mastering, 1.0);

        std::vector<double> oversampled, single;
        for (int n = 0; n < 96000; ++n)
        {
            const double x = 0.9 * std::sin (2.0 * pi * 15000.0 * n / fs);
            const Stereo y = colourFrame (*dsp, x, x);

            // The first shaper alone at 1x, with the stage's own set-up for this sample.
            korvalent::ShaperCoefficients c { 0.0, dsp->colourSetUp.biasCoeff, dsp->colourSetUp.toneCoeff,
                                              dsp->colourSetUp.toneMix, 0.0, 0.0, 0.0, 0.0 };
            korvalent::setCorrection (c, dsp->colourCorrelationCoeff, 1.0, mastering ? 0.01 : 0.008,
                                      mastering ? 0.03 : 0.022, mastering ? 0.6 : 0.5, mastering ? 0.25 : 0.22);
            korvalent::scaleForFactor (*plain, 1, c);
            const korvalent::DeskCurve stageCurve (dsp->colourSetUp.drive, dsp->colourSetUp.brightness,
                                                   dsp->colourSetUp.previewIndex, mastering);
            const Stereo z = korvalent::oversampledShaper (plain->colourShaperState, plain->colourAntiAlias2x,
                                                           plain->antiAlias2x, stageCurve, c, true, Stereo { x, x }, 1);
            if (n >= 48000)
            {
                oversampled.push_back (y[0]);
                single.push_back (z[0]);
            }
        }

        const auto aliasDb = [&] (const std::vector<double>& s)
        {
            double aliases = 0.0;
            for (int k : { 1, 2, 3, 4, 6, 7 })
                aliases += binPower (s, 3000.0 * k, fs);
            return dB (aliases / binPower (s, 15000.0, fs));
        };

        const double withOversampling = aliasDb (oversampled);
        const double without = aliasDb (single);
        // The plain shaper aliases audibly; oversampling takes its aliases down by more
        // than 10 dB (about 12 dB at 2x, 13.5 dB at 4x: the linearly interpolated
        // sub-samples carry images of the sine that the shaper intermodulates).
        EXPECT_GT (without, -30.0) << mastering;
        EXPECT_LT (withOversampling, without - 10.0) << mastering;
    }
}

TEST (ColourStage, StaysFiniteAtEveryRateInBothModes)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);

    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (bool mastering : { false, true })
        {
            auto dsp = colourEngine (fs, mastering, 1.0);
            dsp->smoothedGainDb = dsp->targetGainDb = { 8.0, 8.0, 8.0, 8.0 };
            dsp->harshnessIndex = dsp->airIndex = dsp->masteringPreviewIndex = 1.0;

            // Noise, square bursts up to the largest input the block loop lets through,
            // then noise again, by which time the stage has let go of the bursts.
            const int segment = (int) (0.1 * fs);
            bool clean = true;
            double lastPeak = 0.0;
            for (int n = 0; n < 12 * segment && clean; ++n)
            {
                const bool bursts = n >= segment && n < 2 * segment;
                const double x = bursts ? ((n / 37) % 2 ? 1.0 : -1.0) * (n % 5000 < 100 ? 1.0e6 : 1.0) : dist (rng);
                const Stereo out = colourFrame (*dsp, x, -0.5 * x);
                clean = std::isfinite (out[0]) && std::isfinite (out[1]) && std::abs (out[0]) < 2.0e6;
                if (n >= 11 * segment)
                    lastPeak = std::max (lastPeak, std::abs (out[0]));
            }
            EXPECT_TRUE (clean) << fs << " " << mastering;
            EXPECT_LT (lastPeak, 2.0) << fs << " " << mastering;
        }
}
