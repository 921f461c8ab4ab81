// The band panel with its four rows, the COLOUR control and the EQ BLEND slider.

#include "editor/paint/Painters.h"

#include "editor/EmbeddedAssets.h"
#include "editor/paint/Drawing.h"
#include "editor/paint/LiveAreas.h"

#include <cmath>

namespace
{
const juce::Colour midColour { 0xFFE28522 };
const juce::Colour bassColour { 0xFF26D6D5 };

enum class RowIcon
{
    none,
    lowPass,
    highPass
};

struct BandRow
{
    const char* label;
    const juce::Slider* slider;
    const juce::ToggleButton* toggle;
    const char* switchLabel;
    juce::Colour colour;
    float sliderValue;
    float readoutDb;
    float midDb, sideDb;
    bool smartReadout;
    RowIcon icon;
    // x of the dot drawn on a smart row's switch line. Rows with a filter icon leave it at zero.
    float indicatorX; // the smart rows' dot
    int bandIndex;     // 0 bass, 1 low mid, 2 mid, 3 high
    // Index into the editor's toggle animations. It runs top to bottom (0 to 3), the reverse of
    // bandIndex.
    int animationIndex;
    // Vertical centre of the row's switch box.
    float centreY;
};

// The rows top to bottom, built afresh on each paint from the controls and the visual state.
std::array<BandRow, 4> bandRows (const KorvalentAudioProcessorEditor& e)
{
    // The smoothed state is used once valid, and the latest raw state before that.
    const auto& state = e.smoothedVisualStateValid ? e.smoothedVisualState : e.latestVisualState;
    const auto& ms = state.smartMsDisplayDb; // low mid M, S, mid M, S
    const auto clampedGain = [] (float db) { return juce::jlimit (-8.0f, 8.0f, db); };

    // The smart rows' readout is 0.62 M + 0.38 S: M -2 and S -1 give -1.62. The shelf rows show
    // their band gain clamped to ±8 dB.
    return { {
        { "HIGH", &e.highSlider, &e.lpfButton, "LPF", Theme::highBand, (float) e.highSlider.getValue(),
          clampedGain (state.bandGainDb[3]), 0.0f, 0.0f, false, RowIcon::lowPass, 0.0f, 3, 0, 359.0f },
        { "MID", &e.midSlider, &e.midSmartButton, "MID SMART", midColour, (float) e.midSlider.getValue(),
          0.62f * ms[2] + 0.38f * ms[3], ms[2], ms[3], true, RowIcon::none, 66.5f, 2, 1, 396.0f },
        { "LOW MID", &e.lowMidSlider, &e.lowMidSmartButton, "LOW MID SMART", Theme::lowBand,
          (float) e.lowMidSlider.getValue(), 0.62f * ms[0] + 0.38f * ms[1], ms[0], ms[1], true, RowIcon::none, 54.5f,
          1, 2, 433.0f },
        { "BASS", &e.bassSlider, &e.hpfButton, "HPF", bassColour, (float) e.bassSlider.getValue(),
          clampedGain (state.bandGainDb[0]), 0.0f, 0.0f, false, RowIcon::highPass, 0.0f, 0, 3, 471.0f },
    } };
}

float bandLabelY (int bandIndex)
{
    constexpr float y[] { 459.0f, 421.0f, 384.0f, 347.0f };
    // Indexed by bandIndex, not by row, so bass (0) sits lowest at 459. Indices out of range clamp
    // to the nearest band.
    return y[juce::jlimit (0, 3, bandIndex)];
}

void paintRowSwitch (juce::Graphics& g, const PixelSnapTransform& t, const BandRow& row, float animation)
{
    // Centres the 30-high box on the row.
    const float top = row.centreY - 15.0f;
    const juce::Rectangle<float> area { 38.0f, top, 148.0f, 30.0f };
    const float a = juce::jlimit (0.0f, 1.0f, animation);
    const bool on = row.toggle->getToggleState();
    const SwitchBoxStyle style;

    drawSwitchBody (g, t, area, row.colour, on, a, style);

    // Alpha runs from 0.54 when the switch is off to 0.92 when fully on, following the switch
    // animation.
    const auto iconColour = colourAt (row.colour, 0.38f * a + 0.54f);
    if (row.icon != RowIcon::none)
    {
        drawFilterIcon (g, { 48.0f, top + 7.0f, 25.0f, 16.0f }, iconColour, row.icon == RowIcon::highPass);
    }
    else
    {
        // Smart rows draw a short line from 48 to 73 with the dot at indicatorX instead of a
        // filter icon.
        g.setColour (colourAt (row.colour, 0.75f));
        g.drawLine (48.0f, top + 15.0f, 73.0f, top + 15.0f, 1.1f);
        g.setColour (iconColour);
        g.fillEllipse (row.indicatorX - 3.0f, top + 12.0f, 6.0f, 6.0f);
    }

    drawSwitchLabel (g, area, row.switchLabel, brighterBy (row.colour, 0.1f), on, false, a, style);
}

void paintBandLabel (juce::Graphics& g, const BandRow& row, int hoveredBand, int auditionedBand)
{
    const juce::Rectangle<float> area { 210.0f, bandLabelY (row.bandIndex), 78.0f, 24.0f };
    // Hover and audition each count as 0 or 1, and the two add when both point at this band.
    const float h = hoveredBand == row.bandIndex ? 1.0f : 0.0f;
    const float u = auditionedBand == row.bandIndex ? 1.0f : 0.0f;
    g.setFont (makeUIFont (11.2f, true, 0.06f));

    if (h > 0.0f || u > 0.0f)
    {
        g.setColour (colourAt (row.colour.interpolatedWith (Theme::warmWhite, 0.62f), 0.1f * h + 0.24f * u));
        // The label is drawn four times, offset 0.75 px each way, to give a soft outline behind
        // the main text.
        for (const auto offset : { juce::Point<float> (-0.75f, 0.0f), juce::Point<float> (0.75f, 0.0f),
                                   juce::Point<float> (0.0f, -0.75f), juce::Point<float> (0.0f, 0.75f) })
            g.drawText (row.label, area + offset, juce::Justification::centredLeft, false);
    }

    // The main text moves toward warm white by 0.28 for hover and 0.72 for audition, 1.0 with
    // both, and grows more opaque with each.
    g.setColour (colourAt (row.colour.interpolatedWith (Theme::warmWhite, 0.28f * h + 0.72f * u),
                           0.92f + 0.05f * h + 0.08f * u));
    g.drawText (row.label, area, juce::Justification::centredLeft, false);
}

// Tenths of a dB with a sign: dyn +0.0, dyn -1.3.
juce::String dynamicTenths (float db)
{
    float d = std::round (10.0f * db) * 0.1f; // half away from zero
    // Sends small results to zero so a rounded -0.0 from a value such as -0.04 reads +0.0.
    if (std::abs (d) < 0.05f)
        d = 0.0f;
    return juce::String (d >= 0.0f ? "+" : "") + juce::String (d, 1);
}

// The dynamic readout of Live mode: the smart rows' mid and side gains, the shelves' gain.
juce::String dynamicReadout (const BandRow& row)
{
    return row.smartReadout ? "dyn M" + formatHalfDb (row.midDb) + " S" + formatHalfDb (row.sideDb)
                            : "dyn " + dynamicTenths (row.readoutDb);
}

void paintMeterGlow (juce::Graphics& g, float cx, float cy, float m)
{
    // Levels at or below 0.028 draw nothing.
    if (m <= 0.028f)
        return;

    // The outer halo grows with the level, from radius 8 up to 17 at a level of 1, around a fixed
    // 16-px disc, a core and a highlight.
    const float r = 8.0f + 9.0f * m;
    g.setColour (colourAt (Theme::warmWhite, 0.048f * m));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (colourAt (Theme::warmWhite, 0.09f * m));
    g.fillEllipse (cx - 8.0f, cy - 8.0f, 16.0f, 16.0f);
    g.setColour (colourAt (juce::Colour (0xFFFFC882), 0.5f + 0.28f * m));
    g.fillEllipse (cx - 2.35f, cy - 2.35f, 4.7f, 4.7f);
    g.setColour (colourAt (Theme::warmWhite, 0.16f * m));
    g.fillEllipse (cx - 1.1f, cy - 1.1f, 2.2f, 2.2f);
}

void paintBandRow (juce::Graphics& g, const KorvalentAudioProcessorEditor& e, const BandRow& row, int rowFromTop)
{
    const auto& t = e.pixelSnapTransform;
    // Each part is painted only when the clip meets its live area, so a partial repaint skips the
    // parts it leaves alone.
    if (clipMeets (g, LiveAreas::bandSwitch (rowFromTop)))
        paintRowSwitch (g, t, row, e.toggleAnimations[(size_t) row.animationIndex]);
    if (clipMeets (g, LiveAreas::bandLabel (rowFromTop)))
        paintBandLabel (g, row, e.hoveredBand, e.auditionedBand);

    const auto track = sliderTrackOf (e, *row.slider);
    // Truncated to whole units. The 42-wide value box then ends about 34 past the track's end:
    // endX 600.7 gives a box from 592 to 634.
    const float x = (float) (int) (track.endX - 8.0f);
    const float y = std::trunc (track.y - 9.0f);

    if (clipMeets (g, LiveAreas::bandSlider (rowFromTop)))
    {
        // The fill fraction maps -8 to +8 dB onto 0 to 1, so +2 dB fills 0.625 of the track.
        drawSlider (g, t, track,
                    { colourAt (row.colour, 0.3f), colourAt (row.colour, 0.62f),
                      colourAt (brighterBy (row.colour, 0.18f), 0.94f), colourAt (darkerBy (row.colour, 0.28f), 0.92f),
                      0.12f, (row.sliderValue + 8.0f) / 16.0f });

        // Value readout: right-aligned just before the track's end.
        g.setColour (colourAt (Theme::primaryText, 0.82f));
        g.setFont (makeUIFont (9.8f, false, 0.0f));
        g.drawText (formatHalfDb (row.sliderValue), juce::Rectangle<float> (x, y, 42.0f, 18.0f),
                    juce::Justification::centredRight, false);
    }

    if (! clipMeets (g, LiveAreas::bandReadout (rowFromTop)))
        return;

    const auto& state = e.smoothedVisualStateValid ? e.smoothedVisualState : e.latestVisualState;
    // In mastering mode the readout area shows the band's meter glow instead of text. The glow is
    // skipped if meterLevels has no entry for the band.
    if (state.masteringModeActive)
    {
        if (row.bandIndex >= 0 && row.bandIndex < (int) e.meterLevels.size())
            paintMeterGlow (g, x + 62.0f, track.y, e.meterLevels[(size_t) row.bandIndex]);
        return;
    }

    const auto text = dynamicReadout (row);
    g.setColour (colourAt (row.colour, row.smartReadout ? 0.68f : 0.56f));
    g.setFont (makeMonoFont (10.2f, false));
    // Starts 48 past x, to the right of the value box. It is wider for the smart rows' two-part
    // M/S text.
    g.drawText (text, juce::Rectangle<float> (x + 48.0f, y, row.smartReadout ? 116.0f : 68.0f, 18.0f),
                juce::Justification::centredLeft, false);
}
} // namespace

