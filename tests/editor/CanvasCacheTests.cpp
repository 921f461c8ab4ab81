// The window as the editor's canvas cache leaves it, tick after tick while music plays and a user
// works the controls, against a direct paint of the whole editor in the same state: the two
// must agree pixel for pixel. The window is painted the way a host window is, only where the
// editor asked for a repaint.

#include <gtest/gtest.h>

#include "BusiestGraphScene.h"
#include "EditorHarness.h"
#include "EditorInput.h"
#include "ImageOutput.h"
#include "SimulatedWindow.h"
#include "WindowSession.h"
#include "editor/CanvasCache.h"
#include "engine/ProcessorHarness.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{
using namespace editortest;
using korvalent::testing::setParameter;

// The window's image against a direct paint of its content (made here unless one of the same
// state is given); both written as test images when they differ.
void expectSamePixels (SimulatedWindow& window, const juce::String& name, const juce::String& when,
                       const juce::Image& directPaint = {})
{
    const auto direct = directPaint.isValid() ? directPaint : window.paintDirectly();
    const auto& shown = window.image;
    ASSERT_EQ (shown.getBounds(), direct.getBounds());

    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (direct, juce::Image::BitmapData::readOnly);
    int differing = 0;
    juce::Rectangle<int> spread;
    juce::Point<int> first;
    for (int y = 0; y < a.height; ++y)
    {
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) a.lineStride) == 0)
            continue;
        for (int x = 0; x < a.width; ++x)
            if (a.getPixelColour (x, y) != b.getPixelColour (x, y))
            {
                if (differing++ == 0)
                    first = { x, y };
                spread = spread.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : spread.getUnion ({ x, y, 1, 1 });
            }
    }

    if (differing > 0)
    {
        writePng (shown, name + "-differs-shown.png");
        writePng (direct, name + "-differs-direct.png");
    }
    EXPECT_EQ (differing, 0) << when << ": within device pixels " << spread.toString() << "; at " << first.toString()
                             << " shown " << a.getPixelColour (first.x, first.y).toDisplayString (true) << ", direct "
                             << b.getPixelColour (first.x, first.y).toDisplayString (true);
}

class CachedWindow : public WindowSession
{
protected:
    // 33 ms of a changing programme (noise whose colour and level wander, over a bass tone),
    // one timer tick, the window painted where asked, and the comparison.
    void play (int ticks, const juce::String& step)
    {
        for (int i = 0; i < ticks; ++i)
        {
            juce::AudioBuffer<float> buffer (2, samplesPerTick);
            for (int n = 0; n < samplesPerTick; ++n, ++position)
            {
                const double t = (double) position / sampleRate;
                const double level = 0.2 + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
                lowPassed += (0.02 + 0.3 * (0.5 + 0.5 * std::sin (3.1 * t))) * (noise (random) - lowPassed);
                const double bass = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t);
                buffer.setSample (0, n, (float) (level * lowPassed + bass));
                buffer.setSample (1, n, (float) (level * (0.8 * lowPassed + 0.2 * noise (random)) + bass));
            }
            juce::MidiBuffer midi;
            session.processor->processBlock (buffer, midi);

            editor->timerCallback();
            const auto checksBefore = CanvasCache::checkedPaints();
            window->paintUntilSettled();
            // The test run's check of the cache painted this state directly after the window's
            // last paint, and nothing has changed since: its picture is the reference.
            expectWindowShowsDirectPaint (
                step + ", tick " + juce::String (i + 1),
                CanvasCache::checkedPaints() > checksBefore ? CanvasCache::lastCheckedDirectPaint() : juce::Image());
            if (HasFailure())
                return;
        }
    }

    void expectWindowShowsDirectPaint (const juce::String& when, const juce::Image& directPaint = {})
    {
        expectSamePixels (*window, "cached-window-" + juce::String (caseName ({ GetParam(), 0 })), when, directPaint);
    }

    long position = 0;
    double lowPassed = 0.0;
    std::mt19937 random { 5 };
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
};

