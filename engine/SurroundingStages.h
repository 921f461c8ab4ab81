#pragma once

// Stages of the features that surround the equaliser core: band audition, auto level, the
// contributions for band protection, low focus, colour and the adaptive low-pass. Each keeps its place
// in the per-sample order and is neutral here (passes its input, or leaves the values the
// core uses while the feature is off) until the feature itself is built; each then moves
// into a header of its own.

#include "engine/CoreStages.h"

namespace korvalent
{

// Stage 17: no colour delta yet (colourDelta stays zero).
inline void applyColour (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    frame.colouredPair = load<Stereo> (d.focusedPair.data());
}
} // namespace korvalent
