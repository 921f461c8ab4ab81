// The built bundle's editor in a real window on the virtual X display, clicked with real pointer
// events (the X server's test extension moves the pointer and presses its button): the title
// toggles bypass, a slot button recalls that slot, the graph switches the analyser without
// touching a parameter, the mode switches announce a change and nothing else, and switches already
// on when the window opens are drawn on from its first paint. ctest runs these under
// tests/host/run-under-xvfb.sh.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/BundleLoading.h"
#include "host/HostedWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

namespace
{
using namespace hosttest;

struct Pointer
{
    Pointer() : display (XOpenDisplay (nullptr)) {}
    ~Pointer()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void moveTo (juce::Point<int> screen)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XFlush (display);
    }

    void clickAt (juce::Point<int> screen)
    {
        moveTo (screen);
        pumpMessages (60);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        pumpMessages (30);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        pumpMessages (150);
    }

    Display* display;
};

// An area of the screen as the X server shows it, pixel by pixel, row by row.
std::vector<unsigned long> screenPixels (Display* display, juce::Rectangle<int> area)
{
    XSync (display, False);
    std::vector<unsigned long> pixels;
    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.push_back (XGetPixel (image, x, y));
        XDestroyImage (image);
    }
    return pixels;
}

// The header's status line as the X server shows it (the window at its design size, where one
// design unit is one pixel). A message is painted in amber, the slot state in near-grey.
struct StatusLine
{
    StatusLine (Display* display, juce::Point<int> windowOnScreen)
        : pixels (screenPixels (display, { windowOnScreen.x + 550, windowOnScreen.y + 32, 180, 16 }))
    {
    }

    bool showsAMessage() const
    {
        int amber = 0;
        for (const auto pixel : pixels)
        {
            const auto red = (int) ((pixel >> 16) & 0xff), blue = (int) (pixel & 0xff);
            if (red > 90 && red - blue > 60)
                ++amber;
        }
        return amber >= 10;
    }

    // Anything painted there yet: either kind of text is well above the dark background in green.
    bool showsText() const
    {
        return std::any_of (pixels.begin(), pixels.end(), [] (auto pixel) { return ((pixel >> 8) & 0xff) > 90; });
    }

    std::vector<unsigned long> pixels;
};

// The editor shown at the design size, where one design unit is one pixel.
std::unique_ptr<juce::AudioProcessorEditor> showAtDesignSize (juce::AudioPluginInstance& instance)
{
    auto window = showWindow (instance);
    if (window != nullptr)
        window->setSize (900, 560);
    return window;
}

// Waits, in short steps, until the window's first paint reaches the screen; false if it never does.
bool waitForTheFirstPaint (Display* display, const juce::Component& window)
{
    const auto opened = juce::Time::getMillisecondCounter();
    while (! StatusLine (display, window.getScreenPosition()).showsText())
    {
        if (juce::Time::getMillisecondCounter() - opened > 2000)
            return false;
        pumpMessages (5);
    }
    return true;
}

// Waits, in short steps, until the status line as the X server shows it meets the condition (at
// most 2 s: a loaded machine paints late); the last picture of it either way.
StatusLine waitForTheStatusLine (Display* display, const juce::Component& window,
                                 const std::function<bool (const StatusLine&)>& condition)
{
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        StatusLine line (display, window.getScreenPosition());
        if (condition (line) || juce::Time::getMillisecondCounter() - start > 2000)
            return line;
        pumpMessages (5);
    }
}

std::map<juce::String, juce::AudioProcessorParameter*> parametersByName (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* parameter : instance.getParameters())
        byName[parameter->getName (64)] = parameter;
    return byName;
}

juce::String parameterNames (juce::AudioPluginInstance& instance)
{
    juce::StringArray names;
    for (auto* parameter : instance.getParameters())
        names.add (parameter->getName (64));
    return names.joinIntoString (", ");
}
} // namespace

