#pragma once

// The analyser's level columns written straight into the canvas cache's window image, with the
// pixels that Graphics::fillRect gives a rectangle under a linear ColourGradient, at a fraction
// of its cost. The renderer's gradient filler looks up the colour of every pixel and blends it
// through a general pixel interface; here a row of a vertical gradient takes one colour, blended
// along the row with the arithmetic inlined. Coverage, clipping and the colour table stay the
// renderer's own (JUCE's EdgeTable and ColourGradient); what is repeated is how its software
// renderer (JUCE 7.0.5) places the rectangle and the gradient on the device and blends a pixel.
// The cached-window tests compare the result with the renderer's direct paint pixel for pixel.

#include <juce_graphics/juce_graphics.h>

class AnalyserColumnFill
{
public:
    // Into `image` (ARGB, device pixels), painted at `deviceScale` with `canvasTransform` added
    // on top, within the device rectangle `passClip` and the design rectangle `plotClip`.
    AnalyserColumnFill (juce::Image image, float deviceScale, juce::Rectangle<int> passClip,
                        const juce::AffineTransform& canvasTransform, juce::Rectangle<int> plotClip);

    // False where the renderer would take another road (a rotated transform, an image that is
    // not ARGB or not a software image): the caller then fills through Graphics.
    bool canFill() const noexcept;

    // As Graphics::setGradientFill (gradient) then fillRect (area), area in design units.
    void fill (juce::Rectangle<float> area, const juce::ColourGradient& gradient) const;

private:
    // The user-to-device transform as the renderer keeps it: a whole-pixel offset while nothing
    // but such offsets were added, else an affine transform.
    struct DeviceTransform
    {
        bool onlyTranslated = true;
        juce::Point<int> offset;
        juce::AffineTransform complex;

        void add (const juce::AffineTransform& t);
        juce::AffineTransform with (const juce::AffineTransform& userTransform) const;
    };

    juce::Image image;
    DeviceTransform transform;
    juce::Rectangle<int> clip;
};
