// The canvas frame and the header: title, byline, the state box with the memory-slot, COPY,
// RESET and MASTER buttons, the status line and the info button.

#include "editor/PluginEditor.h"

#include "editor/EmbeddedAssets.h"
#include "editor/paint/Drawing.h"
#include "editor/paint/LiveAreas.h"
#include "editor/paint/Painters.h"

namespace
{
const juce::Colour outlineGrey { 0x942D3935 };
} // namespace

// Paints the frame, title, byline and state box in the base layer; in the live layer each header
// control is drawn only when its LiveAreas rectangle meets the clip. Anything new read here must
// also be entered in LiveAreaKeys::editorInputs for its area, or the canvas cache will not repaint
// that area when it changes.
void KorvalentAudioProcessorEditor::paintShell (juce::Graphics& g, PaintLayers layers)
{
    const auto& t = pixelSnapTransform;
    // Stroke widths below are multiples of this value, matching the pixel counts passed to
    // snapRectForStroke, so an outline's width and its snapped box agree.
    const float pixel = physicalPixel (t);

    // Memory-slot button: the active slot is outlined in amber, 2 px.
    const auto paintSlotButton = [this, &g, &t, pixel] (int index, const juce::String& label, juce::Point<float> at,
                                                        bool active)
    {
        const juce::Rectangle<float> area { at.x, at.y, 26.0f, 18.0f };
        // Passing false ignores child components; this matches the slot buttons' pointerOver
        // inputs in the area keys.
        const bool hovered = slotButtons[(size_t) index].isMouseOver (false);

        struct Look
        {
            juce::Colour fill, outline, text;
        };
        // The first matching case wins. An active slot keeps its amber look even while hovered in
        // copy mode; a hovered slot in copy mode gets the dimmer amber look; plain hover only
        // brightens the grey outline and text.
        const auto look = [&]
        {
            using namespace Theme;
            if (active)
                return Look { colourAt (amber, 0.2f), colourAt (amber, 0.86f), colourAt (amber, 0.95f) };
            if (copyMode && hovered)
                return Look { colourAt (amber, 0.13f), colourAt (amber, 0.64f), colourAt (amber, 0.84f) };
            if (hovered)
                return Look { colourAt (deepFill, 0.94f), colourAt (primaryText, 0.34f), colourAt (primaryText, 0.68f) };
            return Look { colourAt (deepFill, 0.94f), colourAt (primaryText, 0.22f), colourAt (primaryText, 0.54f) };
        }();

        // The active slot's 2 px outline is snapped with the same pixel count that sets its drawn
        // width.
        const int strokePixels = active ? 2 : 1;
        const auto box = snapRectForStroke (t, area, strokePixels);
        g.setColour (look.fill);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (look.outline);
        g.drawRoundedRectangle (box, 4.0f, (float) strokePixels * pixel);

        // The modified dot sits in the active button's top-right corner, x from 21 to 24 of its 26
        // units.
        if (active && lastSlotModified)
        {
            g.setColour (colourAt (Theme::amber, 0.82f));
            g.fillEllipse (at.x + 21.0f, at.y + 3.0f, 3.0f, 3.0f);
        }

        g.setColour (look.text);
        g.setFont (makeUIFont (8.0f, false, 0.0f));
        g.drawText (label, area, juce::Justification::centred, false);
    };

    // COPY, RESET and MASTER; a negative animation means the button jumps between its states.
    const auto paintTextButton = [&g, &t, pixel] (const juce::String& label, juce::Rectangle<float> area, bool active,
                                                  bool hovered, float animation)
    {
        // A negative animation snaps to 1 or 0 by the active state; otherwise the value is capped
        // at 1. For example, 0.5 gives a fill blended 0.045 toward amber at alpha 0.935, an
        // outline alpha of 0.54 and text alpha 0.76.
        const float a = animation < 0.0f ? (active ? 1.0f : 0.0f) : juce::jmin (animation, 1.0f);
        const int strokePixels = active ? 2 : 1;
        const auto box = snapRectForStroke (t, area, strokePixels);

        g.setColour (colourAt (Theme::deepFill.interpolatedWith (Theme::amber, 0.09f * a), 0.03f * a + 0.92f));
        g.fillRoundedRectangle (box, 4.0f);

        const float outlineAlpha = 0.4f * a + 0.34f;
        // Hover only raises the outline to at least 0.48. At a = 0 it lifts 0.34 to 0.48, but from
        // a = 0.35 upward hover leaves the outline unchanged.
        g.setColour (colourAt (Theme::amber, hovered ? juce::jmax (outlineAlpha, 0.48f) : outlineAlpha));
        g.drawRoundedRectangle (box, 4.0f, (float) strokePixels * pixel);

        // While hovered, text alpha is a fixed 0.82; otherwise it runs from 0.64 when off to 0.88
        // when fully on.
        g.setColour (colourAt (Theme::primaryText.interpolatedWith (Theme::amber, a), hovered ? 0.82f : 0.24f * a + 0.64f));
        g.setFont (makeUIFont (7.2f, false, 0.0f));
        g.drawText (label, area, juce::Justification::centred, false);
    };

    if (paintsBase (layers))
    {
        // Frame.
        g.setColour (juce::Colour (0xFF020605));
        g.fillRoundedRectangle ({ 12.0f, 12.0f, 876.0f, 536.0f }, 5.0f);
        g.setColour (outlineGrey);
        g.drawRoundedRectangle (snapRectToPixelCentres (t, { 12.0f, 12.0f, 876.0f, 536.0f }), 5.0f, pixel);

        // Title and byline.
        g.setColour (colourAt (Theme::amber, 0.94f));
        g.setFont (makeUIFont (18.0f, true, 0.06f));
        g.drawText ("KORVALENT", juce::Rectangle<float> (34.0f, 18.0f, 176.0f, 22.0f), juce::Justification::centredLeft,
                    false);
        g.setColour (colourAt (juce::Colour (0xFFBDB4A5), 0.74f));
        g.setFont (makeUIFont (10.0f, false, 0.0f));
        g.drawText ("by Ondrel DSP", juce::Rectangle<float> (34.0f, 43.0f, 120.0f, 16.0f),
                    juce::Justification::centredLeft, false);

        // State box.
        const auto stateBox = snapRectToPixelCentres (t, { 206.0f, 25.0f, 608.0f, 30.0f });
        g.setColour (colourAt (juce::Colour (0xFF050807), 0.94f));
        g.fillRoundedRectangle (stateBox, 6.0f);
        g.setColour (outlineGrey);
        g.drawRoundedRectangle (stateBox, 6.0f, pixel);

        g.setColour (colourAt (Theme::primaryText, 0.42f));
        g.setFont (makeUIFont (7.2f, false, 0.0f));
        g.drawText ("STATE", juce::Rectangle<float> (219.0f, 33.0f, 44.0f, 14.0f), juce::Justification::centredLeft,
                    false);

        // Drawn after the slot buttons in the order of the header, but apart from them.
        g.setColour (colourAt (Theme::primaryText, 0.13f));
        // At x 404 this divider lies between the slot buttons' area (ending at 392) and COPY and
        // RESET's (starting at 417). It therefore belongs to neither live area and is never
        // repainted with them.
        drawSnappedLine (g, t, 404.0f, 32.0f, 404.0f, 48.0f, pixel);
    }

    if (! paintsLive (layers))
        return;

    const char* const slotLabels[] { "A", "B", "C", "D" };
    if (clipMeets (g, LiveAreas::slotButtons))
        for (int i = 0; i < 4; ++i)
            paintSlotButton (i, slotLabels[i], { 269.0f + 31.0f * (float) i, 31.0f }, lastActiveSlot == i);

    if (clipMeets (g, LiveAreas::copyAndReset))
    {
        // Passing -1 makes COPY and RESET jump between states without easing. MASTER instead reads
        // toggleAnimations[4], the same index its area key takes.
        paintTextButton ("COPY", { 421.0f, 31.0f, 54.0f, 18.0f }, copyMode, copyButton.isMouseOver (false), -1.0f);
        paintTextButton ("RESET", { 484.0f, 31.0f, 54.0f, 18.0f }, resetArmed, resetButton.isMouseOver (false), -1.0f);
    }
    if (clipMeets (g, LiveAreas::master))
        paintTextButton ("MASTER", { 740.0f, 31.0f, 64.0f, 18.0f }, masteringModeButton.getToggleState(),
                         masteringModeButton.isMouseOver (false), toggleAnimations[4]);

    if (clipMeets (g, LiveAreas::statusLine))
        paintStatusLine (g, *this);

    // The info button is drawn after an early return, so any live part added below it would be
    // skipped whenever the info area misses the clip.
    if (! clipMeets (g, LiveAreas::infoButton))
        return;

    // Info button.
    const juce::Rectangle<float> infoArea { 834.0f, 25.0f, 32.0f, 30.0f };
    const bool down = infoButton.isDown();
    const bool hovered = infoButton.isMouseOver (false);
    const auto infoBox = snapRectForStroke (t, infoArea, 2);
    g.setColour (juce::Colour (0xF5020605));
    g.fillRoundedRectangle (infoBox, 6.0f);
    // Pressed takes priority over hover for both the outline and the glyph.
    g.setColour (colourAt (Theme::amber, down ? 0.78f : (hovered ? 0.62f : 0.5f)));
    g.drawRoundedRectangle (infoBox, 6.0f, 2.0f * pixel);
    g.setColour (colourAt (Theme::amber, down ? 0.95f : 0.78f));
    g.setFont (makeUIFont (16.0f, true, 0.0f));
    g.drawText ("i", infoArea, juce::Justification::centred, false);
}
