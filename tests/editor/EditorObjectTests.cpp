#include <gtest/gtest.h>

#include "processor/StateTestSupport.h"
#include "EditorHarness.h"
#include "EditorInput.h"

#include <array>
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

using editortest::OpenEditor;

namespace
{
int zIndex (const juce::Component& child) { return child.getParentComponent()->getIndexOfChildComponent (&child); }

// Index of every control that must sit below `upper` in the z-order.
void expectBelow (std::initializer_list<const juce::Component*> lower, const juce::Component& upper)
{
    for (auto* c : lower)
        EXPECT_LT (zIndex (*c), zIndex (upper)) << c->getName();
}

std::vector<const juce::Component*> allControls (const KorvalentAudioProcessorEditor& e)
{
    return { &e.highSlider,          &e.midSlider,         &e.lowMidSlider,      &e.bassSlider,     &e.colourSlider,
             &e.eqBlendSlider,       &e.hpfButton,         &e.midSmartButton,    &e.lowMidSmartButton, &e.lpfButton,
             &e.masteringModeButton, &e.lowFocusButton,    &e.autoMatchButton,   &e.slotButtons[0], &e.slotButtons[1],
             &e.slotButtons[2],      &e.slotButtons[3],    &e.copyButton,        &e.resetButton };
}
} // namespace

TEST (EditorObject, OpensAtTheStoredSizeAndDoesNotRewriteIt)
{
    struct Case
    {
        int storedWidth, storedHeight;
    };

    for (const auto c : { Case { 1125, 700 }, Case { 1350, 840 }, Case { 900, 560 }, Case { 1000, 622 } })
    {
        OpenEditor session;
        editortest::HostNotifications notifications;
        session.processor->addListener (&notifications);
        session.processor->editorWidth = c.storedWidth;
        session.processor->editorHeight = c.storedHeight;

        auto& editor = session.open();
        EXPECT_EQ (editor.getWidth(), c.storedWidth);
        EXPECT_EQ (editor.getHeight(), c.storedHeight);
        EXPECT_TRUE (editor.constructed);
        EXPECT_EQ (session.processor->editorWidth.load(), c.storedWidth);
        EXPECT_EQ (session.processor->editorHeight.load(), c.storedHeight);
        EXPECT_EQ (notifications.count, 0);

        session.close();
        session.processor->removeListener (&notifications);
    }
}

TEST (EditorObject, SizeFromARestoredStateOpensTheWindow)
{
    OpenEditor source;
    source.processor->editorWidth = 1350;
    source.processor->editorHeight = 840;
    const auto blob = statetest::save (*source.processor);

    OpenEditor session;
    statetest::restore (*session.processor, blob);
    auto& editor = session.open();
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1350, 840));
}

TEST (EditorObject, ConstrainerLimitsAndAspect)
{
    OpenEditor session;
    auto& editor = session.open();

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer, editor.resizeConstrainer.get());
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 560);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1350);
    EXPECT_EQ (constrainer->getMaximumHeight(), 840);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.6071428571428572);
    EXPECT_TRUE (editor.isResizable());

    // What a corner drag to these sizes ends at.
    struct Case
    {
        juce::Rectangle<int> asked, given;
    };

    const Case cases[] {
        { { 0, 0, 3000, 3000 }, { 0, 0, 1350, 840 } },
        { { 0, 0, 100, 100 }, { 0, 0, 900, 560 } },
        { { 0, 0, 1125, 700 }, { 0, 0, 1125, 700 } },
    };

    for (const auto& c : cases)
    {
        auto bounds = c.asked;
        constrainer->checkBounds (bounds, editor.getBounds(), { -100000, -100000, 200000, 200000 }, false, false,
                                  true, true);
        EXPECT_EQ (bounds.getWidth(), c.given.getWidth()) << c.asked.toString();
        EXPECT_EQ (bounds.getHeight(), c.given.getHeight()) << c.asked.toString();
    }
}

