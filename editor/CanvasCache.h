#pragma once

// The editor's picture of itself, kept between paints so that a repaint costs only what
// changed. Installed as the editor's cached component image, it holds two images at the
// window's device resolution: the base layer (background, frame, panels, fixed labels, drawn
// once per size, scale, place on the display and analyser switch) and the whole window as last
// painted. A repaint of the whole editor repaints only the live areas whose keys moved
// (LiveAreaKeys); a repainted area is the base copied in, the live layer drawn over it, and the
// window's pixels are then copied out. Both paths give the pixels of a direct paint of the same
// state. Message thread.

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

    // True while the editor is painted over the base layer: only its live layer is left to draw.
    bool isPaintingOverBase() const noexcept { return paintingOverBase; }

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
    void repaintBase (float scale);
    void paintInvalidAreas (float scale);
    juce::Rectangle<int> editorArea (juce::Rectangle<float> designArea) const;

    KorvalentAudioProcessorEditor& editor;
    juce::Image base, window, scratch;
    float imageScale = 0.0f;
    BaseInputs baseInputs;
    LiveAreaKeys::Keys paintedKeys;
    bool windowValid = false;
    juce::RectangleList<int> invalidArea; // editor coordinates
    bool paintingOverBase = false;
};
