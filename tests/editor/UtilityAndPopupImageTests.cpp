// The utility row's switches in each state and the open info popup, rendered from a real editor
// into images (test outputs in test-output/editor/ in the build tree) and
// checked at the pixels their looks fix: outline width and strength, tint, label weight and
// hover, the dim over the canvas only, the logo's box, the hovered button's underline.

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "ImageOutput.h"
#include "editor/CanvasLayout.h"

#include <map>

namespace
{
using namespace editortest;

struct SwitchState
{
    bool on;
    float animation;
    bool hovered;
    const char* name;
};

class UtilityAndPopupImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = &session.open();
        editor->stopTimer();
    }

    juce::Image render (int width, int height)
    {
        editor->setSize (width, height);
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    void setSwitches (const SwitchState& s)
    {
        for (auto* button : { &editor->lowFocusButton, &editor->autoMatchButton })
        {
            button->setToggleState (s.on, juce::dontSendNotification);
            button->setState (s.hovered ? juce::Button::buttonOver : juce::Button::buttonNormal);
        }
        editor->toggleAnimations[5] = editor->toggleAnimations[6] = s.animation;
    }

    // Summed brightness over a design rectangle at scale 1: how much ink a label leaves.
    static double ink (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum;
    }

    OpenEditor session;
    KorvalentAudioProcessorEditor* editor = nullptr;
};

TEST_F (UtilityAndPopupImages, SwitchLooks)
{
    const SwitchState states[] { { false, 0.0f, false, "off" },
                                 { true, 0.0f, false, "on-starting" },
                                 { true, 1.0f, false, "on" },
                                 { false, 1.0f, false, "off-fading" },
                                 { false, 0.0f, true, "off-hovered" } };

    std::map<juce::String, juce::Image> images;
    for (const auto& s : states)
    {
        setSwitches (s);
        images[s.name] = render (900, 560);
        writePng (images[s.name], juce::String ("utility-900x560-") + s.name + ".png");
    }

    // The LOW FOCUS box spans x 38..186: a 1 px outline covers column 38, a 2 px one columns 38
    // and 39; the row y = 525 is on the straight part of both sides.
    const auto red = [] (const juce::Image& image, int x) { return (int) image.getPixelAt (x, 525).getRed(); };
    const auto& off = images["off"];
    EXPECT_NEAR (red (off, 38), 0.38 * 242 + 0.62 * 8, 8); // warm white at 0.38 over the dark body
    EXPECT_LT (red (off, 39), 20);
    EXPECT_LT (red (off, 37), 20);

    // On at once: two pixels of outline, still at 0.38 until the animation moves.
    const auto& starting = images["on-starting"];
    EXPECT_NEAR (red (starting, 38), red (off, 38), 3);
    EXPECT_NEAR (red (starting, 39), red (off, 38), 3);
    EXPECT_NEAR (red (images["on"], 39), 0.8 * 242 + 0.2 * 8, 8);

    // Off but still fading: a 1 px outline at the animation's strength, and the tint inside.
    EXPECT_NEAR (red (images["off-fading"], 38), 0.8 * 242 + 0.2 * 8, 8);
    EXPECT_LT (red (images["off-fading"], 39), 40);
    const auto body = [] (const juce::Image& image) { return image.getPixelAt (60, 530).getRed(); };
    EXPECT_EQ (body (starting), body (off));
    EXPECT_GT (body (images["off-fading"]), body (off) + 4);

    // The label: bold as soon as the switch is on; brighter while hovered.
    const juce::Rectangle<int> lowFocusLabel { 70, 518, 84, 14 }, autoLevelLabel { 750, 518, 84, 14 };
    EXPECT_GT (ink (starting, lowFocusLabel), 1.15 * ink (off, lowFocusLabel));
    const auto brightest = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int most = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = juce::jmax (most, (int) image.getPixelAt (x, y).getRed());
        return most;
    };
    EXPECT_NEAR (brightest (off, autoLevelLabel), 0.56 * 208, 12);
    EXPECT_NEAR (brightest (images["off-hovered"], autoLevelLabel), 0.88 * 208, 12);
}

