// The Live-mode laws of the control tick: the smart bells' gain law, the bass and high
// shelf laws and the Q law of both bells; Master mode applies the user's gains literally.
// Also the display's mid/side dB of the smart bands.

#include "engine/SmartLaws.h"

#include <cmath>

namespace korvalent
{
using namespace dspmath;

namespace
{
// The bass shelf moves toward 0 dB by at most an eighth of its gain, by how much the low end
// already dominates and what the low mid is doing.
double bassLaw (double bassDb, double lowMidDb, double dominance, double lowMidFocus) noexcept
{
    // e is the size of the move this law may make, scaled from |bassDb| / 8: for example, bassDb 4
    // gives a ratio of 0.5.
    const double e = clip (std::abs (bassDb) / 8.0);

    // A gain at or near 0 dB returns exactly 0, so no small residue is left and the weighting
    // below is skipped.
    if (e <= 1.0e-9)
        return 0.0;

    const double d = clip (dominance);
    const double f = clip (lowMidFocus);
    const double lowMidCut = clip (-lowMidDb / 8.0);
    const double lowMidBoost = clip (lowMidDb / 8.0);
    const double q = clip (1.0 - 0.5 * dominance - 0.16 * lowMidFocus);
    // k grows as the low mid is cut, and less when the low end already dominates. b0 grows with
    // low-mid focus and with a low-mid boost. clampValue bounds them to [0, 0.3] and [0, 0.5].
    const double k = clampValue ((0.2 + 0.1 * (1.0 - d)) * lowMidCut, 0.0, 0.3);
    const double b0 = clampValue ((1.0 - 0.7 * lowMidCut) * 0.24 * f + (0.3 + 0.2 * f) * lowMidBoost, 0.0, 0.5);

    // Boost: clip (x) of e is given back toward 0 dB. High dominance gives back more, while a
    // low-mid cut (k) gives back less.
    if (bassDb > 0.0)
    {
        const double x = 0.82 * d + b0 - k - 0.1 * clip ((1.0 - 0.34 * d - 0.12 * f) * q);
        return bassDb - clip (x) * e;
    }

    // Cut: the share of e not explained by dominance is given back. High dominance (through sqrt)
    // keeps the cut deep, and a low-mid cut relaxes it further.
    const double y = clip ((1.0 - 0.32 * d - 0.14 * f) * q);
    const double x = 0.88 * std::sqrt (d) + 0.24 * f + 0.22 * lowMidBoost - (0.24 + 0.1 * f) * lowMidCut - 0.08 * y;
    return bassDb + (1.0 - clip (x)) * e;
}

// The high shelf moves up or down by at most an eighth of its gain: back where the programme
// is already airy or harsh, and against the mid band's own move.
double highLaw (double highDb, double midDb, double air, double harshness, double midFocus, double t2) noexcept
{
    const double e = clip (std::abs (highDb) / 8.0);

    if (e <= 1.0e-9)
        return 0.0;

    // airShare is mostly the measured air, with t2 (harshness and mid focus from the caller)
    // making up the rest.
    const double airShare = clip (0.78 * air + 0.22 * t2);
    const double tameness = clip (1.0 - 0.68 * air - 0.42 * harshness - 0.16 * midFocus);
    // room shrinks as the programme gets airier, harsher or more mid-focused. It is squared for
    // boosts, so it mostly matters when it is large.
    const double room = clip ((1.0 - 0.68 * airShare) * tameness);
    // Both mid terms are scaled by e, so the mid band's pull is limited by the high shelf's own
    // move size.
    const double midBoost = clip (midDb / 8.0) * e;
    const double midCut = clip (-midDb / 8.0) * e;
    const double lower = clampValue (highDb - e, -8.0, 8.0);
    const double upper = clampValue (highDb + e, -8.0, 8.0);

    const double x = highDb > 0.0 ? highDb + 0.28 * e * room * room - 1.45 * e * airShare
                                        - midBoost * (0.3 + 0.2 * airShare) + midCut * (0.1 + 0.12 * room)
                                  : highDb + 0.58 * e * room * (1.0 - airShare) - 1.35 * e * airShare
                                        - midBoost * (0.12 + 0.12 * airShare) + midCut * (0.12 + 0.12 * room);

    return x < lower ? lower : (x > upper ? upper : x);
}

// Bell Q: cuts narrow with depth, boosts stay broad; focus narrows cuts and widens boosts.
struct QShape
{
    // base is the Q at 0 dB. d and f set how far cuts narrow with depth and focus. c and g set how
    // boosts rise with depth and widen with focus.
    double base, c, d, f, g;
};
// The base values match the bandQ defaults of the display record (0.48 low mid, 0.44 mid).
constexpr QShape lowMidQShape { 0.48, 0.28, 2.45, 0.58, 0.10 };
constexpr QShape midQShape { 0.44, 0.26, 2.8, 0.70, 0.12 };

double bellQFor (double gainDb, double focus, const QShape& k) noexcept
{
    const double m = clip (focus);
    const double l = clip (std::abs (gainDb) / 8.0);

    if (gainDb < 0.0)
    {
        // Mixing sqrt and linear makes Q climb quickly for shallow cuts. For example, l 0.25 gives
        // r 0.42, so with the low-mid shape and no focus Q is 0.48 × 2.03 ≈ 0.97.
        const double r = clip (0.68 * std::sqrt (l) + 0.32 * l);
        return clampValue (k.base * (1.0 + k.d * r) * (1.0 + k.f * m * r), 0.22, 5.5);
    }

    if (gainDb > 0.0)
        return clampValue (k.base * (1.0 + k.c * smoothStep (l)) * (1.0 - k.g * m * l), 0.22, 5.5);

    // At exactly 0 dB, focus has no effect.
    return k.base;
}
} // namespace

double KorvalentDSP::smartMusicalMidBandGain (double gainDb, double focus, double context, double maxBoostScore,
                                              double onset, double k1, double k2, double k3, double k4) noexcept
{
    const double m = clip (std::abs (gainDb) / 8.0);

    if (m <= 1.0e-9)
        return 0.0;

    const double r = std::sqrt (m);
    // t blends the band's own focus with the context from the other analysis indices. v, its
    // square root, raises small focus values.
    const double t = clip (0.82 * focus + 0.18 * context);
    const double v = std::sqrt (t);
    const double w = clip (maxBoostScore);
    const double o = clip (onset);
    // c is the boost score, damped where the band is already focused.
    const double c = clip ((1.0 - 0.48 * t) * w);

    if (gainDb > 0.0)
    {
        const double e = clampValue (0.32 + 0.55 * r + 0.08 * m + 0.018 * k1, 0.28, 0.96);
        const double u = clip (0.3 * c + 0.55 * w + 0.15 * (1.0 - t));
        const double p = clampValue ((1.0 - 0.42 * m) * (0.26 + 0.08 * k2) * v, 0.0, 0.36);
        // floor is the share of gainDb kept with no onset, and h lifts the result toward the full
        // gain as onset rises. For example, floor 0.6 keeps 60% at h 0 and 100% at h 1.
        const double floor = clampValue ((1.0 - e) * u + e - p, 0.12, 1.0);
        const double h = clip ((0.72 + 0.28 * r) * o * (0.82 + 0.18 * w));
        // minOf keeps a boost from ever exceeding the user's gain. maxOf below does the same for
        // the depth of a cut.
        return minOf (gainDb * ((1.0 - floor) * h + floor), gainDb);
    }

    if (gainDb < 0.0)
    {
        const double e = clampValue (0.26 + 0.52 * r + 0.08 * m + 0.014 * k3, 0.22, 0.92);
        const double u = clampValue ((0.42 + 0.18 * m + 0.025 * k3) * v, 0.0, 0.58);
        const double p = clampValue ((1.0 - t) * c * (0.1 + 0.08 * k4) * (1.0 - 0.35 * m), 0.0, 0.18);
        const double floor = clampValue ((1.0 - e) * u + e - p, 0.1, 1.0);
        const double h = clip ((0.78 + 0.22 * r) * o);
        return maxOf (gainDb * ((1.0 - floor) * h + floor), gainDb);
    }

    return 0.0;
}

void KorvalentDSP::applySmartLaws (const CandidateScores& scores) noexcept
{
    // smoothedGainDb holds bass, low mid, mid, high, in that order.
    const double bassDb = smoothedGainDb[0];
    const double lowMidDb = smoothedGainDb[1];
    const double midDb = smoothedGainDb[2];
    const double highDb = smoothedGainDb[3];
    // A smart switch counts as on at 0.5 or above, and never in Master mode.
    const bool lowMidSmart = ! engineMasteringMode && lowMidSmartSwitch >= 0.5;
    const bool midSmart = ! engineMasteringMode && midSmartSwitch >= 0.5;

    if (engineMasteringMode)
        effectiveGainDb = { bassDb, lowMidDb, midDb, highDb };
    else
    {
        const double fLM = lowMidFocusIndex;
        const double fM = midFocusIndex;
        const double contextLowMid = clip (0.18 * lowEndDominanceIndex + 0.24 * fM);
        const double contextMid = clip (0.18 * airIndex + 0.18 * fLM + 0.16 * harshnessIndex);
        const double t2 = clip (0.28 * harshnessIndex + 0.18 * fM);

        // The boost score and onset come from the band's active candidate. Mid lanes start at
        // smartbands::firstMidLane.
        const double lowMidEffective =
            lowMidSmart ? smartMusicalMidBandGain (
                lowMidDb, fLM, contextLowMid, smartbands::clippedLargestOfBand (scores.boost, 0),
                clip (candidateTrackers.onsetIndex[(size_t) activeCandidate (true)]), 0.86, 2.25, 1.85, 0.42)
                        : lowMidDb;
        // The bass and high laws read the user's lowMidDb and midDb, not the smart-adjusted gains.
        const double bassEffective = bassLaw (bassDb, lowMidDb, lowEndDominanceIndex, fLM);
        const double midEffective =
            midSmart ? smartMusicalMidBandGain (
                midDb, fM, contextMid, smartbands::clippedLargestOfBand (scores.boost, smartbands::firstMidLane),
                clip (candidateTrackers.onsetIndex[(size_t) (smartbands::firstMidLane + activeCandidate (false))]),
                0.78, 2.05, 1.72, 0.34)
                     : midDb;
        const double highEffective = highLaw (highDb, midDb, airIndex, harshnessIndex, fM, t2);

        effectiveGainDb = { bassEffective, lowMidEffective, midEffective, highEffective };
    }

    // Q follows the effective gains in both modes. Focus enters only for a band whose smart switch
    // is on; otherwise 0 is passed and only depth shapes Q.
    bellQ = { bellQFor (effectiveGainDb[1], lowMidSmart ? lowMidFocusIndex : 0.0, lowMidQShape),
              bellQFor (effectiveGainDb[2], midSmart ? midFocusIndex : 0.0, midQShape) };
}

void KorvalentDSP::refreshSmartMsDb() noexcept
{
    // smartMsDb holds low-mid mid, side, then mid mid, side, so band b fills k = 2b and 2b + 1.
    for (size_t band = 0; band < 2; ++band)
    {
        const double gainDb = effectiveGainDb[band + 1];
        const bool weighted = ! engineMasteringMode && (band == 0 ? lowMidSmartSwitch : midSmartSwitch) >= 0.5;

        for (size_t k = band * 2; k < band * 2 + 2; ++k)
        {
            if (! weighted)
            {
                smartMsDb[k] = gainDb;
                continue;
            }

            // The weight scales the linear deviation from unity. For example, +6 dB (≈1.995) at
            // weight 0.5 gives v ≈ 1.50, about 3.5 dB.
            const double v = 1.0 + (std::pow (10.0, gainDb / 20.0) - 1.0) * clampValue (smartMsWeights[k], 0.0, 1.25);
            // A deep cut with a weight above 1 can push v to 0 or below, so values under 1e-6 read
            // as -120 dB. The upper cap keeps the log finite.
            smartMsDb[k] = v < 1.0e-6 ? -120.0 : 20.0 * std::log10 (minOf (v, 1.0e6));
        }
    }
}
} // namespace korvalent
