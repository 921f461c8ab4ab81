#include "processor/PluginProcessor.h"

void KorvalentAudioProcessor::prepareToPlay (double, int)
{
    targetLatencySamples.store (masteringModeActive.load (std::memory_order_relaxed) ? 448 : 0,
                                std::memory_order_relaxed);
    setLatencySamples (targetLatencySamples.load (std::memory_order_relaxed));
}

void KorvalentAudioProcessor::reset()
{
}

void KorvalentAudioProcessor::releaseResources()
{
}
