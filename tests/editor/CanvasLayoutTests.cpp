/*
 * Tests the mapping between the 900 by 560 design canvas and a window of any size: the scale is
 * the smaller of width / 900 and height / 560, never below 0.1, and whatever the scaled canvas
 * leaves over is split evenly into margins on both sides. Points go there and back through the
 * same mapping. Rectangles round outward to whole pixels and clamp at the int limits. Every
 * control's bounds follow the mapping after a resize.
 */
#include <gtest/gtest.h>

#include "editor/CanvasLayout.h"
#include "EditorHarness.h"

#include <limits>

using CanvasLayout::mappingFor;

TEST (CanvasMapping, ScaleAndCentringOffsets)
{
    struct Case
    {
        int width, height;
        float scale, offsetX, offsetY;
    };

    // Each offset is half the room left over, e.g. 1000 x 600: the scale is min (1000 / 900, 600 /
    // 560) = 600 / 560 ≈ 1.0714, so offsetX = (1000 - 900 × 1.0714) / 2 ≈ 17.857. At 30 x 20 the
    // floor of 0.1 makes the canvas 90 x 56, larger than the window, so the offsets go negative:
    // (30 - 90) / 2 = -30.
    const Case cases[] {
        { 900, 560, 1.0f, 0.0f, 0.0f },
        { 1350, 840, 1.5f, 0.0f, 0.0f },
        { 1125, 700, 1.25f, 0.0f, 0.0f },
        { 1000, 560, 1.0f, 50.0f, 0.0f },    // too wide: margins left and right
        { 900, 700, 1.0f, 0.0f, 70.0f },     // too tall: margins above and below
        { 1000, 600, 600.0f / 560.0f, 17.857147f, 0.0f },
        { 1800, 560, 1.0f, 450.0f, 0.0f },
        { 30, 20, 0.1f, -30.0f, -18.0f },    // the scale never falls below 0.1
        { 0, 0, 0.1f, -45.0f, -28.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto m = mappingFor (c.width, c.height);
        EXPECT_FLOAT_EQ (m.scale, c.scale);
        EXPECT_FLOAT_EQ (m.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ (m.offsetY, c.offsetY);
    }
}

TEST (CanvasMapping, PointsThereAndBack)
{
    const auto m = mappingFor (1000, 600);

    struct Case
    {
        juce::Point<float> design, window;
    };

    // At 1000 x 600 the canvas corner lands at the horizontal margin, and the far corner at 17.857
    // + 900 × 1.0714 ≈ 982.14, with the full height of 600.
    const Case cases[] {
        { { 0.0f, 0.0f }, { 17.857147f, 0.0f } },
        { { 900.0f, 560.0f }, { 982.14288f, 600.0f } },
        { { 450.0f, 280.0f }, { 500.0f, 300.0f } },
        { { 24.0f, 68.0f }, { 17.857147f + 24.0f * 600.0f / 560.0f, 68.0f * 600.0f / 560.0f } },
    };

    for (const auto& c : cases)
    {
        const auto window = m.toWindow (c.design);
        EXPECT_NEAR (window.x, c.window.x, 1.0e-3f);
        EXPECT_NEAR (window.y, c.window.y, 1.0e-3f);
        const auto back = m.toDesign (c.window);
        EXPECT_NEAR (back.x, c.design.x, 1.0e-3f);
        EXPECT_NEAR (back.y, c.design.y, 1.0e-3f);
    }

    // A point in the letterbox margin maps outside the canvas.
    EXPECT_LT (mappingFor (1800, 560).toDesign ({ 100.0f, 10.0f }).x, 0.0f);
}

TEST (CanvasMapping, RectanglesTakeTheSmallestEnclosingPixelsAndSaturate)
{
    const auto m = mappingFor (1000, 600);
    // The left and top edges are floored and the right and bottom edges ceiled: x = 17.857 + 271 ×
    // 1.0714 ≈ 308.2 becomes 308, and the right edge 17.857 + 606 × 1.0714 ≈ 667.1 becomes 668, a
    // width of 360.
    EXPECT_EQ (m.toWindow (juce::Rectangle<float> { 271.0f, 344.0f, 335.0f, 30.0f }),
               juce::Rectangle<int> (308, 368, 360, 33));
    EXPECT_EQ (m.toWindow (CanvasLayout::graphRepaintArea), juce::Rectangle<int> (39, 68, 922, 282));
    // An empty rectangle still gets one pixel of width, because its x of 17.857 floors to 17 and
    // ceils to 18. Its height stays 0, because y is exactly 0.
    EXPECT_EQ (m.toWindow (juce::Rectangle<float> { 0.0f, 0.0f, 0.0f, 0.0f }), juce::Rectangle<int> (17, 0, 1, 0));

    const float huge = 1.0e12f;
    // Edges about 1e12 beyond the int range must clamp to the int limits, not overflow.
    const auto far = mappingFor (900, 560).toWindow (juce::Rectangle<float> { -huge, -huge, 3.0f * huge, 3.0f * huge });
    EXPECT_EQ (far.getX(), std::numeric_limits<int>::min());
    EXPECT_EQ (far.getY(), std::numeric_limits<int>::min());
    EXPECT_EQ (far.getWidth(), std::numeric_limits<int>::max());
    EXPECT_EQ (far.getHeight(), std::numeric_limits<int>::max());
}

// Every control's window rectangle at three sizes: the design size, the largest and a window
// wider than the design aspect.
TEST (CanvasLayoutOfControls, WindowRectanglesAtThreeSizes)
{
    editortest::OpenEditor session;
    auto& editor = session.open();

    struct Case
    {
        const char* name;
        juce::Component* control;
        juce::Rectangle<int> at900x560, at1350x840, at1000x560;
    };

    // The 1000 x 560 column is the design column shifted right by the 50-pixel margin. At 1350 x
    // 840 (scale 1.5), edges that land on half pixels round outward. For midSmartButton, 381 × 1.5
    // = 571.5 and 411 × 1.5 = 616.5 give 571 and 617, a height of 46, while lpfButton's
    // whole-pixel edges give 45.
    const Case cases[] {
        { "lpfButton", &editor.lpfButton, { 38, 344, 148, 30 }, { 57, 516, 222, 45 }, { 88, 344, 148, 30 } },
        { "midSmartButton", &editor.midSmartButton, { 38, 381, 148, 30 }, { 57, 571, 222, 46 }, { 88, 381, 148, 30 } },
        { "lowMidSmartButton", &editor.lowMidSmartButton, { 38, 418, 148, 30 }, { 57, 627, 222, 45 }, { 88, 418, 148, 30 } },
        { "hpfButton", &editor.hpfButton, { 38, 456, 148, 30 }, { 57, 684, 222, 45 }, { 88, 456, 148, 30 } },
        { "highSlider", &editor.highSlider, { 271, 344, 335, 30 }, { 406, 516, 503, 45 }, { 321, 344, 335, 30 } },
        { "midSlider", &editor.midSlider, { 271, 381, 335, 30 }, { 406, 571, 503, 46 }, { 321, 381, 335, 30 } },
        { "lowMidSlider", &editor.lowMidSlider, { 271, 418, 335, 30 }, { 406, 627, 503, 45 }, { 321, 418, 335, 30 } },
        { "bassSlider", &editor.bassSlider, { 271, 456, 335, 30 }, { 406, 684, 503, 45 }, { 321, 456, 335, 30 } },
        { "colourSlider", &editor.colourSlider, { 720, 344, 142, 142 }, { 1080, 516, 213, 213 }, { 770, 344, 142, 142 } },
        { "eqBlendSlider", &editor.eqBlendSlider, { 271, 510, 335, 30 }, { 406, 765, 503, 45 }, { 321, 510, 335, 30 } },
        { "slot A", &editor.slotButtons[0], { 269, 31, 26, 18 }, { 403, 46, 40, 28 }, { 319, 31, 26, 18 } },
        { "slot B", &editor.slotButtons[1], { 300, 31, 26, 18 }, { 450, 46, 39, 28 }, { 350, 31, 26, 18 } },
        { "slot C", &editor.slotButtons[2], { 331, 31, 26, 18 }, { 496, 46, 40, 28 }, { 381, 31, 26, 18 } },
        { "slot D", &editor.slotButtons[3], { 362, 31, 26, 18 }, { 543, 46, 39, 28 }, { 412, 31, 26, 18 } },
        { "copyButton", &editor.copyButton, { 421, 31, 54, 18 }, { 631, 46, 82, 28 }, { 471, 31, 54, 18 } },
        { "resetButton", &editor.resetButton, { 484, 31, 54, 18 }, { 726, 46, 81, 28 }, { 534, 31, 54, 18 } },
        { "masteringModeButton", &editor.masteringModeButton, { 740, 31, 64, 18 }, { 1110, 46, 96, 28 }, { 790, 31, 64, 18 } },
        { "lowFocusButton", &editor.lowFocusButton, { 38, 513, 148, 24 }, { 57, 769, 222, 37 }, { 88, 513, 148, 24 } },
        { "autoMatchButton", &editor.autoMatchButton, { 720, 513, 142, 24 }, { 1080, 769, 213, 37 }, { 770, 513, 142, 24 } },
        { "infoButton", &editor.infoButton, { 834, 25, 32, 30 }, { 1251, 37, 48, 46 }, { 884, 25, 32, 30 } },
        { "popupBackdrop", &editor.popupBackdrop, { 0, 0, 900, 560 }, { 0, 0, 1350, 840 }, { 0, 0, 1000, 560 } },
        { "websiteButton", &editor.websiteButton, { 337, 282, 226, 22 }, { 505, 423, 340, 33 }, { 387, 282, 226, 22 } },
        { "manualButton", &editor.manualButton, { 337, 252, 226, 22 }, { 505, 378, 340, 33 }, { 387, 252, 226, 22 } },
    };

    const std::pair<int, int> sizes[] { { 900, 560 }, { 1350, 840 }, { 1000, 560 } };
    // One editor is resized in turn, so each size checks the layout after a resize and not just
    // after construction.
    for (size_t s = 0; s < std::size (sizes); ++s)
    {
        editor.setSize (sizes[s].first, sizes[s].second);
        for (const auto& c : cases)
        {
            // Picks the column of the case table that matches the current entry of sizes.
            const auto expected = s == 0 ? c.at900x560 : s == 1 ? c.at1350x840 : c.at1000x560;
            EXPECT_EQ (c.control->getBounds(), expected) << c.name << " at " << sizes[s].first << " x " << sizes[s].second;
        }
    }
}
