// Auto Level (limits, peak rule, silence, loudness), the contribution split that band
// protection uses, and Low Focus.

#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "engine/AutoLevel.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace
{
using korvalent::KorvalentDSP;
using namespace korvalent::testing;

constexpr double pi = 3.14159265358979323846;

// Runs `seconds` of a stereo signal through the engine; returns the output power and the
// input power of the last half.
struct Powers
{
    double in = 0.0, out = 0.0;
};

Powers run (KorvalentDSP& dsp, double seconds, const std::function<void (long, double&, double&)>& signal)
{
    const auto n = static_cast<long> (seconds * dsp.engineSampleRate);
    Powers p;
    for (long i = 0; i < n; ++i)
    {
        double l, r;
        signal (i, l, r);
        const double inPower = l * l + r * r;
        dsp.processSample (l, r);
        if (i >= n / 2)
        {
            p.in += inPower;
            p.out += l * l + r * r;
        }
    }
    return p;
}

std::function<void (long, double&, double&)> sine (double hz, double amplitude, double fs)
{
    return [=] (long i, double& l, double& r) { l = r = amplitude * std::sin (2.0 * pi * hz * static_cast<double> (i) / fs); };
}

TEST (AutoLevel, FlatBandsKeepUnityGain)
{
    Controls c;
    c.autoMatch = true;
    auto dsp = makeEngine (48000.0, c);
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);

    bool unity = true;
    run (*dsp, 1.0,
         [&] (long, double& l, double& r)
         {
             l = noise (rng);
             r = noise (rng);
             unity = unity && dsp->autoLevelGain == 1.0;
         });
    EXPECT_TRUE (unity && dsp->autoLevelGain == 1.0);
}

// A +8 dB bass boost on a 25 Hz tone: the gain falls toward inRms / outRms, held at the
// mode's floor.
TEST (AutoLevel, BassBoostLowersTheGainDownToTheModeFloor)
{
    for (const bool mastering : { false, true })
    {
        Controls c;
        c.autoMatch = true;
        c.bass = 8.0;
        c.mastering = mastering;
        auto dsp = makeEngine (48000.0, c);
        run (*dsp, 8.0, sine (25.0, 0.3, 48000.0));

        const double ratio = dsp->autoLevelInputRms / dsp->autoLevelOutputRms;
        const double floor = mastering ? 0.48 : 0.42;
        ASSERT_LT (ratio, 0.5);
        EXPECT_NEAR (dsp->autoLevelGain, std::max (ratio, floor), 0.01) << "mastering " << mastering;
        EXPECT_GE (dsp->autoLevelGain, floor);
    }
}

// The target from steady levels, with 8 dB of cuts dialled in (full correction): the ratio
// limits, the peak rule (which holds a rise back but never turns it into a cut) and the
// ceilings of the modes. Input (0.5, 0.5) throughout; rms and peak of the output differ when
// its channels do.
TEST (AutoLevel, TargetKeepsTheRatioLimitsPeakRuleAndModeCeilings)
{
    struct Case
    {
        double outLeft, outRight;
        bool mastering;
        double gain;
    };
    const Case cases[] = {
        { 0.2, 0.2, false, 1.58 },              // ratio 2.5, ceiling
        { 0.2, 0.2, true, 1.42 },               //
        { 0.45, 0.0, false, 0.636 / 0.45 },     // ratio 1.571, peak rule: (1.26 x 0.5 + 0.006) / 0.45
        { 0.45, 0.0, true, 0.576 / 0.45 },      // (1.14 x 0.5 + 0.006) / 0.45
        { 0.68, 0.0, false, 1.0 },              // ratio 1.04, peak limit 0.935: held at 1
        { 1.5, 1.5, false, 0.42 },              // boost: ratio 1/3, floors
        { 1.5, 1.5, true, 0.48 },
    };

    for (const auto& k : cases)
    {
        Controls c;
        c.autoMatch = true;
        c.mastering = k.mastering;
        auto dsp = makeEngine (48000.0, c);
        dsp->bandGainSums.cutDb = 8.0;

        korvalent::FrameSignals frame;
        frame.highPassedPair = korvalent::Stereo { 0.5, 0.5 };
        frame.equalisedPair = korvalent::Stereo { k.outLeft, k.outRight };
        for (int n = 0; n < 30 * 48000; ++n)
            korvalent::applyAutoLevel (*dsp, frame);

        EXPECT_NEAR (dsp->autoLevelGain, k.gain, 1.0e-6)
            << "output " << k.outLeft << ", " << k.outRight << (k.mastering ? ", Master" : ", Live");
    }
}

TEST (AutoLevel, SilenceReturnsTheGainToOne)
{
    Controls c;
    c.autoMatch = true;
    c.bass = 8.0;
    auto dsp = makeEngine (48000.0, c);
    run (*dsp, 4.0, sine (40.0, 0.3, 48000.0));
    ASSERT_LT (dsp->autoLevelGain, 0.8);

    // The RMS envelopes rest at 1e-6 (the square roots add 1e-12), so the target comes back
    // to 1 as their ratio does, once the envelopes have fallen.
    run (*dsp, 30.0, [] (long, double& l, double& r) { l = r = 0.0; });
    EXPECT_NEAR (dsp->autoLevelGain, 1.0, 1.0e-6);
}

