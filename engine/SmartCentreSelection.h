#pragma once

// Smart centre selection, the per-sample part: the candidate trackers (stage 13) and the
// glide of the centres and focus indices (stage 6), with the candidate shape that both they
// and the control tick (SmartCentreSelection.cpp) read from the tracker envelopes.
//
// The ten candidates of the two bands run as the lanes of one bank (KorvalentDSP.h, group
// 12); the constants that differ between the bands are lane tables. A formula written once
// for lanes serves the tick's whole bank and the single candidates the per-sample stages
// need, so both give the same bits.

#include "engine/Inlining.h"
#include "engine/KorvalentDSP.h"
#include "engine/KorvalentDSPMath.h"

#include <array>
#include <type_traits>

namespace korvalent
{
namespace smartbands
{
using Lanes = KorvalentDSP::CandidateLanes;
constexpr int lanes = KorvalentDSP::candidateLanes;
constexpr int firstMidLane = 5;

constexpr double fixedLowMidCentreHz = 362.0;
constexpr double fixedMidCentreHz = 2050.0;
constexpr double candidateCentresHz[2][5] = { { 181.0, 256.0, 363.0, 512.0, 724.0 },
                                              { 1020.0, 1450.0, 2050.0, 2600.0, 3250.0 } };

// A lane table: the low-mid value in lanes 0-4, the mid value in lanes 5-9, 0 in the idle lanes.
constexpr Lanes byBand (double lowMid, double mid) noexcept
{
    return { lowMid, lowMid, lowMid, lowMid, lowMid, mid, mid, mid, mid, mid, 0.0, 0.0 };
}

// The level J feeds the outer differences; the onset compares fast and slow inner envelopes.
alignas (64) constexpr Lanes outerMidLevelShare = byBand (0.14, 0.10);
alignas (64) constexpr Lanes outerSideLevelShare = byBand (0.10, 0.08);
alignas (64) constexpr Lanes onsetOuterShare = byBand (0.025, 0.02);
alignas (64) constexpr Lanes onsetScale = byBand (0.92, 0.9);

// The shape of a candidate's band: how much of it is side, and how focused its mid and side
// are against the surrounding region.
struct ShapeConstants
{
    double sideWeight, midFocusOffset, midFocusScale, sideFocusOffset, sideFocusScale;
    double focusMid, focusMidBySide, focusSide, focusSideBySide;
};
constexpr ShapeConstants shapeConstants[2] = { { 1.12, 0.33, 2.35, 0.30, 2.45, 0.74, 0.14, 0.28, 0.34 },
                                               { 1.05, 0.28, 2.55, 0.25, 2.65, 0.72, 0.10, 0.30, 0.30 } };

template <typename V>
inline V clipLanes (V x) noexcept
{
    return clampOf (x, splatTo<V> (0.0), splatTo<V> (1.0));
}

// The divisor guard: [1e-9, 1e9].
template <typename V>
inline V guardLanes (V x) noexcept
{
    return clampOf (x, splatTo<V> (1.0e-9), splatTo<V> (1.0e9));
}

// clip (max (0, the five values of a band)): the largest onset or boost score of a band.
inline double clippedLargestOfBand (const Lanes& values, size_t firstLane) noexcept
{
    double largest = 0.0;
    for (size_t i = 0; i < 5; ++i)
        largest = maxOf (largest, values[firstLane + i]);
    return dspmath::clip (largest);
}

// Runs f (group, firstLane) over the twelve lanes of the bank in groups of the build's widest
// lanes: one Octet and one Quad where those are Octets, else groups of Wide (the value of
// `group` is only its type).
template <typename Wide, typename F>
KORVALENT_ALWAYS_INLINE void forCandidateGroups (F&& f) noexcept
{
    if constexpr (std::is_same_v<Wide, Octet>)
    {
        f (Octet {}, 0);
        f (Quad {}, 8);
    }
    else
    {
        constexpr size_t width = sizeof (Wide) / sizeof (double);
        for (size_t o = 0; o < (size_t) lanes; o += width)
            f (Wide {}, o);
    }
}

// One constant of the shape as lanes: per lane by band for a bank, or the given band's.
template <typename V>
struct ShapeLanes
{
    V sideWeight, midFocusOffset, midFocusScale, sideFocusOffset, sideFocusScale;
    V focusMid, focusMidBySide, focusSide, focusSideBySide;
};

template <typename V>
struct CandidateShape
{
    V sideShare; // sh
    V midFocus; // fm
    V sideFocus; // fs2
    V focus; // F
};

// The focus F from the side share and the mid and side focus.
template <typename V>
inline V focusOfShape (V sideShare, V midFocus, V sideFocus, const ShapeLanes<V>& k) noexcept
{
    return clipLanes ((k.focusMid - k.focusMidBySide * sideShare) * midFocus
                      + (k.focusSide + k.focusSideBySide * sideShare) * sideFocus);
}

template <typename V>
inline CandidateShape<V> candidateShape (V innerMid, V outerMid, V innerSide, V outerSide,
                                         const ShapeLanes<V>& k) noexcept
{
    CandidateShape<V> s;
    const V weightedSide = k.sideWeight * innerSide;
    s.sideShare = clipLanes (weightedSide / guardLanes (innerMid + weightedSide));
    s.midFocus = clipLanes ((innerMid / guardLanes (outerMid) - k.midFocusOffset) * k.midFocusScale);
    s.sideFocus = clipLanes ((innerSide / guardLanes (outerSide) - k.sideFocusOffset) * k.sideFocusScale);
    s.focus = focusOfShape (s.sideShare, s.midFocus, s.sideFocus, k);
    return s;
}

// The shape constants for two candidates at once, the first of the low mid band and the
// second of the mid band (the per-sample stages take one candidate of each band).
inline ShapeLanes<Stereo> shapeLanesOfBoth() noexcept
{
    const auto& a = shapeConstants[0];
    const auto& b = shapeConstants[1];
    return { Stereo { a.sideWeight, b.sideWeight },           Stereo { a.midFocusOffset, b.midFocusOffset },
             Stereo { a.midFocusScale, b.midFocusScale },     Stereo { a.sideFocusOffset, b.sideFocusOffset },
             Stereo { a.sideFocusScale, b.sideFocusScale },   Stereo { a.focusMid, b.focusMid },
             Stereo { a.focusMidBySide, b.focusMidBySide },   Stereo { a.focusSide, b.focusSide },
             Stereo { a.focusSideBySide, b.focusSideBySide } };
}

// The shape of one low-mid candidate and one mid candidate (lanes of the bank): candidateShape
// lane for lane, with the side share's and side focus's divisions of both candidates as the
// four lanes of one Quad. The mid focus (a third division) and the focus are computed only
// when asked for: the weighting of boosts reads neither.
inline CandidateShape<Stereo> shapeOfPair (const KorvalentDSP& d, int lowMidLane, int midLane,
                                           bool withMidFocus = true) noexcept
{
    const auto& t = d.candidateTrackers;
    const auto pick = [lowMidLane, midLane] (const Lanes& field)
    { return Stereo { field[(size_t) lowMidLane], field[(size_t) midLane] }; };
    const Stereo innerMid = pick (t.innerMidEnvelope), innerSide = pick (t.innerSideEnvelope);
    const auto k = shapeLanesOfBoth();

    const Stereo weightedSide = k.sideWeight * innerSide;
    const Stereo shareDivisor = guardLanes (innerMid + weightedSide);
    const Stereo sideDivisor = guardLanes (pick (t.outerSideEnvelope));
    const Quad quotients = Quad { weightedSide[0], weightedSide[1], innerSide[0], innerSide[1] }
                           / Quad { shareDivisor[0], shareDivisor[1], sideDivisor[0], sideDivisor[1] };

    CandidateShape<Stereo> s {};
    s.sideShare = clipLanes (Stereo { quotients[0], quotients[1] });
    s.sideFocus = clipLanes ((Stereo { quotients[2], quotients[3] } - k.sideFocusOffset) * k.sideFocusScale);

    if (withMidFocus)
    {
        s.midFocus = clipLanes ((innerMid / guardLanes (pick (t.outerMidEnvelope)) - k.midFocusOffset) * k.midFocusScale);
        s.focus = focusOfShape (s.sideShare, s.midFocus, s.sideFocus, k);
    }

    return s;
}
} // namespace smartbands

//==============================================================================
// Stage 13: the candidate trackers, fed with the mid, side and unclamped level J of the
// equalised pair. Per candidate: eight one-pole edges, four band envelopes, the fast and slow
// inner envelopes and the onset index. One group of lanes V from lane `o` on.
template <typename V>
KORVALENT_ALWAYS_INLINE void updateCandidateTrackerLanes (KorvalentDSP& d, size_t o, double mid, double side,
                                                          double level) noexcept
{
    using namespace smartbands;
    auto& t = d.candidateTrackers;
    const V m = splatTo<V> (mid), s = splatTo<V> (side), j = splatTo<V> (level);
    const V envelopeRise = splatTo<V> (d.analysisEnvelopeRiseCoeff), envelopeFall = splatTo<V> (d.analysisEnvelopeFallCoeff);
    V midEdges[4], sideEdges[4];

    for (size_t e = 0; e < 4; ++e)
    {
        const V c = load<V> (d.trackerCoefficients[e].data() + o);
        midEdges[e] = load<V> (t.midLowPasses[e].data() + o);
        sideEdges[e] = load<V> (t.sideLowPasses[e].data() + o);
        follow (midEdges[e], m, c);
        follow (sideEdges[e], s, c);
        store (t.midLowPasses[e].data() + o, midEdges[e]);
        store (t.sideLowPasses[e].data() + o, sideEdges[e]);
    }

    const V innerMid = absOf (midEdges[1] - midEdges[0]);
    const V outerMid = absOf (midEdges[3] - midEdges[2]) + load<V> (outerMidLevelShare.data() + o) * j;
    const V innerSide = absOf (sideEdges[1] - sideEdges[0]);
    const V outerSide = absOf (sideEdges[3] - sideEdges[2]) + load<V> (outerSideLevelShare.data() + o) * j;

    const auto envelope = [&] (Lanes& field, V x, V rise, V fall)
    {
        V y = load<V> (field.data() + o);
        followRiseFall (y, x, rise, fall);
        store (field.data() + o, y);
        return y;
    };

    envelope (t.innerMidEnvelope, innerMid, envelopeRise, envelopeFall);
    const V outerMidEnvelope = envelope (t.outerMidEnvelope, outerMid, envelopeRise, envelopeFall);
    envelope (t.innerSideEnvelope, innerSide, envelopeRise, envelopeFall);
    envelope (t.outerSideEnvelope, outerSide, envelopeRise, envelopeFall);
    const V fast = envelope (t.fastInnerMidEnvelope, innerMid, splatTo<V> (d.candidateFastRiseCoeff),
                             splatTo<V> (d.candidateFastFallCoeff));
    const V slow = envelope (t.slowInnerMidEnvelope, innerMid, splatTo<V> (d.candidateSlowRiseCoeff),
                             splatTo<V> (d.candidateSlowFallCoeff));

    const V onsetTarget =
        clipLanes ((fast / guardLanes (1.06 * slow + load<V> (onsetOuterShare.data() + o) * outerMidEnvelope) - 1.0)
                   * load<V> (onsetScale.data() + o));
    envelope (t.onsetIndex, onsetTarget, splatTo<V> (d.onsetRiseCoeff), splatTo<V> (d.onsetFallCoeff));
}

template <typename Wide>
KORVALENT_ALWAYS_INLINE void updateCandidateTrackers (KorvalentDSP& d, double mid, double side, double level) noexcept
{
    smartbands::forCandidateGroups<Wide> ([&] (auto group, size_t o)
                                          { updateCandidateTrackerLanes<decltype (group)> (d, o, mid, side, level); });
}

//==============================================================================
// Stage 6: the centres glide toward the selection's choice (smart on) or the fixed centre
// (smart off), and the focus indices toward the chosen focus or candidate 2's own.
inline void glideSmartCentres (KorvalentDSP& d) noexcept
{
    using namespace smartbands;
    const bool lowMidSmart = d.lowMidSmartSwitch >= 0.5;
    const bool midSmart = d.midSmartSwitch >= 0.5;

    // A band off follows candidate 2's focus, read from the envelopes as they stand.
    double lowMidFocusTarget = d.chosenLowMidFocus;
    double midFocusTarget = d.chosenMidFocus;

    if (! (lowMidSmart && midSmart))
    {
        const Stereo focus = shapeOfPair (d, 2, firstMidLane + 2).focus;

        if (! lowMidSmart)
            lowMidFocusTarget = focus[0];
        if (! midSmart)
            midFocusTarget = focus[1];
    }

    const auto glide = [&d] (bool smart, double& centre, double target, double fixedCentre, double& weight,
                             double& focusIndex, double focusTarget)
    {
        double c = d.centreGlideFastCoeff;

        if (smart)
        {
            c = d.centreGlideSlowCoeff + (d.centreGlideFastCoeff - d.centreGlideSlowCoeff) * weight;
            follow (weight, 0.0, d.glideWeightDecayCoeff);
        }
        else
        {
            target = fixedCentre;
            weight = 0.0;
        }

        follow (centre, target, c);
        follow (focusIndex, focusTarget, d.focusIndexCoeff);
    };

    glide (lowMidSmart, d.smoothedLowMidCentreHz, d.targetLowMidCentreHz, fixedLowMidCentreHz, d.lowMidGlideWeight,
           d.lowMidFocusIndex, lowMidFocusTarget);
    glide (midSmart, d.smoothedMidCentreHz, d.targetMidCentreHz, fixedMidCentreHz, d.midGlideWeight,
           d.midFocusIndex, midFocusTarget);
}
} // namespace korvalent

