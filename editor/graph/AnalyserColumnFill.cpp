// Analyser columns filled straight into the window image (see AnalyserColumnFill.h).

#include "editor/graph/AnalyserColumnFill.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using juce::uint32;

// A pixel's 32 bits: 0xAARRGGBB, red and blue the even bytes, alpha and green the odd ones.
inline uint32 evenBytes (uint32 p) noexcept { return p & 0x00ff00ffu; }
// The alpha and green bytes shifted down into the same two 16-bit lanes, so each lane can be
// multiplied by up to 256 without spilling into the next.
inline uint32 oddBytes (uint32 p) noexcept { return (p >> 8) & 0x00ff00ffu; }
// After a lane multiply, the high byte of each 16-bit lane, which divides both lanes by 256 at
// once.
inline uint32 maskComponents (uint32 x) noexcept { return (x >> 8) & 0x00ff00ffu; }
// Saturates each lane at 255: a lane that reached 256 or more gives 1 from maskComponents, so
// 0x100 - 1 = 0xff is ORed in. For example, a lane of 300 (0x12c) becomes 0xff, while a lane of
// 200 ORs in 0x100, which the final mask drops.
inline uint32 clampComponents (uint32 x) noexcept { return (x | (0x01000100u - maskComponents (x))) & 0x00ff00ffu; }

// PixelARGB::blend (source), and with an extra alpha of 0..255.
inline uint32 blend (uint32 destination, uint32 source) noexcept
{
    // The source is taken as premultiplied, so its colour is added as it stands and only the
    // destination is scaled.
    auto rb = evenBytes (source);
    auto ag = oddBytes (source);
    // 256 minus the source alpha: a source alpha of 255 leaves the destination 1/256 of itself,
    // which the shift turns to 0, and a source alpha of 0 keeps it whole.
    const auto alpha = 0x100u - (ag >> 16);
    rb += maskComponents (evenBytes (destination) * alpha);
    ag += maskComponents (oddBytes (destination) * alpha);
    return clampComponents (rb) | (clampComponents (ag) << 8);
}

// The source is first scaled by extraAlpha / 256, alpha included, so the destination's weight
// follows the reduced alpha. For example, extraAlpha 128 with source alpha 255 gives alpha 127,
// and the destination keeps 129/256.
inline uint32 blend (uint32 destination, uint32 source, uint32 extraAlpha) noexcept
{
    auto rb = maskComponents (extraAlpha * evenBytes (source));
    auto ag = maskComponents (extraAlpha * oddBytes (source));
    const auto alpha = 0x100u - (ag >> 16);
    rb += maskComponents (evenBytes (destination) * alpha);
    ag += maskComponents (oddBytes (destination) * alpha);
    return clampComponents (rb) | (clampComponents (ag) << 8);
}

// Copies the pixel's raw 32 bits without reading it through a pointer of another type.
inline uint32 bitsOf (juce::PixelARGB p) noexcept
{
    uint32 bits;
    std::memcpy (&bits, &p, sizeof bits);
    return bits;
}

