// The editor's base layer and window images, and which of its areas a repaint must redraw
// (see CanvasCache.h).

#include "editor/CanvasCache.h"

#include "editor/CanvasLayout.h"
#include "editor/PluginEditor.h"
#include "editor/paint/Drawing.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// Pixels copied as they are between two images of one format: `area` of `to`, from the same
// place in `from` or from `from`'s top left.
void copyPixels (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area, bool fromTopLeft = false)
{
    const auto source = fromTopLeft ? area.withZeroOrigin() : area;
    const juce::Image::BitmapData in (from, source.getX(), source.getY(), source.getWidth(), source.getHeight());
    juce::Image::BitmapData out (to, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                 juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (out.getLinePointer (y), in.getLinePointer (y), (size_t) (area.getWidth() * in.pixelStride));
}
} // namespace

CanvasCache::CanvasCache (KorvalentAudioProcessorEditor& editorToCache) : editor (editorToCache) {}

bool CanvasCache::BaseInputs::operator== (const BaseInputs& other) const
{
    return width == other.width && height == other.height && analyserOn == other.analyserOn
           && std::equal (std::begin (snap), std::end (snap), std::begin (other.snap));
}

CanvasCache::BaseInputs CanvasCache::currentBaseInputs() const
{
    const auto t = measurePixelSnapTransform (editor);
    return { editor.getWidth(), editor.getHeight(), { t.scaleX, t.scaleY, t.offsetX, t.offsetY },
             editor.processorRef.perceptualTruthEnabled.load (std::memory_order_relaxed) };
}

juce::Rectangle<int> CanvasCache::editorArea (juce::Rectangle<float> designArea) const
{
    return CanvasLayout::mappingFor (editor).toWindow (designArea).getIntersection (editor.getLocalBounds());
}

juce::RectangleList<int> CanvasCache::changedAreas (const LiveAreaKeys::Keys& keys) const
{
    juce::RectangleList<int> areas;
    for (size_t i = 0; i < keys.keys.size(); ++i)
        if (keys.keys[i] != paintedKeys.keys[i])
            areas.add (editorArea (keys.areas[i]));
    return areas;
}

//==============================================================================
bool CanvasCache::invalidateAll()
{
    return passOnWhatChanged (editor.getLocalBounds());
}

bool CanvasCache::invalidate (const juce::Rectangle<int>& area)
{
    return passOnWhatChanged (area);
}

bool CanvasCache::passOnWhatChanged (juce::Rectangle<int> askedFor)
{
    if (passingOn)
        return true;

    // The window is brought up to date from the keys when it is painted, so whatever was asked
    // for, only the areas whose keys moved can show anything new: just those are passed on, or
    // the whole editor when the base layer or what covers the whole canvas changed.
    const juce::ScopedValueSetter<bool> passing (passingOn, true);
    const auto wholeEditor = [this, askedFor]
    {
        if (askedFor == editor.getLocalBounds())
            return true;
        editor.repaint();
        return false;
    };

    if (! windowValid || ! (currentBaseInputs() == baseInputs))
    {
        windowValid = false;
        return wholeEditor();
    }

    const auto keys = LiveAreaKeys::compute (editor);
    if (keys.wholeCanvas != paintedKeys.wholeCanvas)
        return wholeEditor();

    for (const auto& area : changedAreas (keys))
        editor.repaint (area);

    return false;
}

void CanvasCache::releaseResources()
{
    base = {};
    window = {};
    windowValid = false;
}

//==============================================================================
void CanvasCache::paint (juce::Graphics& g)
{
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto changed = bringUpToDate (scale);

    // An area that changed without asking (a control set without notification) reaches the
    // window with its next paint.
    const auto asked = g.getClipBounds();
    {
        const juce::ScopedValueSetter<bool> passing (passingOn, true);
        for (const auto& area : changed)
            if (! asked.contains (area))
                editor.repaint (area);
    }

    g.drawImageTransformed (window, juce::AffineTransform::scale (1.0f / scale), false);

    if (mismatchReport != nullptr && ! checking)
        checkWindow (scale, changed);
}

