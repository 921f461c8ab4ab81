// The built bundle's editor in a real window on the virtual X display, clicked with real pointer
// events (the X server's test extension moves the pointer and presses its button): the title
// toggles bypass, a slot button recalls that slot, the graph switches the analyser without
// touching a parameter. ctest runs these under tests/host/run-under-xvfb.sh.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/BundleLoading.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <map>

namespace
{
void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

struct Pointer
{
    Pointer() : display (XOpenDisplay (nullptr)) {}
    ~Pointer()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void clickAt (juce::Point<int> screen)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XFlush (display);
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

    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->setTopLeftPosition (100, 80);
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);
    window->setSize (900, 560); // the design size: one design unit is one pixel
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

    window->setVisible (false);
    instance->editorBeingDeleted (window.get());
    window.reset();
    pumpMessages (50);
}
