// The host's message loop for the window tests (see HostedWindow.h).

// The host side's own X connection and event handler.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "host/HostedWindow.h"

#include <algorithm>

namespace
{
// JUCE's event loop waits for the X connection's socket to become readable. But every Xlib call
// that waits for a reply (a query or a sync, JUCE's own or a test's) first reads all the events
// that have arrived into Xlib's queue; the socket then stays quiet, and those events wait for the
// next one to arrive, which on an idle display may be never: an embedding then never hears that
// the plug-in created its window inside it. A host's loop looks at that queue before it waits.
void handleEventsXlibHasRead()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display != nullptr && XEventsQueued (display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}
} // namespace

namespace hosttest
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    for (;;)
    {
        handleEventsXlibHasRead();
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= end)
            return;
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) std::min<juce::uint32> (end - now, 5));
    }
}
} // namespace hosttest