juce::RectangleList<int> CanvasCache::bringUpToDate (float scale)
{
    const auto deviceBounds = (editor.getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();

    if (window.getBounds() != deviceBounds || scale != imageScale)
    {
        window = juce::Image (juce::Image::ARGB, deviceBounds.getWidth(), deviceBounds.getHeight(), false,
                              juce::SoftwareImageType());
        imageScale = scale;
        windowValid = false;
    }

    if (const auto inputs = currentBaseInputs(); ! (inputs == baseInputs) || base.getBounds() != deviceBounds)
    {
        baseInputs = inputs;
        repaintBase (scale);
        windowValid = false;
    }

    juce::RectangleList<int> changed;
    const auto keys = LiveAreaKeys::compute (editor);
    if (! windowValid || keys.wholeCanvas != paintedKeys.wholeCanvas)
        changed = editor.getLocalBounds();
    else
        changed = changedAreas (keys);

    paintedKeys = keys;
    windowValid = true;
    repaintAreas (changed, scale);
    return changed;
}

//==============================================================================
void CanvasCache::checkOutsideAWindow (float scale)
{
    if (mismatchReport == nullptr || checking)
        return;

    const juce::ScopedValueSetter<bool> inCheck (checking, true);
    const auto redrawn = bringUpToDate (juce::jmax (0.01f, scale));
    checkWindow (imageScale, redrawn);
}

void CanvasCache::checkWindow (float scale, const juce::RectangleList<int>& redrawn)
{
    const juce::ScopedValueSetter<bool> inCheck (checking, true);
    ++checkCount;

    juce::Image direct (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (direct);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }
    lastDirectPaint = direct;

    const juce::Image::BitmapData shown (window, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData reference (direct, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (shown.width * shown.pixelStride);

    // Each differing pixel counted in every live area whose device rectangle holds it.
    std::array<juce::Rectangle<int>, LiveAreaKeys::areaCount> deviceAreas;
    for (size_t i = 0; i < deviceAreas.size(); ++i)
        deviceAreas[i] = (editorArea (paintedKeys.areas[i]).toFloat() * scale).getSmallestIntegerContainer();

    std::array<int, LiveAreaKeys::areaCount> inArea {};
    int differing = 0, outsideEveryArea = 0;
    juce::Point<int> first;
    for (int y = 0; y < shown.height; ++y)
    {
        if (std::memcmp (shown.getLinePointer (y), reference.getLinePointer (y), rowBytes) == 0)
            continue;

        for (int x = 0; x < shown.width; ++x)
        {
            if (shown.getPixelColour (x, y) == reference.getPixelColour (x, y))
                continue;
            if (differing++ == 0)
                first = { x, y };

            bool inSome = false;
            for (size_t i = 0; i < deviceAreas.size(); ++i)
                if (deviceAreas[i].contains (x, y))
                {
                    ++inArea[i];
                    inSome = true;
                }
            if (! inSome)
                ++outsideEveryArea;
        }
    }

    if (differing == 0)
        return;

    juce::String description;
    description << "canvas cache: " << differing << " pixels of the window differ from a direct paint of the same state"
                << " (device scale " << scale << ", " << shown.width << " x " << shown.height << ")";
    for (size_t i = 0; i < inArea.size(); ++i)
        if (inArea[i] > 0)
            description << "\n  " << paintedKeys.names[i] << ": " << inArea[i] << " pixels, "
                        << (redrawn.intersects (editorArea (paintedKeys.areas[i]))
                                ? "redrawn in this paint"
                                : "kept from an earlier paint (its key did not move)");
    if (outsideEveryArea > 0)
        description << "\n  outside every live area (the base layer): " << outsideEveryArea << " pixels";
    description << "\n  first at device " << first.toString() << ": shown "
                << shown.getPixelColour (first.x, first.y).toDisplayString (true) << ", direct "
                << reference.getPixelColour (first.x, first.y).toDisplayString (true);
    mismatchReport (description);
}

void CanvasCache::repaintBase (float scale)
{
    base = juce::Image (juce::Image::ARGB, window.getWidth(), window.getHeight(), false, juce::SoftwareImageType());
    juce::Graphics g (base);
    g.addTransform (juce::AffineTransform::scale (scale));

    const juce::ScopedNoDenormals noDenormals;
    editor.pixelSnapTransform = measurePixelSnapTransform (editor);
    editor.paintCanvas (g, KorvalentAudioProcessorEditor::PaintLayers::base);
}

void CanvasCache::repaintAreas (const juce::RectangleList<int>& areas, float scale)
{
    // One area at a time, so that each painter's clip test sees that area alone. Where a clip
    // cuts a shape, the renderer does not give the pixels beside the cut what a direct paint
    // gives them: on the right a last column of 255/256 coverage, on the left a first pixel
    // blended on its own rather than as part of its run (one level apart where the coverage is
    // partial). So each area is drawn with a column to spare on either side, and those columns
    // are put back as they were afterwards. The images keep the window's origin: a shifted
    // origin would change a gradient's rounding.
    for (const auto& area : areas)
    {
        const auto device = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (window.getBounds());
        if (device.isEmpty())
            continue;

        const auto withSpares = device.expanded (1, 0).getIntersection (window.getBounds());
        const juce::Rectangle<int> spares[] { withSpares.withRight (device.getX()), withSpares.withLeft (device.getRight()) };
        juce::Image kept[2];
        for (size_t i = 0; i < 2; ++i)
            if (! spares[i].isEmpty())
                kept[i] = window.getClippedImage (spares[i]).createCopy();

        copyPixels (base, window, withSpares);
        {
            juce::Graphics g (window);
            g.reduceClipRegion (withSpares);
            g.addTransform (juce::AffineTransform::scale (scale));

            pass = { window, scale, withSpares };
            const juce::ScopedValueSetter<bool> overBase (paintingOverBase, true);
            editor.paintEntireComponent (g, true);
        }

        for (size_t i = 0; i < 2; ++i)
            if (kept[i].isValid())
                copyPixels (kept[i], window, spares[i], true);
    }
    pass = {};
}
