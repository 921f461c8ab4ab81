// Fonts from the embedded font files, their fallback, and the manual's cache file.

#include "editor/EmbeddedAssets.h"

#include "KorvalentFontBinaryData.h"

#include <cstring>

namespace
{
struct EmbeddedFont
{
    const char* fileName;
    const char* data;
    int size;
};

const EmbeddedFont embeddedFonts[] {
    { "GoogleSansFlex_24pt-Regular.ttf", KorvalentFontBinaryData::GoogleSansFlex_24pt_Regular_ttf,
      KorvalentFontBinaryData::GoogleSansFlex_24pt_Regular_ttfSize },
    { "GoogleSansFlex_24pt-Bold.ttf", KorvalentFontBinaryData::GoogleSansFlex_24pt_Bold_ttf,
      KorvalentFontBinaryData::GoogleSansFlex_24pt_Bold_ttfSize },
    { "SpaceMono-Regular.ttf", KorvalentFontBinaryData::SpaceMono_Regular_ttf,
      KorvalentFontBinaryData::SpaceMono_Regular_ttfSize },
    { "SpaceMono-Bold.ttf", KorvalentFontBinaryData::SpaceMono_Bold_ttf, KorvalentFontBinaryData::SpaceMono_Bold_ttfSize },
};

// Each face is made once per process (thread-safe static initialisation) and shared by every
// editor; a failed face is reported once and stays on the fallback.
juce::Typeface::Ptr uiTypefaceRegular()
{
    static const juce::Typeface::Ptr typeface = loadRequiredEmbeddedTypeface ("GoogleSansFlex_24pt-Regular.ttf");
    return typeface;
}

juce::Typeface::Ptr uiTypefaceBold()
{
    static const juce::Typeface::Ptr typeface = loadRequiredEmbeddedTypeface ("GoogleSansFlex_24pt-Bold.ttf");
    return typeface;
}

juce::Typeface::Ptr monoTypefaceRegular()
{
    static const juce::Typeface::Ptr typeface = loadRequiredEmbeddedTypeface ("SpaceMono-Regular.ttf");
    return typeface;
}

// The glyph heights are 1.12 times the nominal size. The boldness comes from the typeface;
// JUCE 7 has no font options, so the font is built from the typeface and then sized.
juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float size)
{
    return juce::Font (typeface).withHeight (size * 1.12f);
}
} // namespace

juce::Font makeUIFont (float size, bool bold, float kerning)
{
    auto font = fontFrom (bold ? uiTypefaceBold() : uiTypefaceRegular(), size);
    font.setExtraKerningFactor (kerning);
    return font;
}

juce::Font makeMonoFont (float size, bool /*bold*/, float /*kerning*/)
{
    auto font = fontFrom (monoTypefaceRegular(), size);
    font.setExtraKerningFactor (0.0f);
    return font;
}

juce::Typeface::Ptr loadRequiredEmbeddedTypeface (const char* fileName)
{
    const EmbeddedFont* match = nullptr;

    for (const auto& font : embeddedFonts)
        if (fileName != nullptr && std::strcmp (fileName, font.fileName) == 0)
            match = &font;

    if (match != nullptr)
        if (auto typeface = juce::Typeface::createSystemTypefaceFor (match->data, (size_t) match->size))
            return typeface;

    const auto name = juce::String::fromUTF8 (fileName != nullptr ? fileName : "");
    juce::Logger::writeToLog ("Korvalent: embedded font \"" + name
                              + "\" failed to load - falling back to system default typeface.");
    return juce::Font (14.0f, juce::Font::plain).getTypefacePtr();
}

juce::File EmbeddedAssets::manualCacheFile()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Ondrel DSP")
                            .getChildFile ("Korvalent");
    folder.createDirectory();
    return folder.getChildFile ("Korvalent_Manual_eng.pdf");
}
