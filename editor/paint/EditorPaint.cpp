// The order of everything the editor draws, and the bypass veil above its children.

#include "editor/PluginEditor.h"

#include "editor/CanvasLayout.h"
#include "editor/DisplayReaders.h"
#include "editor/paint/Drawing.h"
#include "editor/paint/Painters.h"

void KorvalentAudioProcessorEditor::paint (juce::Graphics& g)
{
    const juce::ScopedNoDenormals noDenormals;

    // Measured before anything is drawn; every snapping helper reads it during this paint.
    pixelSnapTransform = measurePixelSnapTransform (*this);

    g.fillAll (juce::Colour (0xFF010403)); // the letterbox margins too

    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (CanvasLayout::mappingFor (*this).transform());

    paintShell (g);
    paintGraph (g);
    paintBandRows (g, *this);
    paintColourControl (g, *this);
    paintUtilityRow (g);

    if (infoPopupOpen)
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
