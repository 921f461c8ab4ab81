// The editor's reads of the audio thread's display data.

#include "editor/DisplayReaders.h"

#include "processor/PluginProcessor.h"

void DisplayReaders::readNewestVisualState (KorvalentAudioProcessor& processor, korvalent::KorvalentVisualEqState& out)
{
    processor.copyNewestVisualEqState (out);
}

bool DisplayReaders::readBypassed (const KorvalentAudioProcessor& processor)
{
    if (processor.lastBlockBypassed.load (std::memory_order_relaxed))
        return true;

    const auto* raw = processor.bypassParameter;
    return raw != nullptr && raw->load (std::memory_order_relaxed) >= 0.5f;
}