TEST_F (UtilityAndPopupImages, PopupDimsTheCanvasOnlyAndShowsTheLogo)
{
    const juce::Colour background { 0xFF010403 }, panel { 0xFF020605 };

    for (const auto size : { juce::Point<int> { 900, 560 }, juce::Point<int> { 1350, 840 }, juce::Point<int> { 1800, 560 },
                             juce::Point<int> { 900, 900 } })
    {
        const auto name = juce::String (size.x) + "x" + juce::String (size.y);
        SCOPED_TRACE (name);

        editor->infoPopupOpen = false;
        const auto closed = render (size.x, size.y);
        editor->infoClicked();
        ASSERT_TRUE (editor->infoPopupOpen);
        const auto open = render (size.x, size.y);
        writePng (open, "popup-" + name + ".png");
        editor->infoClicked();

        const auto mapping = CanvasLayout::mappingFor (size.x, size.y);
        const auto at = [&mapping] (const juce::Image& image, float x, float y)
        {
            const auto p = mapping.toWindow (juce::Point<float> { x, y });
            return image.getPixelAt ((int) p.x, (int) p.y);
        };

        // The letterbox margins stay as they are; the canvas under the dim darkens.
        if (mapping.offsetX >= 2.0f)
        {
            EXPECT_EQ (open.getPixelAt (1, size.y / 2), background);
        }
        if (mapping.offsetY >= 2.0f)
        {
            EXPECT_EQ (open.getPixelAt (size.x / 2, 1), background);
        }
        const auto before = at (closed, 60.0f, 525.0f), after = at (open, 60.0f, 525.0f);
        EXPECT_LT (after.getBrightness(), before.getBrightness() * 0.7f);

        // The panel, the logo's box beside it and the logo inside (60 x 60 at 296, 156).
        EXPECT_EQ (at (open, 275.0f, 300.0f), panel);
        EXPECT_EQ (at (open, 290.0f, 186.0f), panel);
        EXPECT_EQ (at (open, 362.0f, 186.0f), panel);
        int logoPixels = 0;
        for (float y = 157.0f; y < 215.0f; y += 1.0f)
            for (float x = 297.0f; x < 355.0f; x += 1.0f)
                logoPixels += at (open, x, y) != panel ? 1 : 0;
        EXPECT_GT (logoPixels, 200);

        // The panel's amber outline at its top edge.
        const auto outline = at (open, 450.0f, 134.5f);
        EXPECT_GT (outline.getRed(), outline.getBlue() + 40);
    }
}

TEST_F (UtilityAndPopupImages, PopupButtonsUnderlineWhileHovered)
{
    editor->infoClicked();

    const auto underlined = [] (const juce::Image& image, int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return c.getRed() > 90 && c.getRed() > c.getBlue() + 40;
    };

    auto image = render (900, 560);
    EXPECT_FALSE (underlined (image, 450, 272));
    EXPECT_FALSE (underlined (image, 450, 302));

    // "Open User Manual": 16 characters, 89.6 units centred on 450.
    editor->manualButton.setState (juce::Button::buttonOver);
    image = render (900, 560);
    writePng (image, "popup-900x560-manual-hovered.png");
    EXPECT_TRUE (underlined (image, 407, 272));
    EXPECT_TRUE (underlined (image, 493, 272));
    EXPECT_FALSE (underlined (image, 403, 272));
    EXPECT_FALSE (underlined (image, 497, 272));
    EXPECT_FALSE (underlined (image, 450, 302));
    editor->manualButton.setState (juce::Button::buttonNormal);

    // The web address: 26 characters, 145.6 units.
    editor->websiteButton.setState (juce::Button::buttonOver);
    image = render (900, 560);
    EXPECT_TRUE (underlined (image, 379, 302));
    EXPECT_FALSE (underlined (image, 375, 302));
    EXPECT_FALSE (underlined (image, 450, 272));
}

TEST_F (UtilityAndPopupImages, AMissingLogoLeavesTheRestOfThePopup)
{
    editor->logoImage = juce::Image();
    editor->infoClicked();
    const auto image = render (900, 560);
    writePng (image, "popup-900x560-no-logo.png");

    for (int y = 157; y < 215; y += 3)
        for (int x = 297; x < 355; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colour (0xFF020605)) << x << ", " << y;

    // The title is still there.
    int titlePixels = 0;
    for (int x = 400; x < 500; ++x)
        titlePixels += image.getPixelAt (x, 186).getRed() > 100 ? 1 : 0;
    EXPECT_GT (titlePixels, 5);
}
} // namespace
