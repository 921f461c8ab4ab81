#pragma once

// Stages of the features that surround the equaliser core: smart centre glide and
// mid/side weighting, band audition, candidate trackers, auto level, the contributions
// for band protection, low focus, colour and the adaptive low-pass. Each keeps its place
// in the per-sample order and is neutral here (passes its input, or leaves the values the
// core uses while the feature is off) until the feature itself is built; each then moves
// into a header of its own.

#include "engine/CoreStages.h"

namespace korvalent
{
// Stage 6: smart centres stay where they are.
inline void glideSmartCentres (KorvalentDSP&) noexcept {}

// Stage 10, Live mode: mid/side weighting of a smart band; deltas unchanged, unit weights.
inline void applySmartMsDeltaWeight (KorvalentDSP& d, Stereo&, double gainDb, bool lowMid) noexcept
{
    const size_t first = lowMid ? 0 : 2;
    d.smartMsDb[first] = d.smartMsDb[first + 1] = gainDb;
    d.smartMsWeights[first] = d.smartMsWeights[first + 1] = 1.0;
}

// Stage 12 while audition is active: no outputs yet. While it is not, the outputs stay
// at the zeros the block loop left when audition ended.
inline void updateAuditionOutputs (KorvalentDSP& d, const FrameSignals&) noexcept { d.auditionOutputs.fill (0.0); }

// Stage 13: candidate trackers are not running yet.
inline void updateCandidateTrackers (KorvalentDSP&, double, double, double) noexcept {}

// Stage 14: auto level at unity gain builds the levelled pair.
inline void applyAutoLevel (KorvalentDSP&, FrameSignals& frame) noexcept { frame.levelledPair = frame.equalisedPair; }

// Stage 15: no contribution per band yet (bandContributions stay zero), the whole signal
// is base.
inline void splitContributions (KorvalentDSP& d, const FrameSignals& frame) noexcept
{
    store (d.baseContribution.data(), frame.levelledPair);
}

// Stage 16: low focus passes the levelled pair.
inline void applyLowFocus (KorvalentDSP& d, const FrameSignals& frame) noexcept
{
    store (d.focusedPair.data(), frame.levelledPair);
}

// Stage 18: the adaptive low-pass passes its input.
inline void applyAdaptiveLowPass (KorvalentDSP&, FrameSignals& frame) noexcept { frame.outputPair = frame.colouredPair; }
} // namespace korvalent
