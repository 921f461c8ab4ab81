#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "ImageOutput.h"

// Renders the editor at several window sizes into PNG images (test outputs, in
// test-output/editor/ in the build tree) and checks the pixels that the
// canvas placement fixes: the background fills the whole window, letterbox margins included,
// and the canvas frame sits centred at the uniform scale.
namespace
{
using editortest::writePng;

const juce::Colour background { 0xFF010403 };
const juce::Colour frameFill { 0xFF020605 };
} // namespace

TEST (EditorCanvasImage, BackgroundMarginsAndCentredFrameAtSeveralSizes)
{
    editortest::OpenEditor session;
    auto& editor = session.open();

    struct Case
    {
        int width, height;
        int canvasLeft, canvasTop; // window pixel of the design origin
        float scale;
    };

    const Case cases[] {
        { 900, 560, 0, 0, 1.0f },   { 1125, 700, 0, 0, 1.25f }, { 1350, 840, 0, 0, 1.5f },
        { 1000, 560, 50, 0, 1.0f }, { 900, 700, 0, 70, 1.0f },  { 1800, 560, 450, 0, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor.setSize (c.width, c.height);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        writePng (image, "editor-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
        ASSERT_EQ (image.getWidth(), c.width);
        ASSERT_EQ (image.getHeight(), c.height);

        const auto at = [&] (float designX, float designY)
        {
            return image.getPixelAt (c.canvasLeft + (int) (designX * c.scale), c.canvasTop + (int) (designY * c.scale));
        };

        // Inside the frame, between its outline and the panels.
        EXPECT_EQ (at (18.0f, 300.0f), frameFill);
        EXPECT_EQ (at (600.0f, 62.0f), frameFill);
        EXPECT_EQ (at (881.0f, 200.0f), frameFill);
        // Between the canvas edge and the frame (12 design units).
        EXPECT_EQ (at (5.0f, 280.0f), background);
        EXPECT_EQ (at (450.0f, 5.0f), background);

        // Letterbox margins, where there are any.
        if (c.canvasLeft > 0)
        {
            EXPECT_EQ (image.getPixelAt (c.canvasLeft / 2, c.height / 2), background);
            EXPECT_EQ (image.getPixelAt (c.width - c.canvasLeft / 2, c.height / 2), background);
        }
        if (c.canvasTop > 0)
        {
            EXPECT_EQ (image.getPixelAt (c.width / 2, c.canvasTop / 2), background);
            EXPECT_EQ (image.getPixelAt (c.width / 2, c.height - c.canvasTop / 2), background);
        }
    }
}
