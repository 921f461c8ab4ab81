// The editor object: its controls, their bindings, its construction and its teardown.

#include "editor/PluginEditor.h"

#include "editor/CanvasCache.h"
#include "editor/CanvasLayout.h"
#include "processor/PluginProcessor.h"
#include "processor/RawParameterValues.h"

#include "KorvalentEmbeddedLogo.h"

#include <utility>

namespace
{
void makeTransparentButton (juce::Button& button, juce::MouseCursor::StandardCursorType cursor)
{
    button.setAlpha (0.0f);
    button.setWantsKeyboardFocus (false);
    button.setMouseCursor (cursor);
}

void makeToggle (juce::ToggleButton& button)
{
    button.setClickingTogglesState (true);
    makeTransparentButton (button, juce::MouseCursor::PointingHandCursor);
}

// The slider settings the band sliders and EQ blend share; each sets its own range and reset value.
void configureLinearSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setSliderSnapsToMousePosition (false);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setScrollWheelEnabled (false);
}

void configureDotSlider (juce::Slider& slider)
{
    slider.setAlpha (1.0f);
    slider.setInterceptsMouseClicks (true, false);
    slider.setWantsKeyboardFocus (false);
    slider.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}
} // namespace

KorvalentAudioProcessorEditor::KorvalentAudioProcessorEditor (KorvalentAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner)
{
    {
        juce::MemoryInputStream stream (KorvalentEmbeddedLogo::pngData, (size_t) KorvalentEmbeddedLogo::pngDataSize,
                                        false);
        logoImage = juce::ImageFileFormat::loadFrom (stream);
    }

    resizeConstrainer = std::make_unique<ResizeConstrainer> (*this);
    resizeConstrainer->setSizeLimits (900, 560, 1350, 840);
    resizeConstrainer->setFixedAspectRatio (900.0 / 560.0);
    setConstrainer (resizeConstrainer.get());
    setResizable (true, true);
    setWantsKeyboardFocus (false);

    for (auto* slider : { &highSlider, &midSlider, &lowMidSlider, &bassSlider })
        configureEqSlider (*slider);

    colourSlider.setSliderStyle (juce::Slider::LinearVertical);
    colourSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    colourSlider.setScrollWheelEnabled (false);
    colourSlider.setAlpha (0.0f);
    colourSlider.setWantsKeyboardFocus (false);
    colourSlider.setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    configureLinearSlider (eqBlendSlider);
    eqBlendSlider.setRange (0.0, 1.0, 0.01);
    eqBlendSlider.setDoubleClickReturnValue (true, 1.0);
    configureDotSlider (eqBlendSlider);

    for (auto* button : { &hpfButton, &midSmartButton, &lowMidSmartButton, &lpfButton, &masteringModeButton,
                          &lowFocusButton, &autoMatchButton })
        makeToggle (*button);

    for (auto& button : slotButtons)
        makeTransparentButton (button, juce::MouseCursor::PointingHandCursor);
    for (auto* button : { &copyButton, &resetButton, &infoButton, &websiteButton, &manualButton })
        makeTransparentButton (*button, juce::MouseCursor::PointingHandCursor);
    makeTransparentButton (popupBackdrop, juce::MouseCursor::NormalCursor);
    popupBackdrop.setVisible (false);

    for (int i = 0; i < (int) slotButtons.size(); ++i)
        slotButtons[(size_t) i].onClick = [this, i] { slotButtonClicked (i); };
    copyButton.onClick = [this] { copyClicked(); };
    resetButton.onClick = [this] { resetClicked(); };
    infoButton.onClick = [this] { infoClicked(); };
    popupBackdrop.onClick = [this] { popupBackdropClicked(); };
    websiteButton.onClick = [this] { websiteClicked(); };
    manualButton.onClick = [this] { manualClicked(); };
    websiteButton.onStateChange = [this] { popupButtonStateChanged(); };
    manualButton.onStateChange = [this] { popupButtonStateChanged(); };

    auto& apvts = processorRef.apvts;
    highAttachment = std::make_unique<SliderAttachment> (apvts, "high", highSlider);
    midAttachment = std::make_unique<SliderAttachment> (apvts, "mid", midSlider);
    lowMidAttachment = std::make_unique<SliderAttachment> (apvts, "lowMid", lowMidSlider);
    bassAttachment = std::make_unique<SliderAttachment> (apvts, "bass", bassSlider);
    colourAttachment = std::make_unique<SliderAttachment> (apvts, "colour", colourSlider);
    eqBlendAttachment = std::make_unique<SliderAttachment> (apvts, "eqBlend", eqBlendSlider);

    // The first paint shows the current curves.
    DisplayReaders::readNewestVisualState (processorRef, latestVisualState);
    lastDrawnVisualState = latestVisualState;

    hpfAttachment = std::make_unique<ButtonAttachment> (apvts, "hpf", hpfButton);
    midSmartAttachment = std::make_unique<ButtonAttachment> (apvts, "midSmart", midSmartButton);
    lowMidSmartAttachment = std::make_unique<ButtonAttachment> (apvts, "lowMidSmart", lowMidSmartButton);
    lpfAttachment = std::make_unique<ButtonAttachment> (apvts, "lpf", lpfButton);
    masteringModeAttachment = std::make_unique<ButtonAttachment> (apvts, "masteringMode", masteringModeButton);
    lowFocusAttachment = std::make_unique<ButtonAttachment> (apvts, "lowFocus", lowFocusButton);
    autoMatchAttachment = std::make_unique<ButtonAttachment> (apvts, "autoMatch", autoMatchButton);

    // A host that builds the window off the plug-in's message thread (a Linux host does, before it
    // attaches the window) has the attachments deliver the first states later, as changes, after
    // the first paint or a timer tick may have come. So every control starts from its parameter
    // here; the attachment's late update then finds nothing to change.
    const auto parameterValue = [&apvts] (const char* id)
    {
        const auto* parameter = apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    };
    const std::pair<const char*, juce::Slider*> sliders[] {
        { "high", &highSlider }, { "mid", &midSlider },       { "lowMid", &lowMidSlider },
        { "bass", &bassSlider }, { "colour", &colourSlider }, { "eqBlend", &eqBlendSlider }
    };
    for (const auto& [id, slider] : sliders)
        slider->setValue (parameterValue (id), juce::dontSendNotification);
    const std::pair<const char*, juce::Button*> toggles[] { { "hpf", &hpfButton },
                                                            { "midSmart", &midSmartButton },
                                                            { "lowMidSmart", &lowMidSmartButton },
                                                            { "lpf", &lpfButton },
                                                            { "masteringMode", &masteringModeButton },
                                                            { "lowFocus", &lowFocusButton },
                                                            { "autoMatch", &autoMatchButton } };
    for (const auto& [id, button] : toggles)
        button->setToggleState (parameterValue (id) >= 0.5f, juce::dontSendNotification);

    // A switch announces a change of its on/off state made while the window is open: a click, or
    // the host's change, which the attachment passes on as a click (the state callback would fire
    // for the pointer passing over it too). What it has to differ from is read from the
    // parameters, not the buttons: a host that builds the window off the plug-in's message thread
    // has the attachments deliver the first states later, as changes.
    announcedModeSwitches = { isSwitchOn (processorRef.masteringModeParameter),
                              isSwitchOn (processorRef.lowFocusParameter),
                              isSwitchOn (processorRef.autoMatchParameter) };
    for (size_t i = 0; i < modeSwitches().size(); ++i)
        modeSwitches()[i]->onClick = [this, i] { modeSwitchClicked (i); };

    // Primed so the first timer tick takes nothing that is already shown for a change.
    refreshSlotCache();
    lastBypassed = DisplayReaders::readBypassed (processorRef);
    rememberControlsAsPainted();
    // From the parameters, as the mode switches above: a first state the attachment delivers late
    // must not fade in.
    const std::atomic<float>* animated[] { processorRef.lpfParameter,           processorRef.midSmartParameter,
                                           processorRef.lowMidSmartParameter,   processorRef.hpfParameter,
                                           processorRef.masteringModeParameter, processorRef.lowFocusParameter,
                                           processorRef.autoMatchParameter };
    for (size_t i = 0; i < toggleAnimations.size(); ++i)
        toggleAnimations[i] = isSwitchOn (animated[i]) ? 1.0f : 0.0f;

    // The order of addition is the initial z-order, the first lowest.
    for (auto* child : std::initializer_list<juce::Component*> {
             &highSlider, &midSlider, &lowMidSlider, &bassSlider, &colourSlider, &eqBlendSlider, &hpfButton,
             &midSmartButton, &lowMidSmartButton, &lpfButton, &masteringModeButton, &lowFocusButton,
             &autoMatchButton, &slotButtons[0], &slotButtons[1], &slotButtons[2], &slotButtons[3], &copyButton,
             &resetButton, &infoButton })
        addAndMakeVisible (child);
    addChildComponent (popupBackdrop);
    addChildComponent (websiteButton);
    addChildComponent (manualButton);

    infoPopupOpen = false;
    updatePopupComponentVisibility();
    repaint();

    // The stored size; the resized() this causes must not write it back.
    const auto [width, height] = processorRef.storedEditorSize();
    setSize (width, height);
    constructed = true;

    // What the window shows is kept between paints; a repaint redraws only what changed. Every
    // pixel is painted, so whatever holds the editor need not paint behind it first.
    setCachedComponentImage (new CanvasCache (*this));
    setOpaque (true);

    startTimer (33);
}

