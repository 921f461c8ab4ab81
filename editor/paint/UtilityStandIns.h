/*
 * Painting helpers private to the including unit: theme colours, alpha clamping, snapping of
 * coordinates to physical pixels through the editor's PixelSnapTransform, a layered depth panel, a
 * switch box with its label, and the EQ BLEND slider. Each snap maps a logical value to physical
 * pixels with value * scale + offset, adjusts it there and maps it back, so snapped shapes are
 * only as correct as the transform passed in. drawSwitchBody and drawSwitchLabel share a
 * SwitchBoxStyle and an animation amount clamped to 0..1, so one style and one animation value
 * drive both.
 */
#pragma once

// STAND-INS for the shared painting helpers the utility row and the info popup use: Theme
// colours, colour alpha, physical-pixel snapping, the depth panel, the switch box with its label,
// and the EQ BLEND slider painter. They are being built in editor/paint/Drawing.{h,cpp} and
// editor/paint/Painters.h at the same time, with these very names and signatures. When they
// land: delete this file and include "editor/paint/Drawing.h" and "editor/paint/Painters.h" in
// UtilityAndPopup.cpp instead. Everything here is private to the one unit that includes it.

#include "editor/EmbeddedAssets.h"
#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
namespace Theme
{
const juce::Colour amber { 0xFFC47A36 };
const juce::Colour warmWhite { 0xFFF2EEE7 };
const juce::Colour primaryText { 0xFFD0C4B8 };
} // namespace Theme

using PixelSnapTransform = KorvalentAudioProcessorEditor::PixelSnapTransform;

// Alpha is clamped to 0..1, so callers can pass products such as 0.34f * shadowAmount without
// checking their range.
juce::Colour colourAt (juce::Colour c, float a) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }

// Returns the logical coordinate of the centre of the physical pixel containing value; for example
// value 10, scale 2, offset 0 gives p = 20 and (20.5 - 0) / 2 = 10.25.
float snapToPixelCentre (double value, double scale, double offset)
{
    double p = value * scale + offset;
    // A position within 1e-6 of an integer is rounded first, so floating-point error cannot make
    // floor drop it into the pixel before.
    if (std::abs (p - std::round (p)) <= 0.000001)
        p = std::round (p);
    return (float) ((std::floor (p) + 0.5 - offset) / scale);
}

float snapX (const PixelSnapTransform& t, double x) { return snapToPixelCentre (x, t.scaleX, t.offsetX); }
float snapY (const PixelSnapTransform& t, double y) { return snapToPixelCentre (y, t.scaleY, t.offsetY); }

juce::Rectangle<float> snapRectToPixelCentres (const PixelSnapTransform& t, juce::Rectangle<float> r)
{
    const float x = snapX (t, r.getX()), y = snapY (t, r.getY());
    const float right = snapX (t, r.getRight()), bottom = snapY (t, r.getBottom());
    // Width and height are clamped at zero in case snapping makes the right or bottom edge land
    // before the left or top.
    return { x, y, juce::jmax (right - x, 0.0f), juce::jmax (bottom - y, 0.0f) };
}

// Places an edge so that a stroke n physical pixels wide, centred on it, covers whole pixels
// inside the edge. Leading edges move in by half the width and round up, trailing edges move in
// and round down; e puts odd widths on pixel centres. Example, scale 1, offset 0, n 1: leading 10
// gives 10.5 and trailing 20 gives 19.5, so the stroke fills pixels 10 and 19.
double strokeEdge (double v, double scale, double offset, int n, bool leading)
{
    const double e = (n % 2 != 0) ? 0.5 : 0.0;
    const auto nearInteger = [] (double x) { return std::abs (x - std::round (x)) <= 0.000001; };
    double p = v * scale + offset;
    if (nearInteger (p))
        p = std::round (p);
    double q = leading ? p + n / 2.0 - e : p - n / 2.0 - e;
    q = nearInteger (q) ? std::round (q) : (leading ? std::ceil (q) : std::floor (q));
    return (q + e - offset) / scale;
}

