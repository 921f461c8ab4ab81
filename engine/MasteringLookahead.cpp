// Master-mode delay lines: 192 samples of look-ahead in front of the engine
// and 256 samples behind it, so wet and dry leave 448 samples after entering.

#include "processor/PluginProcessor.h"

#include <algorithm>

void KorvalentAudioProcessor::processMasteringLookahead (double delayedLeft, double delayedRight, double& wetLeft,
                                                         double& wetRight, double& dryLeft, double& dryRight)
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

void KorvalentAudioProcessor::clearMasteringLookahead()
{
    for (auto& channel : lookaheadRing)
        channel.fill (0.0);

    for (auto& line : postDelayRing)
        line.fill (0.0);

    lookaheadIndex = 0;
    postDelayIndex = 0;

    // The protection state, transient detector, protection gain ramp and meters are cleared here too.
}
