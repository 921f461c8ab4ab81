// The drawing helpers the editor's painters share (see Drawing.h).

#include "editor/paint/Drawing.h"

#include "editor/CanvasLayout.h"
#include "editor/EmbeddedAssets.h"

#include <array>

namespace
{
// Brightening moves each colour channel toward 255 and darkening moves it toward 0, both by
// dividing by 1 + k. The result is clamped to 0..255 and truncated, and alpha is kept. For
// example, with v = 100 and k = 1, brightening gives 255 - 155 / 2 = 177.5, which becomes 177, and
// darkening gives 50. With k = 0 the colour is unchanged.
juce::Colour mapChannels (juce::Colour c, float k, bool brighten)
{
    const auto channel = [k, brighten] (juce::uint8 v)
    {
        const float value = brighten ? 255.0f - (255.0f - (float) v) / (1.0f + k) : (float) v / (1.0f + k);
        return (juce::uint8) juce::jlimit (0.0f, 255.0f, value);
    };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// Picks the first display, in list order, whose total area contains the point. Failing that, it
// picks the display whose centre is nearest. It returns nullptr only when there are no displays.
const juce::Displays::Display* displayFor (const juce::Displays& displays, juce::Point<float> point)
{
    const juce::Displays::Display* nearest = nullptr;
    float nearestDistance = 0.0f;

    for (const auto& display : displays.displays)
    {
        const auto area = display.totalArea.toFloat();
        if (area.contains (point))
            return &display;

        const float distance = area.getCentre().getDistanceFrom (point);
        if (nearest == nullptr || distance < nearestDistance)
        {
            nearest = &display;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Takes the point's offset inside the display's logical area, multiplies it by the display's scale
// and adds the display's physical top-left. For example, logical x 110 on a display starting at
// 100, with scale 2 and physical left 200, gives 200 + 10 * 2 = 220.
juce::Point<double> toPhysical (const juce::Displays::Display& display, juce::Point<float> logical)
{
    return { ((double) logical.x - display.totalArea.getX()) * display.scale + display.topLeftPhysical.x,
             ((double) logical.y - display.totalArea.getY()) * display.scale + display.topLeftPhysical.y };
}

// One edge of a stroked rectangle: the pixel boundary the stroke's outer side lies on, moved
// back to the stroke's centre line.
double strokeEdge (double value, double scale, double offset, int strokePixels, bool leadingEdge)
{
    // An odd-width stroke has its centre on a pixel centre, so e is 0.5. An even-width stroke has
    // its centre on a pixel boundary, so e is 0.
    const double e = (strokePixels % 2) != 0 ? 0.5 : 0.0;
    // The tolerance absorbs rounding error, so a value already on a whole pixel is not pushed a
    // whole pixel further by ceil or floor.
    const auto nearWhole = [] (double v) { return std::abs (v - std::round (v)) <= 0.000001; };

    double p = value * scale + offset;
    if (nearWhole (p))
        p = std::round (p);

    // The stroke's outer side ends up on ceil(p) for a leading edge and on floor(p) for a trailing
    // edge, so the stroke lies inside the rectangle. For a 1 px leading edge at p = 10.3: q =
    // 10.3, ceil gives 11, and 11.5 is returned, covering pixel 11. For a 2 px leading edge at the
    // same p: q = 11.3, ceil gives 12, and 12 is returned, covering pixels 11 and 12.
    double q = leadingEdge ? p + strokePixels / 2.0 - e : p - strokePixels / 2.0 - e;
    q = nearWhole (q) ? std::round (q) : (leadingEdge ? std::ceil (q) : std::floor (q));
    // Converts the physical position back to design units.
    return (q + e - offset) / scale;
}
} // namespace

// Both wrappers share mapChannels and differ only in direction.
juce::Colour brighterBy (juce::Colour c, float k) { return mapChannels (c, k, true); }
juce::Colour darkerBy (juce::Colour c, float k) { return mapChannels (c, k, false); }

//==============================================================================
PixelSnapTransform measurePixelSnapTransform (const juce::Component& editor)
{
    const auto mapping = CanvasLayout::mappingFor (editor);
    const double s = (double) mapping.scale;
    const double ox = (double) mapping.offsetX;
    const double oy = (double) mapping.offsetY;
    // The floor keeps the probe step below from being zero when the canvas mapping has no scale.
    const double sPrime = juce::jmax (s, 0.01);
    const double approximateScale =
        juce::jmax (0.1, (double) juce::Component::getApproximateScaleFactorForComponent (&editor));

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Point<float> p0 { (float) ox, (float) oy };
    // Three points are mapped to physical pixels through global coordinates: the design origin,
    // and the points one design unit to its right and below it. Because of this, any transform on
    // the editor and the display's own scale both appear in the measured distances.
    const auto global0 = editor.localPointToGlobal (p0);

    PixelSnapTransform t;
    if (const auto* display = displayFor (displays, global0))
    {
        const auto physical0 = toPhysical (*display, global0);
        const auto physical1 = toPhysical (*display, editor.localPointToGlobal (p0 + juce::Point<float> ((float) sPrime, 0.0f)));
        const auto physical2 = toPhysical (*display, editor.localPointToGlobal (p0 + juce::Point<float> (0.0f, (float) sPrime)));

        double dx = std::abs (physical1.x - physical0.x);
        double dy = std::abs (physical2.y - physical0.y);
        // When a probe distance is near zero, the component's approximate scale times the canvas
        // scale is used for both axes instead.
        if (dx < 0.0001 || dy < 0.0001)
            dx = dy = approximateScale * sPrime;

        // The floors keep the later divisions by these scales finite.
        t.scaleX = juce::jmax (dx, 0.01);
        t.scaleY = juce::jmax (dy, 0.01);
        // With this offset, a design coordinate d maps to the physical position d * scale +
        // offset.
        t.offsetX = physical0.x;
        t.offsetY = physical0.y;
    }
    else
    {
        // No display (headless): the component's own scale stands in for the display's.
        t.scaleX = t.scaleY = juce::jmax (approximateScale * sPrime, 0.01);
        t.offsetX = ox * approximateScale;
        t.offsetY = oy * approximateScale;
    }
    return t;
}

// Each corner is snapped on its own, and the size is taken from the snapped corners. The far edges
// are summed in double before snapping. For example, with scale 2 and offset 0, x = 10.3 gives p =
// 20.6, floor 20, and (20.5) / 2 = 10.25.
juce::Rectangle<float> snapRectToPixelCentres (const PixelSnapTransform& t, juce::Rectangle<float> rect)
{
    const float x = snapX (t, rect.getX());
    const float y = snapY (t, rect.getY());
    const float right = snapX (t, (double) rect.getX() + rect.getWidth());
    const float bottom = snapY (t, (double) rect.getY() + rect.getHeight());
    return { x, y, juce::jmax (right - x, 0.0f), juce::jmax (bottom - y, 0.0f) };
}

// Each edge goes through strokeEdge. A rectangle too small to hold the stroke inside it gets a
// size clamped to zero.
juce::Rectangle<float> snapRectForStroke (const PixelSnapTransform& t, juce::Rectangle<float> rect, int strokePixels)
{
    const double left = strokeEdge (rect.getX(), t.scaleX, t.offsetX, strokePixels, true);
    const double top = strokeEdge (rect.getY(), t.scaleY, t.offsetY, strokePixels, true);
    const double right = strokeEdge ((double) rect.getX() + rect.getWidth(), t.scaleX, t.offsetX, strokePixels, false);
    const double bottom =
        strokeEdge ((double) rect.getY() + rect.getHeight(), t.scaleY, t.offsetY, strokePixels, false);
    return { (float) left, (float) top, (float) juce::jmax (right - left, 0.0), (float) juce::jmax (bottom - top, 0.0) };
}

void drawSnappedLine (juce::Graphics& g, const PixelSnapTransform& t, float x1, float y1, float x2, float y2,
                      float thickness)
{
    // Only the end points are snapped; the thickness stays in design units as given.
    g.drawLine (snapX (t, x1), snapY (t, y1), snapX (t, x2), snapY (t, y2), thickness);
}

//==============================================================================
void fillPathWithinItsBounds (juce::Graphics& g, const juce::Path& path)
{
    // An empty path draws nothing and leaves the clip untouched.
    if (path.isEmpty())
        return;

    // Saving the state makes the clip reduction end when this call returns.
    const juce::Graphics::ScopedSaveState saved (g);
    // The bounds are grown by 2 units and rounded out to whole units to give the margin.
    // reduceClipRegion returns false when nothing of the clip is left, and then no fill is made.
    if (g.reduceClipRegion (path.getBounds().expanded (2.0f).getSmallestIntegerContainer()))
        g.fillPath (path);
}

void strokePathWithinItsBounds (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    // The outline as Graphics::strokePath makes it. Making it is a good part of a curve's cost,
    // so the outlines of the last few curves are kept: a curve that has not moved since the last
    // paint is not stroked again (message thread only).
    struct Outline
    {
        juce::Path path;
        juce::PathStrokeType type { 0.0f };
        float accuracy = 0.0f;
        juce::Path stroke;
    };
    // These statics are shared by every call and form a ring of 12 outlines. next is the slot
    // written after the eleven newer ones, so a thirteenth distinct curve overwrites the first.
    static std::array<Outline, 12> outlines;
    static size_t next = 0;

    // The accuracy follows the physical pixel scale, so the same curve painted at another scale is
    // stroked again rather than reusing a coarser or finer outline.
    const float accuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The search is linear and needs all three of accuracy, stroke type and path to match. A hit
    // fills the stored outline instead of stroking.
    for (const auto& outline : outlines)
        if (outline.accuracy == accuracy && outline.type == type && outline.path == path)
            return fillPathWithinItsBounds (g, outline.stroke);

    auto& outline = outlines[next];
    next = (next + 1) % outlines.size();
    outline.path = path;
    outline.type = type;
    outline.accuracy = accuracy;
    // Emptied so that the entry holds only the new outline.
    outline.stroke.clear();
    // The empty transform strokes the path in its own coordinates, at the physical pixel scale's
    // accuracy.
    type.createStrokedPath (outline.stroke, path, {}, accuracy);
    fillPathWithinItsBounds (g, outline.stroke);
}

//==============================================================================
void fillDepthPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour topLeftColour,
                     juce::Colour bottomRightColour, juce::Colour outlineColour, float shadowAmount, float edgeAmount)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // One unit smaller than the panel, with a floor of zero, for the shadow rectangles.
    const float innerW = juce::jmax (w - 1.0f, 0.0f), innerH = juce::jmax (h - 1.0f, 0.0f);

    // The wide soft shadow sits 2.5 lower and spreads 1.5 past each side at 34% of shadowAmount.
    // The tighter one below it sits 1.9 lower at the full amount.
    g.setColour (colourAt (juce::Colours::black, 0.34f * shadowAmount));
    g.fillRoundedRectangle ({ x - 1.5f, y + 2.5f, innerW + 4.0f, innerH + 2.0f }, cornerSize + 2.0f);
    g.setColour (colourAt (juce::Colours::black, shadowAmount));
    g.fillRoundedRectangle ({ x + 0.5f, y + 1.9f, innerW, innerH }, cornerSize);

    g.setGradientFill (juce::ColourGradient (topLeftColour, x, y, bottomRightColour, x + w, y + h, false));
    g.fillRoundedRectangle (area, cornerSize);

    // The edge lines stop 6 or 7 units short of the corners so they stay clear of the rounding.
    g.setColour (colourAt (juce::Colours::black, 0.16f * edgeAmount));
    g.drawLine (x + 6.0f, y + 1.0f, x + w - 6.0f, y + 1.0f, 0.65f);
    g.drawLine (x + 1.0f, y + 6.0f, x + 1.0f, y + h - 6.0f, 0.55f);

    g.setColour (colourAt (juce::Colours::white, 0.03f * edgeAmount));
    g.drawLine (x + 7.0f, y + h - 1.0f, x + w - 7.0f, y + h - 1.0f, 0.55f);
    g.drawLine (x + w - 1.0f, y + 7.0f, x + w - 1.0f, y + h - 7.0f, 0.5f);

    g.setColour (outlineColour);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

void drawFilterIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool highPass)
{
    const float x = area.getX();
    // centre is 8 below the top, and the two levels lie 5 above and below it. Since y grows
    // downward, the high-pass shape starts low and ends high.
    const float centre = area.getY() + 8.0f;
    const float start = highPass ? centre + 5.0f : centre - 5.0f;
    const float end = highPass ? centre - 5.0f : centre + 5.0f;

    juce::Path shape;
    // A flat run of 5.5, a slope 12 wide, then a flat run to 25.
    shape.startNewSubPath (x, start);
    shape.lineTo (x + 5.5f, start);
    shape.lineTo (x + 17.5f, end);
    shape.lineTo (x + 25.0f, end);

    g.setColour (colour);
    g.strokePath (shape, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
void drawSwitchBody (juce::Graphics& g, const PixelSnapTransform& t, juce::Rectangle<float> area,
                     juce::Colour accent, bool on, float animation, const SwitchBoxStyle& style)
{
    const float a = juce::jlimit (0.0f, 1.0f, animation);
    // The on state gets a 2 px outline; both the box snapping and the stroke width use this value.
    const int strokePixels = on ? 2 : 1;
    const auto box = snapRectForStroke (t, area, strokePixels);
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    const float innerW = juce::jmax (w - 1.0f, 0.0f), innerH = juce::jmax (h - 1.0f, 0.0f);
    const juce::Rectangle<float> inset { x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) };

    // The shadow grows from 0.038 at animation 0 to 0.055 at animation 1.
    const float shadow = 0.017f * a + 0.038f;
    g.setColour (colourAt (juce::Colours::black, 0.34f * shadow));
    g.fillRoundedRectangle ({ x - 1.5f, y + 2.5f, innerW + 4.0f, innerH + 2.0f }, 6.0f);
    g.setColour (colourAt (juce::Colours::black, shadow));
    g.fillRoundedRectangle ({ x + 0.5f, y + 1.9f, innerW, innerH }, 4.0f);

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xFA081411), x, y, juce::Colour (0xFA030706), x + w, y + h, false));
    g.fillRoundedRectangle (box, 4.0f);