TEST (Vst3HostWindow, TitleSlotAndGraphAnswerRealClicks)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (ctest runs this test under Xvfb)";

    Pointer pointer;
    ASSERT_NE (pointer.display, nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (pointer.display, &eventBase, &errorBase, &major, &minor));

    juce::VST3PluginFormat format;
    auto instance = hosttest::loadBundle (format);
    ASSERT_NE (instance, nullptr);

    auto parameters = parametersByName (*instance);
    auto* bypass = parameters["Bypass"];
    auto* bass = parameters["Bass"];
    ASSERT_NE (bypass, nullptr) << parameterNames (*instance);
    ASSERT_NE (bass, nullptr) << parameterNames (*instance);

    auto window = showAtDesignSize (*instance);
    ASSERT_NE (window, nullptr);
    pumpMessages (300);
    ASSERT_EQ (window->getWidth(), 900);

    const auto screenAt = [&window] (int x, int y) { return window->getScreenPosition() + juce::Point<int> { x, y }; };

    // The title: bypass on, and off again.
    EXPECT_LT (bypass->getValue(), 0.5f);
    pointer.clickAt (screenAt (60, 30));
    EXPECT_GE (bypass->getValue(), 0.5f);
    pointer.clickAt (screenAt (60, 30));
    EXPECT_LT (bypass->getValue(), 0.5f);

    // The host moves Bass; slot B (untouched, so flat) recalled by its button brings it back to 0 dB.
    bass->setValueNotifyingHost (bass->getValueForText ("3"));
    pumpMessages (100);
    const float bassRaised = bass->getValue();
    ASSERT_GT (bassRaised, 0.55f);
    pointer.clickAt (screenAt (313, 40));
    EXPECT_NEAR (bass->getValue(), 0.5f, 0.001f);

    // The graph switches the analyser, which no parameter holds.
    std::map<juce::String, float> before;
    for (const auto& [name, parameter] : parametersByName (*instance))
        before[name] = parameter->getValue();
    pointer.clickAt (screenAt (450, 200));
    for (const auto& [name, parameter] : parametersByName (*instance))
        EXPECT_EQ (parameter->getValue(), before[name]) << name;

    closeWindow (*instance, window, 50);
}

// A mode switch announces a change of its state, by a click or from the host, and nothing else:
// not the window opening with the switch on, not the pointer passing over it.
TEST (Vst3HostWindow, ModeSwitchesAnnounceOnlyAChangeOfTheirState)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (ctest runs this test under Xvfb)";

    Pointer pointer;
    ASSERT_NE (pointer.display, nullptr);
    const juce::Point<int> awayFromTheWindow { 1500, 900 };

    struct Case
    {
        const char* parameter;
        juce::Point<int> switchCentre;
    };

    for (const auto& c : { Case { "Master Mode", { 772, 40 } }, Case { "Low Focus", { 112, 525 } },
                           Case { "Auto Level", { 791, 525 } } })
    {
        SCOPED_TRACE (c.parameter);
        juce::VST3PluginFormat format;
        auto instance = hosttest::loadBundle (format);
        ASSERT_NE (instance, nullptr);
        auto* parameter = parametersByName (*instance)[c.parameter];
        ASSERT_NE (parameter, nullptr) << parameterNames (*instance);

        // On before the window opens.
        parameter->setValueNotifyingHost (1.0f);
        pumpMessages (50);
        pointer.moveTo (awayFromTheWindow);

        auto window = showAtDesignSize (*instance);
        ASSERT_NE (window, nullptr);
        const auto statusLine = [&] { return StatusLine (pointer.display, window->getScreenPosition()); };
        const auto screenAt = [&window] (juce::Point<int> p) { return window->getScreenPosition() + p; };

        // From the first paint on, and still once the window has settled.
        ASSERT_TRUE (waitForTheFirstPaint (pointer.display, *window)) << "the window was not painted";
        ASSERT_EQ (window->getWidth(), 900);
        EXPECT_FALSE (statusLine().showsAMessage()) << "at the first paint";
        pumpMessages (600);
        EXPECT_FALSE (statusLine().showsAMessage()) << "600 ms later";

        // The pointer over the switch and away again, without a click.
        pointer.moveTo (screenAt (c.switchCentre));
        pumpMessages (150);
        pointer.moveTo (awayFromTheWindow);
        pumpMessages (150);
        EXPECT_FALSE (statusLine().showsAMessage()) << "after the pointer passed over the switch";

        // A click switches it off and says so.
        pointer.clickAt (screenAt (c.switchCentre));
        EXPECT_LT (parameter->getValue(), 0.5f);
        const auto afterTheClick =
            waitForTheStatusLine (pointer.display, *window, [] (const StatusLine& s) { return s.showsAMessage(); });
        EXPECT_TRUE (afterTheClick.showsAMessage()) << "after the click";

        // The host switches it on again: a message of its own, not the click's still showing.
        pointer.moveTo (awayFromTheWindow);
        pumpMessages (100);
        parameter->setValueNotifyingHost (1.0f);
        const auto afterTheHost = waitForTheStatusLine (
            pointer.display, *window,
            [&afterTheClick] (const StatusLine& s) { return s.showsAMessage() && s.pixels != afterTheClick.pixels; });
        EXPECT_TRUE (afterTheHost.showsAMessage()) << "after the host's change";
        EXPECT_TRUE (afterTheHost.pixels != afterTheClick.pixels) << "after the host's change";

        closeWindow (*instance, window, 50);
    }
}

