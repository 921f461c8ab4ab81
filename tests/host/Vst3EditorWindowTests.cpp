#include <gtest/gtest.h>

// The host side's own X connection and event handler, to handle the window system's events alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "host/BundleLoading.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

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

// Handles the X events that have arrived for the host's windows and nothing else: the calls they
// queue on the message thread stay queued.
void handleWindowSystemEventsOnly()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    XSync (display, False);
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}

// Takes back recently freed heap blocks of up to 1 KB and fills them, so that a call on a deleted
// object finds garbage where its destructor left zeros, and crashes instead of returning early.
std::vector<std::unique_ptr<unsigned char[]>> fillFreedBlocks()
{
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    blocks.reserve (64 * 64);
    for (size_t bytes = 16; bytes <= 1024; bytes += 16)
        for (int i = 0; i < 64; ++i)
        {
            blocks.emplace_back (new unsigned char[bytes]);
            std::fill_n (blocks.back().get(), bytes, (unsigned char) 0xa5);
        }
    return blocks;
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
// unpatched (cmake/patches/juce-xembed-async-resize.patch), does not cancel it when the window is
// deleted. The X events after a resize are handled on their own, so the window is closed with
// their calls still queued; they must not run on the deleted window. The freed memory is refilled
// before they run, so an unguarded call crashes rather than finding the zeros it left behind.
TEST (Vst3HostWindow, ClosingRightAfterAResizeLeavesNoCallOnTheDeletedWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (ctest runs this test under Xvfb)";

    juce::VST3PluginFormat format;
    auto instance = hosttest::loadBundle (format);
    ASSERT_NE (instance, nullptr);

    for (const auto size : { juce::Point<int> { 1350, 840 }, { 900, 560 }, { 1350, 840 } })
    {
        auto window = openWindow (*instance);
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getPeer(), nullptr);

        window->setSize (size.x, size.y);
        juce::Thread::sleep (100); // the plug-in's own window follows on its connection
        handleWindowSystemEventsOnly();
        EXPECT_EQ (window->getWidth(), size.x);

        window->setVisible (false);
        instance->editorBeingDeleted (window.get());
        window.reset();

        const auto refilled = fillFreedBlocks();
        pumpMessages (300);
    }

    // Still a working plug-in after the queued calls have run.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
}
