#pragma once

// What the editor reads of the audio thread's display data, in one place.

#include "engine/VisualStatePublishing.h"

#include <array>

class KorvalentAudioProcessor;

namespace DisplayReaders
{
// The newest published display record, copied whole without waiting (message thread). False,
// with `out` left as it was, when the writer published on every claim of the reader: the
// caller keeps the whole record it already had rather than a torn one.
bool readNewestVisualState (KorvalentAudioProcessor& processor, korvalent::KorvalentVisualEqState& out);

// The analyser's level, perceived level and audibility, 64 bands each, in that order.
using TruthArrays = std::array<std::array<float, 64>, 3>;

// The published analyser arrays under their sequence counter, never waiting: up to three
// checked copies, then one unchecked (at worst one frame mixed from two analyser updates).
// True when the copy kept passed the check.
bool readPerceptualTruth (const KorvalentAudioProcessor& processor, TruthArrays& out);

// The four protection meters (bass, low mid, mid, high), each read on its own.
void readProtectionMeters (const KorvalentAudioProcessor& processor, std::array<float, 4>& out);

// The bypass state the editor shows: the last block ran bypassed (the host's bypass), or the
// bypass parameter is on (false when its raw value is not available).
bool readBypassed (const KorvalentAudioProcessor& processor);
} // namespace DisplayReaders
