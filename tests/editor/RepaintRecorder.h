#pragma once

// A test double of the editor's repaint requests: installed as the editor's cached image, it
// is told of every repaint of the editor (whole, or an area) and swallows it, so the tests can
// count what each timer tick asks to be repainted. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace editortest
{
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    void clear()
    {
        wholeRepaints = 0;
        areas.clear();
    }

    int wholeRepaints = 0;
    std::vector<juce::Rectangle<int>> areas;
};

// What one tick asked for: nothing, the graph area alone, or the whole editor.
enum class Repainted
{
    nothing,
    graphArea,
    whole,
    somethingElse
};

inline const char* toString (Repainted r)
{
    switch (r)
    {
        case Repainted::nothing: return "nothing";
        case Repainted::graphArea: return "graph area";
        case Repainted::whole: return "whole editor";
        case Repainted::somethingElse: return "something else";
    }
    return "?";
}

// Installs a recorder on the editor (which owns it) and makes the editor visible, as a host
// window would, so its repaints are not dropped.
inline RepaintRecorder& recordRepaints (juce::Component& editor)
{
    auto* recorder = new RepaintRecorder();
    editor.setCachedComponentImage (recorder);
    editor.setVisible (true);
    return *recorder;
}
} // namespace editortest
