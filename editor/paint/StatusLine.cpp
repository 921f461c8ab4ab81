// The header's status line: which text it shows and how it is painted.

#include "editor/paint/Painters.h"

#include "editor/EmbeddedAssets.h"
#include "editor/paint/Drawing.h"

juce::String statusLineText (const KorvalentAudioProcessorEditor& editor)
{
    // An empty message with ticks left falls through to the standing texts.
    if (editor.statusTicks >= 1 && editor.statusMessage.isNotEmpty())
        return editor.statusMessage;
    if (editor.copyMode)
        return "COPY -> SELECT SLOT";
    if (editor.resetArmed)
        return "RESET?";

    const juce::String letter = juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 3, editor.lastActiveSlot)));
    if (editor.lastSlotModified)
        return letter + (editor.lastAutoSavePending ? " SAVING" : " MODIFIED");
    return "SLOT " + letter;
}

void paintStatusLine (juce::Graphics& g, const KorvalentAudioProcessorEditor& editor)
{
    const bool attention = editor.copyMode || editor.resetArmed || editor.statusTicks > 0;
    g.setColour (attention ? colourAt (Theme::amber, 0.92f) : colourAt (Theme::primaryText, 0.78f));
    g.setFont (makeUIFont (8.0f, false, 0.0f));
    g.drawText (statusLineText (editor), juce::Rectangle<float> (550.0f, 32.0f, 180.0f, 16.0f),
                juce::Justification::centredLeft, false);
}