TEST (AutoLevel, LongProgrammeWithBoostsLandsNearTheInputLoudness)
{
    Controls c;
    c.autoMatch = true;
    c.bass = 6.0;
    c.mid = 4.0;
    c.high = 5.0;
    auto dsp = makeEngine (48000.0, c);
    std::mt19937 rng (11);
    std::normal_distribution<double> noise (0.0, 0.1);

    const auto p = run (*dsp, 20.0,
                        [&] (long, double& l, double& r)
                        {
                            l = noise (rng);
                            r = 0.6 * l + 0.4 * noise (rng);
                        });
    EXPECT_NEAR (10.0 * std::log10 (p.out / p.in), 0.0, 0.5);
}

// The contributions rebuild the levelled pair: with unity protection gains to rounding, and
// with gains below 1 exactly as their weighted sum.
TEST (AutoLevel, ContributionsRebuildTheLevelledPair)
{
    Controls c;
    c.mastering = true;
    c.autoMatch = true;
    c.bass = 6.0;
    c.lowMid = -4.0;
    c.mid = 3.0;
    c.high = 5.0;
    c.eqBlend = 0.7;
    auto dsp = makeEngine (48000.0, c);
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> noise (-0.4, 0.4);

    const auto rebuilt = [&] (size_t channel, bool withGains)
    {
        double sum = dsp->baseContribution[channel];
        for (size_t k = 0; k < 4; ++k)
            sum = sum + (withGains ? dsp->protectionGains[k] : 1.0) * dsp->bandContributions[4 * channel + k];
        return sum;
    };

    double maxDifference = 0.0;
    run (*dsp, 0.5,
         [&] (long, double& l, double& r)
         {
             // focusedPair is the levelled pair with Low Focus off.
             for (size_t channel = 0; channel < 2; ++channel)
                 maxDifference = std::max (maxDifference, std::abs (rebuilt (channel, false) - dsp->focusedPair[channel]));
             l = noise (rng);
             r = noise (rng);
         });
    EXPECT_LT (maxDifference, 1.0e-12);

    dsp->protectionGains = { 0.8, 0.9, 0.95, 0.85 };
    dsp->protectionGainTargets = dsp->protectionGains;
    dsp->bandProtectionActive = true;
    bool exact = true;
    run (*dsp, 0.1,
         [&] (long i, double& l, double& r)
         {
             if (i > 0)
                 for (size_t channel = 0; channel < 2; ++channel)
                     exact = exact && rebuilt (channel, true) == dsp->focusedPair[channel];
             l = noise (rng);
             r = noise (rng);
         });
    EXPECT_TRUE (exact);
}

//==============================================================================

TEST (LowFocus, MonoPassesUnchanged)
{
    Controls c;
    c.lowFocus = true;
    auto dsp = makeEngine (48000.0, c);
    std::mt19937 rng (23);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);

    bool unchanged = true;
    for (int n = 0; n < 48000; ++n)
    {
        const double x = noise (rng) + 0.4 * std::sin (2.0 * pi * 60.0 * n / 48000.0);
        double l = x, r = x;
        dsp->processSample (l, r);
        unchanged = unchanged && std::memcmp (&l, &x, sizeof x) == 0 && std::memcmp (&r, &x, sizeof x) == 0;
    }
    EXPECT_TRUE (unchanged);
}

// A low tone in one channel: side and mid envelopes are equal, index 1.45 (1 / 1.3 - 0.52).
// In antiphase (side only): index 1, so 18.5 % of the low side is removed.
TEST (LowFocus, FactorSettlesByTheBalanceOfLowSideAndMid)
{
    struct Case
    {
        const char* name;
        double rightShare;
        double factor;
    };
    const Case cases[] = { { "left only", 0.0, 0.185 * 1.45 * (1.0 / 1.3 - 0.52) }, { "antiphase", -1.0, 0.185 } };

    for (const auto& k : cases)
    {
        Controls c;
        c.lowFocus = true;
        auto dsp = makeEngine (48000.0, c);
        double inSide = 0.0, outSide = 0.0;
        run (*dsp, 8.0,
             [&] (long i, double& l, double& r)
             {
                 // The previous sample's output and input side, from the members.
                 outSide = std::max (outSide, std::abs (dsp->focusedPair[0] - dsp->focusedPair[1]) / 2.0);
                 l = 0.4 * std::sin (2.0 * pi * 20.0 * static_cast<double> (i) / 48000.0);
                 r = k.rightShare * l;
                 if (i > 7 * 48000)
                     inSide = std::max (inSide, std::abs (l - r) / 2.0);
                 else
                     outSide = 0.0;
             });

        EXPECT_NEAR (dsp->lowFocusFactor, k.factor, 0.002) << k.name;
        // At 20 Hz the 145 Hz low-pass passes nearly all of the side.
        EXPECT_NEAR (outSide / inSide, 1.0 - k.factor, 0.01) << k.name;
    }
}
} // namespace
