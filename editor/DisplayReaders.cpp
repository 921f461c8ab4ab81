// The editor's reads of the audio thread's display data.

#include "editor/DisplayReaders.h"

#include "engine/PerceptualAnalyser.h"
#include "processor/PluginProcessor.h"

bool DisplayReaders::readNewestVisualState (KorvalentAudioProcessor& processor, korvalent::KorvalentVisualEqState& out)
{
    return processor.copyNewestVisualEqState (out);
}

bool DisplayReaders::readPerceptualTruth (const KorvalentAudioProcessor& processor, TruthArrays& out)
{
    // The three arrays are copied into `out` even when the check failed, so `out` always changes
    // and the returned flag only tells whether the copy was consistent.
    korvalent::PerceptualTruthArrays arrays;
    const bool whole = korvalent::copyPerceptualTruthArrays (processor, arrays);
    out[0] = arrays.level;
    out[1] = arrays.perceived;
    out[2] = arrays.audibility;
    return whole;
}

void DisplayReaders::readProtectionMeters (const KorvalentAudioProcessor& processor, std::array<float, 4>& out)
{
    for (size_t k = 0; k < 4; ++k)
        out[k] = processor.masteringProtectionMeters[k].load (std::memory_order_relaxed);
}

bool DisplayReaders::readBypassed (const KorvalentAudioProcessor& processor)
{
    // The host's bypass wins first: when the last block ran bypassed, the parameter is not read.
    if (processor.lastBlockBypassed.load (std::memory_order_relaxed))
        return true;

    const auto* raw = processor.bypassParameter;
    // The raw value is treated as on or off at a half-way threshold: 0.5 reads as bypassed, 0.49
    // does not.
    return raw != nullptr && raw->load (std::memory_order_relaxed) >= 0.5f;
}
