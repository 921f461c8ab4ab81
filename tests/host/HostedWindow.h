#pragma once

// The built bundle's editor in a window of its own on the desktop, opened and closed as a DAW
// does, and the host's message loop. Needs an X display: ctest runs the tests that use it under
// tests/host/run-under-xvfb.sh.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosttest
{
// Runs the host's message loop for a while, handing it, before every wait, the X events that
// Xlib has already read (see HostedWindow.cpp).
void pumpMessages (int milliseconds);

// Shown, without waiting for it to come up: a test of the first paint starts here.
inline std::unique_ptr<juce::AudioProcessorEditor> showWindow (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (instance.createEditorIfNeeded());
    if (window != nullptr)
    {
        window->setTopLeftPosition (100, 80);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
    }
    return window;
}

inline void closeWindow (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& window,
                         int pumpMilliseconds)
{
    window->setVisible (false);
    instance.editorBeingDeleted (window.get());
    window.reset();
    pumpMessages (pumpMilliseconds);
}
} // namespace hosttest
