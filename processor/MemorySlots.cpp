#include "processor/PluginProcessor.h"

void KorvalentAudioProcessor::processMemoryAutoSaveTimer()
{
}