KorvalentAudioProcessorEditor::~KorvalentAudioProcessorEditor()
{
    setCachedComponentImage (nullptr); // it reads the controls, which go before the component does
    clearActiveBandAudition();
    stopTimer();

    // A COPY or RESET left armed must not keep the memory auto-save suspended.
    processorRef.memoryAutoSaveHold = false;

    setResizable (false, false);
    setConstrainer (nullptr);

    // A drag cut short by the window closing still ends its gesture, while the attachments can
    // pass that on.
    for (auto* slider : { &highSlider, &midSlider, &lowMidSlider, &bassSlider, &eqBlendSlider })
        slider->endDragGesture();
    colourSlider.endDragGesture();

    // Attachments go before any control they are bound to.
    highAttachment.reset();
    midAttachment.reset();
    lowMidAttachment.reset();
    bassAttachment.reset();
    colourAttachment.reset();
    eqBlendAttachment.reset();
    hpfAttachment.reset();
    midSmartAttachment.reset();
    lowMidSmartAttachment.reset();
    lpfAttachment.reset();
    masteringModeAttachment.reset();
    lowFocusAttachment.reset();
    autoMatchAttachment.reset();

    for (auto* button : modeSwitches())
        button->onClick = nullptr;
    for (auto& button : slotButtons)
        button.onClick = nullptr;
    for (auto* button : { &copyButton, &resetButton, &infoButton, &popupBackdrop, &websiteButton, &manualButton })
        button->onClick = nullptr;
    websiteButton.onStateChange = nullptr;
    manualButton.onStateChange = nullptr;

    infoPopupOpen = false;
    updatePopupComponentVisibility();
    logoImage = juce::Image();
}