void paintBandRows (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor, PaintLayers layers)
{
    if (paintsBase (layers))
        fillDepthPanel (g, snapRectToPixelCentres (editor.pixelSnapTransform, { 24.0f, 330.0f, 852.0f, 170.0f }), 5.0f,
                        juce::Colour (0xFA06100F), juce::Colour (0xFC020605), juce::Colour (0x8F293732), 0.07f, 0.54f);

    if (! paintsLive (layers))
        return;

    // rowFromTop is passed along so each row checks the clip against its own live areas.
    const auto rows = bandRows (editor);
    for (size_t i = 0; i < rows.size(); ++i)
        paintBandRow (g, editor, rows[i], (int) i);
}

juce::String dynamicReadoutText (const KorvalentAudioProcessorEditor& editor, int rowFromTop)
{
    // Rebuilds all four rows to read one. Indices out of range clamp to the top or bottom row.
    return dynamicReadout (bandRows (editor)[(size_t) juce::jlimit (0, 3, rowFromTop)]);
}

void paintColourControl (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor)
{
    if (! clipMeets (g, LiveAreas::colourControl))
        return;

    fillDepthPanel (g, snapRectToPixelCentres (editor.pixelSnapTransform, { 720.0f, 344.0f, 142.0f, 142.0f }), 5.0f,
                    juce::Colour (0xFA081310), juce::Colour (0xFC030706), colourAt (Theme::amber, 0.56f), 0.07f,
                    0.54f);

    g.setColour (colourAt (Theme::amber, 0.86f));
    g.setFont (makeUIFont (11.2f, true, 0.06f));
    g.drawText ("COLOUR", juce::Rectangle<float> (720.0f, 344.0f, 142.0f, 24.0f), juce::Justification::centred,
                false);

    if (! clipMeets (g, LiveAreas::colourDots))
        return;

    // Nine rings of dots around (791, 416): the amount widens them and warms their colours.
    const float c = juce::jlimit (0.0f, 1.0f, (float) editor.colourSlider.getValue());
    // The outer radius grows from 29 at amount 0 to 52 at amount 1. Ring i sits at i/9.5 of it.
    const float outerRadius = 50.0f * (0.58f + 0.46f * c);
    const auto base = Theme::amber.interpolatedWith (Theme::primaryText, 0.16f);

    for (int i = 1; i <= 9; ++i)
    {
        const float t = (float) i / 9.0f;
        const float r = outerRadius * (float) i / 9.5f;
        // Thresholds on t = i/9: rings 1 to 3 take the low band colour, 4 to 5 mid, 6 to 7 high
        // and 8 to 9 bass.
        const auto band = t < 0.34f ? Theme::lowBand : t < 0.62f ? midColour : t < 0.82f ? Theme::highBand : bassColour;
        // At amount 0 each ring is a neutral grey that lightens outward. As the amount rises it
        // moves toward a mix of amber and its band colour.
        const auto ring = Theme::neutralDark.interpolatedWith (juce::Colour (0xFFC7C1B8), 0.45f * t)
                              .interpolatedWith (base.interpolatedWith (band, t), c);
        // Inner rings are more opaque, and the amount adds up to 0.18. The result is clamped to
        // 0.16 to 0.72.
        g.setColour (colourAt (ring, juce::jlimit (0.16f, 0.72f, 0.7f - 0.35f * t + 0.18f * c)));

        // Each ring gets 4i + 12 dots, 16 to 48 per ring and 288 in all.
        const int dots = 4 * i + 12;
        for (int j = 0; j < dots; ++j)
        {
            // Each ring is turned by 0.37 rad more than the one inside it, so the dots do not line
            // up along spokes.
            const float angle = juce::MathConstants<float>::twoPi * (float) j / (float) dots + 0.37f * (float) i;
            const float px = 791.0f + r * std::cos (angle);
            const float py = 416.0f + r * std::sin (angle);
            // Within its own bounds: a fill's coverage table otherwise spans the whole clip, and
            // there are nearly 300 dots.
            juce::Path dot;
            dot.addEllipse (px - 1.1f, py - 1.1f, 2.2f, 2.2f);
            fillPathWithinItsBounds (g, dot);
        }
    }
}

