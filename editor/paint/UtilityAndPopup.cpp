// The bottom row of the canvas (its panel, the LOW FOCUS and AUTO LEVEL switches, the EQ BLEND
// slider) and the info popup drawn over the canvas while it is open. Design units; message thread.

#include "editor/PluginEditor.h"

#include "editor/EmbeddedAssets.h"
#include "editor/ExternalLaunch.h"
#include "editor/paint/Drawing.h"
#include "editor/paint/LiveAreas.h"
#include "editor/paint/Painters.h"

namespace
{
// The utility switches: fainter tint and outline than the band rows' switches, no icon, a label
// that turns bold with the state itself and brightens fully while pointed at.
const SwitchBoxStyle utilitySwitchStyle { 0.03f, 0.38f, 0.42f, true, 0.88f };
const juce::Colour utilityLabelMix { 0xFFC98648 };

constexpr float popupButtonWidth = 226.0f;
constexpr float popupButtonHeight = 22.0f;
} // namespace

void KorvalentAudioProcessorEditor::paintUtilityRow (juce::Graphics& g, PaintLayers layers)
{
    const auto& t = pixelSnapTransform;

    if (paintsBase (layers))
        fillDepthPanel (g, snapRectToPixelCentres (t, { 24.0f, 508.0f, 852.0f, 34.0f }), 5.0f,
                        juce::Colour (0xFA06100F), juce::Colour (0xFC020605), juce::Colour (0x8F293732), 0.07f, 0.54f);

    if (! paintsLive (layers) || ! clipMeets (g, LiveAreas::utilityRow))
        return;

    const auto accent = Theme::warmWhite;
    const auto paintSwitch = [this, &g, accent] (const juce::String& label, juce::Rectangle<float> area, bool on,
                                                 bool hovered, float animation)
    {
        drawSwitchBody (g, pixelSnapTransform, area, accent, on, animation, utilitySwitchStyle);
        drawSwitchLabel (g, area, label, utilityLabelMix, on, hovered, animation, utilitySwitchStyle);
    };

    paintSwitch ("LOW FOCUS", { 38.0f, 513.0f, 148.0f, 24.0f }, lowFocusButton.getToggleState(), lowFocusButton.isOver(),
                 toggleAnimations[5]);
    paintSwitch ("AUTO LEVEL", { 720.0f, 513.0f, 142.0f, 24.0f }, autoMatchButton.getToggleState(),
                 autoMatchButton.isOver(), toggleAnimations[6]);

    paintEqBlendSlider (g, *this);
}

void KorvalentAudioProcessorEditor::paintInfoPopup (juce::Graphics& g)
{
    const auto& t = pixelSnapTransform;

    // Only the canvas is dimmed, not the letterbox margins around it.
    g.setColour (colourAt (juce::Colours::black, 0.46f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 900.0f, 560.0f));

    const auto panel = snapRectToPixelCentres (t, { 260.0f, 134.0f, 380.0f, 250.0f });
    g.setColour (juce::Colour (0xFF020605));
    g.fillRoundedRectangle (panel, 9.0f);
    g.setColour (colourAt (Theme::amber, 0.72f));
    g.drawRoundedRectangle (panel, 9.0f, physicalPixel (t));

    // Centred in its box and only ever reduced: the 160 x 160 logo comes out 60 x 60.
    if (logoImage.isValid())
    {
        const float w = (float) logoImage.getWidth(), h = (float) logoImage.getHeight();
        const float scale = juce::jmin (84.0f / w, 60.0f / h, 1.0f);
        g.setOpacity (0.86f);
        g.drawImage (logoImage,
                     { 284.0f + (84.0f - w * scale) / 2.0f, 156.0f + (60.0f - h * scale) / 2.0f, w * scale, h * scale });
        g.setOpacity (1.0f);
    }

    g.setColour (Theme::amber);
    g.setFont (makeUIFont (22.0f, false, 0.0f));
    g.drawText ("Korvalent", juce::Rectangle<float> (294.0f, 170.0f, 312.0f, 30.0f), juce::Justification::centred, false);

    g.setColour (colourAt (juce::Colour (0xFFBDB4A5), 0.78f));
    g.setFont (makeUIFont (11.0f, false, 0.0f));
    g.drawText ("by Ondrel DSP", juce::Rectangle<float> (294.0f, 202.0f, 312.0f, 22.0f), juce::Justification::centred,
                false);

    g.setColour (colourAt (Theme::amber, 0.22f));
    drawSnappedLine (g, t, 314.0f, 246.0f, 586.0f, 246.0f, physicalPixel (t));

    const auto paintButton = [&g, this] (juce::Point<float> position, const juce::String& label, bool hovered)
    {
        g.setFont (makeUIFont (11.0f, false, 0.0f));
        g.setColour (hovered ? colourAt (Theme::amber, 0.96f) : colourAt (Theme::primaryText, 0.78f));
        g.drawText (label, juce::Rectangle<float> (position.x, position.y, popupButtonWidth, popupButtonHeight),
                    juce::Justification::centred, false);

        if (hovered)
        {
            // About the width of the text, never wider than the button.
            const float length = juce::jmin (5.6f * (float) label.length(), 210.0f);
            const float middle = position.x + popupButtonWidth / 2.0f;
            g.setColour (colourAt (Theme::amber, 0.78f));
            drawSnappedLine (g, pixelSnapTransform, middle - length / 2.0f, position.y + 20.0f, middle + length / 2.0f,
                             position.y + 20.0f, 1.2f * physicalPixel (pixelSnapTransform));
        }
    };

    paintButton ({ 337.0f, 252.0f }, "Open User Manual", manualButton.isOver());
    paintButton ({ 337.0f, 282.0f }, ExternalLaunch::makerWebAddress, websiteButton.isOver());

    g.setColour (colourAt (juce::Colour (0xFF8C918A), 0.64f));
    g.setFont (makeMonoFont (8.4f, false));
    g.drawText (juce::String ("Version ") + JucePlugin_VersionString, juce::Rectangle<float> (294.0f, 360.0f, 312.0f, 16.0f),
                juce::Justification::centred, false);
}
