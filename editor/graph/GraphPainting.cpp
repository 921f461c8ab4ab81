// The response graph: the analyser's 64 columns, the grid and its labels, the four effective band
// curves and, in Live mode, where the engine's dynamic curve departs from what a slider asks for.
// Drawn from the editor's copies of the display record and analyser arrays only; design units,
// message thread.

#include "editor/PluginEditor.h"

#include "editor/CanvasCache.h"
#include "editor/CanvasLayout.h"
#include "editor/EmbeddedAssets.h"
#include "editor/graph/AnalyserColumnFill.h"
#include "editor/graph/GraphPaths.h"
#include "editor/paint/Drawing.h"
#include "editor/paint/LiveAreas.h"
#include "editor/paint/Painters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
using namespace GraphPaths;

const juce::Colour bassColour { 0xFF26D6D5 };
const juce::Colour midColour { 0xFFE28522 };

constexpr float plotLeft = 58.0f, plotTop = 77.0f, plotRight = 868.0f, plotBottom = 306.0f;
// The same plot area as the edges above, in whole units: 58 + 810 = 868 and 77 + 229 = 306.
const juce::Rectangle<int> plotClip { 58, 77, 810, 229 };

// c with its alpha byte scaled and rounded.
juce::Colour scaleAlphaByte (juce::Colour c, float factor)
{
    // The result is rounded and capped at 255. Example: alpha 200 scaled by 0.66 gives 132.
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// A wide faint glow under a narrow strong line.
void strokePathWithGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float glowAlpha)
{
    // Nothing is set on g when there is nothing to stroke or nowhere to draw.
    if (path.isEmpty() || g.isClipEmpty())
        return;

    // The glow is stroked four times wider, first, so that the narrow line at alpha 0xE0 lies over
    // it.
    g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, glowAlpha)));
    strokePathWithinItsBounds (g, path, roundStroke (4.0f * width));
    g.setColour (colour.withAlpha ((juce::uint8) 0xE0));
    strokePathWithinItsBounds (g, path, roundStroke (width));
}

// Grid lines with both end points on pixel centres. They are axis-aligned, so each is filled as
// the rectangle Graphics::drawLine would cover: the same pixels at a fiftieth of the cost of
// building and stroking a path per line.
struct SnappedLines
{
    juce::Graphics& g;
    const PixelSnapTransform& snap;

    void vertical (float x, float thickness) const
    {
        // Both ends and the centre are snapped with the same transform, and the rectangle is
        // centred on the snapped x, so a one-pixel line covers exactly one device column.
        const auto cx = snapToPixelCentre (x, snap.scaleX, snap.offsetX);
        const auto top = snapToPixelCentre (plotTop, snap.scaleY, snap.offsetY);
        const auto bottom = snapToPixelCentre (plotBottom, snap.scaleY, snap.offsetY);
        g.fillRect (juce::Rectangle<float> (cx - thickness / 2.0f, top, thickness, bottom - top));
    }

    void horizontal (float y, float thickness) const
    {
        const auto cy = snapToPixelCentre (y, snap.scaleY, snap.offsetY);
        const auto left = snapToPixelCentre (plotLeft, snap.scaleX, snap.offsetX);
        const auto right = snapToPixelCentre (plotRight, snap.scaleX, snap.offsetX);
        g.fillRect (juce::Rectangle<float> (left, cy - thickness / 2.0f, right - left, thickness));
    }
};

