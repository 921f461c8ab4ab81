// The smart bands: the selection states driven directly, the centre search through the
// whole engine, and the Live-mode gain, Q and mid/side laws.

#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "engine/SmartCentreSelection.h"

#include <cmath>
#include <random>

using namespace korvalent;
using namespace korvalent::testing;

namespace
{
using Scores = std::array<double, 5>;
using State = KorvalentDSP::SelectionState;

//==============================================================================
// Selection states

TEST (SmartSelection, LeaderPrefersTheMiddleThenTheLowerCandidatesOnTies)
{
    const struct
    {
        Scores scores;
        int leader;
    } cases[] = {
        { { 0.5, 0.5, 0.5, 0.5, 0.5 }, 2 }, // all equal: the middle
        { { 0.6, 0.6, 0.5, 0.1, 0.1 }, 0 }, // 0 and 1 tie above 2: the lower
        { { 0.6, 0.7, 0.5, 0.7, 0.7 }, 1 }, // 1, 3 and 4 tie: 1 is visited first
        { { 0.1, 0.2, 0.3, 0.4, 0.9 }, 4 },
        { { 0.0, 0.0, -0.1, 0.0, 0.0 }, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (smartbands::leaderOf (c.scores), c.leader);
}

TEST (SmartSelection, GainRegionPicksTheActiveState)
{
    KorvalentDSP dsp;
    dsp.prepare (48000.0);
    // Low mid: boost chose 4, cut 0, neutral 1; mid: boost 3, cut 1, neutral has no choice yet.
    dsp.selectionStates = { State { 4, true }, State { 0, true }, State { 1, true },
                            State { 3, true }, State { 1, true }, State { 4, false } };

    const struct
    {
        double gainDb;
        int lowMid, mid;
    } cases[] = { { 0.26, 4, 3 }, { 0.25, 1, 2 }, { 0.0, 1, 2 }, { -0.25, 1, 2 }, { -0.26, 0, 1 }, { 8.0, 4, 3 } };

    for (const auto& c : cases)
    {
        dsp.smoothedGainDb = { 0.0, c.gainDb, c.gainDb, 0.0 };
        EXPECT_EQ (dsp.activeCandidate (true), c.lowMid) << c.gainDb;
        EXPECT_EQ (dsp.activeCandidate (false), c.mid) << c.gainDb;
    }
}

TEST (SmartSelection, WarmUpAndHoldTicksFollowTheRateUpToTheirLimits)
{
    const struct
    {
        double fs;
        int lowMidWarmUp, midWarmUp, lowMidHold, midHold;
    } cases[] = { { 48000.0, 4800, 7200, 9600, 15600 }, { 384000.0, 20000, 30000, 30000, 45000 } };

    for (const auto& c : cases)
    {
        KorvalentDSP dsp;
        dsp.prepare (c.fs);
        EXPECT_EQ (dsp.lowMidWarmUpTicks, c.lowMidWarmUp);
        EXPECT_EQ (dsp.midWarmUpTicks, c.midWarmUp);
        EXPECT_EQ (dsp.lowMidHoldTicks, c.lowMidHold);
        EXPECT_EQ (dsp.midHoldTicks, c.midHold);
    }
}

TEST (SmartSelection, FirstChoiceComesAfterTheWarmUpOfConfidentTicks)
{
    State state;
    const Scores scores { 0.1, 0.2, 0.3, 0.9, 0.2 };

    // Quiet ticks do not count toward the warm-up.
    for (int i = 0; i < 10; ++i)
        smartbands::updateSelectionState (state, scores, 3, 4, 0.1, 0.1);
    EXPECT_EQ (state.warmUpCount, 0);

    for (int i = 0; i < 3; ++i)
    {
        smartbands::updateSelectionState (state, scores, 3, 4, 0.1, 0.5);
        EXPECT_FALSE (state.hasChoice);
    }

    smartbands::updateSelectionState (state, scores, 3, 4, 0.1, 0.5);
    EXPECT_TRUE (state.hasChoice);
    EXPECT_EQ (state.chosenIndex, 3);
    EXPECT_EQ (state.pendingIndex, 3);
    EXPECT_EQ (state.pendingCount, 0);
}

TEST (SmartSelection, ChallengerReplacesTheChoiceAfterHoldNetWinningTicks)
{
    constexpr int hold = 5;
    constexpr double margin = 0.1;
    const Scores challenger { 0.3, 0.2, 0.5, 0.6 + 1.0e-9, 0.2 }; // 3 leads 2 by just over the margin
    const Scores atMargin { 0.3, 0.2, 0.5, 0.6, 0.2 }; // by exactly the margin: no win
    const State chosen { 2, true, 10, 2, 0 };

    // Winning every tick: replaced on exactly the hold-th tick.
    State state = chosen;
    for (int tick = 1; tick <= hold; ++tick)
    {
        EXPECT_EQ (state.chosenIndex, 2) << tick;
        smartbands::updateSelectionState (state, challenger, 10, hold, margin, 1.0);
    }
    EXPECT_EQ (state.chosenIndex, 3);
    EXPECT_EQ (state.pendingCount, 0);

    // One tick without a win in between costs two more winning ticks.
    state = chosen;
    for (int tick = 1; tick < hold; ++tick)
        smartbands::updateSelectionState (state, challenger, 10, hold, margin, 1.0);
    smartbands::updateSelectionState (state, atMargin, 10, hold, margin, 1.0);
    EXPECT_EQ (state.pendingCount, hold - 2);
    smartbands::updateSelectionState (state, challenger, 10, hold, margin, 1.0);
    EXPECT_EQ (state.chosenIndex, 2);
    smartbands::updateSelectionState (state, challenger, 10, hold, margin, 1.0);
    EXPECT_EQ (state.chosenIndex, 3);

    // Another challenger restarts the count at 1.
    state = chosen;
    smartbands::updateSelectionState (state, challenger, 10, hold, margin, 1.0);
    smartbands::updateSelectionState (state, challenger, 10, hold, margin, 1.0);
    smartbands::updateSelectionState (state, { 0.9, 0.2, 0.5, 0.6, 0.2 }, 10, hold, margin, 1.0);
    EXPECT_EQ (state.pendingIndex, 0);
    EXPECT_EQ (state.pendingCount, 1);
}

TEST (SmartSelection, LowConfidenceFreezesTheChoiceAndRunsThePendingCountDown)
{
    State state { 2, true, 10, 4, 3 };
    const Scores challenger { 0.0, 0.0, 0.0, 0.0, 1.0 };

    for (int tick = 0; tick < 5; ++tick)
        smartbands::updateSelectionState (state, challenger, 10, 2, 0.1, 0.179);

    EXPECT_EQ (state.chosenIndex, 2);
    EXPECT_EQ (state.pendingIndex, 4);
    EXPECT_EQ (state.pendingCount, 0);
    EXPECT_EQ (state.warmUpCount, 10);
}

//==============================================================================
// The centre search through the whole engine

// White noise through a band-pass: programme whose energy sits around one frequency.
struct BandNoise
{
    BandNoise (double f, double fs)
    {
        const double w = 2.0 * 3.141592653589793 * f / fs;
        const double alpha = std::sin (w) / (2.0 * 6.0);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double next()
    {
        const double x = white (rng);
        const double y = b0 * (x - x2) - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return 1.5 * y;
    }

    double b0 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::mt19937 rng { 7 };
    std::uniform_real_distribution<double> white { -1.0, 1.0 };
};

void run (KorvalentDSP& dsp, BandNoise& noise, double seconds)
{
    const auto n = static_cast<int> (seconds * dsp.engineSampleRate);
    for (int i = 0; i < n; ++i)
    {
        double l = noise.next(), r = l;
        dsp.processSample (l, r);
    }
}

struct Band
{
    bool lowMid;
    double programmeHz, warmUpSeconds, middleHz, chosenHz;

    double smoothedCentre (const KorvalentDSP& d) const { return lowMid ? d.smoothedLowMidCentreHz : d.smoothedMidCentreHz; }
    double targetCentre (const KorvalentDSP& d) const { return lowMid ? d.targetLowMidCentreHz : d.targetMidCentreHz; }
};

const Band lowMidAt512 { true, 512.0, 1.6, 363.0, 512.0 };
const Band midAt2600 { false, 2600.0, 2.4, 2050.0, 2600.0 };

TEST (SmartCentres, SettleOnTheCandidateWhereTheProgrammeSitsAndGlideThere)
{
    const double fs = 48000.0;

    for (const Band& band : { lowMidAt512, midAt2600 })
    {
        Controls c;
        c.lowMid = c.mid = 6.0;
        c.lowMidSmart = c.midSmart = true;
        auto dsp = makeEngine (fs, c);
        BandNoise noise (band.programmeHz, fs);
        const size_t boostState = band.lowMid ? 0 : 3;

        // During the warm-up the band heads for candidate 2.
        run (*dsp, noise, band.warmUpSeconds - 0.1);
        EXPECT_FALSE (dsp->selectionStates[boostState].hasChoice);
        EXPECT_EQ (band.targetCentre (*dsp), band.middleHz);

        run (*dsp, noise, 0.2);
        ASSERT_TRUE (dsp->selectionStates[boostState].hasChoice);
        EXPECT_EQ (dsp->activeCandidate (band.lowMid), 3);
        EXPECT_EQ (band.targetCentre (*dsp), band.chosenHz);

        // The read-only score operations agree: candidate 3 has the highest raw scores.
        for (int i : { 0, 1, 2, 4 })
        {
            const auto boost = [&] (int k) { return band.lowMid ? dsp->lowMidBoostScoreAt (k) : dsp->midBoostScoreAt (k); };
            const auto neutral = [&] (int k)
            { return band.lowMid ? dsp->lowMidNeutralScoreAt (k) : dsp->midNeutralScoreAt (k); };
            EXPECT_GT (boost (3), boost (i)) << i;
            EXPECT_GT (neutral (3), neutral (i)) << i;
        }

        // A fresh choice is approached at about 0.56 s, slowing toward 3 s as the glide weight
        // fades: over 2 s, faster than the slow rate alone, slower than the fast one.
        const double start = band.smoothedCentre (*dsp);
        run (*dsp, noise, 2.0);
        const double left = (band.chosenHz - band.smoothedCentre (*dsp)) / (band.chosenHz - start);
        EXPECT_LT (left, std::exp (-2.0 / 3.0));
        EXPECT_GT (left, std::exp (-2.0 / 0.56));
        EXPECT_LT (band.lowMid ? dsp->lowMidGlideWeight : dsp->midGlideWeight, 0.001);
        EXPECT_EQ (band.targetCentre (*dsp), band.chosenHz);
    }
}

TEST (SmartCentres, SwitchedOffGlidesToTheFixedCentreAndResumesWithoutANewWarmUp)
{
    const double fs = 48000.0;
    Controls c;
    c.lowMid = 6.0;
    c.lowMidSmart = true;
    auto dsp = makeEngine (fs, c);
    BandNoise noise (512.0, fs);
    run (*dsp, noise, 5.0);
    ASSERT_EQ (dsp->activeCandidate (true), 3);

    // Off: the fast glide toward 362 Hz, about 1/e of the way left after 0.56 s, while the
    // scores keep evolving.
    dsp->lowMidSmartSwitch = 0.0;
    const double start = dsp->smoothedLowMidCentreHz;
    const auto scoresBefore = dsp->lowMidScores;
    run (*dsp, noise, 0.56);
    const double left = (dsp->smoothedLowMidCentreHz - 362.0) / (start - 362.0);
    EXPECT_NEAR (left, std::exp (-1.0), 0.01);
    EXPECT_NE (dsp->lowMidScores, scoresBefore);
    run (*dsp, noise, 3.0);
    EXPECT_NEAR (dsp->smoothedLowMidCentreHz, 362.0, 1.0);

    // On again: the existing choice at once, left at the fast rate.
    dsp->lowMidSmartSwitch = 1.0;
    dsp->lowMidGlideWeight = 1.0; // as the hand-over does on a rising switch
    run (*dsp, noise, 0.05);
    EXPECT_EQ (dsp->targetLowMidCentreHz, 512.0);
    EXPECT_GT (dsp->smoothedLowMidCentreHz, 362.0 + 5.0);
}

//==============================================================================
// Laws

TEST (SmartLaws, GainLawMatchesTheWorkedExample)
{
    // +8 dB, no positive boost score, no onset: the factor is its floor.
    EXPECT_NEAR (KorvalentDSP::smartMusicalMidBandGain (8.0, 0.0, 0.0, -0.3, 0.0, 0.86, 2.25, 1.85, 0.42), 7.728, 1e-12);
    EXPECT_NEAR (KorvalentDSP::smartMusicalMidBandGain (8.0, 1.0, 1.0, 0.0, 0.0, 0.86, 2.25, 1.85, 0.42), 5.6384, 1e-12);
    EXPECT_EQ (KorvalentDSP::smartMusicalMidBandGain (0.0, 0.5, 0.5, 0.5, 0.5, 0.86, 2.25, 1.85, 0.42), 0.0);
}

TEST (SmartLaws, GainLawNeverExceedsTheUserGainNorCrossesZero)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> wide (-0.5, 1.5);
    const double shapes[2][4] = { { 0.86, 2.25, 1.85, 0.42 }, { 0.78, 2.05, 1.72, 0.34 } };

    for (int step = -16; step <= 16; ++step)
        for (int trial = 0; trial < 200; ++trial)
        {
            const double g = 0.5 * step;
            const auto& k = shapes[trial % 2];
            const double result = KorvalentDSP::smartMusicalMidBandGain (g, wide (rng), wide (rng), wide (rng),
                                                                         wide (rng), k[0], k[1], k[2], k[3]);
            EXPECT_LE (std::abs (result), std::abs (g));
            EXPECT_GE (result * g, 0.0);
            // The factor never falls below the cut floor.
            EXPECT_GE (std::abs (result), 0.1 * std::abs (g) - 1e-12);
        }
}

// The laws on one tick, with the analysis indices set by hand.
struct TickFixture
{
    TickFixture (bool mastering, double seed)
    {
        dsp.engineMasteringMode = mastering;
        dsp.prepare (48000.0);
        std::mt19937 rng (static_cast<unsigned> (seed));
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        dsp.lowEndDominanceIndex = unit (rng);
        dsp.airIndex = unit (rng);
        dsp.harshnessIndex = unit (rng);
        dsp.lowMidFocusIndex = unit (rng);
        dsp.midFocusIndex = unit (rng);
        dsp.lowMidSmartSwitch = dsp.midSmartSwitch = 1.0;
    }

    void tick (double bass, double lowMid, double mid, double high)
    {
        dsp.smoothedGainDb = { bass, lowMid, mid, high };
        dsp.runControlTick();
    }

    KorvalentDSP dsp;
};

TEST (SmartLaws, ShelvesMoveByAtMostAnEighthOfTheirGain)
{
    for (int trial = 0; trial < 200; ++trial)
    {
        TickFixture f (false, trial);
        const double bass = 0.5 * (trial % 33 - 16);
        const double high = 0.5 * ((trial * 7) % 33 - 16);
        f.tick (bass, 0.5 * ((trial * 3) % 33 - 16), 0.5 * ((trial * 5) % 33 - 16), high);
        const double bassEffective = f.dsp.effectiveGainDb[0];
        const double highEffective = f.dsp.effectiveGainDb[3];

        // The bass only toward 0 dB.
        EXPECT_LE (std::abs (bassEffective), std::abs (bass) + 1e-12);
        EXPECT_GE (std::abs (bassEffective), 0.875 * std::abs (bass) - 1e-12);
        EXPECT_GE (bassEffective * bass, 0.0);
        // The high either way.
        EXPECT_LE (std::abs (highEffective - high), std::abs (high) / 8.0 + 1e-12);
        EXPECT_LE (std::abs (highEffective), 8.0);
    }
}

TEST (SmartLaws, ZeroGainsGiveZeroEffectiveGainsBaseQAndUnitWeights)
{
    for (bool mastering : { false, true })
    {
        Controls c;
        c.lowMidSmart = c.midSmart = true;
        c.mastering = mastering;
        auto dsp = makeEngine (48000.0, c);
        std::mt19937 rng (1);
        std::uniform_real_distribution<double> white (-0.5, 0.5);

        for (int i = 0; i < 4800; ++i)
        {
            double l = white (rng), r = white (rng);
            dsp->processSample (l, r);
        }

        dsp->refreshSmartMsDb();
        for (double g : dsp->effectiveGainDb)
            EXPECT_EQ (g, 0.0);
        EXPECT_EQ (dsp->bellQ[0], 0.48);
        EXPECT_EQ (dsp->bellQ[1], 0.44);
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (dsp->smartMsWeights[k], 1.0);
            EXPECT_EQ (dsp->smartMsDb[k], 0.0);
        }
    }
}

// The mid/side weights of one sample, from tracker envelopes set by hand on the active
// candidate (3, chosen by hand in the state of the gain's region): inner mid 1, inner side
// 0.5, outer mid 2, outer side 1. Low mid: side share 0.56 / 1.56 = 0.3589744, mid focus (0.5 - 0.33) 2.35
// = 0.3995, side focus (0.5 - 0.3) 2.45 = 0.49. Mid: side share 0.525 / 1.525 = 0.3442623,
// mid focus (0.5 - 0.28) 2.55 = 0.561, side focus (0.5 - 0.25) 2.65 = 0.6625. With every
// other stage neutral the band's delta is all that the output adds to the input, so a mid
// input shows the mid weight and a side input the side weight.
TEST (SmartLaws, MidSideWeightsFollowTheActiveCandidatesShape)
{
    struct Case
    {
        bool lowMid;
        double gainDb, midWeight, sideWeight;
    };
    for (const auto& c :
         { Case { true, 6.0, 0.9712820513, 0.5194923077 }, Case { true, -6.0, 0.6855735897, 0.8773743590 },
           Case { false, 6.0, 0.9655737705, 0.5774139344 }, Case { false, -6.0, 0.7738737705, 0.8817377049 } })
    {
        Controls controls;
        (c.lowMid ? controls.lowMid : controls.mid) = c.gainDb;
        controls.lowMidSmart = controls.midSmart = true;
        auto dsp = makeEngine (48000.0, controls);
        for (int i = 0; i < 4800; ++i)
        {
            double l = 0.0, r = 0.0;
            dsp->processSample (l, r);
        }
        auto& state = dsp->selectionStates[(c.lowMid ? 0u : 3u) + (c.gainDb > 0.0 ? 0u : 1u)];
        state.chosenIndex = 3;
        state.hasChoice = true;
        ASSERT_EQ (dsp->activeCandidate (c.lowMid), 3);

        auto& t = dsp->candidateTrackers;
        const size_t lane = c.lowMid ? 3 : 8;
        t.innerMidEnvelope[lane] = 1.0;
        t.innerSideEnvelope[lane] = 0.5;
        t.outerMidEnvelope[lane] = 2.0;
        t.outerSideEnvelope[lane] = 1.0;

        auto sideTwin = std::make_unique<KorvalentDSP> (*dsp);
        double midL = 0.5, midR = 0.5, sideL = 0.5, sideR = -0.5;
        dsp->processSample (midL, midR);
        sideTwin->processSample (sideL, sideR);

        const size_t first = c.lowMid ? 0 : 2;
        EXPECT_NEAR (dsp->smartMsWeights[first], c.midWeight, 1.0e-10) << c.lowMid << " " << c.gainDb;
        EXPECT_NEAR (dsp->smartMsWeights[first + 1], c.sideWeight, 1.0e-10) << c.lowMid << " " << c.gainDb;
        EXPECT_NEAR ((sideL - 0.5) / (midL - 0.5), c.sideWeight / c.midWeight, 1.0e-9) << c.lowMid << " " << c.gainDb;
    }
}

TEST (SmartLaws, MasterModeAppliesTheSmoothedGainsLiterally)
{
    for (int trial = 0; trial < 50; ++trial)
    {
        TickFixture f (true, trial);
        const double gains[4] = { 0.5 * (trial % 33 - 16), 0.5 * ((trial * 3) % 33 - 16) + 0.01,
                                  0.5 * ((trial * 5) % 33 - 16) - 0.01, 0.5 * ((trial * 7) % 33 - 16) };
        f.tick (gains[0], gains[1], gains[2], gains[3]);

        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ (f.dsp.effectiveGainDb[k], gains[k]);

        // The Q follows the gain alone: the same as with no focus at all.
        const auto q = f.dsp.bellQ;
        f.dsp.lowMidFocusIndex = f.dsp.midFocusIndex = 0.0;
        f.tick (gains[0], gains[1], gains[2], gains[3]);
        EXPECT_EQ (f.dsp.bellQ, q);

        f.dsp.refreshSmartMsDb();
        EXPECT_EQ (f.dsp.smartMsDb[0], gains[1]);
        EXPECT_EQ (f.dsp.smartMsDb[3], gains[2]);
    }
}

TEST (SmartLaws, BellQNarrowsCutsAndKeepsBoostsBroad)
{
    // Focus counts only for a smart band; a smart cut with every onset at 1 keeps its gain.
    const struct
    {
        double lowMidDb;
        bool smart;
        double focus, q;
    } cases[] = { { -8.0, false, 1.0, 1.656 }, { -8.0, true, 0.0, 1.656 }, { -8.0, true, 1.0, 2.61648 },
                  { 8.0, false, 1.0, 0.6144 }, { 0.0, true, 1.0, 0.48 } };

    for (const auto& c : cases)
    {
        TickFixture f (false, 1);
        f.dsp.lowMidFocusIndex = c.focus;
        f.dsp.lowMidSmartSwitch = c.smart ? 1.0 : 0.0;
        f.dsp.candidateTrackers.onsetIndex.fill (1.0);
        f.tick (0.0, c.lowMidDb, 0.0, 0.0);
        EXPECT_NEAR (f.dsp.effectiveGainDb[1], c.lowMidDb, 1e-12);
        EXPECT_NEAR (f.dsp.bellQ[0], c.q, 1e-12) << c.lowMidDb << " " << c.smart << " " << c.focus;
    }
}
} // namespace
