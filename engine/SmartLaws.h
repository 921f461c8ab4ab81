#pragma once

// Stage 10 of a smart band in Live mode: its delta weighted separately in mid and side by the
// shape of the band's active candidate. The laws of the control tick are in SmartLaws.cpp.

#include "engine/SmartCentreSelection.h"

namespace korvalent
{
// Weights one smart band's left and right delta by mid and side in place and records the
// band's weights (the display's dB follow from them in refreshSmartMsDb). `shape` holds the
// band's active candidate in lane 0 (low mid) or lane 1 (mid).
inline void applySmartMsDeltaWeight (KorvalentDSP& d, Stereo& delta, double gainDb, bool lowMid,
                                     const smartbands::CandidateShape<Stereo>& shape) noexcept
{
    using dspmath::clampValue;
    const size_t first = lowMid ? 0 : 2;

    if (absOf (gainDb) < 1.0e-5)
    {
        d.smartMsWeights[first] = d.smartMsWeights[first + 1] = 1.0;
        return;
    }

    const int lane = lowMid ? 0 : 1;
    const double sh = shape.sideShare[lane];
    const double fm = shape.midFocus[lane];
    const double fs2 = shape.sideFocus[lane];
    double midWeight, sideWeight;

    // Boosts keep the mid whole and lift the side less; cuts spare the side and a diffuse mid.
    if (gainDb > 0.0)
    {
        midWeight = lowMid ? clampValue (0.92 + 0.08 * (1.0 - sh), 0.86, 1.0) : clampValue (0.9 + 0.1 * (1.0 - sh), 0.84, 1.0);
        sideWeight = lowMid ? clampValue (0.5 + 0.3 * sh - 0.18 * fs2, 0.34, 0.92)
                            : clampValue (0.56 + 0.32 * sh - 0.14 * fs2, 0.4, 0.94);
    }
    else
    {
        midWeight = lowMid ? clampValue (0.6 + 0.34 * fm - 0.14 * sh, 0.48, 1.0)
                           : clampValue (0.64 + 0.3 * fm - 0.1 * sh, 0.5, 1.0);
        sideWeight = lowMid ? clampValue (0.72 + 0.22 * sh + 0.16 * fs2, 0.62, 1.0)
                            : clampValue (0.7 + 0.22 * sh + 0.16 * fs2, 0.6, 1.0);
    }

    d.smartMsWeights[first] = midWeight;
    d.smartMsWeights[first + 1] = sideWeight;

    const double mid = (delta[0] + delta[1]) / 2.0 * midWeight;
    const double side = (delta[0] - delta[1]) / 2.0 * sideWeight;
    delta = Stereo { mid + side, mid - side };
}
} // namespace korvalent