void paintEqBlendSlider (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor)
{
    const float value = juce::jlimit (0.0f, 1.0f, (float) editor.eqBlendSlider.getValue());
    const auto track = sliderTrackOf (editor, editor.eqBlendSlider);
    drawSlider (g, editor.pixelSnapTransform, track,
                { colourAt (Theme::warmWhite, 0.3f), colourAt (Theme::warmWhite, 0.66f),
                  colourAt (brighterBy (Theme::warmWhite, 0.08f), 0.96f),
                  colourAt (darkerBy (Theme::warmWhite, 0.28f), 0.92f), 0.14f, value });

    g.setColour (colourAt (Theme::warmWhite, 0.92f));
    g.setFont (makeUIFont (11.2f, true, 0.06f));
    g.drawText ("EQ BLEND", juce::Rectangle<float> (214.0f, track.y - 10.0f, 70.0f, 20.0f),
                juce::Justification::centredLeft, false);

    g.setColour (colourAt (Theme::primaryText, 0.82f));
    g.setFont (makeUIFont (9.8f, false, 0.0f));
    // Example: a value of 0.125 gives 12.5, which rounds to 12%.
    g.drawText (juce::String ((int) std::nearbyint (100.0f * value)) + "%", // half to even
                juce::Rectangle<float> (track.endX + 6.0f, track.y - 9.0f, 50.0f, 18.0f),
                juce::Justification::centredRight, false);
}
