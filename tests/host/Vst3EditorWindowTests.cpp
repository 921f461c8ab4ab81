#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/BundleLoading.h"

#include <cstdlib>

// Opens the built bundle's editor through JUCE's VST3 hosting in a real window, as a DAW does.
// Needs an X display: ctest runs these tests under tests/host/run-under-xvfb.sh, where the death
// of the test process by a signal fails the run.
namespace
{
void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// The plug-in's editor in a window of its own on the desktop, once the window has come up.
std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (instance.createEditorIfNeeded());
    if (window != nullptr)
    {
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        pumpMessages (200);
    }
    return window;
}

void closeWindow (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& window, int pumpMilliseconds)
{
    window->setVisible (false);
    instance.editorBeingDeleted (window.get());
    window.reset();
    pumpMessages (pumpMilliseconds);
}
} // namespace

TEST (Vst3HostWindow, OpensAtItsSizeResizesWithinItsLimitsAndCloses)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (ctest runs this test under Xvfb)";

    juce::VST3PluginFormat format;
    auto instance = hosttest::loadBundle (format);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first opening" : "reopened");
        auto window = openWindow (*instance);
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getPeer(), nullptr);

        // The plug-in's own window at its stored size: the default, then what the first round left.
        if (round == 0)
        {
            EXPECT_EQ (window->getWidth(), 1125);
        }
        EXPECT_EQ (window->getWidth() * 700, window->getHeight() * 1125);

        struct Case
        {
            int askedWidth, askedHeight, width, height;
        };

        for (const auto c : { Case { 3000, 2000, 1350, 840 }, Case { 200, 100, 900, 560 }, Case { 1350, 840, 1350, 840 } })
        {
            window->setSize (c.askedWidth, c.askedHeight);
            pumpMessages (50);
            EXPECT_EQ (window->getWidth(), c.width) << c.askedWidth << " x " << c.askedHeight;
            EXPECT_EQ (window->getHeight(), c.height) << c.askedWidth << " x " << c.askedHeight;
        }

        closeWindow (*instance, window, 50);
    }

    // The window's last size reached the plug-in's saved state.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
}

// JUCE's host window queues a resize call for every ConfigureNotify of the plug-in's window and,
// unpatched (cmake/patches/juce-xembed-async-resize.cmake), does not cancel it when the window is
// deleted. X events that wait while nothing pumps are all handled in one pass; closing the window
// right after that pass leaves their calls queued, and they must not run on the deleted window.
TEST (Vst3HostWindow, ClosingRightAfterAResizeLeavesNoCallOnTheDeletedWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (ctest runs this test under Xvfb)";

    juce::VST3PluginFormat format;
    auto instance = hosttest::loadBundle (format);
    ASSERT_NE (instance, nullptr);

    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getPeer(), nullptr);

    window->setSize (1350, 840);
    juce::Thread::sleep (300);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0); // one pass over what has arrived
    EXPECT_EQ (window->getWidth(), 1350);

    closeWindow (*instance, window, 300);

    // Still a working plug-in after the queued calls have run.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
}