namespace korvalent
{
// The raw scores and focus of every candidate at one control tick, in the bank's lanes.
struct KorvalentDSP::CandidateScores
{
    CandidateLanes boost {};
    CandidateLanes cut {};
    CandidateLanes neutral {};
    CandidateLanes focus {};
};

inline int KorvalentDSP::activeCandidate (bool lowMid) const noexcept
{
    const double gainDb = smoothedGainDb[lowMid ? 1 : 2];
    const size_t region = gainDb > 0.25 ? 0 : (gainDb < -0.25 ? 1 : 2); // boost, cut, neutral
    const auto& state = selectionStates[(lowMid ? 0 : 3) + region];
    return state.hasChoice ? state.chosenIndex : 2;
}

namespace smartbands
{
// The leader of a score set: candidates visited in the order 2, 0, 1, 3, 4, a later one
// taking the lead only with a strictly higher score.
int leaderOf (const std::array<double, 5>& scores) noexcept;

// One control tick of a selection state: warm-up, then a first choice, then a challenger
// replacing the choice once it has led by more than the margin for `hold` ticks net.
void updateSelectionState (KorvalentDSP::SelectionState& state, const std::array<double, 5>& scores,
                           int warmUpTicks, int hold, double margin, double confidence) noexcept;
} // namespace smartbands
} // namespace korvalent