void KorvalentAudioProcessorEditor::configureEqSlider (juce::Slider& slider)
{
    configureLinearSlider (slider);
    slider.setRange (-8.0, 8.0, 0.5);
    slider.setDoubleClickReturnValue (true, 0.0);
    configureDotSlider (slider);
}

void KorvalentAudioProcessorEditor::updatePopupComponentVisibility()
{
    popupBackdrop.setVisible (infoPopupOpen);
    websiteButton.setVisible (infoPopupOpen);
    manualButton.setVisible (infoPopupOpen);

    // Backdrop above every control, its two buttons above it, and the info button on top so it
    // can close the popup it opened.
    if (infoPopupOpen)
        for (auto* component : std::initializer_list<juce::Component*> { &popupBackdrop, &websiteButton,
                                                                         &manualButton, &infoButton })
            component->toFront (false);
}

void KorvalentAudioProcessorEditor::clearActiveBandAudition()
{
    if (auditionedBand < 0)
        return;

    auditionedBand = -1;
    auditionPhase = 0.0f;
    processorRef.activeBandAudition.store (-1, std::memory_order_relaxed);
    CanvasLayout::repaintDesignArea (*this, CanvasLayout::labelRepaintArea);
    CanvasLayout::repaintDesignArea (*this, CanvasLayout::graphRepaintArea);
}

void KorvalentAudioProcessorEditor::rememberControlsAsPainted()
{
    lastSliderValues = { (float) highSlider.getValue(),   (float) midSlider.getValue(),
                         (float) lowMidSlider.getValue(), (float) bassSlider.getValue(),
                         (float) colourSlider.getValue(), (float) eqBlendSlider.getValue() };
    lastToggleStates = { hpfButton.getToggleState(),      midSmartButton.getToggleState(),
                         lowMidSmartButton.getToggleState(), lpfButton.getToggleState(),
                         lowFocusButton.getToggleState(), autoMatchButton.getToggleState() };
}
