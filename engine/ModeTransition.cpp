// The Live/Master switch: fade out, switch at silence, fade back in.

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

void KorvalentAudioProcessor::putMasteringModeInForce (bool master)
{
    masteringModeActive.store (master, std::memory_order_relaxed);
    dsp.engineMasteringMode = master;
    clearMasteringLookahead();
    targetLatencySamples.store (master ? masteringLatencySamples : 0, std::memory_order_relaxed);
}

double KorvalentAudioProcessor::advanceMasteringModeTransition()
{
    if (! modeTransitionActive)
        return 1.0;

    const int length = std::max (1, modeTransitionLength);
    const int position = modeTransitionPosition;
    // A fade-in may start at a negative position: it holds silence until position 0.
    const double phase = std::min (static_cast<double> (std::max (position, 0)) / static_cast<double> (length), 1.0);
    const double cosine = std::cos (juce::MathConstants<double>::pi * phase);
    modeTransitionPosition = position + 1;

    double gain = 0.0;

    if (! modeTransitionFadingIn)
    {
        if (position + 1 < length)
        {
            gain = 0.5 * (1.0 + cosine);
        }
        else
        {
            // Silent point: the new mode's delay lines start empty, so nothing of
            // the old path can be heard under the fade-in. Entering Master mode, the
            // fade-in starts on the sample where this sample's input leaves the delay
            // lines; earlier it would raise the step from their silence to the signal.
            putMasteringModeInForce (pendingMasteringMode);
            modeTransitionFadingIn = true;
            modeTransitionPosition = pendingMasteringMode ? 1 - masteringLatencySamples : 0;
            gain = 0.0;
        }
    }
    else if (position + 1 < length)
    {
        gain = 0.5 * (1.0 - cosine);
    }
    else
    {
        modeTransitionActive = false;
        modeTransitionPosition = 0;
        gain = 1.0;
    }

    return std::clamp (gain, 0.0, 1.0);
}