juce::Rectangle<float> snapRectForStroke (const PixelSnapTransform& t, juce::Rectangle<float> r, int n)
{
    const double left = strokeEdge (r.getX(), t.scaleX, t.offsetX, n, true);
    const double top = strokeEdge (r.getY(), t.scaleY, t.offsetY, n, true);
    const double right = strokeEdge ((double) r.getX() + r.getWidth(), t.scaleX, t.offsetX, n, false);
    const double bottom = strokeEdge ((double) r.getY() + r.getHeight(), t.scaleY, t.offsetY, n, false);
    return { (float) left, (float) top, (float) juce::jmax (right - left, 0.0), (float) juce::jmax (bottom - top, 0.0) };
}

// One physical pixel in logical units, from the mean of both scales; the 0.01 floor stops a zero
// scale dividing by zero, capping the result at 100.
float physicalPixel (const PixelSnapTransform& t) { return (float) (1.0 / juce::jmax (0.01, (t.scaleX + t.scaleY) / 2.0)); }

void drawSnappedLine (juce::Graphics& g, const PixelSnapTransform& t, float x1, float y1, float x2, float y2,
                      float thickness)
{
    g.drawLine (snapX (t, x1), snapY (t, y1), snapX (t, x2), snapY (t, y2), thickness);
}

void fillDepthPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour topLeftColour,
                     juce::Colour bottomRightColour, juce::Colour outlineColour, float shadowAmount, float edgeAmount)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float innerW = juce::jmax (w - 1.0f, 0.0f), innerH = juce::jmax (h - 1.0f, 0.0f);

    // Layers are painted in order: wide soft shadow, tighter offset shadow, gradient face, dark
    // top and left lines, faint light bottom and right lines, then the outline, each covering the
    // ones before.
    g.setColour (colourAt (juce::Colours::black, 0.34f * shadowAmount));
    g.fillRoundedRectangle ({ x - 1.5f, y + 2.5f, innerW + 4.0f, innerH + 2.0f }, cornerSize + 2.0f);
    g.setColour (colourAt (juce::Colours::black, shadowAmount));
    g.fillRoundedRectangle ({ x + 0.5f, y + 1.9f, innerW, innerH }, cornerSize);
    g.setGradientFill (juce::ColourGradient (topLeftColour, x, y, bottomRightColour, x + w, y + h, false));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (colourAt (juce::Colours::black, 0.16f * edgeAmount));
    g.drawLine (x + 6.0f, y + 1.0f, x + w - 6.0f, y + 1.0f, 0.65f);
    g.drawLine (x + 1.0f, y + 6.0f, x + 1.0f, y + h - 6.0f, 0.55f);
    g.setColour (colourAt (juce::Colours::white, 0.03f * edgeAmount));
    g.drawLine (x + 7.0f, y + h - 1.0f, x + w - 7.0f, y + h - 1.0f, 0.55f);
    g.drawLine (x + w - 1.0f, y + 7.0f, x + w - 1.0f, y + h - 7.0f, 0.5f);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

// Outline alpha is outlineSlope * animation + outlineBase; boldWhenOn makes bold follow the on
// state instead of the animation; a negative hoveredLabelAlpha means hovering does not change the
// label alpha.
struct SwitchBoxStyle
{
    float tintAlpha = 0.045f;
    float outlineBase = 0.4f;
    float outlineSlope = 0.5f;
    bool boldWhenOn = false;
    float hoveredLabelAlpha = -1.0f;
};

