/*
 * Scores the smart-band candidates of both bands from their tracker envelopes. Each table here
 * holds one constant per lane, filled by byBand from a low-mid and a mid value, and lanesAt reads
 * the slice a lane group needs at its offset. scoreCandidateBank makes two passes over the groups:
 * the first writes each candidate's level, weighted level, inner-to-outer ratio and shape into
 * full-width arrays; the per-band maxima are then taken across those arrays, and the second pass
 * divides by them and forms the boost, cut and neutral scores. The maxima span lanes of different
 * groups, so the first pass must finish before bandMaxima runs.
 */
#pragma once

// The candidates' scores at a control tick: from the tracker envelopes of every candidate,
// its shape, dominance among its band's five, boost, cut and neutral scores. Written once
// for lane groups of any width, so that each build of the engine runs it at its own native
// width (EngineDispatch.h) with the same bits.

#include "engine/SmartCentreSelection.h"

namespace korvalent::smartbands
{
// Lane tables of the scores' constants (low mid, mid).
inline constexpr Lanes levelSideShare = byBand (0.42, 0.58);
inline constexpr Lanes weightedMidShare = byBand (0.78, 0.74);
inline constexpr Lanes weightedSideShare = byBand (1.08, 1.04);
// Each candidate has its own prior, so this table is spelled out lane by lane rather than built by
// byBand; the two trailing lanes are the idle ones and read 0.
inline constexpr Lanes priors = { 0.84, 0.94, 1.0, 0.97, 0.88, 0.86, 0.95, 1.0, 0.96, 0.90, 0.0, 0.0 };

inline constexpr Lanes boostDominance = byBand (0.76, 0.75);
inline constexpr Lanes boostRatio = byBand (0.18, 0.18);
inline constexpr Lanes boostMidShare = byBand (0.045, 0.035);
inline constexpr Lanes boostPrior = byBand (0.035, 0.035);
inline constexpr Lanes boostFocus = byBand (0.026, 0.024);

inline constexpr Lanes cutDominance = byBand (0.74, 0.75);
inline constexpr Lanes cutFocus = byBand (0.12, 0.11);
inline constexpr Lanes cutSideFocus = byBand (0.04, 0.035);
inline constexpr Lanes cutSideFocusBySide = byBand (0.08, 0.075);
inline constexpr Lanes cutPrior = byBand (0.04, 0.035);

inline constexpr Lanes neutralDominance = byBand (0.48, 0.50);
inline constexpr Lanes neutralWeightedDominance = byBand (0.26, 0.25);
inline constexpr Lanes neutralFocus = byBand (0.10, 0.10);
inline constexpr Lanes neutralBoost = byBand (0.12, 0.11);
inline constexpr Lanes neutralPrior = byBand (0.04, 0.04);

// Reads as many consecutive lanes as Group holds, starting at lane offset, so one table serves
// groups of any width.
template <typename Group>
inline Group lanesAt (const Lanes& table, size_t offset) noexcept
{
    return load<Group> (table.data() + offset);
}

template <typename Group>
inline ShapeLanes<Group> shapeLanesAt (size_t offset) noexcept
{
    // Member pointers pick one field from both bands' ShapeConstants; as static constexpr locals
    // the tables are built once per Group instantiation, and each call only loads from them.
    static constexpr auto table = [] (double ShapeConstants::*field)
    { return byBand (shapeConstants[0].*field, shapeConstants[1].*field); };
    static constexpr Lanes sideWeight = table (&ShapeConstants::sideWeight);
    static constexpr Lanes midFocusOffset = table (&ShapeConstants::midFocusOffset);
    static constexpr Lanes midFocusScale = table (&ShapeConstants::midFocusScale);
    static constexpr Lanes sideFocusOffset = table (&ShapeConstants::sideFocusOffset);
    static constexpr Lanes sideFocusScale = table (&ShapeConstants::sideFocusScale);
    static constexpr Lanes focusMid = table (&ShapeConstants::focusMid);
    static constexpr Lanes focusMidBySide = table (&ShapeConstants::focusMidBySide);
    static constexpr Lanes focusSide = table (&ShapeConstants::focusSide);
    static constexpr Lanes focusSideBySide = table (&ShapeConstants::focusSideBySide);

    // The braced list fills ShapeLanes by position, so its order must follow the declaration order
    // of the ShapeLanes members.
    return { lanesAt<Group> (sideWeight, offset),      lanesAt<Group> (midFocusOffset, offset), lanesAt<Group> (midFocusScale, offset),
             lanesAt<Group> (sideFocusOffset, offset), lanesAt<Group> (sideFocusScale, offset), lanesAt<Group> (focusMid, offset),
             lanesAt<Group> (focusMidBySide, offset),  lanesAt<Group> (focusSide, offset),      lanesAt<Group> (focusSideBySide, offset) };
}

// The largest of the five values of each band, at least 1e-9, spread back over the band's lanes.
inline Lanes bandMaxima (const Lanes& values) noexcept
{
    // Seeded with each band's first lane, so the loop starts at 1. The 1e-9 floor applied below
    // keeps the later divisions finite: a band whose five levels are all 0 gives 0 / 1e-9 = 0.
    double largest[2] = { values[0], values[firstMidLane] };

    for (size_t i = 1; i < 5; ++i)
    {
        largest[0] = maxOf (largest[0], values[i]);
        largest[1] = maxOf (largest[1], values[firstMidLane + i]);
    }

    // The idle lanes divide by 1.
    Lanes spread = byBand (maxOf (1.0e-9, largest[0]), maxOf (1.0e-9, largest[1]));
    spread[10] = spread[11] = 1.0;
    return spread;
}

// Wide: the widest lanes of the build (forCandidateGroups).
template <typename Wide>
inline void scoreCandidateBank (const KorvalentDSP& d, KorvalentDSP::CandidateScores& scores) noexcept
{
    const auto& t = d.candidateTrackers;
    // Full-width scratch arrays: the second pass needs every lane of a band at once, and a single
    // group may not hold them all.
    Lanes sideShare {}, sideFocus {}, level {}, weighted {}, ratio {};

    forCandidateGroups<Wide> ([&] (auto group, size_t o)
    {
        using Group = decltype (group);
        const Group innerMid = load<Group> (t.innerMidEnvelope.data() + o);
        const Group outerMid = load<Group> (t.outerMidEnvelope.data() + o);
        const Group innerSide = load<Group> (t.innerSideEnvelope.data() + o);
        const Group outerSide = load<Group> (t.outerSideEnvelope.data() + o);
        // focus goes straight into scores.focus and is read back from there in the second pass.
        const auto shape = candidateShape (innerMid, outerMid, innerSide, outerSide, shapeLanesAt<Group> (o));

        const Group levelShare = lanesAt<Group> (levelSideShare, o);
        // For example, a low-mid candidate with inner mid 0.5 and inner side 0.2 gets level 0.5 +
        // 0.42 * 0.2 = 0.584; ratio divides it by the same mix of the outer envelopes.
        const Group l = innerMid + levelShare * innerSide;
        store (level.data() + o, l);
        store (weighted.data() + o, lanesAt<Group> (weightedMidShare, o) * innerMid + lanesAt<Group> (weightedSideShare, o) * innerSide);
        store (ratio.data() + o, l / guardLanes (outerMid + levelShare * outerSide));
        store (sideShare.data() + o, shape.sideShare);
        store (sideFocus.data() + o, shape.sideFocus);
        store (scores.focus.data() + o, shape.focus);
    });

    const Lanes levelMaxima = bandMaxima (level);
    const Lanes weightedMaxima = bandMaxima (weighted);
    const Lanes ratioMaxima = bandMaxima (ratio);

    forCandidateGroups<Wide> ([&] (auto group, size_t o)
    {
        using Group = decltype (group);
        // The band's loudest candidate gets dominance 1, and the others get their fraction of it.
        const Group dominance = clipLanes (lanesAt<Group> (level, o) / lanesAt<Group> (levelMaxima, o));
        const Group weightedDominance = clipLanes (lanesAt<Group> (weighted, o) / lanesAt<Group> (weightedMaxima, o));
        const Group relativeRatio = clipLanes (lanesAt<Group> (ratio, o) / lanesAt<Group> (ratioMaxima, o));
        const Group sh = lanesAt<Group> (sideShare, o);
        const Group fs2 = lanesAt<Group> (sideFocus, o);
        const Group focus = lanesAt<Group> (scores.focus, o);
        const Group prior = lanesAt<Group> (priors, o);

        // For example, a low-mid candidate with dominance 1, relative ratio 1, side share 0.2,
        // prior 1 and focus 0.5 scores 0.76 + 0.18 + 0.036 + 0.035 - 0.013 = 0.998.
        const Group boost = lanesAt<Group> (boostDominance, o) * dominance + lanesAt<Group> (boostRatio, o) * relativeRatio
                           + lanesAt<Group> (boostMidShare, o) * (1.0 - sh) + lanesAt<Group> (boostPrior, o) * prior
                           - lanesAt<Group> (boostFocus, o) * focus;
        const Group cut = lanesAt<Group> (cutDominance, o) * weightedDominance + lanesAt<Group> (cutFocus, o) * focus
                         + (lanesAt<Group> (cutSideFocus, o) + lanesAt<Group> (cutSideFocusBySide, o) * sh) * fs2
                         + lanesAt<Group> (cutPrior, o) * prior;
        // neutral reads the clipped boost, so boost has to be formed first.
        const Group neutral = lanesAt<Group> (neutralDominance, o) * dominance
                             + lanesAt<Group> (neutralWeightedDominance, o) * weightedDominance
                             + lanesAt<Group> (neutralFocus, o) * focus + lanesAt<Group> (neutralBoost, o) * clipLanes (boost)
                             + lanesAt<Group> (neutralPrior, o) * prior;

        store (scores.boost.data() + o, boost);
        store (scores.cut.data() + o, cut);
        store (scores.neutral.data() + o, neutral);
    });
}
} // namespace korvalent::smartbands
