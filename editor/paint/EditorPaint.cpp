// The order of everything the editor draws, and the bypass veil above its children.

#include "editor/PluginEditor.h"

#include "editor/CanvasCache.h"
#include "editor/CanvasLayout.h"
#include "editor/DisplayReaders.h"
#include "editor/paint/Drawing.h"
#include "editor/paint/Painters.h"

void KorvalentAudioProcessorEditor::paint (juce::Graphics& g)
{
    const juce::ScopedNoDenormals noDenormals;

    // Measured before anything is drawn; every snapping helper reads it during this paint.
    pixelSnapTransform = measurePixelSnapTransform (*this);

    // Over the cache's image of the base layer only the live layer is left to draw.
    auto* cache = dynamic_cast<CanvasCache*> (getCachedComponentImage());
    const bool overBase = cache != nullptr && cache->isPaintingOverBase();
    paintCanvas (g, overBase ? PaintLayers::live : PaintLayers::all);

    // In the tests, an editor that no window holds is painted straight into an image (a
    // snapshot); its cache is then checked in the same state.
    if (cache != nullptr && ! overBase && CanvasCache::isChecking() && getParentComponent() == nullptr
        && ! isOnDesktop())
        cache->checkOutsideAWindow (g.getInternalContext().getPhysicalPixelScaleFactor());
}

void KorvalentAudioProcessorEditor::paintCanvas (juce::Graphics& g, PaintLayers layers)
{
    if (paintsBase (layers))
        g.fillAll (juce::Colour (0xFF010403)); // the letterbox margins too

    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (CanvasLayout::mappingFor (*this).transform());

    paintShell (g, layers);
    paintGraph (g, layers);
    paintBandRows (g, *this, layers);
    if (paintsLive (layers))
        paintColourControl (g, *this);
    paintUtilityRow (g, layers);

    if (infoPopupOpen && paintsLive (layers))
        paintInfoPopup (g);
}

void KorvalentAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! DisplayReaders::readBypassed (processorRef))
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (CanvasLayout::mappingFor (*this).transform());
    g.setColour (colourAt (juce::Colour (0xFF030605), 0.5f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) CanvasLayout::designWidth,
                                        (float) CanvasLayout::designHeight));
}
