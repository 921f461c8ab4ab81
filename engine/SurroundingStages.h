#pragma once

// Stages of the features that surround the equaliser core: band audition, auto level, the
// contributions for band protection, low focus, colour and the adaptive low-pass. Each keeps its place
// in the per-sample order and is neutral here (passes its input, or leaves the values the
// core uses while the feature is off) until the feature itself is built; each then moves
// into a header of its own.

#include "engine/CoreStages.h"

namespace korvalent
{
// Stage 12 while audition is active: no outputs yet. While it is not, the outputs stay
// at the zeros the block loop left when audition ended.
inline void updateAuditionOutputs (KorvalentDSP& d, const FrameSignals&) noexcept { d.auditionOutputs.fill (0.0); }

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

// Stage 17: no colour delta yet (colourDelta stays zero).
inline void applyColour (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    frame.colouredPair = load<Stereo> (d.focusedPair.data());
}

// Stage 18: the adaptive low-pass passes its input.
inline void applyAdaptiveLowPass (KorvalentDSP&, FrameSignals& frame) noexcept { frame.outputPair = frame.colouredPair; }
} // namespace korvalent