    // The tint is skipped while it would be all but invisible.
    if (a > 0.001f)
    {
        g.setColour (colourAt (accent, style.tintAlpha * a));
        g.fillRoundedRectangle (inset, 3.0f);
    }

    // The edge runs from 0.42 to 0.58 with the animation.
    const float edge = 0.16f * a + 0.42f;
    g.setColour (colourAt (juce::Colours::black, 0.18f * edge));
    g.drawRoundedRectangle (inset, 3.0f, 0.65f);
    g.setColour (colourAt (juce::Colours::white, 0.03f * edge));
    g.drawLine (x + 4.0f, y + 1.0f, x + w - 4.0f, y + 1.0f, 0.55f);

    // With the style's defaults, the outline alpha goes from 0.4 when off to 0.9 when fully on.
    g.setColour (colourAt (accent, style.outlineSlope * a + style.outlineBase));
    // The width is strokePixels physical pixels, turned into design units, which matches the
    // snapping of box.
    g.drawRoundedRectangle (box, 4.0f, (float) strokePixels * physicalPixel (t));
}

void drawSwitchLabel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                      juce::Colour labelMix, bool on, bool hovered, float animation, const SwitchBoxStyle& style)
{
    const float a = juce::jlimit (0.0f, 1.0f, animation);
    // A hovered label uses the style's alpha only when that alpha is non-negative. Otherwise the
    // alpha runs from 0.56 to 0.88 with the animation.
    const float alpha = hovered && style.hoveredLabelAlpha >= 0.0f ? style.hoveredLabelAlpha : 0.32f * a + 0.56f;
    const bool bold = style.boldWhenOn ? on : a > 0.5f;

    g.setColour (colourAt (Theme::primaryText.interpolatedWith (labelMix, a), alpha));
    g.setFont (makeUIFont (8.8f, bold, 0.06f));
    g.drawText (label, area, juce::Justification::centred, false);
}

