/*
 * Renders the editor into images and checks pixels at design points against colours built from the
 * layout's own fills. It also checks which text the status line picks, how the half-dB readout is
 * formatted, and the integer arithmetic of the brighter and darker helpers. Each test opens its
 * own editor session, so no state carries over between tests. A render takes a snapshot of the
 * whole editor, which is also written to disk with writePng. CanvasPixels is built from that image
 * with the scale and letterbox offset, so that at() takes design coordinates.
 */
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "ImageOutput.h"

#include "editor/paint/Drawing.h"
#include "editor/paint/Painters.h"

#include <cmath>

// The painted editor: rendered into images (written as test outputs) and checked at design
// points whose colours the layout fixes, plus the status line's choice of text and the
// readout format.
namespace
{
using editortest::CanvasPixels;
using editortest::near;
using editortest::over;
using editortest::writePng;

const juce::Colour background { 0xFF010403 };
const juce::Colour frameFill { 0xFF020605 };
const juce::Colour frameOutline { 0xFF2D3935 };
// 0x94 is 148, so the outline is drawn at about 0.58 opacity over the frame fill; test
// HairlinesLand… builds its expected colour from this.
const float frameOutlineAlpha = (float) 0x94 / 255.0f;
// The expected fills are built with over() from fills already known, so each slot colour rests on
// the state-box colour under it.
const juce::Colour stateBox = over (frameFill, juce::Colour (0xFF050807), 0.94f);
const juce::Colour activeSlotFill = over (stateBox, Theme::amber, 0.2f);
const juce::Colour inactiveSlotFill = over (stateBox, Theme::deepFill, 0.94f);

// Snapshots the whole editor, clipped to its bounds; the scale multiplies the image size, so a
// 900-wide editor at scale 2 gives an 1800-wide image.
juce::Image render (KorvalentAudioProcessorEditor& editor, float scale = 1.0f)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

// Takes a real parameter value and normalises it through the parameter's range before notifying,
// so callers pass 1.0f for bypass on. The ASSERT_NE failure returns from this helper only, not
// from the calling test.
void setParameter (KorvalentAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Channels within the range of a panel's gradient end colours (composited nearly opaque).
bool withinPanelGradient (juce::Colour c, juce::Colour from, juce::Colour to)
{
    // Allows 2 levels of slack per channel beyond the two ends, and the order of the ends does not
    // matter, since min and max are taken.
    const auto inRange = [] (int v, int a, int b) { return v >= std::min (a, b) - 2 && v <= std::max (a, b) + 2; };
    return inRange (c.getRed(), from.getRed(), to.getRed()) && inRange (c.getGreen(), from.getGreen(), to.getGreen())
           && inRange (c.getBlue(), from.getBlue(), to.getBlue());
}

// Red minus blue, from -255 to 255; warm marks such as amber or the red marker score high, while
// the blue-green panels score near or below zero.
int redness (juce::Colour c) { return (int) c.getRed() - (int) c.getBlue(); }
} // namespace

TEST (EditorPainting, ShellPanelsAndSlotButtonsAtSeveralSizes)
{
    editortest::OpenEditor session;
    auto& editor = session.open();

    struct Case
    {
        int width, height;
        float left, top, scale;
    };

    // The third case is wider than the design aspect, so the 900-unit canvas is centred: (1800 -
    // 900) / 2 = 450 px of margin on each side, given as the left offset.
    for (const auto c : { Case { 900, 560, 0, 0, 1.0f }, Case { 1350, 840, 0, 0, 1.5f },
                          Case { 1800, 560, 450, 0, 1.0f } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor.setSize (c.width, c.height);
        const auto image = render (editor);
        writePng (image, "painted-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
        const CanvasPixels canvas { image, c.scale, c.left, c.top };

        // Background outside the frame and in the whole letterbox margins: nothing else there
        // but the framework's resize corner at the window's bottom right.
        EXPECT_EQ (canvas.at (5.0f, 5.0f), background);
        EXPECT_EQ (canvas.at (5.0f, 555.0f), background);
        EXPECT_EQ (canvas.at (895.0f, 5.0f), background);
        // Samples both margins on a 7 x 13 grid; when left is 0 the loop does not run. The right
        // margin is checked by mirroring x from the far edge.
        for (int x = 0; x < (int) c.left; x += 7)
            for (int y = 0; y < c.height; y += 13)
            {
                ASSERT_EQ (image.getPixelAt (x, y), background) << x << ", " << y;
                // The bottom 24 rows of the right margin are skipped because the resize corner is
                // drawn there.
                if (y < c.height - 24)
                {
                    ASSERT_EQ (image.getPixelAt (c.width - 1 - x, y), background) << x << ", " << y;
                }
            }

        // Frame fill between the outline and the panels.
        EXPECT_EQ (canvas.at (18.0f, 300.0f), frameFill);
        EXPECT_EQ (canvas.at (600.0f, 62.0f), frameFill);
        EXPECT_EQ (canvas.at (100.0f, 506.0f), frameFill);

        // Panels: the band panel and the colour panel, inside their gradients.
        EXPECT_TRUE (withinPanelGradient (canvas.at (700.0f, 337.0f), juce::Colour (0xFF06100F), juce::Colour (0xFF020605)))
            << canvas.at (700.0f, 337.0f).toDisplayString (true);
        EXPECT_TRUE (withinPanelGradient (canvas.at (730.0f, 478.0f), juce::Colour (0xFF081310), juce::Colour (0xFF030706)))
            << canvas.at (730.0f, 478.0f).toDisplayString (true);

        // The state box, the active slot A and the inactive slot B.
        EXPECT_TRUE (near (canvas.at (250.0f, 51.0f), stateBox, 1));
        // A wider tolerance than the state box, since the slot fills are built by two compositing
        // steps.
        EXPECT_TRUE (near (canvas.at (273.0f, 44.0f), activeSlotFill, 2));
        EXPECT_TRUE (near (canvas.at (304.0f, 44.0f), inactiveSlotFill, 2));
    }
}

TEST (EditorPainting, BypassVeilCoversTheCanvasOnly)
{
    editortest::OpenEditor session;
    auto& editor = session.open();
    editor.setSize (1800, 560);
    setParameter (*session.processor, "bypass", 1.0f);

    const auto image = render (editor);
    writePng (image, "painted-bypassed-1800x560.png");
    // Same letterbox as the 1800 x 560 shell case: design x 0 lies at image x 450.
    const CanvasPixels canvas { image, 1.0f, 450.0f, 0.0f };
    const juce::Colour veil { 0xFF030605 };

    // Image x 100 and 1700 fall in the margins (0 to 450 and 1350 to 1800), so they stay pure
    // background while the canvas behind them is veiled.
    EXPECT_EQ (image.getPixelAt (100, 280), background);
    EXPECT_EQ (image.getPixelAt (1700, 280), background);
    EXPECT_TRUE (near (canvas.at (5.0f, 5.0f), over (background, veil, 0.5f), 1));
    EXPECT_TRUE (near (canvas.at (18.0f, 300.0f), over (frameFill, veil, 0.5f), 1));
    EXPECT_TRUE (near (canvas.at (273.0f, 44.0f), over (activeSlotFill, veil, 0.5f), 2));

    // Not bypassed: no veil; the last block having run bypassed (the host's bypass) shows it too.
    setParameter (*session.processor, "bypass", 0.0f);
    EXPECT_TRUE (near (CanvasPixels { render (editor), 1.0f, 450.0f, 0.0f }.at (273.0f, 44.0f), activeSlotFill, 2));
    // Set directly, as a host bypass would leave it; the veil follows this flag even with the
    // bypass parameter off.
    session.processor->lastBlockBypassed = true;
    EXPECT_TRUE (near (CanvasPixels { render (editor), 1.0f, 450.0f, 0.0f }.at (273.0f, 44.0f),
                       over (activeSlotFill, veil, 0.5f), 2));
}

TEST (EditorPainting, BandMarkerAtTrackStartMiddleAndEnd)
{
    editortest::OpenEditor session;
    auto& editor = session.open();

    // HIGH row: slider (271, 344, 335, 30), dot inset 335 x 3/67 = 15, so the track runs from
    // x 286 to 591 at y 359; the marker reaches 10 above it, beyond the ticks and the dot.
    struct Case
    {
        float gainDb, designX;
    };
    for (const float scale : { 1.0f, 1.5f })
    {
        editor.setSize ((int) (900 * scale), (int) (560 * scale));
        // Gains -8, 0 and +8 dB map to the track's start, its midpoint (286 + 591) / 2 = 438.5,
        // and its end.
        for (const auto c : { Case { -8.0f, 286.0f }, Case { 0.0f, 438.5f }, Case { 8.0f, 591.0f } })
        {
            SCOPED_TRACE (juce::String (scale) + " scale, " + juce::String (c.gainDb) + " dB");
            editor.highSlider.setValue (c.gainDb, juce::dontSendNotification);
            const auto image = render (editor);
            writePng (image, "marker-" + juce::String (c.gainDb) + "dB-scale" + juce::String (scale) + ".png");

            // y 351 is 8 units above the track at 359, so it lies inside the marker's 10-unit
            // reach. At scale 1.5 it floors to 526, and the 0 dB x 438.5 floors to 657.
            const int y = (int) std::floor (351.0f * scale);
            const int x = (int) std::floor (c.designX * scale);
            int strongest = -255;
            // Three neighbouring pixels are tried because anti-aliasing can put the strongest red
            // one pixel to either side.
            for (int dx = -1; dx <= 1; ++dx)
                strongest = std::max (strongest, redness (image.getPixelAt (x + dx, y)));
            EXPECT_GT (strongest, 50) << "marker at " << x;
            // Four pixels away the red must have faded, so a wide or smeared marker fails.
            EXPECT_LT (redness (image.getPixelAt (x - 4, y)), 20);
            EXPECT_LT (redness (image.getPixelAt (x + 4, y)), 20);
        }
    }
}

TEST (EditorPainting, ColourRingsWidenWithTheAmount)
{
    editortest::OpenEditor session;
    auto& editor = session.open();
    editor.setSize (900, 560);

    // The outermost ring lies at 50 (0.58 + 0.46 c) x 9 / 9.5 around (791, 416).
    for (const float amount : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (amount);
        editor.colourSlider.setValue (amount, juce::dontSendNotification);
        const auto image = render (editor);
        writePng (image, "colour-" + juce::String (amount) + ".png");

        // Amount 0 gives 50 x 0.58 x 9 / 9.5 ≈ 27.5; amount 1 gives 50 x 1.04 x 9 / 9.5 ≈ 49.3.
        const float expected = 50.0f * (0.58f + 0.46f * amount) * 9.0f / 9.5f;
        float outermost = 0.0f;
        for (int y = 372; y < 482; ++y) // below the COLOUR title, inside the panel
            for (int x = 724; x < 858; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // A channel sum above 70 counts as a lit ring pixel; the dark panel fill stays
                // below it.
                if (p.getRed() + p.getGreen() + p.getBlue() > 70)
                    outermost = std::max (outermost, std::hypot ((float) x + 0.5f - 791.0f, (float) y + 0.5f - 416.0f));
            }
        // One unit of slack inward and two outward, so anti-aliased edges beyond the nominal
        // radius still pass.
        EXPECT_GT (outermost, expected - 1.0f);
        EXPECT_LT (outermost, expected + 2.0f);
    }
}

TEST (EditorPainting, HairlinesLandOnPhysicalPixelsAtDisplayScaleOneAndTwo)
{
    editortest::OpenEditor session;
    auto& editor = session.open();
    editor.setSize (900, 560);

    const auto outline = over (frameFill, frameOutline, frameOutlineAlpha);
    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        // A host scale of 2 on a canvas at 100 %: one design unit is two device pixels.
        editor.setTransform (juce::AffineTransform::scale ((float) scale));
        const auto image = render (editor, (float) scale);
        writePng (image, "device-scale-" + juce::String (scale) + ".png");
        ASSERT_EQ (image.getWidth(), 900 * scale);
        EXPECT_EQ (editor.pixelSnapTransform.scaleX, (double) scale);
        EXPECT_EQ (editor.pixelSnapTransform.offsetX, 0.0);

        // The frame's 1 px outline at x 12: exactly one device pixel, whole.
        const int y = 300 * scale;
        const int edge = 12 * scale;
        // At scale 2 the edge is pixel 24: 23 must be background, 24 the outline and 25 plain
        // fill, so the hairline stays one device pixel instead of two.
        EXPECT_EQ (image.getPixelAt (edge - 1, y), background);
        EXPECT_TRUE (near (image.getPixelAt (edge, y), outline, 1));
        EXPECT_EQ (image.getPixelAt (edge + 1, y), frameFill);

        // Slot A's 2 px outline at x 269: exactly two device pixels.
        const int slotY = 40 * scale;
        const int slotEdge = 269 * scale;
        EXPECT_TRUE (near (image.getPixelAt (slotEdge - 1, slotY), stateBox, 2));
        // Slot A's two outline pixels differ: the outer one is amber over the state box, the inner
        // one amber over the active fill.
        EXPECT_TRUE (near (image.getPixelAt (slotEdge, slotY), over (stateBox, Theme::amber, 0.86f), 3));
        EXPECT_TRUE (near (image.getPixelAt (slotEdge + 1, slotY), over (activeSlotFill, Theme::amber, 0.86f), 3));
        EXPECT_TRUE (near (image.getPixelAt (slotEdge + 2, slotY), activeSlotFill, 2));
    }
    editor.setTransform ({});
}

TEST (EditorPainting, StatusLineTextInEachState)
{
    editortest::OpenEditor session;
    auto& editor = session.open();

    struct Case
    {
        int ticks;
        const char* message;
        bool copy, reset;
        int slot;
        bool modified, pending;
        const char* expected;
    };
    // The cases show the priority: a message with ticks left wins, then copy mode over an armed
    // reset, then modified with a save pending, then modified, then the slot letter. Slot 7 reads
    // D and slot -3 reads A, so the index is held to A through D.
    const Case cases[] {
        { 0, "", false, false, 2, false, false, "SLOT C" },
        { 0, "", false, false, 2, true, false, "C MODIFIED" },
        { 0, "", false, false, 2, true, true, "C SAVING" },
        { 0, "", false, false, 2, false, true, "SLOT C" }, // pending alone: the slot still matches
        { 12, "RECALLED B", true, true, 2, true, true, "RECALLED B" },
        { 0, "RECALLED B", false, false, 1, false, false, "SLOT B" }, // a message without ticks is over
        { 5, "", false, true, 0, false, false, "RESET?" },             // an empty message falls through
        { 0, "", true, true, 0, false, false, "COPY -> SELECT SLOT" },
        { 0, "", false, true, 0, true, true, "RESET?" },
        { 0, "", false, false, 7, false, false, "SLOT D" },
        { 0, "", false, false, -3, true, false, "A MODIFIED" },
    };

    for (const auto& c : cases)
    {
        // The fields are set directly and statusLineText is called without ticking the timer, so
        // only the text choice is tested.
        editor.statusTicks = c.ticks;
        editor.statusMessage = c.message;
        editor.copyMode = c.copy;
        editor.resetArmed = c.reset;
        editor.lastActiveSlot = c.slot;
        editor.lastSlotModified = c.modified;
        editor.lastAutoSavePending = c.pending;
        EXPECT_EQ (statusLineText (editor), juce::String (c.expected)) << c.expected;
    }
}

TEST (EditorPainting, StatusLineIsAmberOnlyWhileSomethingIsAnnounced)
{
    editortest::OpenEditor session;
    auto& editor = session.open();
    editor.setSize (900, 560);

    // Scans the status-line region at scale 1 for the warmest pixel; amber text pushes redness
    // well above plain text.
    const auto warmestInStatusLine = [&editor]
    {
        const auto image = render (editor);
        int warmest = -255;
        for (int y = 33; y < 47; ++y)
            for (int x = 551; x < 640; ++x)
                warmest = std::max (warmest, redness (image.getPixelAt (x, y)));
        return warmest;
    };

    EXPECT_LT (warmestInStatusLine(), 30); // "SLOT A" in the text colour
    editor.statusMessage = "LIVE MODE";
    editor.statusTicks = 3;
    EXPECT_GT (warmestInStatusLine(), 60);
    // Zero ticks ends the message, so the amber that remains comes from copy mode alone.
    editor.statusTicks = 0;
    editor.copyMode = true;
    EXPECT_GT (warmestInStatusLine(), 60);
}

TEST (EditorPainting, ValueReadoutFormat)
{
    // Values round to the nearest half dB, half-way cases away from zero (0.25 to +0.5, -7.75 to
    // -8). Anything that rounds to zero, -0.2 included, shows "+0". Whole values drop the decimal.
    const std::pair<float, const char*> cases[] {
        { 0.0f, "+0" },   { -0.5f, "-0.5" }, { 1.5f, "+1.5" }, { -2.0f, "-2" },  { 8.0f, "+8" },
        { 0.24f, "+0" },  { -0.2f, "+0" },   { 0.25f, "+0.5" }, { -0.25f, "-0.5" }, { -7.75f, "-8" },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (formatHalfDb (value), juce::String (expected)) << value;
}

TEST (EditorPainting, BrighterAndDarkerTruncateTheWholeChannel)
{
    // 255 - (255 - v) / (1 + k) truncated: 230, 151, 67 (truncating the quotient alone would
    // give 231, 152, 68); v / (1 + k) truncated: 176, 103, 26. Alpha kept.
    const juce::Colour c { 0x80E28522 };
    EXPECT_EQ (brighterBy (c, 0.18f), juce::Colour (0x80E69743));
    // Red 226 / 1.28 = 176.56 becomes 176, so the division is truncated, not rounded; the 0x80
    // alpha passes through unchanged.
    EXPECT_EQ (darkerBy (c, 0.28f), juce::Colour (0x80B0671A));
}
