#pragma once

// Drawing helpers every editor painter shares: the named colours, the colour arithmetic, the
// physical-pixel snapping that keeps hairlines on device pixels at any scale, the depth panel,
// the filter icon, the switch box and the stepped slider. All coordinates are design units of
// the 900 x 560 canvas; message thread only.

#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace Theme
{
inline const juce::Colour deepFill { 0xFF06100F };
inline const juce::Colour amber { 0xFFC47A36 };
inline const juce::Colour warmWhite { 0xFFF2EEE7 };
inline const juce::Colour primaryText { 0xFFD0C4B8 };
inline const juce::Colour neutralDark { 0xFF6F7570 };
inline const juce::Colour highBand { 0xFFE5495E };
inline const juce::Colour lowBand { 0xFFA6CE48 };
} // namespace Theme

//==============================================================================
// Colour c with its alpha replaced by round(255 a), a limited to 0..1.
inline juce::Colour colourAt (juce::Colour c, float a) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }

// Each channel v to 255 - (255 - v) / (1 + k), and to v / (1 + k), truncated; alpha kept.
juce::Colour brighterBy (juce::Colour c, float k);
juce::Colour darkerBy (juce::Colour c, float k);

//==============================================================================
using PixelSnapTransform = KorvalentAudioProcessorEditor::PixelSnapTransform;

// The design-to-physical-pixel mapping of a component painting the canvas at its current size.
PixelSnapTransform measurePixelSnapTransform (const juce::Component& editor);

// A design coordinate moved to the centre of the physical pixel it falls in.
inline float snapToPixelCentre (double value, double scale, double offset)
{
    double p = value * scale + offset;
    if (std::abs (p - std::round (p)) <= 0.000001)
        p = std::round (p);
    return (float) ((std::floor (p) + 0.5 - offset) / scale);
}

inline float snapX (const PixelSnapTransform& t, double x) { return snapToPixelCentre (x, t.scaleX, t.offsetX); }
inline float snapY (const PixelSnapTransform& t, double y) { return snapToPixelCentre (y, t.scaleY, t.offsetY); }

// Corners on pixel centres, so a 1 px outline covers whole pixels.
juce::Rectangle<float> snapRectToPixelCentres (const PixelSnapTransform& t, juce::Rectangle<float> rect);

// Edges placed so an outline of strokePixels (1 or 2) physical pixels covers whole pixels.
juce::Rectangle<float> snapRectForStroke (const PixelSnapTransform& t, juce::Rectangle<float> rect, int strokePixels);

// One physical pixel in design units.
inline float physicalPixel (const PixelSnapTransform& t)
{
    return (float) (1.0 / juce::jmax (0.01, (t.scaleX + t.scaleY) / 2.0));
}

// A line with both end points on pixel centres.
void drawSnappedLine (juce::Graphics& g, const PixelSnapTransform& t, float x1, float y1, float x2, float y2,
                      float thickness);

//==============================================================================
// Graphics::fillPath and strokePath build a shape's coverage table over the whole clip, however
// small the shape. With the clip first reduced to the shape's bounds, with a margin so that no
// pixel it touches is cut, the renderer gives the same pixels from a table the shape's size.
void fillPathWithinItsBounds (juce::Graphics& g, const juce::Path& path);
void strokePathWithinItsBounds (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);

//==============================================================================
// A raised rounded panel: two shadows, a diagonal gradient body, a dark top-left edge, a faint
// light bottom-right edge and an outline.
void fillDepthPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour topLeftColour,
                     juce::Colour bottomRightColour, juce::Colour outlineColour, float shadowAmount, float edgeAmount);

// A 25 x 16 filter shape at the area's position: rising (high-pass) or falling (low-pass).
void drawFilterIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool highPass);

//==============================================================================
// A switch: a box, then (by the caller) its icon, then its label. The band rows and the
// utility row differ only in these.
struct SwitchBoxStyle
{
    float tintAlpha = 0.045f;      // times the animation value
    float outlineBase = 0.4f;      // outline alpha = outlineBase + outlineSlope x animation
    float outlineSlope = 0.5f;
    bool boldWhenOn = false;       // the label is bold while on; else once the animation passes 0.5
    float hoveredLabelAlpha = -1.0f; // label alpha while hovered; negative: never different
};

// The box in area, snapped for a 2 px outline when on and 1 px when off; animation 0..1.
void drawSwitchBody (juce::Graphics& g, const PixelSnapTransform& t, juce::Rectangle<float> area,
                     juce::Colour accent, bool on, float animation, const SwitchBoxStyle& style);

// The label centred in area, primaryText mixed toward labelMix by the animation value.
void drawSwitchLabel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                      juce::Colour labelMix, bool on, bool hovered, float animation, const SwitchBoxStyle& style);

//==============================================================================
// The stepped slider: track, 17 ticks, marker and dot. Colours and position from the caller.
struct SliderLook
{
    juce::Colour track, marker, dotStart, dotEnd;
    float highlightAlpha = 0.12f;
    float position = 0.0f; // 0..1 along the track
};

// Where a slider's track lies on the canvas.
struct SliderTrack
{
    float startX = 0.0f, endX = 0.0f, y = 0.0f;
};

// The track of a slider component of the editor, in design units.
SliderTrack sliderTrackOf (const juce::Component& editor, const juce::Slider& slider);

void drawSlider (juce::Graphics& g, const PixelSnapTransform& t, const SliderTrack& track, const SliderLook& look);

//==============================================================================
// Half-dB steps with a sign and one decimal only where needed: +0, +1.5, -2.
juce::String formatHalfDb (float value);
