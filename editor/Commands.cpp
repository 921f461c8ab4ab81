// What the editor's buttons do: memory slots with COPY and RESET, the three mode switches, the
// info popup with its backdrop, the website and the user manual; and the status messages that
// announce each of them. Message thread.

#include "editor/PluginEditor.h"

#include "editor/EmbeddedAssets.h"
#include "editor/ExternalLaunch.h"
#include "editor/StatusMessages.h"
#include "processor/PluginProcessor.h"

#include "KorvalentEmbeddedManual.h"

#include <utility>

namespace
{
// Parameters the RESET restores, in the order they are set, with their defaults. Master mode and
// bypass are not part of the sound a slot holds, so RESET leaves them alone.
struct ParameterDefault
{
    const char* id;
    float value;
};

constexpr ParameterDefault resetDefaults[] {
    { "bass", 0.0f },    { "lowMid", 0.0f },   { "mid", 0.0f },      { "high", 0.0f },
    { "colour", 0.0f },  { "eqBlend", 1.0f },  { "lowMidSmart", 0.0f }, { "midSmart", 0.0f },
    { "hpf", 0.0f },     { "lpf", 0.0f },      { "lowFocus", 0.0f }, { "autoMatch", 0.0f },
};

// A missing parameter is skipped; the others are still set.
void setWithGesture (juce::AudioProcessorValueTreeState& apvts, const char* id, float value)
{
    if (auto* parameter = apvts.getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

// Writes the embedded manual into a temporary file beside `target` and moves it into place only
// once the whole of it was written, so a failed write never replaces a file that was there.
void writeManual (const juce::File& target)
{
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream stream (temporary.getFile(), 8192);

        if (! stream.openedOk())
            return;

        const bool written = stream.write (KorvalentEmbeddedManual::pdfData, (size_t) KorvalentEmbeddedManual::pdfDataSize);
        stream.flush();

        if (! written || stream.getStatus().failed())
            return;
    }

    temporary.overwriteTargetFileWithTemporary();
}

bool isManualCacheCurrent (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() == (juce::int64) KorvalentEmbeddedManual::pdfDataSize;
}
} // namespace

//==============================================================================
void KorvalentAudioProcessorEditor::showStatusMessage (const juce::String& text, int ticks)
{
    statusMessage = text;
    statusTicks = juce::jmax (ticks, 0);
    repaint();
}

void KorvalentAudioProcessorEditor::showStatusMessage (const StatusMessages::Message& message)
{
    showStatusMessage (message.text, message.ticks);
}

void KorvalentAudioProcessorEditor::refreshSlotCache()
{
    lastActiveSlot = processorRef.activeMemorySlot.load (std::memory_order_relaxed);
    lastSlotModified = processorRef.isActiveMemorySlotModified();
    lastAutoSavePending = processorRef.memoryAutoSavePending.load (std::memory_order_relaxed);
}

void KorvalentAudioProcessorEditor::endSlotCommands()
{
    copyMode = false;
    resetArmed = false;
    resetArmTicks = 0;
    processorRef.memoryAutoSaveHold = false;
}

//==============================================================================
// Called for each change of a switch's on/off state, whether a click or the host made it; a
// message is due only when the state is not the one last announced.
void KorvalentAudioProcessorEditor::modeSwitchClicked (size_t which)
{
    using MessageFor = StatusMessages::Message (*) (bool);
    static constexpr MessageFor messages[] { StatusMessages::masteringMode, StatusMessages::lowFocus,
                                             StatusMessages::autoLevel };
    const bool isOn = modeSwitches()[which]->getToggleState();
    if (std::exchange (announcedModeSwitches[which], isOn) != isOn)
        showStatusMessage (messages[which] (isOn));
}

//==============================================================================
void KorvalentAudioProcessorEditor::slotButtonClicked (int slotIndex)
{
    const int index = juce::jlimit (0, 3, slotIndex);

    if (copyMode)
    {
        processorRef.storeCurrentToMemorySlot (index);
        refreshSlotCache();
        endSlotCommands();
        showStatusMessage (StatusMessages::copiedTo (index));
    }
    else
    {
        processorRef.recallMemorySlot (index);
        refreshSlotCache();
        endSlotCommands();
        showStatusMessage (StatusMessages::recalled (index));
    }

    repaint();
}

void KorvalentAudioProcessorEditor::copyClicked()
{
    copyMode = ! copyMode;
    resetArmed = false;
    resetArmTicks = 0;

    // The active slot's auto-save waits while COPY is armed.
    processorRef.memoryAutoSaveHold = copyMode;

    statusMessage = {};
    statusTicks = 0;
    repaint();
}

void KorvalentAudioProcessorEditor::resetClicked()
{
    if (! resetArmed)
    {
        copyMode = false;
        resetArmed = true;
        resetArmTicks = StatusMessages::resetArmTicks;
        processorRef.memoryAutoSaveHold = true;

        statusMessage = {};
        statusTicks = 0;
        repaint();
        return;
    }

    for (const auto& parameter : resetDefaults)
        setWithGesture (processorRef.apvts, parameter.id, parameter.value);

    processorRef.storeCurrentToMemorySlot (processorRef.activeMemorySlot.load (std::memory_order_relaxed));

    refreshSlotCache();
    rememberControlsAsPainted();

    endSlotCommands();
    showStatusMessage (StatusMessages::resetSaved());
    repaint();
}

//==============================================================================
void KorvalentAudioProcessorEditor::infoClicked()
{
    infoPopupOpen = ! infoPopupOpen;
    updatePopupComponentVisibility();
    repaint();
}

void KorvalentAudioProcessorEditor::popupBackdropClicked()
{
    infoPopupOpen = false;
    updatePopupComponentVisibility();
    repaint();
}

// Their hover and pressed looks are painted with the popup.
void KorvalentAudioProcessorEditor::popupButtonStateChanged()
{
    if (infoPopupOpen)
        repaint();
}

void KorvalentAudioProcessorEditor::websiteClicked()
{
    // Whether a browser came up cannot be known; the message shows either way.
    ExternalLaunch::openWebAddress (juce::URL (ExternalLaunch::makerWebAddress));
    showStatusMessage (StatusMessages::openingWebsite());
    repaint();
}

void KorvalentAudioProcessorEditor::manualClicked()
{
    const auto file = EmbeddedAssets::manualCacheFile();

    // A missing or damaged copy is written afresh; if that fails, a copy already there is still
    // opened.
    if (! isManualCacheCurrent (file))
        writeManual (file);

    const bool opened = file.existsAsFile() && ExternalLaunch::openDocument (file);

    showStatusMessage (opened ? StatusMessages::openingManual() : StatusMessages::manualUnavailable());
    repaint();
}
