#pragma once

// The editor's picture of itself, kept between paints so that a repaint costs only what
// changed. Installed as the editor's cached component image, it holds two images at the
// window's device resolution: the base layer (background, frame, panels, fixed labels, drawn
// once per size, scale, place on the display and analyser switch) and the whole window as last
// painted. What it redraws is decided by the keys of the live areas (LiveAreaKeys), not by the
// areas asked for: a paint first redraws the live areas whose keys moved (the base copied in,
// the live layer drawn over it), then copies out what the window asked for. A repaint request,
// of the whole editor or of an area, is passed on to the window as the areas whose keys moved:
// nothing else can look different. The window ends up with the pixels of a direct paint of the
// same state, which the tests check after every paint. Both images are software images on every
// platform: the pixels are the software renderer's, the same everywhere. Message thread.

#include "editor/paint/LiveAreaKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KorvalentAudioProcessorEditor;

class CanvasCache : public juce::CachedComponentImage
{
public:
    explicit CanvasCache (KorvalentAudioProcessorEditor& editorToCache);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    // Checking, for the tests: while a report is set, every paint of a cache is followed by a
    // direct paint of the editor in the same state, and the window image must equal it pixel for
    // pixel; a difference is reported with the live areas it lies in. An editor painted directly
    // outside any window (an image snapshot) is then also brought up to date through its cache
    // and checked the same way. Off (nullptr) unless a test run sets it; message thread.
    using MismatchReport = void (*) (const juce::String& description);
    static void checkEveryPaint (MismatchReport report) noexcept { mismatchReport = report; }
    static bool isChecking() noexcept { return mismatchReport != nullptr; }
    static int checkedPaints() noexcept { return checkCount; }
    // The direct paint the last check compared a window with: a test that compares its own
    // picture of the same state can use it rather than paint the editor once more.
    static juce::Image lastCheckedDirectPaint() noexcept { return lastDirectPaint; }

    // The check for a direct paint at `scale` of an editor that no window holds (see above).
    void checkOutsideAWindow (float scale);

    // True while the editor is painted over the base layer: only its live layer is left to draw.
    bool isPaintingOverBase() const noexcept { return paintingOverBase; }

    // While the editor is painted over the base layer: the window image it is painted into, at
    // the device scale, within the device rectangle of the area being repainted. For a painter
    // that writes pixels itself (the analyser columns).
    struct Pass
    {
        juce::Image image;
        float scale = 1.0f;
        juce::Rectangle<int> clip;
    };
    const Pass* currentPass() const noexcept { return paintingOverBase ? &pass : nullptr; }

private:
    // What the base layer depends on besides the device scale.
    struct BaseInputs
    {
        int width = 0, height = 0;
        double snap[4] {};
        bool analyserOn = false;

        bool operator== (const BaseInputs& other) const;
    };

    BaseInputs currentBaseInputs() const;
    bool passOnWhatChanged (juce::Rectangle<int> askedFor);
    // Brings the window image up to date for a paint at `scale`; returns the editor areas redrawn.
    juce::RectangleList<int> bringUpToDate (float scale);
    void checkWindow (float scale, const juce::RectangleList<int>& redrawn);
    void repaintBase (float scale);
    void repaintAreas (const juce::RectangleList<int>& areas, float scale);
    juce::Rectangle<int> editorArea (juce::Rectangle<float> designArea) const;
    // The editor areas of the live parts whose keys differ from those last painted.
    juce::RectangleList<int> changedAreas (const LiveAreaKeys::Keys& keys) const;

    KorvalentAudioProcessorEditor& editor;
    juce::Image base, window;
    float imageScale = 0.0f;
    BaseInputs baseInputs;
    LiveAreaKeys::Keys paintedKeys;
    bool windowValid = false;
    bool paintingOverBase = false;
    bool passingOn = false;
    Pass pass;

    static inline MismatchReport mismatchReport = nullptr;
    static inline int checkCount = 0;
    static inline juce::Image lastDirectPaint;
    static inline bool checking = false; // a check's own direct paint is not checked again
};
