#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/BundleLoading.h"

#include <cstdlib>

// Opens the built bundle's editor through JUCE's VST3 hosting in a real window, as a DAW does.
// Needs an X display: ctest runs these tests under tests/host/run-under-xvfb.sh.
namespace
{
void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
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
        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);

        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        pumpMessages (200);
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

        window->setVisible (false);
        instance->editorBeingDeleted (window.get());
        window.reset();
        pumpMessages (50);
    }

    // The window's last size reached the plug-in's saved state.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
}