// Switches the host turned on before the window opened are drawn fully on from the first paint:
// none fades in. The window is built before the host's states reach its buttons.
TEST (Vst3HostWindow, SwitchesOnAtOpeningAreDrawnOnFromTheFirstPaint)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (ctest runs this test under Xvfb)";

    Pointer pointer;
    ASSERT_NE (pointer.display, nullptr);
    pointer.moveTo ({ 1500, 900 }); // away from the window

    struct Switch
    {
        const char* parameter;
        juce::Rectangle<int> area; // in the window at its design size
    };
    const Switch switches[] { { "LPF", { 38, 344, 148, 30 } },           { "Mid Smart", { 38, 381, 148, 30 } },
                              { "Low Mid Smart", { 38, 418, 148, 30 } }, { "HPF", { 38, 456, 148, 30 } },
                              { "Master Mode", { 740, 31, 64, 18 } },    { "Low Focus", { 38, 513, 148, 24 } },
                              { "Auto Level", { 720, 513, 142, 24 } } };

    juce::VST3PluginFormat format;
    auto instance = hosttest::loadBundle (format);
    ASSERT_NE (instance, nullptr);
    auto parameters = parametersByName (*instance);
    for (const auto& s : switches)
    {
        ASSERT_NE (parameters[s.parameter], nullptr) << s.parameter << " not in " << parameterNames (*instance);
        parameters[s.parameter]->setValueNotifyingHost (1.0f);
    }
    pumpMessages (50);

    auto window = showAtDesignSize (*instance);
    ASSERT_NE (window, nullptr);
    const auto drawn = [&]
    {
        std::vector<std::vector<unsigned long>> areas;
        for (const auto& s : switches)
            areas.push_back (screenPixels (pointer.display, s.area + window->getScreenPosition()));
        return areas;
    };

    ASSERT_TRUE (waitForTheFirstPaint (pointer.display, *window)) << "the window was not painted";
    const auto atTheFirstPaint = drawn();
    ASSERT_EQ (window->getWidth(), 900);

    // Long after any fade would have ended.
    pumpMessages (1000);
    const auto settled = drawn();

    // The same areas show the switches' state: switched off by the host, they look different.
    for (const auto& s : switches)
        parameters[s.parameter]->setValueNotifyingHost (0.0f);
    pumpMessages (1000);
    const auto off = drawn();

    for (size_t i = 0; i < std::size (switches); ++i)
    {
        SCOPED_TRACE (switches[i].parameter);
        EXPECT_TRUE (atTheFirstPaint[i] == settled[i]) << "drawn differently at the first paint and 1 s later";
        EXPECT_TRUE (settled[i] != off[i]) << "drawn the same on and off";
    }

    closeWindow (*instance, window, 50);
}