void paintGrid (juce::Graphics& g, const PixelSnapTransform& snap)
{
    const SnappedLines lines { g, snap };
    // Every grid line is as thick as the width physicalPixel gives for the current snap.
    const auto pixel = physicalPixel (snap);

    g.setColour (colourAt (Theme::primaryText, 0.045f));

    // m = 2..9 per decade gives 20..90, 200..900 and 2000..9000 Hz. In the 10 kHz decade only
    // 20000 passes the range test, so 25 minor lines are drawn. Those at 20, 50, 200 and so on are
    // drawn again, brighter, by the next loop.
    for (float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
        for (int m = 2; m <= 9; ++m)
            if (const auto f = (float) m * decade; f >= 20.0f && f <= 20000.0f)
                lines.vertical (frequencyToPlotX (plotArea, f), pixel);

    g.setColour (colourAt (Theme::primaryText, 0.1f));

    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
        lines.vertical (frequencyToPlotX (plotArea, f), pixel);

    for (float d : { -10.0f, -5.0f, 0.0f, 5.0f, 10.0f })
    {
        // The 0 dB line is drawn about twice as strong as the ±5 and ±10 dB lines.
        g.setColour (colourAt (Theme::primaryText, d == 0.0f ? 0.13f : 0.065f));
        lines.horizontal (dbToPlotY (plotArea, d), pixel);
    }

    // Half-dB lines tinted by zone, each zone in the colour of the band drawn most often there.
    for (int j = 0; j <= 40; ++j)
    {
        // j = 0..40 steps d from +10 down to -10 in half-dB steps. Even j are whole decibels and
        // drawn stronger.
        const auto d = 10.0f - 0.5f * (float) j;
        // Example: d = 5 falls in the mid zone, d = 0 in the low band, and d = -5 in the bass
        // zone; only values strictly above +5 are high band.
        const auto zone = d > 5.0f ? Theme::highBand : d > 0.0f ? midColour : d > -5.0f ? Theme::lowBand : bassColour;
        const auto whole = j % 2 == 0;

        g.setColour (colourAt (zone, whole ? 0.1f : 0.064f));
        // Never thinner than 0.58 (whole) or 0.45 (half) design units, nor than 0.55 of a physical
        // pixel.
        lines.horizontal (dbToPlotY (plotArea, d), std::max (whole ? 0.58f : 0.45f, 0.55f * pixel));
    }
}
// The analyser: per band a level column and a perceived cap.
void paintAnalyserColumns (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor)
{
    // Into the canvas cache's window image, the level columns are written directly.
    std::optional<AnalyserColumnFill> direct;
    // The direct path needs the editor's cached image to be a CanvasCache with a pass in progress.
    // Otherwise, or where canFill refuses, the columns go through Graphics.
    if (const auto* cache = dynamic_cast<const CanvasCache*> (editor.getCachedComponentImage()))
        if (const auto* pass = cache->currentPass())
        {
            // plotClip is passed because writing into the image bypasses g's own reduced clip.
            direct.emplace (pass->image, pass->scale, pass->clip, CanvasLayout::mappingFor (editor).transform(), plotClip);
            if (! direct->canFill())
                direct.reset();
        }

    const auto& level = editor.truthArrays[0];
    const auto& perceived = editor.truthArrays[1];
    const auto& audibility = editor.truthArrays[2];

    for (int k = 0; k < 64; ++k)
    {
        const auto l = juce::jlimit (0.0f, 1.0f, level[(size_t) k]);
        const auto p = juce::jlimit (0.0f, 1.0f, perceived[(size_t) k]);
        const auto a = juce::jlimit (0.0f, 1.0f, audibility[(size_t) k]);

        // The high bands are tilted up, as the ear weights them.
        const auto tilt = 0.78f + 0.58f * std::pow ((float) k / 63.0f, 1.45f);
        const auto scaledLevel = juce::jlimit (0.0f, 1.0f, l * tilt * 0.8f);
        const auto scaledPerceived = juce::jlimit (0.0f, 1.0f, p * tilt * 0.94f);

        // Columns whose level and cap would both be near zero are skipped without any drawing.
        if (scaledLevel <= 0.00012f && scaledPerceived <= 0.00012f)
            continue;

        // Each column is 810 / 64 = 12.65625 units wide, so adjacent columns share their edges.
        const auto x0 = plotLeft + 810.0f * (float) k / 64.0f;
        const auto x1 = plotLeft + 810.0f * (float) (k + 1) / 64.0f;
        const auto width = std::max (x1 - x0, 1.0f);

        // The level column fades in from the bottom edge.
        const auto levelHeight = 229.0f * std::pow (scaledLevel, 1.04f);

        if (levelHeight > 0.5f)
        {
            const auto c = scaleAlphaByte (editor.perceptualTruthColour (1.12f * scaledLevel, k, a), 0.66f);
            // The gradient runs from transparent at the plot bottom to c at the column's top.
            const juce::ColourGradient fade (c.withAlpha ((juce::uint8) 0), x0, plotBottom, c, x0,
                                             plotBottom - levelHeight, false);
            const juce::Rectangle<float> column (x0, plotBottom - levelHeight, width, levelHeight);

            if (direct)
            {
                direct->fill (column, fade);
            }
            else
            {
                g.setGradientFill (fade);
                g.fillRect (column);
            }
        }

        // The perceived cap: a bar whose top edge marks the perceived level.
        const auto perceivedHeight = 229.0f * std::pow (scaledPerceived, 0.99f);

        // Caps are drawn only for columns with some audibility.
        if (perceivedHeight > 0.5f && a > 0.0005f)
        {
            g.setColour (scaleAlphaByte (editor.perceptualTruthColour (1.1f * scaledPerceived, k, a), 0.88f));
            g.fillRect (juce::Rectangle<float> (x0, plotBottom - perceivedHeight, width,
                                                std::max (0.07f * perceivedHeight, 1.6f)));
        }
    }
}
} // namespace

