// STAND-INS for the editor's member functions still to come: the 33 ms poll and the painting.
// Each unit that builds one of these deletes its stand-in here. Until then paint draws the
// background, the canvas frame, the utility row and the info popup, so the canvas can be seen in
// place.

#include "editor/PluginEditor.h"

#include "editor/CanvasLayout.h"

// The poll.
void KorvalentAudioProcessorEditor::timerCallback() {}

// Painting.
void KorvalentAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF010403));

    // The physical grid as it is at a display scale of 1.
    const auto mapping = CanvasLayout::mappingFor (*this);
    pixelSnapTransform = { mapping.scale, mapping.scale, mapping.offsetX, mapping.offsetY };

    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (mapping.transform());
    g.setColour (juce::Colour (0xFF020605));
    g.fillRoundedRectangle ({ 12.0f, 12.0f, 876.0f, 536.0f }, 5.0f);
    g.setColour (juce::Colour (0x942D3935));
    g.drawRoundedRectangle ({ 12.5f, 12.5f, 875.0f, 535.0f }, 5.0f, 1.0f);

    paintUtilityRow (g);

    if (infoPopupOpen)
        paintInfoPopup (g);
}

void KorvalentAudioProcessorEditor::paintOverChildren (juce::Graphics&) {}
