#pragma once

// Rendered editor images: written as test outputs (test-output/editor/ in the build tree, wherever
// the tests run from) so a person can look at them, and read back pixel by pixel at design points.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace editortest
{
inline juce::File imageOutputFolder()
{
    auto folder = juce::File (KORVALENT_TEST_OUTPUT_DIR).getChildFile ("editor");
    folder.createDirectory();
    return folder;
}

inline void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = imageOutputFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

// The window pixel that holds a design point, for a canvas at `scale` from (left, top).
struct CanvasPixels
{
    const juce::Image& image;
    float scale = 1.0f;
    float left = 0.0f, top = 0.0f;

    juce::Colour at (float designX, float designY) const
    {
        return image.getPixelAt ((int) std::floor (left + designX * scale), (int) std::floor (top + designY * scale));
    }
};

// c painted with alpha a over base, as floating-point channels.
inline juce::Colour over (juce::Colour base, juce::Colour c, float a)
{
    const auto mix = [a] (juce::uint8 under, juce::uint8 top)
    { return (juce::uint8) std::lround ((float) under + ((float) top - (float) under) * a); };
    return juce::Colour (mix (base.getRed(), c.getRed()), mix (base.getGreen(), c.getGreen()),
                         mix (base.getBlue(), c.getBlue()));
}

inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto off = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (off (actual.getRed(), expected.getRed()) <= tolerance && off (actual.getGreen(), expected.getGreen()) <= tolerance
        && off (actual.getBlue(), expected.getBlue()) <= tolerance && actual.getAlpha() == expected.getAlpha())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not within " << tolerance << " of "
                                         << expected.toDisplayString (true);
}
} // namespace editortest