void drawSwitchBody (juce::Graphics& g, const PixelSnapTransform& t, juce::Rectangle<float> area, juce::Colour accent,
                     bool on, float animation, const SwitchBoxStyle& style)
{
    const float a = juce::jlimit (0.0f, 1.0f, animation);
    // The outline is two physical pixels wide when on and one when off, and the box is snapped for
    // that width so the stroke stays on whole pixels.
    const int n = on ? 2 : 1;
    const auto box = snapRectForStroke (t, area, n);
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    const juce::Rectangle<float> inner { x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) };

    // Shadow strength grows from 0.038 at rest to 0.055 at full animation.
    const float shadow = 0.017f * a + 0.038f;
    g.setColour (colourAt (juce::Colours::black, 0.34f * shadow));
    g.fillRoundedRectangle ({ x - 1.5f, y + 2.5f, juce::jmax (w - 1.0f, 0.0f) + 4.0f, juce::jmax (h - 1.0f, 0.0f) + 2.0f }, 6.0f);
    g.setColour (colourAt (juce::Colours::black, shadow));
    g.fillRoundedRectangle ({ x + 0.5f, y + 1.9f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, 4.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFA081411), x, y, juce::Colour (0xFA030706), x + w, y + h, false));
    g.fillRoundedRectangle (box, 4.0f);

    if (a > 0.001f)
    {
        g.setColour (colourAt (accent, style.tintAlpha * a));
        g.fillRoundedRectangle (inner, 3.0f);
    }

    const float u = 0.16f * a + 0.42f;
    g.setColour (colourAt (juce::Colours::black, 0.18f * u));
    g.drawRoundedRectangle (inner, 3.0f, 0.65f);
    g.setColour (colourAt (juce::Colours::white, 0.03f * u));
    g.drawLine (x + 4.0f, y + 1.0f, x + w - 4.0f, y + 1.0f, 0.55f);

    g.setColour (colourAt (accent, style.outlineSlope * a + style.outlineBase));
    // The stroke width is n physical pixels expressed in logical units.
    g.drawRoundedRectangle (box, 4.0f, (float) n * physicalPixel (t));
}

void drawSwitchLabel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label, juce::Colour labelMix,
                      bool on, bool hovered, float animation, const SwitchBoxStyle& style)
{
    const float a = juce::jlimit (0.0f, 1.0f, animation);
    g.setColour (colourAt (Theme::primaryText.interpolatedWith (labelMix, a),
                           hovered && style.hoveredLabelAlpha >= 0.0f ? style.hoveredLabelAlpha : 0.32f * a + 0.56f));
    g.setFont (makeUIFont (8.8f, style.boldWhenOn ? on : a > 0.5f, 0.06f));
    g.drawText (label, area, juce::Justification::centred, false);
}

// Only the track, the dot and the label: the real painter adds ticks, marker and percentage.
void paintEqBlendSlider (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor)
{
    const auto& t = editor.pixelSnapTransform;
    // The value is clamped so the dot never leaves the track.
    const float value = juce::jlimit (0.0f, 1.0f, (float) editor.eqBlendSlider.getValue());
    const float startX = 271.0f + 15.0f, endX = 271.0f + 320.0f, y = 525.0f;

    g.setColour (colourAt (Theme::warmWhite, 0.3f));
    // Track thickness is at least 1.1 logical units, or one physical pixel if that is larger.
    drawSnappedLine (g, t, startX, y, endX, y, juce::jmax (1.1f, physicalPixel (t)));
    g.setColour (colourAt (Theme::warmWhite, 0.96f));
    // The 10-unit dot is centred on the value's position; at 0.5 its centre is 286 + 305 * 0.5 =
    // 438.5.
    g.fillEllipse (startX + (endX - startX) * value - 5.0f, y - 5.0f, 10.0f, 10.0f);
    g.setColour (colourAt (Theme::warmWhite, 0.92f));
    g.setFont (makeUIFont (11.2f, true, 0.06f));
    g.drawText ("EQ BLEND", juce::Rectangle<float> (214.0f, y - 10.0f, 70.0f, 20.0f), juce::Justification::centredLeft,
                false);
}
} // namespace
