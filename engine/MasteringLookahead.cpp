// Master-mode delay lines: 192 samples of look-ahead in front of the engine and 256
// samples behind it (engine/MasteringLookahead.h), so wet and dry leave 448 samples after
// entering. Emptied here, with band protection, the transient detector and the meters.

#include "processor/PluginProcessor.h"

void KorvalentAudioProcessor::clearMasteringLookahead()
{
    for (auto& channel : lookaheadRing)
        channel.fill (0.0);

    for (auto& line : postDelayRing)
        line.fill (0.0);

    lookaheadIndex = 0;
    postDelayIndex = 0;

    masteringProtection.clear();
    transientFastEnvelope = transientSlowEnvelope = lookaheadTransientIndex = 0.0;

    // The engine's protection gains are back at 1 after its next sample.
    dsp.setProtectionGainRamp ({ 1.0, 1.0, 1.0, 1.0 }, 1.0, 1);

    protectionBlockReductionDb.fill (0.0);
    protectionReductionPeakDb.fill (0.0);
    for (auto& meter : masteringProtectionMeters)
        meter.store (0.0f, std::memory_order_relaxed);
}