// Where in the colour table each device pixel of a linear gradient reads, as the renderer's
// linear gradient iterator places it.
struct LinearGradient
{
    LinearGradient (const juce::ColourGradient& gradient, const juce::AffineTransform& transform,
                    const juce::PixelARGB* colours, int numColours)
        : lookupTable (colours), numEntries (numColours)
    {
        auto p1 = gradient.point1;
        auto p2 = gradient.point2;

        if (! transform.isIdentity())
        {
            // p3 lies 100 units off the gradient line at p2. Snapping p2 back onto the transformed
            // p2-p3 line keeps the gradient's direction square to its bands after a skew or uneven
            // scale.
            auto p3 = juce::Line<float> (p2, p1).getPointAlongLine (0.0f, 100.0f);
            p1.applyTransform (transform);
            p2.applyTransform (transform);
            p3.applyTransform (transform);
            p2 = juce::Line<float> (p2, p3).findNearestPointTo (p1);
        }

        vertical = std::abs (p1.x - p2.x) < 0.001f;
        horizontal = std::abs (p1.y - p2.y) < 0.001f;

        if (vertical)
        {
            // Table entries per pixel in 20.12 fixed point. For example, 255 entries over y 0 to
            // 100 give 10445, so row 50 reads (50 * 10445) >> 12 = entry 127.
            scale = juce::roundToInt ((double) ((std::int64_t) numEntries << (int) numScaleBits) / (double) (p2.y - p1.y));
            start = juce::roundToInt (p1.y * (float) scale);
        }
        else if (horizontal)
        {
            scale = juce::roundToInt ((double) ((std::int64_t) numEntries << (int) numScaleBits) / (double) (p2.x - p1.x));
            start = juce::roundToInt (p1.x * (float) scale);
        }
        else
        {
            // For a slanted gradient, grad and yTerm let setY work out each row's starting offset.
            // After the multiply by scale, pixelAt only steps along x.
            grad = (p2.getY() - p1.y) / (double) (p1.x - p2.x);
            yTerm = p1.getY() - p1.x / grad;
            scale = juce::roundToInt ((double) ((std::int64_t) numEntries << (int) numScaleBits)
                                      / (yTerm * grad - (p2.y * grad - p2.x)));
            grad *= scale;
        }
    }

    // Must be called before pixelAt for each row. A vertical gradient reads its single colour for
    // the row here.
    void setY (int y) noexcept
    {
        if (vertical)
            linePixel = bitsOf (lookupTable[juce::jlimit (0, numEntries, (y * scale - start) >> (int) numScaleBits)]);
        else if (! horizontal)
            start = juce::roundToInt ((y - yTerm) * grad);
    }

    uint32 pixelAt (int x) const noexcept
    {
        return vertical ? linePixel
                        : bitsOf (lookupTable[juce::jlimit (0, numEntries, (x * scale - start) >> (int) numScaleBits)]);
    }

    const juce::PixelARGB* const lookupTable;
    const int numEntries;
    uint32 linePixel = 0;
    int start = 0, scale = 0;
    double grad = 0.0, yTerm = 0.0;
    bool vertical = false, horizontal = false;
    enum
    {
        numScaleBits = 12
    };
};

// The edge table's callbacks, as the renderer's gradient filler answers them.
struct ColumnWriter
{
    // Rows are written in the image's own coordinates, so the edge table must already lie within
    // the image bounds, as the constructor's clip ensures.
    const juce::Image::BitmapData& pixels;
    LinearGradient& gradient;
    uint32* line = nullptr;

    void setEdgeTableYPos (int y) noexcept
    {
        line = reinterpret_cast<uint32*> (pixels.getLinePointer (y));
        gradient.setY (y);
    }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        line[x] = blend (line[x], gradient.pixelAt (x), (uint32) alphaLevel);
    }

    void handleEdgeTablePixelFull (int x) const noexcept { line[x] = blend (line[x], gradient.pixelAt (x)); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto* destination = line + x;

        if (gradient.vertical)
        {
            // One colour along the row.
            const auto source = gradient.linePixel;
            // An alphaLevel of 0xff is full coverage and takes the plain blend. Anything less also
            // scales the source.
            if (alphaLevel < 0xff)
                for (int i = 0; i < width; ++i)
                    destination[i] = blend (destination[i], source, (uint32) alphaLevel);
            else
                for (int i = 0; i < width; ++i)
                    destination[i] = blend (destination[i], source);
            return;
        }

        for (int i = 0; i < width; ++i)
            destination[i] = alphaLevel < 0xff ? blend (destination[i], gradient.pixelAt (x + i), (uint32) alphaLevel)
                                               : blend (destination[i], gradient.pixelAt (x + i));
    }
};
} // namespace

