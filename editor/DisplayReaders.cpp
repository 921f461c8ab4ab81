// The editor's reads of the audio thread's display data (see DisplayReaders.h for the seam).

#include "editor/DisplayReaders.h"

#include "processor/PluginProcessor.h"

bool DisplayReaders::readNewestVisualState (KorvalentAudioProcessor& /*processor*/,
                                            korvalent::KorvalentVisualEqState& out)
{
    // STAND-IN until the triple buffer lands: the reset record every slot holds before the
    // first publishing (identity biquads, unit weights).
    out = {};
    for (int slot = 0; slot < 5; ++slot)
        out.biquadCoefficients[(size_t) slot] = 1.0f;
    out.bandWeights.fill (1.0f);
    return true;
}

bool DisplayReaders::readPerceptualTruth (const KorvalentAudioProcessor& /*processor*/, TruthArrays& out)
{
    // STAND-IN until the analyser lands: the arrays it publishes before its first output step.
    for (auto& values : out)
        values.fill (0.0f);
    return true;
}

void DisplayReaders::readProtectionMeters (const KorvalentAudioProcessor& /*processor*/, std::array<float, 4>& out)
{
    // STAND-IN until the meters land: their first values.
    out.fill (0.0f);
}

bool DisplayReaders::readBypassed (const KorvalentAudioProcessor& processor)
{
    if (processor.lastBlockBypassed.load (std::memory_order_relaxed))
        return true;

    const auto* raw = processor.bypassParameter;
    return raw != nullptr && raw->load (std::memory_order_relaxed) >= 0.5f;
}
