// The fills that reduce the clip to the shape's own bounds first must give the renderer's pixels
// exactly: the graph's busiest curves and gap regions, stroked and filled both ways at several
// canvas scales inside the plot's clip, come out identical.

#include <gtest/gtest.h>

#include "BusiestGraphScene.h"

#include "editor/graph/GraphPaths.h"
#include "editor/paint/Drawing.h"

#include <cstring>

namespace
{
using namespace GraphPaths;

// Paints the busiest scene's strokes and fills at a given scale, using either the plain Graphics
// calls or the bounds-reducing helpers. Two calls with the same scale differ only in that choice.
juce::Image paintShapes (float scale, bool withinBounds)
{
    korvalent::KorvalentVisualEqState state;
    editortest::TruthArrays truth;
    editortest::fillBusiestGraphScene (state, truth);
    const auto& sliders = editortest::busiestSliderGainsDb;

    const juce::Path strokes[] { makeBassCurvePath (plotArea, state, state.bandGainDb[0]),
                                 makeHighCurvePath (plotArea, state, sliders[3]),
                                 makeActualBandContributionPath (plotArea, state, 2),
                                 makeNominalPeakContributionPath (plotArea, sliders[2], state.midCentreHz, 1.1f,
                                                                  state.sampleRate, state.eqBlendValue) };
    const juce::Path fills[] { makeBassGapFillPath (plotArea, state, sliders[0]),
                               makeHighGapFillPath (plotArea, state, sliders[3]),
                               makePeakDynamicFillPath (plotArea, state, 2, sliders[1], state.lowMidCentreHz, 0.8f) };

    // The size rounds up, so a scale of 1.37 gives 1233 by 768 pixels (560 x 1.37 = 767.2).
    juce::Image image (juce::Image::ARGB, (int) std::ceil (900.0f * scale), (int) std::ceil (560.0f * scale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF010403));
    g.addTransform (juce::AffineTransform::scale (scale));
    // The clip is in design units after the transform, so the helpers reduce the clip inside a
    // clip that already exists.
    g.reduceClipRegion (juce::Rectangle<int> (58, 77, 810, 229));

    // Widths from thick down to below one pixel test both wide outlines and hairline coverage.
    for (const auto width : { 5.0f, 1.25f, 0.72f })
        for (const auto& path : strokes)
        {
            const juce::PathStrokeType type (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            // A translucent colour makes overlapping shapes blend, so any change in coverage shows
            // up in the pixels.
            g.setColour (juce::Colour (0x60E28522));
            if (withinBounds)
                strokePathWithinItsBounds (g, path, type);
            else
                g.strokePath (path, type);
        }

    for (const auto& path : fills)
    {
        g.setColour (juce::Colour (0x4026D6D5));
        if (withinBounds)
            fillPathWithinItsBounds (g, path);
        else
            g.fillPath (path);
    }
    return image;
}
} // namespace

TEST (FillWithinBounds, GivesTheRenderersOwnPixels)
{
    // 1.37 puts the shape edges off the pixel grid, unlike the round scales.
    for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f, 1.37f })
    {
        SCOPED_TRACE (scale);
        const auto direct = paintShapes (scale, false);
        const auto bounded = paintShapes (scale, true);
        const juce::Image::BitmapData a (direct, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (bounded, juce::Image::BitmapData::readOnly);

        int differingRows = 0;
        for (int y = 0; y < a.height; ++y)
            differingRows += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0;
        EXPECT_EQ (differingRows, 0);
    }
}
