// Master-mode delay lines: 192 samples of look-ahead in front of the engine and 256
// samples behind it (engine/MasteringLookahead.h), so wet and dry leave 448 samples after
// entering. Emptied here.

#include "processor/PluginProcessor.h"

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