TEST (EditorObject, HostResizeStoresSilentlyAndADragStoresOnceAtItsEnd)
{
    OpenEditor session;
    editortest::HostNotifications notifications;
    session.processor->addListener (&notifications);
    auto& editor = session.open();

    // A host resize (no drag): stored at once, normalised, without telling the host.
    editor.setSize (2000, 560);
    EXPECT_EQ (session.processor->editorWidth.load(), 1350);
    EXPECT_EQ (session.processor->editorHeight.load(), 840);
    editor.setSize (1000, 600);
    EXPECT_EQ (session.processor->editorWidth.load(), 982);
    EXPECT_EQ (session.processor->editorHeight.load(), 611);
    // Below the minimum nothing is stored, and the layout still works.
    editor.setSize (450, 280);
    EXPECT_EQ (session.processor->editorWidth.load(), 982);
    EXPECT_EQ (editor.highSlider.getBounds(), juce::Rectangle<int> (135, 172, 168, 15));
    EXPECT_EQ (notifications.count, 0);

    // A drag: nothing stored while it runs, one store and one notification when it ends.
    auto& constrainer = *editor.resizeConstrainer;
    constrainer.resizeStart();
    EXPECT_TRUE (editor.userResizing);
    editor.setSize (1200, 747);
    editor.setSize (1350, 840);
    EXPECT_EQ (session.processor->editorWidth.load(), 982);
    constrainer.resizeEnd();
    EXPECT_FALSE (editor.userResizing);
    EXPECT_EQ (session.processor->editorWidth.load(), 1350);
    EXPECT_EQ (session.processor->editorHeight.load(), 840);
    EXPECT_EQ (notifications.count, 1);

    // Ending a drag at the size already stored stores the same and does not notify.
    constrainer.resizeStart();
    constrainer.resizeEnd();
    EXPECT_EQ (notifications.count, 1);

    // An end without a start stores nothing.
    editor.userResizing = false;
    session.processor->editorWidth = 1125;
    session.processor->editorHeight = 700;
    constrainer.resizeEnd();
    EXPECT_EQ (session.processor->editorWidth.load(), 1125);
    EXPECT_EQ (notifications.count, 1);

    session.close();
    session.processor->removeListener (&notifications);
}

