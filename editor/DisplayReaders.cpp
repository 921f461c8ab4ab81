// The editor's reads of the audio thread's display data (see DisplayReaders.h for the seam).

#include "editor/DisplayReaders.h"

#include "processor/PluginProcessor.h"

void DisplayReaders::readNewestVisualState (KorvalentAudioProcessor& /*processor*/,
                                            korvalent::KorvalentVisualEqState& out)
{
    // STAND-IN until the triple buffer lands: the reset record every slot holds before the
    // first publishing (identity biquads, unit weights).
    out = {};
    for (int slot = 0; slot < 5; ++slot)
        out.biquadCoefficients[(size_t) slot] = 1.0f;
    out.bandWeights.fill (1.0f);
}

bool DisplayReaders::readBypassed (const KorvalentAudioProcessor& processor)
{
    if (processor.lastBlockBypassed.load (std::memory_order_relaxed))
        return true;

    const auto* raw = processor.bypassParameter;
    return raw != nullptr && raw->load (std::memory_order_relaxed) >= 0.5f;
}