juce::Colour KorvalentAudioProcessorEditor::perceptualTruthColour (float value, int band, float audibility) const
{
    // The band is clamped to 0..63, so p runs from 0 to 1.
    const auto p = (float) juce::jlimit (0, 63, band) / 63.0f;
    // The value is boosted by up to 1.78 times at the top band before clamping.
    const auto v = juce::jlimit (0.0f, 1.0f, value * (1.0f + 0.78f * std::pow (p, 1.5f)));

    // Near-zero values return a fully transparent colour.
    if (v <= 0.00012f)
        return juce::Colour (0x00000000u);

    const auto w = std::pow (v, 0.44f);

    // Blue at the lowest bands through green and yellow to orange, then on to magenta.
    float hue;
    // Hue falls from 230° at p = 0 to 18° at p = 0.74 and then rises to 292° at p = 1. Each
    // segment starts where the previous one ended, so the hue has no jumps.
    if (p < 0.18f)
        hue = 230.0f - 42.0f * p / 0.18f;
    else if (p < 0.36f)
        hue = 188.0f - 56.0f * (p - 0.18f) / 0.18f;
    else if (p < 0.55f)
        hue = 132.0f - 84.0f * (p - 0.36f) / 0.19f;
    else if (p < 0.74f)
        hue = 48.0f - 30.0f * (p - 0.55f) / 0.19f;
    else
        hue = 18.0f + 274.0f * (p - 0.74f) / 0.26f;

    const auto saturation = juce::jlimit (0.0f, 1.0f, (60.0f + 34.0f * w + 8.0f * p) / 100.0f);
    const auto brightness = juce::jlimit (0.0f, 1.0f, (27.0f + 50.0f * w + 10.0f * p) / 100.0f);

    // Audible bands are drawn more opaque.
    const auto lift = audibility < 0.0f ? 0.44f : 0.44f + 0.56f * std::min (audibility, 1.0f);
    // Alpha never exceeds 0.9.
    const auto alpha = juce::jlimit (0.0f, 0.9f, (0.24f + 0.56f * w) * lift);

    // The hue is passed as a fraction of a turn.
    return juce::Colour (hue / 360.0f, saturation, brightness, (juce::uint8) juce::roundToInt (255.0f * alpha));
}