TEST (EditorObject, ControlsAreInvisibleBoundAndConfigured)
{
    OpenEditor session;
    statetest::setParameter (*session.processor, "bass", 3.5f);
    statetest::setParameter (*session.processor, "eqBlend", 0.4f);
    statetest::setParameter (*session.processor, "hpf", 1.0f);
    auto& editor = session.open();

    for (auto* c : allControls (editor))
        EXPECT_TRUE (c->isVisible());
    for (auto* c : { &editor.popupBackdrop, &editor.websiteButton, &editor.manualButton })
        EXPECT_FALSE (c->isVisible()); // cannot be hit while the popup is closed

    // Buttons and the colour control are transparent; the dot sliders paint nothing themselves.
    for (auto* c : allControls (editor))
    {
        const bool transparent = dynamic_cast<const juce::Button*> (c) != nullptr || c == &editor.colourSlider;
        EXPECT_EQ (c->getAlpha(), transparent ? 0.0f : 1.0f);
    }
    EXPECT_EQ (editor.bassSlider.getAlpha(), 1.0f);
    EXPECT_FALSE (editor.getWantsKeyboardFocus());

    // Ranges from the parameters, the current values, and both directions of the binding.
    EXPECT_EQ (editor.bassSlider.getRange(), juce::Range<double> (-8.0, 8.0));
    EXPECT_DOUBLE_EQ (editor.bassSlider.getInterval(), 0.5);
    EXPECT_DOUBLE_EQ (editor.bassSlider.getDoubleClickReturnValue(), 0.0);
    EXPECT_DOUBLE_EQ (editor.eqBlendSlider.getDoubleClickReturnValue(), 1.0);
    EXPECT_NEAR (editor.eqBlendSlider.getInterval(), 0.01, 1.0e-6);
    EXPECT_DOUBLE_EQ (editor.bassSlider.getValue(), 3.5);
    EXPECT_NEAR (editor.eqBlendSlider.getValue(), 0.4, 1.0e-6);
    EXPECT_TRUE (editor.hpfButton.getToggleState());

    editor.highSlider.setValue (-2.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (statetest::parameterValue (*session.processor, "high"), -2.5f);
    editor.lowFocusButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (statetest::parameterValue (*session.processor, "lowFocus"), 1.0f);
    statetest::setParameter (*session.processor, "mid", -6.0f);
    EXPECT_DOUBLE_EQ (editor.midSlider.getValue(), -6.0);
}

TEST (EditorObject, CachesArePrimedSoNothingAnimatesOnOpening)
{
    OpenEditor session;
    for (const char* id : { "hpf", "midSmart", "lowMidSmart", "lpf", "masteringMode", "lowFocus", "autoMatch" })
        statetest::setParameter (*session.processor, id, 1.0f);
    statetest::setParameter (*session.processor, "colour", 0.25f);
    session.processor->activeMemorySlot = 2;

    auto& editor = session.open();
    for (float a : editor.toggleAnimations)
        EXPECT_EQ (a, 1.0f);
    for (bool on : editor.lastToggleStates)
        EXPECT_TRUE (on);
    EXPECT_EQ (editor.lastSliderValues, (std::array<float, 6> { 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 1.0f }));
    EXPECT_EQ (editor.lastActiveSlot, 2);
    EXPECT_EQ (editor.lastSlotModified, session.processor->isActiveMemorySlotModified());
    EXPECT_EQ (editor.lastAutoSavePending, session.processor->memoryAutoSavePending.load());

    // The display record read on opening is the one the first paint shows.
    EXPECT_EQ (editor.latestVisualState.lowMidCentreHz, 362.0f);
    EXPECT_EQ (editor.lastDrawnVisualState.biquadCoefficients, editor.latestVisualState.biquadCoefficients);
    // The smoothed copies wait for the first tick.
    EXPECT_FALSE (editor.smoothedVisualStateValid);
    EXPECT_EQ (editor.smoothedVisualState.biquadCoefficients[0], 0.0f);
    EXPECT_EQ (editor.smoothedVisualState.bandQ[1], 0.44f);
}

// A Linux host builds the window on its own thread, holding the plug-in's message manager lock,
// while the plug-in's messages run on another thread; the attachments then deliver their first
// states later, as messages. The controls show the parameters all the same from the start, and a
// tick that comes before those messages fades no switch.
TEST (EditorObject, BuiltOffTheMessageThreadShowsTheParametersAtOnce)
{
    OpenEditor session;
    const char* switches[] { "hpf", "midSmart", "lowMidSmart", "lpf", "masteringMode", "lowFocus", "autoMatch" };
    for (const char* id : switches)
        statetest::setParameter (*session.processor, id, 1.0f);
    statetest::setParameter (*session.processor, "mid", -6.0f);
    statetest::setParameter (*session.processor, "colour", 0.25f);

    std::vector<bool> toggles;
    std::array<float, 7> animations {};
    double mid = 0.0, colour = 0.0;
    std::atomic<bool> built { false };
    std::thread host ([&]
    {
        // The message thread waits here; nothing it would dispatch runs before the lock goes.
        const juce::MessageManagerLock lock;
        auto& editor = *editortest::openEditor (*session.processor);
        session.editor = &editor;
        editor.stopTimer();
        for (const auto* button : { &editor.hpfButton, &editor.midSmartButton, &editor.lowMidSmartButton,
                                    &editor.lpfButton, &editor.masteringModeButton, &editor.lowFocusButton,
                                    &editor.autoMatchButton })
            toggles.push_back (button->getToggleState());
        mid = editor.midSlider.getValue();
        colour = editor.colourSlider.getValue();
        editortest::tick (editor);
        animations = editor.toggleAnimations;
        built = true;
    });
    while (! built)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    host.join();

    ASSERT_EQ (toggles.size(), std::size (switches));
    for (size_t i = 0; i < toggles.size(); ++i)
        EXPECT_TRUE (toggles[i]) << switches[i];
    for (const float a : animations)
        EXPECT_EQ (a, 1.0f);
    EXPECT_DOUBLE_EQ (mid, -6.0);
    EXPECT_DOUBLE_EQ (colour, 0.25);
}

// The attachments give the switches their first states: that is no change made while the
// window is open, so it opens with no message, also where that first state comes late (a host
// that builds the window off the plug-in's message thread has the attachment deliver it
// asynchronously, as a change of the button); a change afterwards still announces itself.
TEST (EditorObject, OpensWithNoStatusMessageWhateverTheModeSwitches)
{
    struct Case
    {
        const char* id;
        juce::ToggleButton& (*button) (KorvalentAudioProcessorEditor&);
        const char* on;
        const char* off;
    };

    using E = KorvalentAudioProcessorEditor;

    for (const auto& c : { Case { "masteringMode", [] (E& e) -> juce::ToggleButton& { return e.masteringModeButton; },
                                  "MASTERING MODE", "LIVE MODE" },
                           Case { "lowFocus", [] (E& e) -> juce::ToggleButton& { return e.lowFocusButton; },
                                  "LOW FOCUS ON", "LOW FOCUS OFF" },
                           Case { "autoMatch", [] (E& e) -> juce::ToggleButton& { return e.autoMatchButton; },
                                  "AUTO LEVEL ON", "AUTO LEVEL OFF" } })
    {
        SCOPED_TRACE (c.id);
        OpenEditor session;
        statetest::setParameter (*session.processor, c.id, 1.0f);
        session.processor->storeCurrentToMemorySlot (0);

        auto& editor = session.open();
        editor.stopTimer(); // the ticks are driven by the test
        auto& button = c.button (editor);
        ASSERT_TRUE (button.getToggleState());
        EXPECT_TRUE (editor.statusMessage.isEmpty()) << editor.statusMessage;
        EXPECT_EQ (editor.statusTicks, 0);
        editortest::tick (editor);
        EXPECT_EQ (editortest::statusText (editor), juce::String ("SLOT A"));

        // The first state delivered late: the button off until the attachment turns it on.
        button.setToggleState (false, juce::dontSendNotification);
        button.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE (editor.statusMessage.isEmpty()) << editor.statusMessage;
        EXPECT_EQ (editor.statusTicks, 0);

        // The host switches it off, then a click switches it on again.
        statetest::setParameter (*session.processor, c.id, 0.0f);
        EXPECT_EQ (editor.statusMessage, juce::String (c.off));
        EXPECT_EQ (editor.statusTicks, 42);
        button.setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (editor.statusMessage, juce::String (c.on));
        EXPECT_EQ (editortest::statusText (editor), juce::String (c.on));
    }
}

TEST (EditorObject, ZOrderWithThePopupClosedOpenAndAfterAResize)
{
    OpenEditor session;
    auto& editor = session.open();

    // Closed: the info button above every control.
    for (auto* c : allControls (editor))
        EXPECT_LT (zIndex (*c), zIndex (editor.infoButton));

    editor.infoButton.onClick();
    EXPECT_TRUE (editor.infoPopupOpen);

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "opened" : "opened, then resized");
        for (auto* c : allControls (editor))
            EXPECT_LT (zIndex (*c), zIndex (editor.popupBackdrop));
        expectBelow ({ &editor.popupBackdrop }, editor.websiteButton);
        expectBelow ({ &editor.popupBackdrop }, editor.manualButton);
        expectBelow ({ &editor.popupBackdrop, &editor.websiteButton, &editor.manualButton }, editor.infoButton);
        EXPECT_TRUE (editor.popupBackdrop.isVisible());
        EXPECT_TRUE (editor.manualButton.isVisible());
        EXPECT_EQ (editor.popupBackdrop.getBounds(), editor.getLocalBounds());
        editor.setSize (1350, 840);
    }

    editor.popupBackdrop.onClick();
    EXPECT_FALSE (editor.infoPopupOpen);
    EXPECT_FALSE (editor.popupBackdrop.isVisible());
    EXPECT_FALSE (editor.websiteButton.isVisible());
}

