#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/DisplayReaders.h"

#include <array>
#include <memory>
#include <optional>

class KorvalentAudioProcessor;

namespace StatusMessages
{
struct Message;
}

// The plug-in window. It lays out and paints everything itself on the 900 x 560 design canvas;
// its controls are transparent components that exist for hit testing, cursors and parameter
// binding. Everything here runs on the message thread.
//
// Members are public, as the processor's are, so the tests can inspect the editor's state.
// Where the member functions live: construction and destruction in PluginEditor.cpp, the
// mapping, layout and resizing in CanvasLayout.cpp, the mouse and the custom sliders in
// MouseAndSliders.cpp, the button actions in Commands.cpp, the timer in EditorTimer.cpp, the
// painters in paint/ and graph/. What the window shows is kept by the editor's canvas cache
// (CanvasCache.h), which repaints only what changed.
class KorvalentAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::Timer
{
public:
    explicit KorvalentAudioProcessorEditor (KorvalentAudioProcessor& owner);
    ~KorvalentAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;

    //==========================================================================
    // Size limits while the user drags the corner; the single store of the size when the drag ends.
    class ResizeConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit ResizeConstrainer (KorvalentAudioProcessorEditor& owner) : editor (&owner) {}
        ~ResizeConstrainer() override = default;

        void resizeStart() override;
        void resizeEnd() override;

