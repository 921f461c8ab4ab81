#pragma once

// The editor's embedded typefaces and the user manual's place on disk. The byte arrays
// themselves are the binary-data headers KorvalentFontBinaryData.h, KorvalentEmbeddedLogo.h
// and KorvalentEmbeddedManual.h (built from resources/).

#include <juce_graphics/juce_graphics.h>

// Sizes are design units of the 900 x 560 canvas: the painters' graphics context is already
// scaled to the window, so the fonts carry no scale of their own.
juce::Font makeUIFont (float size, bool bold, float kerning);

// The monospaced figures font: bold and kerning are accepted and ignored.
juce::Font makeMonoFont (float size, bool bold, float kerning = 0.0f);

// One of the four embedded font files by its exact file name; never null. A name that is not
// embedded, or data the platform refuses, writes one line to the Logger and gives the
// system's default typeface.
juce::Typeface::Ptr loadRequiredEmbeddedTypeface (const char* fileName);

namespace EmbeddedAssets
{
// <user application data>/Ondrel DSP/Korvalent/Korvalent_Manual_eng.pdf; its folder is created
// on the way (a failure shows only when the manual is written).
juce::File manualCacheFile();
} // namespace EmbeddedAssets
