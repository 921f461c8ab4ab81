#pragma once

// What the editor reads of the audio thread's display data, in one place.

#include "engine/VisualStatePublishing.h"

class KorvalentAudioProcessor;

namespace DisplayReaders
{
// The newest published display record, copied whole (message thread); `out` keeps what it
// held when no complete record could be taken.
void readNewestVisualState (KorvalentAudioProcessor& processor, korvalent::KorvalentVisualEqState& out);

// The bypass state the editor shows: the last block ran bypassed (the host's bypass), or the
// bypass parameter is on (false when its raw value is not available).
bool readBypassed (const KorvalentAudioProcessor& processor);
} // namespace DisplayReaders