    private:
        KorvalentAudioProcessorEditor* const editor;
    };

    // Band gains and EQ blend: only the painted dot can be grabbed.
    class DotOnlySlider : public juce::Slider
    {
    public:
        ~DotOnlySlider() override = default;

        void mouseMove (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override {}

        bool isInsideDot (float x, float y) const;

        // Ends a drag's change gesture that no release will end (the window closing mid-drag).
        void endDragGesture() { dragGesture.reset(); }

        bool dragging = false;
        float grabOffset = 0.0f;

        // Open from the press that grabs the dot to the release: the host sees the drag as one gesture.
        std::optional<juce::Slider::ScopedDragNotification> dragGesture;
    };

    // Colour: a vertical drag anywhere in the colour panel.
    class ColourDragSlider : public juce::Slider
    {
    public:
        ~ColourDragSlider() override = default;

        void mouseMove (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseDoubleClick (const juce::MouseEvent&) override {}
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override {}

        void endDragGesture() { dragGesture.reset(); }

        bool dragging = false;
        float dragStartY = 0.0f;
        float dragStartProportion = 0.0f;

        // Open from press to release, as for the dot sliders.
        std::optional<juce::Slider::ScopedDragNotification> dragGesture;
    };

    // What one paint draws. The base layer is what changes only with the window itself (size,
    // scale, place on the display, the analyser switch): background, frame, panel bodies, fixed
    // labels. The live layer is everything drawn over it. Drawn base first, then live, the two
    // give the same pixels as all at once, because nothing of the base is drawn over something
    // that moves; the canvas cache keeps the base as an image and paints only the live layer.
    enum class PaintLayers
    {
        all,
        base,
        live
    };

    // Design-to-physical-pixel mapping measured at the start of each paint.
    struct PixelSnapTransform
    {
        double scaleX = 1.0;
        double scaleY = 1.0;
        double offsetX = 0.0;
        double offsetY = 0.0;
    };

    //==========================================================================
    // Common set-up of the four band sliders.
    static void configureEqSlider (juce::Slider& slider);

    // Shows the popup's components exactly while it is open, and orders them above the rest.
    void updatePopupComponentVisibility();

    // Ends a band audition, also in the processor.
    void clearActiveBandAudition();

    // The canvas in design units: the layers asked for, each painter in its place of the order.
    void paintCanvas (juce::Graphics& g, PaintLayers layers);
    void paintGraph (juce::Graphics& g, PaintLayers layers = PaintLayers::all);
    juce::Colour perceptualTruthColour (float value, int band, float audibility) const;
    void paintShell (juce::Graphics& g, PaintLayers layers = PaintLayers::all);
    void paintUtilityRow (juce::Graphics& g, PaintLayers layers = PaintLayers::all);
    void paintInfoPopup (juce::Graphics& g);

    // A transient status-line message for `ticks` editor-timer ticks; one of the table's.
    void showStatusMessage (const juce::String& text, int ticks);
    void showStatusMessage (const StatusMessages::Message& message);

    // Steps the slot commands share: the slot cache read afresh; COPY and RESET disarmed.
    void refreshSlotCache();
    void endSlotCommands();

    // The six slider values and six switch states taken as painted, so no tick repaints for them.
    void rememberControlsAsPainted();

    // The control callbacks wired by the constructor.
    // MASTER, LOW FOCUS, AUTO LEVEL, in the order of announcedModeSwitches.
    std::array<juce::ToggleButton*, 3> modeSwitches() noexcept
    {
        return { &masteringModeButton, &lowFocusButton, &autoMatchButton };
    }
    void modeSwitchClicked (size_t which);
    void slotButtonClicked (int slotIndex);
    void copyClicked();
    void resetClicked();
    void infoClicked();
    void popupBackdropClicked();
    void websiteClicked();
    void manualClicked();
    void popupButtonStateChanged();

    // Stores the window size in the processor (ignored below 900 x 560, normalised there).
    void storeWindowSize (bool notifyHost);

    //==========================================================================
    // Members in declaration order; the controls are destroyed after the attachments.
    KorvalentAudioProcessor& processorRef;
    std::unique_ptr<ResizeConstrainer> resizeConstrainer;

    DotOnlySlider highSlider, midSlider, lowMidSlider, bassSlider;
    ColourDragSlider colourSlider;
    DotOnlySlider eqBlendSlider;

    juce::ToggleButton hpfButton, midSmartButton, lowMidSmartButton, lpfButton;
    std::array<juce::TextButton, 4> slotButtons;
    juce::TextButton copyButton, resetButton;
    juce::ToggleButton masteringModeButton, lowFocusButton, autoMatchButton;
    juce::TextButton infoButton, popupBackdrop, websiteButton, manualButton;

    juce::Image logoImage;

    bool infoPopupOpen = false;
    int lastActiveSlot = 0;
    bool copyMode = false;
    bool resetArmed = false;
    bool lastAutoSavePending = false;
    int resetArmTicks = 0;
    int statusTicks = 0;
    juce::String statusMessage;
    // MASTER, LOW FOCUS, AUTO LEVEL: on/off as last announced, or as the parameters stood when the
    // window opened. A switch's message is due only when its state differs.
    std::array<bool, 3> announcedModeSwitches {};
    bool lastSlotModified = false;
    bool lastBypassed = false;
    int hoveredBand = -1;    // -1 none, 0 bass, 1 low mid, 2 mid, 3 high
    int auditionedBand = -1; // same coding
    float auditionPhase = 0.0f;
    bool constructed = false;
    bool userResizing = false;
    PixelSnapTransform pixelSnapTransform;

    // high, mid, lowMid, bass, colour, eqBlend
    std::array<float, 6> lastSliderValues { 9999.0f, 9999.0f, 9999.0f, 9999.0f, 9999.0f, 9999.0f };
    // hpf, midSmart, lowMidSmart, lpf, lowFocus, autoMatch
    std::array<bool, 6> lastToggleStates {};

    // level, perceived, audibility; 64 bands each
    std::array<std::array<float, 64>, 3> truthArrays {};
    std::array<std::array<float, 64>, 3> lastDrawnTruthArrays {};
    bool hasTruthData = false;

    korvalent::KorvalentVisualEqState latestVisualState;
    korvalent::KorvalentVisualEqState lastDrawnVisualState;
    korvalent::KorvalentVisualEqState smoothedVisualState;
    korvalent::KorvalentVisualEqState lastDrawnSmoothedVisualState;
    bool smoothedVisualStateValid = false;

    std::array<float, 4> rawMeterLevels {};
    std::array<float, 4> meterLevels {};

    // lpf, midSmart, lowMidSmart, hpf, masteringMode, lowFocus, autoMatch
    std::array<float, 7> toggleAnimations {};

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    std::unique_ptr<SliderAttachment> highAttachment, midAttachment, lowMidAttachment, bassAttachment,
        colourAttachment, eqBlendAttachment;
    std::unique_ptr<ButtonAttachment> hpfAttachment, midSmartAttachment, lowMidSmartAttachment, lpfAttachment,
        masteringModeAttachment, lowFocusAttachment, autoMatchAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvalentAudioProcessorEditor)
};