namespace
{
// Inside the plot, over its fill: analyser columns, grid, gap regions, nominal and effective
// curves, in that order.
void paintPlotContents (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor, bool analyserOn)
{
    const auto& state = editor.latestVisualState;

    // Columns need both the analyser switch and analyser data received.
    if (analyserOn && editor.hasTruthData)
        paintAnalyserColumns (g, editor);

    paintGrid (g, editor.pixelSnapTransform);

    const GraphMath::SliderGains sliders { (float) editor.bassSlider.getValue(), (float) editor.lowMidSlider.getValue(),
                                           (float) editor.midSlider.getValue(), (float) editor.highSlider.getValue() };
    // The slider positions and the engine's record together decide which gap regions and nominal
    // curves are drawn below.
    const auto activities = GraphMath::gapActivities (state, sliders);
    const auto lowMidQ = GraphMath::nominalSmartQ (sliders.lowMid, GraphMath::lowMidQConstants,
                                                   GraphMath::nominalQScore (state, 2));
    const auto midQ = GraphMath::nominalSmartQ (sliders.mid, GraphMath::midQConstants,
                                                GraphMath::nominalQScore (state, 3));

    const auto nominalCurve = [&g] (float activity, const juce::Path& path, float width)
    {
        // Nominal curves grow more opaque with activity, from alpha 0.3 upward.
        g.setColour (colourAt (Theme::primaryText, 0.3f + 0.1f * activity));
        strokePathWithinItsBounds (g, path, roundStroke (width));
    };

    const auto gapRegion = [&g] (juce::Colour colour, float alpha, const juce::Path& path)
    {
        g.setColour (colourAt (colour, alpha));
        fillPathWithinItsBounds (g, path);
    };

    // Bands whose activity is at or below this value draw neither gap region nor nominal curve.
    constexpr float visibleActivity = 0.004f;

    if (activities.bass > visibleActivity)
    {
        // Alpha 0.07 grows by 0.175 per unit of activity. For the bells, whose activity can exceed
        // 1, colourAt receives whatever value this gives.
        gapRegion (bassColour, 0.07f + 0.175f * activities.bass, makeBassGapFillPath (plotArea, state, sliders.bass));
        nominalCurve (activities.bass, makeBassCurvePath (plotArea, state, sliders.bass), 0.74f);
    }

    if (activities.high > visibleActivity)
    {
        gapRegion (Theme::highBand, 0.07f + 0.175f * activities.high, makeHighGapFillPath (plotArea, state, sliders.high));
        nominalCurve (activities.high, makeHighCurvePath (plotArea, state, sliders.high), 0.74f);
    }

    if (activities.lowMid > visibleActivity)
    {
        gapRegion (Theme::lowBand, 0.06f + 0.175f * activities.lowMid,
                   makePeakDynamicFillPath (plotArea, state, 2, sliders.lowMid, state.lowMidCentreHz, lowMidQ));
        nominalCurve (activities.lowMid,
                      makeNominalPeakContributionPath (plotArea, sliders.lowMid, state.lowMidCentreHz, lowMidQ,
                                                       state.sampleRate, state.eqBlendValue),
                      0.72f);
    }

    if (activities.mid > visibleActivity)
    {
        gapRegion (midColour, 0.06f + 0.175f * activities.mid,
                   makePeakDynamicFillPath (plotArea, state, 3, sliders.mid, state.midCentreHz, midQ));
        nominalCurve (activities.mid,
                      makeNominalPeakContributionPath (plotArea, sliders.mid, state.midCentreHz, midQ,
                                                       state.sampleRate, state.eqBlendValue),
                      0.72f);
    }

    constexpr float glow = 0.16f;
    // The four effective curves are drawn last, over the gap regions and nominal curves.
    strokePathWithGlow (g, makeBassCurvePath (plotArea, state, state.bandGainDb[0]), bassColour, 1.25f, glow);
    strokePathWithGlow (g, makeActualBandContributionPath (plotArea, state, 2), Theme::lowBand, 1.18f, glow);
    strokePathWithGlow (g, makeActualBandContributionPath (plotArea, state, 3), midColour, 1.18f, glow);
    strokePathWithGlow (g, makeHighCurvePath (plotArea, state, state.bandGainDb[3]), Theme::highBand, 1.25f, glow);
}

// The pulsing "Band Audition" caption and the note that the analyser is off.
void paintCaptions (juce::Graphics& g, int auditionedBand, float auditionPhase, bool analyserOn)
{
    // A negative auditionedBand means no band is being auditioned.
    if (auditionedBand >= 0)
    {
        const auto pulse = GraphMath::auditionPulseAlpha (auditionPhase);

        g.setFont (makeUIFont (8.4f, true, 0.06f));
        // Two faint amber copies, 0.6 units either side of the main text, make a halo that pulses
        // with it.
        g.setColour (colourAt (Theme::amber, 0.22f * pulse));
        g.drawText ("Band Audition", juce::Rectangle<float> (63.4f, 82.0f, 112.0f, 12.0f), juce::Justification::topLeft, false);
        g.drawText ("Band Audition", juce::Rectangle<float> (64.6f, 82.0f, 112.0f, 12.0f), juce::Justification::topLeft, false);
        g.setColour (colourAt (Theme::warmWhite.interpolatedWith (Theme::amber, 0.34f), pulse));
        g.drawText ("Band Audition", juce::Rectangle<float> (64.0f, 82.0f, 112.0f, 12.0f), juce::Justification::topLeft, false);
    }

    if (! analyserOn)
    {
        g.setFont (makeUIFont (8.0f, false, 0.0f));
        g.setColour (colourAt (Theme::amber, 0.54f));
        // The note moves down a line when the audition caption occupies the first one.
        g.drawText ("Truth Graph disabled", juce::Rectangle<float> (64.0f, auditionedBand >= 0 ? 94.0f : 82.0f, 96.0f, 10.0f),
                    juce::Justification::topLeft, false);
    }
}

// Level labels left of the plot, frequency labels below it.
void paintAxisLabels (juce::Graphics& g)
{
    g.setFont (makeUIFont (8.0f, false, 0.0f));
    g.setColour (colourAt (Theme::primaryText, 0.38f));

    for (const auto& [text, db] : { std::pair { "+10", 10.0f }, { "+5", 5.0f }, { "0", 0.0f }, { "-5", -5.0f }, { "-10", -10.0f } })
        g.drawText (text, juce::Rectangle<float> (29.0f, dbToPlotY (plotArea, db) - 6.0f, 25.0f, 12.0f),
                    juce::Justification::centredRight, false);

    struct FrequencyLabel
    {
        const char* text;
        float frequencyHz, width;
    };

    static constexpr FrequencyLabel frequencyLabels[] {
        { "20", 20.0f, 14.0f },    { "50", 50.0f, 14.0f },  { "100", 100.0f, 18.0f }, { "200", 200.0f, 18.0f },
        { "500", 500.0f, 18.0f },  { "1k", 1000.0f, 14.0f }, { "2k", 2000.0f, 14.0f }, { "5k", 5000.0f, 14.0f },
        { "10k", 10000.0f, 18.0f }, { "20k", 20000.0f, 14.0f },
    };

    g.setFont (makeUIFont (7.6f, false, 0.0f));
    g.setColour (colourAt (Theme::primaryText, 0.42f));

    for (const auto& label : frequencyLabels)
    {
        const auto centred = frequencyToPlotX (plotArea, label.frequencyHz) - label.width / 2.0f;
        // Labels are kept within 25 .. 875 units, so the 20 Hz and 20 kHz labels do not overhang
        // the panel.
        const auto x = centred < 25.0f ? 25.0f : std::min (centred, 875.0f - label.width);
        g.drawText (label.text, juce::Rectangle<float> (x, 311.0f, label.width, 8.0f), juce::Justification::centred, false);
    }
}
} // namespace