//==============================================================================
SliderTrack sliderTrackOf (const juce::Component& editor, const juce::Slider& slider)
{
    const float width = (float) slider.getWidth();
    // The track is inset by this fraction of the width on both sides, and its length is kept at
    // least 1 unit.
    const float inset = width * 0.04477612f;
    const float middle = (float) slider.getHeight() / 2.0f;

    const auto mapping = CanvasLayout::mappingFor (editor);
    // Points are mapped from the slider to the editor, then to design units. y is averaged, so a
    // slight tilt from the mapping does not pick one end.
    const auto start = mapping.toDesign (editor.getLocalPoint (&slider, juce::Point<float> (inset, middle)));
    const auto end = mapping.toDesign (
        editor.getLocalPoint (&slider, juce::Point<float> (inset + juce::jmax (width - 2.0f * inset, 1.0f), middle)));

    return { start.x, end.x, (start.y + end.y) / 2.0f };
}

void drawSlider (juce::Graphics& g, const PixelSnapTransform& t, const SliderTrack& track, const SliderLook& look)
{
    const float j = track.y;
    const float length = track.endX - track.startX;
    const float pixel = physicalPixel (t);
    // Never thinner than one physical pixel, so the track cannot vanish at small scales.
    const float lineThickness = juce::jmax (1.1f, pixel);

    g.setColour (look.track);
    drawSnappedLine (g, t, track.startX, j, track.endX, j, lineThickness);

    // i runs 0..16, giving 17 ticks. Every fourth tick (0, 4, 8, 12, 16) is major, making 5 tall
    // ticks 12 high and 12 short ticks 6 high, each one physical pixel thick.
    for (int i = 0; i <= 16; ++i)
    {
        const bool major = i % 4 == 0;
        const float x = track.startX + length * (float) i / 16.0f;
        const float halfHeight = major ? 6.0f : 3.0f;
        g.setColour (colourAt (Theme::primaryText, major ? 0.2f : 0.12f));
        drawSnappedLine (g, t, x, j - halfHeight, x, j + halfHeight, pixel);
    }

    // The marker is 20 units tall at position times the track length; position is used as given.
    const float x = track.startX + length * look.position;
    g.setColour (look.marker);
    drawSnappedLine (g, t, x, j - 10.0f, x, j + 10.0f, lineThickness);

    g.setColour (colourAt (juce::Colours::black, 0.18f));
    // The shadow is centred 2.2 below the dot, and the dot has radius 5 about (x, j).
    g.fillEllipse (x - 5.8f, j - 3.6f, 11.6f, 11.6f);

    g.setGradientFill (juce::ColourGradient (look.dotStart, x - 3.8f, j - 4.8f, look.dotEnd, x + 4.2f, j + 5.2f, false));
    g.fillEllipse (x - 5.0f, j - 5.0f, 10.0f, 10.0f);

    g.setColour (colourAt (juce::Colours::white, look.highlightAlpha));
    g.fillEllipse (x - 2.8f, j - 3.2f, 3.0f, 2.0f);
}

//==============================================================================
juce::String formatHalfDb (float value)
{
    // Rounds to the nearest half, with halves going away from zero. For example, 1.25 gives 2.5,
    // then 3, then 1.5; -0.2 gives -0.4, then -0, then -0.
    float v = std::round (2.0f * value) * 0.5f; // half away from zero
    // Anything that rounds to zero becomes exactly zero and is shown as +0.
    if (std::abs (v) < 0.0001f)
        v = 0.0f;

    // Negative values get their minus sign from the number's own text.
    const juce::String sign = v >= 0.0f ? "+" : "";
    // A half step keeps one decimal, so 1.5 becomes "+1.5". A whole step is printed as an integer,
    // so -2 becomes "-2".
    if (std::abs (v - std::round (v)) >= 0.0001f)
        return sign + juce::String (v, 1);
    return sign + juce::String ((int) std::round (v));
}
