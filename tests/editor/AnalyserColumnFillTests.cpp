// The analyser's column fill writes pixels with the software renderer's arithmetic, so it takes
// only a software image: one of another type (CoreGraphics on macOS) is left to its own renderer.

#include <gtest/gtest.h>

#include "editor/graph/AnalyserColumnFill.h"

namespace
{
// Pixels kept in memory as a software image keeps them, under an image type of its own, as a
// platform's native images are.
struct OtherImageType : juce::ImageType
{
    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat, int width, int height, bool) const override;
    int getTypeID() const override { return 0x4b76; }
};

struct OtherPixels : juce::ImagePixelData
{
    OtherPixels (int w, int h)
        : juce::ImagePixelData (juce::Image::ARGB, w, h),
          pixels (juce::Image::ARGB, w, h, true, juce::SoftwareImageType())
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return pixels.getPixelData()->createLowLevelContext();
    }
    juce::ImagePixelData::Ptr clone() override { return new OtherPixels (width, height); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<OtherImageType>(); }
    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        pixels.getPixelData()->initialiseBitmapData (data, x, y, mode);
    }

    juce::Image pixels;
};

juce::ImagePixelData::Ptr OtherImageType::create (juce::Image::PixelFormat, int width, int height, bool) const
{
    return new OtherPixels (width, height);
}

bool fillsInto (const juce::Image& image)
{
    const juce::Rectangle<int> all { 0, 0, 64, 64 };
    return AnalyserColumnFill (image, 1.0f, all, {}, all).canFill();
}
} // namespace

TEST (AnalyserColumnFill, TakesOnlyASoftwareImageInARGB)
{
    EXPECT_TRUE (fillsInto (juce::Image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType())));
    EXPECT_FALSE (fillsInto (juce::Image (juce::Image::RGB, 64, 64, true, juce::SoftwareImageType())));
    EXPECT_FALSE (fillsInto (juce::Image (new OtherPixels (64, 64))));
}