void KorvalentAudioProcessorEditor::paintGraph (juce::Graphics& g, PaintLayers layers)
{
    const bool base = paintsBase (layers);
    // The live layer is painted only where the clip meets the graph's live area.
    const bool live = paintsLive (layers) && clipMeets (g, LiveAreas::graph);

    if (base)
        fillDepthPanel (g, snapRectToPixelCentres (pixelSnapTransform, { 24.0f, 68.0f, 852.0f, 254.0f }), 5.0f,
                        juce::Colour (0xFC0C1817), juce::Colour (0xFC020706), juce::Colour (0x99293732), 0.075f,
                        0.62f);

    // A relaxed load suffices: the flag is read once per paint, and no other data depends on it.
    const auto analyserOn = processorRef.perceptualTruthEnabled.load (std::memory_order_relaxed);

    if (base || live)
    {
        // The plot clip is restored on leaving this block, so the captions and axis labels are not
        // cut to the plot.
        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (plotClip);

        // The dark plot fill belongs to the base layer and is drawn only while the analyser is on.
        if (analyserOn && base)
        {
            g.setColour (juce::Colour (0xEB020202));
            g.fillRoundedRectangle (plotArea, 4.0f);
        }

        // Everything inside the plot changes with the record and the sliders, so it belongs to the
        // live layer.
        if (live)
            paintPlotContents (g, *this, analyserOn);
    }

    if (live)
        paintCaptions (g, auditionedBand, auditionPhase, analyserOn);

    if (base)
        paintAxisLabels (g);
}