//==============================================================================
void AnalyserColumnFill::DeviceTransform::add (const juce::AffineTransform& t)
{
    // Translations that are near enough to whole pixels are added to the integer offset. Anything
    // else turns the whole transform into a matrix from then on.
    if (onlyTranslated && t.isOnlyTranslation())
    {
        const auto tx = (int) (t.getTranslationX() * 256.0f);
        const auto ty = (int) (t.getTranslationY() * 256.0f);

        // In 24.8 fixed point, this passes only when bits 3 to 7 of the fraction are clear. For
        // example, 12.01 gives 3074 (0xc02) and adds 12, while 12.5 gives 3200 (0xc80) and does
        // not.
        if (((tx | ty) & 0xf8) == 0)
        {
            offset += juce::Point<int> (tx >> 8, ty >> 8);
            return;
        }
    }

    // The new transform is applied before what is already held, so the canvas transform comes
    // before the device scale.
    complex = with (t);
    onlyTranslated = false;
}

juce::AffineTransform AnalyserColumnFill::DeviceTransform::with (const juce::AffineTransform& userTransform) const
{
    return onlyTranslated ? userTransform.translated (offset) : userTransform.followedBy (complex);
}

AnalyserColumnFill::AnalyserColumnFill (juce::Image targetImage, float deviceScale, juce::Rectangle<int> passClip,
                                        const juce::AffineTransform& canvasTransform, juce::Rectangle<int> plotClip)
    : image (std::move (targetImage))
{
    transform.add (juce::AffineTransform::scale (deviceScale));
    transform.add (canvasTransform);

    const auto plotOnDevice = transform.onlyTranslated ? plotClip + transform.offset : plotClip.transformedBy (transform.complex);
    // passClip is intersected with the image bounds unconverted, so it must already be in device
    // pixels.
    clip = passClip.getIntersection (image.getBounds()).getIntersection (plotOnDevice);
}

bool AnalyserColumnFill::canFill() const noexcept
{
    // Mirroring counts as rotation here: any off-diagonal term or negative scale refuses the fill.
    const bool rotated = ! transform.onlyTranslated
                         && (transform.complex.mat01 != 0.0f || transform.complex.mat10 != 0.0f
                             || transform.complex.mat00 < 0.0f || transform.complex.mat11 < 0.0f);
    // Only the software renderer's pixels are repeated here; a native image (CoreGraphics on
    // macOS) is drawn by its own renderer.
    const bool software =
        image.isValid() && image.getPixelData()->createType()->getTypeID() == juce::SoftwareImageType().getTypeID();
    return ! rotated && software && image.getFormat() == juce::Image::ARGB;
}

void AnalyserColumnFill::fill (juce::Rectangle<float> area, const juce::ColourGradient& gradient) const
{
    if (clip.isEmpty())
        return;

    const auto onDevice = transform.onlyTranslated ? area + transform.offset.toFloat() : area.transformedBy (transform.complex);
    const auto clipped = clip.toFloat().getIntersection (onDevice);
    if (clipped.isEmpty())
        return;

    // The rectangle's edge table gives fractional coverage at its edges, which
    // handleEdgeTablePixel and handleEdgeTableLine apply as alphaLevel.
    juce::EdgeTable coverage (clipped);
    juce::RectangleList<int> outside (coverage.getMaximumBounds());
    // Whatever part of the table's bounds lies outside the integer clip is cut away, since the
    // float intersection alone may reach into the pixels around it.
    if (outside.subtract (juce::RectangleList<int> (clip)))
        for (const auto& r : outside)
            coverage.excludeRectangle (r);
    if (coverage.isEmpty())
        return;

    auto g2 = gradient;
    g2.multiplyOpacity (1.0f);
    // The half-pixel shift places the gradient as the renderer's own gradient fill does, so both
    // fills give the same pixels.
    auto t = transform.with ({}).translated (-0.5f, -0.5f);
    // A pure translation is folded into the gradient's points, leaving LinearGradient an identity
    // transform, which skips its perpendicular correction.
    if (t.isOnlyTranslation())
    {
        g2.point1.applyTransform (t);
        g2.point2.applyTransform (t);
        t = {};
    }

    juce::HeapBlock<juce::PixelARGB> lookupTable;
    const auto numEntries = g2.createLookupTable (t, lookupTable);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    // The highest index the clamp may reach, so positions past either end read the first or last
    // table entry.
    LinearGradient linear (g2, t, lookupTable, numEntries - 1);
    ColumnWriter writer { pixels, linear };
    coverage.iterate (writer);
}
