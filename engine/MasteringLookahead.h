#pragma once

// Master mode's delay behind the engine, inline so that the per-sample loop carries it
// without a call: wet and dry leave 256 samples after entering, 448 after the input.

#include "processor/PluginProcessor.h"

#include <algorithm>

inline void KorvalentAudioProcessor::processMasteringLookahead (double delayedLeft, double delayedRight,
                                                                double& wetLeft, double& wetRight, double& dryLeft,
                                                                double& dryRight)
{
    // Band protection gathers its block sums here before the post delay.

    const auto p = static_cast<size_t> (std::clamp (postDelayIndex, 0, postDelayLength - 1));

    const double delayedWetLeft = postDelayRing[0][p];
    const double delayedWetRight = postDelayRing[1][p];
    const double delayedDryLeft = postDelayRing[2][p];
    const double delayedDryRight = postDelayRing[3][p];

    postDelayRing[0][p] = wetLeft;
    postDelayRing[1][p] = wetRight;
    postDelayRing[2][p] = delayedLeft;
    postDelayRing[3][p] = delayedRight;

    postDelayIndex = (static_cast<int> (p) + 1) % postDelayLength;

    wetLeft = delayedWetLeft;
    wetRight = delayedWetRight;
    dryLeft = delayedDryLeft;
    dryRight = delayedDryRight;
}