TEST (EditorObject, ClosingEndsAuditionAndReleasesTheAutoSaveHold)
{
    OpenEditor session;
    auto& editor = session.open();

    // As an armed COPY and a running audition of the low-mid band leave them.
    editor.copyMode = true;
    session.processor->memoryAutoSaveHold = true;
    editor.auditionedBand = 1;
    session.processor->activeBandAudition = 1;

    session.close();
    EXPECT_FALSE (session.processor->memoryAutoSaveHold);
    EXPECT_EQ (session.processor->activeBandAudition.load(), -1);

    // Without an audition the processor's value is left alone (another editor may not have set it).
    session.open();
    session.processor->activeBandAudition = 3;
    session.close();
    EXPECT_EQ (session.processor->activeBandAudition.load(), 3);
}

// Many editors opened and closed while audio runs and while states are restored on other threads.
TEST (EditorObject, OpenAndCloseWhileAudioRunsAndStatesAreRestored)
{
    OpenEditor session;
    auto& processor = *session.processor;
    processor.prepareToPlay (48000.0, 256);

    OpenEditor other;
    other.processor->editorWidth = 1350;
    other.processor->editorHeight = 840;
    statetest::setParameter (*other.processor, "bass", 4.0f);
    const auto largeBlob = statetest::save (*other.processor);
    const auto defaultBlob = statetest::save (processor);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, restores { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    std::thread restorer ([&]
    {
        while (! stop.load())
        {
            statetest::restore (processor, (restores.load() & 1) != 0 ? largeBlob : defaultBlob);
            restores.fetch_add (1);
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        auto& editor = session.open();
        // Whatever size won the race, it is one the stored-size rule produces.
        EXPECT_GE (editor.getWidth(), 900);
        EXPECT_LE (editor.getWidth(), 1350);
        EXPECT_NEAR (editor.getWidth() * 700.0 / 1125.0, editor.getHeight(), 1.0);
        editor.setSize (1000 + i, 622);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        session.close();
        EXPECT_FALSE (processor.memoryAutoSaveHold);
    }

    stop = true;
    audio.join();
    restorer.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (restores.load(), 0);
    processor.releaseResources();
}