TEST_P (CachedWindow, ShowsWhatADirectPaintShowsThroughAUserSession)
{
    // The mouse-over state of the framework's buttons follows the display's pointer.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "the pointer needs a display: ctest runs this under tests/host/run-under-xvfb.sh";
    window->putOnDesktop();

    auto& e = *editor;
    auto& processor = *session.processor;
    const auto checksBefore = CanvasCache::checkedPaints();

    play (8, "music");

    moveOverEditor (e, { 230.0f, 396.0f }); // the MID label
    play (2, "label hovered");
    pressEditorAt (e, { 230.0f, 396.0f }); // audition MID: pulse, analyser blank
    play (4, "audition");
    pressEditorAt (e, { 230.0f, 396.0f });
    play (2, "audition ended");
    moveOverEditor (e, { 450.0f, 200.0f });
    play (1, "hover left");

    e.lowFocusButton.setToggleState (true, juce::sendNotificationSync); // status message and animation
    play (6, "low focus on");

    e.midSlider.setValue (-4.0, juce::sendNotificationSync);
    e.colourSlider.setValue (0.9, juce::sendNotificationSync);
    e.eqBlendSlider.setValue (0.35, juce::sendNotificationSync);
    play (2, "controls moved");

    e.masteringModeButton.setToggleState (true, juce::sendNotificationSync);
    play (20, "master mode");

    setParameter (processor, "bypass", 1.0f);
    play (2, "bypassed");
    setParameter (processor, "bypass", 0.0f);
    play (2, "bypass off");

    clickButton (e, e.infoButton);
    play (2, "info popup");
    clickButton (e, e.popupBackdrop);
    play (1, "popup closed");

    pressEditorAt (e, { 450.0f, 200.0f }); // the graph: analyser off
    play (2, "analyser off");
    e.masteringModeButton.setToggleState (false, juce::sendNotificationSync);
    play (18, "live again, status counting down");
    pressEditorAt (e, { 450.0f, 200.0f });
    play (1, "analyser on again");

    // The pointer over every button, then off them onto the title.
    const std::pair<juce::Button*, const char*> buttons[] {
        { &e.slotButtons[0], "slot A" },      { &e.slotButtons[1], "slot B" }, { &e.slotButtons[2], "slot C" },
        { &e.slotButtons[3], "slot D" },      { &e.copyButton, "COPY" },       { &e.resetButton, "RESET" },
        { &e.masteringModeButton, "MASTER" }, { &e.infoButton, "info" },       { &e.lowFocusButton, "LOW FOCUS" },
        { &e.autoMatchButton, "AUTO LEVEL" },
    };
    for (const auto& [button, name] : buttons)
    {
        window->movePointerOnto (*button);
        ASSERT_TRUE (button->isMouseOver()) << name;
        play (1, juce::String ("over ") + name);
    }
    const auto title = CanvasLayout::mappingFor (e).toWindow (juce::Point<float> (100.0f, 30.0f)).roundToInt();
    window->movePointerTo (e, title);
    play (1, "pointer on the title");

    // Memory slots: a recall; COPY, then over a free slot, COPY toggled there from the keyboard
    // and back, the store; RESET armed and confirmed.
    clickButton (e, e.slotButtons[2]);
    play (2, "slot C recalled");
    clickButton (e, e.copyButton);
    play (1, "copy armed");
    window->movePointerOnto (e.slotButtons[1]);
    play (1, "copy armed, over slot B");
    e.copyButton.onClick();
    play (1, "copy disarmed, over slot B");
    e.copyButton.onClick();
    play (1, "copy armed again, over slot B");
    window->movePointerOnto (e.slotButtons[1], true);
    window->movePointerOnto (e.slotButtons[1]);
    play (2, "copied to slot B");
    window->movePointerOnto (e.resetButton, true);
    window->movePointerOnto (e.resetButton);
    play (3, "reset armed");
    window->movePointerOnto (e.resetButton, true);
    window->movePointerOnto (e.resetButton);
    play (2, "reset saved");

    // The info button pressed and released (the popup opens), the popup's buttons under the
    // pointer, the backdrop clicked.
    window->movePointerOnto (e.infoButton, true);
    play (1, "info pressed");
    window->movePointerOnto (e.infoButton);
    play (1, "popup opened");
    window->movePointerOnto (e.manualButton);
    play (1, "over the manual button");
    window->movePointerOnto (e.websiteButton);
    play (1, "over the website button");
    window->movePointerTo (e, title);
    clickButton (e, e.popupBackdrop);
    play (1, "popup closed by the backdrop");

    // The four band switches (RESET turned them off), then AUTO LEVEL.
    const std::pair<juce::Button*, const char*> bandSwitches[] { { &e.hpfButton, "HPF" },
                                                                 { &e.lpfButton, "LPF" },
                                                                 { &e.lowMidSmartButton, "LOW MID SMART" },
                                                                 { &e.midSmartButton, "MID SMART" } };
    for (const auto& [button, name] : bandSwitches)
    {
        button->setToggleState (true, juce::sendNotificationSync);
        play (3, juce::String (name) + " on");
    }
    e.autoMatchButton.setToggleState (true, juce::sendNotificationSync);
    play (6, "auto level on");

    // The host resizes the window, to another aspect.
    window->setWindowSize (e.getWidth() + 101, e.getHeight() + 37);
    play (3, "resized");

    EXPECT_GT (CanvasCache::checkedPaints(), checksBefore) << "the cache check never ran";

    writePng (window->image, "cached-window-" + juce::String (caseName ({ GetParam(), 0 })) + ".png");
}

INSTANTIATE_TEST_SUITE_P (Sizes, CachedWindow,
                          ::testing::Values (WindowCase { 900, 560, 1.0f }, WindowCase { 1350, 840, 1.0f },
                                             WindowCase { 900, 560, 2.0f }, WindowCase { 1350, 840, 2.0f },
                                             WindowCase { 1125, 700, 1.5f }),
                          caseName);
} // namespace

// The graph's busiest picture, every analyser column tall, repainted in a window whose canvas is
// scaled by whole and by fractional amounts.
TEST (CachedWindowGraph, TheBusiestPictureMatchesADirectPaint)
{
    struct Case
    {
        int width, height;
        float deviceScale;
    };

    for (const auto c : { Case { 900, 560, 1.0f }, Case { 1125, 700, 1.0f }, Case { 1350, 840, 1.0f }, Case { 900, 560, 2.0f } })
    {
        const auto name = "cached-graph-" + juce::String (c.width) + "x" + juce::String (c.height) + "-scale"
                          + juce::String (c.deviceScale);
        SCOPED_TRACE (name);

        OpenEditor session;
        auto& editor = session.open();
        editor.setSize (c.width, c.height);
        SimulatedWindow window (editor, c.deviceScale);
        window.paintPendingAreas();

        editortest::showBusiestGraphScene (editor, *session.processor);

        CanvasLayout::repaintDesignArea (editor, CanvasLayout::graphRepaintArea);
        window.paintUntilSettled();
        expectSamePixels (window, name, "busiest picture");
        writePng (window.image, name + ".png");
    }
}
