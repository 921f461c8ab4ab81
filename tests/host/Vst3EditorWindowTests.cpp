#include <gtest/gtest.h>

// The host side's own X connection and event handler, to handle the window system's events alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "host/BundleLoading.h"
#include "host/HostedWindow.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// Opens the built bundle's editor through JUCE's VST3 hosting in a real window, as a DAW does.
// Needs an X display: ctest runs these tests under tests/host/run-under-xvfb.sh, where the death
// of the test process by a signal fails the run.
namespace
{
using namespace hosttest;

// The plug-in's editor in a window of its own on the desktop, once the window has come up.
std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& instance)
{
    auto window = showWindow (instance);
    if (window != nullptr)
        pumpMessages (200);
    return window;
}

::Display* hostDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

std::vector<::Window> childWindows (::Window parent)
{
    ::Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> result;
    if (XQueryTree (hostDisplay(), parent, &root, &parentOfParent, &children, &count) != 0 && children != nullptr)
    {
        result.assign (children, children + count);
        XFree (children);
    }
    return result;
}

// The plug-in's own windows: those inside the host's embedding window, inside the host window.
std::vector<::Window> pluginWindows (juce::Component& window)
{
    const auto top = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    std::vector<::Window> result;
    for (const auto embedding : childWindows (top))
        for (const auto plugin : childWindows (embedding))
            result.push_back (plugin);
    return result;
}

bool allPluginWindows (juce::Component& window, std::function<bool (const XWindowAttributes&)> condition)
{
    const auto windows = pluginWindows (window);
    for (const auto w : windows)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (hostDisplay(), w, &attributes) == 0 || ! condition (attributes))
            return false;
    }
    return ! windows.empty();
}

// Waits, handling no event, until the plug-in's window has the given size: the X server has then
// sent the host the notifications of that resize.
bool pluginWindowReaches (juce::Component& window, juce::Point<int> size)
{
    for (int waited = 0; waited < 5000; waited += 10)
    {
        if (allPluginWindows (window, [size] (auto& a) { return a.width == size.x && a.height == size.y; }))
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}

// Handles the X events that have arrived for the host's windows and nothing else: the calls they
// queue on the message thread stay queued.
void handleWindowSystemEventsOnly()
{
    XSync (hostDisplay(), False);
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (hostDisplay()));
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

// The window, once the host's embedding has taken the plug-in's window as its client and listens
// to its resizes.
std::unique_ptr<juce::AudioProcessorEditor> openWatchedWindow (juce::AudioPluginInstance& instance)
{
    auto window = openWindow (instance);
    if (window == nullptr || window->getPeer() == nullptr)
        return nullptr;

    for (int waited = 0; waited < 5000; waited += 10)
    {
        if (allPluginWindows (*window, [] (auto& a) { return (a.your_event_mask & StructureNotifyMask) != 0; }))
            return window;
        pumpMessages (10);
    }
    ADD_FAILURE() << "the host's embedding never took the plug-in's window";
    closeWindow (instance, window, 50);
    return nullptr;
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
// deleted. Once the embedding listens to the plug-in's window and the resize has reached the X
// server, the X events are handled on their own, so the window is closed with their calls still
// queued; they must not run on the deleted window. The freed memory is refilled before they run,
// so an unguarded call crashes rather than finding the zeros it left behind.
TEST (Vst3HostWindow, ClosingRightAfterAResizeLeavesNoCallOnTheDeletedWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (ctest runs this test under Xvfb)";

    juce::VST3PluginFormat format;
    auto instance = hosttest::loadBundle (format);
    ASSERT_NE (instance, nullptr);

    auto window = openWatchedWindow (*instance);
    ASSERT_NE (window, nullptr);

    window->setSize (1350, 840);
    ASSERT_TRUE (pluginWindowReaches (*window, { 1350, 840 }));
    handleWindowSystemEventsOnly();
    EXPECT_EQ (window->getWidth(), 1350);

    // Closed by hand rather than through closeWindow: nothing may run between the close and the refill.
    window->setVisible (false);
    instance->editorBeingDeleted (window.get());
    window.reset();

    const auto refilled = fillFreedBlocks();
    pumpMessages (300);

    // Still a working plug-in after the queued calls have run.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
}
