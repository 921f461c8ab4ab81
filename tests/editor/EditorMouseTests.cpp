// The editor's own mouse handling on a real editor, with synthetic mouse events: the title's
// bypass click, band labels with hover and audition, the analyser switch on the graph, the popup
// swallowing presses; and the two slider classes: only the dot of a band slider grabs, drags land
// on the nearer step with halves going up, the colour panel's vertical drag; each drag and each
// double-click reset reaches the host as one change gesture.

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "EditorInput.h"
#include "editor/CanvasLayout.h"

#include <string>

namespace
{
using namespace editortest;

// Inside each band label, left of the slider that covers its right end.
const juce::Point<float> highLabel { 230.0f, 359.0f }, midLabel { 230.0f, 396.0f }, lowMidLabel { 230.0f, 433.0f },
    bassLabel { 230.0f, 471.0f };
const juce::Point<float> titlePoint { 60.0f, 30.0f }, graphPoint { 450.0f, 200.0f }, nowhere { 198.0f, 400.0f };

float bypassValue (KorvalentAudioProcessor& processor) { return processor.apvts.getRawParameterValue ("bypass")->load(); }

class EditorMouse : public ::testing::TestWithParam<juce::Point<int>>
{
protected:
    void SetUp() override
    {
        editor = &session.open();
        editor->setVisible (true); // as a host shows it; hit tests need it
        editor->setSize (GetParam().x, GetParam().y);
    }

    OpenEditor session;
    KorvalentAudioProcessorEditor* editor = nullptr;
};

// At the design size and at a scaled, letterboxed size: the areas are found through the mapping.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorMouse,
                          ::testing::Values (juce::Point<int> { 900, 560 }, juce::Point<int> { 1350, 840 },
                                             juce::Point<int> { 1350, 700 }),
                          [] (const auto& test) { return std::to_string (test.param.x) + "x" + std::to_string (test.param.y); });

TEST_P (EditorMouse, LowMidLabelStartsAndStopsItsAudition)
{
    pressEditorAt (*editor, lowMidLabel);
    EXPECT_EQ (editor->auditionedBand, 1);
    EXPECT_EQ (session.processor->activeBandAudition.load(), 1);
    EXPECT_EQ (editor->statusMessage, "AUDITION LOW MID");
    EXPECT_EQ (editor->statusTicks, 24);

    tick (*editor, 5);
    pressEditorAt (*editor, lowMidLabel);
    EXPECT_EQ (editor->auditionedBand, -1);
    EXPECT_EQ (session.processor->activeBandAudition.load(), -1);
    EXPECT_EQ (editor->auditionPhase, 0.0f);
    // The message is left to run out.
    EXPECT_EQ (editor->statusMessage, "AUDITION LOW MID");
    EXPECT_EQ (editor->statusTicks, 19);
}

TEST_P (EditorMouse, AnotherLabelSwitchesTheAuditionDirectly)
{
    struct Case
    {
        juce::Point<float> label;
        int band;
        const char* message;
    };

    for (const auto& c : { Case { lowMidLabel, 1, "AUDITION LOW MID" }, Case { midLabel, 2, "AUDITION MID" },
                           Case { highLabel, 3, "AUDITION HIGH" }, Case { bassLabel, 0, "AUDITION BASS" } })
    {
        editor->auditionPhase = 0.5f;
        pressEditorAt (*editor, c.label);
        EXPECT_EQ (editor->auditionedBand, c.band) << c.message;
        EXPECT_EQ (session.processor->activeBandAudition.load(), c.band) << c.message;
        EXPECT_EQ (editor->auditionPhase, 0.0f) << c.message;
        EXPECT_EQ (editor->statusMessage, c.message);
        EXPECT_EQ (editor->statusTicks, 24);
    }
}

TEST_P (EditorMouse, GraphClicksSwitchTheAnalyserAndItsColumnsGoAtOnce)
{
    for (auto& array : editor->truthArrays)
        array.fill (0.5f);
    editor->lastDrawnTruthArrays = editor->truthArrays;
    editor->hasTruthData = true;

    pressEditorAt (*editor, graphPoint);
    EXPECT_FALSE (session.processor->perceptualTruthEnabled.load());
    EXPECT_EQ (editor->statusMessage, "TRUTH GRAPH OFF");
    EXPECT_EQ (editor->statusTicks, 60);
    EXPECT_FALSE (editor->hasTruthData);
    for (size_t a = 0; a < 3; ++a)
        for (size_t k = 0; k < 64; ++k)
        {
            ASSERT_EQ (editor->truthArrays[a][k], 0.0f);
            ASSERT_EQ (editor->lastDrawnTruthArrays[a][k], 0.0f);
        }

    pressEditorAt (*editor, graphPoint);
    EXPECT_TRUE (session.processor->perceptualTruthEnabled.load());
    EXPECT_EQ (editor->statusMessage, "TRUTH GRAPH ON");
    EXPECT_EQ (editor->statusTicks, 60);
}

TEST_P (EditorMouse, TitleClickTogglesBypassAlsoWhenTheHostHoldsIt)
{
    auto& processor = *session.processor;

    pressEditorAt (*editor, titlePoint);
    EXPECT_EQ (bypassValue (processor), 1.0f);
    EXPECT_TRUE (editor->lastBypassed);
    EXPECT_TRUE (editor->statusMessage.isEmpty());

    pressEditorAt (*editor, titlePoint);
    EXPECT_EQ (bypassValue (processor), 0.0f);
    EXPECT_FALSE (editor->lastBypassed);

    // The host's bypass button: the last block ran bypassed with the parameter off. The click
    // means "not bypassed", so the parameter stays off.
    processor.lastBlockBypassed = true;
    pressEditorAt (*editor, titlePoint);
    EXPECT_EQ (bypassValue (processor), 0.0f);
    EXPECT_TRUE (editor->lastBypassed);
    processor.lastBlockBypassed = false;
}

TEST_P (EditorMouse, PressesElsewhereChangeNothing)
{
    pressEditorAt (*editor, nowhere);
    pressEditorAt (*editor, { 211.0f, 372.0f }); // between two labels
    EXPECT_EQ (editor->auditionedBand, -1);
    EXPECT_TRUE (session.processor->perceptualTruthEnabled.load());
    EXPECT_EQ (bypassValue (*session.processor), 0.0f);
    EXPECT_TRUE (editor->statusMessage.isEmpty());
}

TEST_P (EditorMouse, HoverFollowsTheLabelsAndLeavesOverTheTitleAndOnExit)
{
    moveOverEditor (*editor, midLabel);
    EXPECT_EQ (editor->hoveredBand, 2);
    moveOverEditor (*editor, bassLabel);
    EXPECT_EQ (editor->hoveredBand, 0);
    moveOverEditor (*editor, titlePoint);
    EXPECT_EQ (editor->hoveredBand, -1);
    moveOverEditor (*editor, highLabel);
    EXPECT_EQ (editor->hoveredBand, 3);
    moveOverEditor (*editor, graphPoint);
    EXPECT_EQ (editor->hoveredBand, -1);

    moveOverEditor (*editor, lowMidLabel);
    editor->mouseExit (mouseEventAt (*editor, {}));
    EXPECT_EQ (editor->hoveredBand, -1);
}

TEST_P (EditorMouse, LabelRightEndsBelongToTheSliders)
{
    EXPECT_EQ (componentAtDesignPoint (*editor, { 280.0f, 359.0f }), &editor->highSlider);
    EXPECT_EQ (componentAtDesignPoint (*editor, { 280.0f, 471.0f }), &editor->bassSlider);
    EXPECT_EQ (componentAtDesignPoint (*editor, { 265.0f, 471.0f }), editor);
}

TEST_P (EditorMouse, TheOpenPopupSwallowsPressesAndClearsTheHover)
{
    moveOverEditor (*editor, lowMidLabel);
    ASSERT_EQ (editor->hoveredBand, 1);

    clickButton (*editor, editor->infoButton);
    ASSERT_TRUE (editor->infoPopupOpen);

    // Over the labels, the graph and the title the backdrop is what a press reaches.
    for (const auto point : { lowMidLabel, graphPoint, titlePoint, juce::Point<float> { 400.0f, 525.0f } })
        EXPECT_EQ (componentAtDesignPoint (*editor, point), &editor->popupBackdrop) << point.toString();

    // Handed to the editor anyway, presses do nothing and moves clear the hover.
    editor->mouseMove (mouseEventAt (*editor, CanvasLayout::mappingFor (*editor).toWindow (lowMidLabel)));
    EXPECT_EQ (editor->hoveredBand, -1);
    for (const auto point : { lowMidLabel, graphPoint, titlePoint })
        editor->mouseDown (mouseEventAt (*editor, CanvasLayout::mappingFor (*editor).toWindow (point)));
    EXPECT_EQ (editor->auditionedBand, -1);
    EXPECT_TRUE (session.processor->perceptualTruthEnabled.load());
    EXPECT_EQ (bypassValue (*session.processor), 0.0f);

    // The popup's own buttons sit above the backdrop; a press on the backdrop closes the popup.
    EXPECT_EQ (componentAtDesignPoint (*editor, { 450.0f, 263.0f }), &editor->manualButton);
    EXPECT_EQ (componentAtDesignPoint (*editor, { 450.0f, 293.0f }), &editor->websiteButton);
    clickButton (*editor, editor->popupBackdrop);
    EXPECT_FALSE (editor->infoPopupOpen);
    EXPECT_FALSE (editor->popupBackdrop.isVisible());
    EXPECT_EQ (componentAtDesignPoint (*editor, lowMidLabel), editor);
}

//==============================================================================
// The sliders at the design size: one design unit is one pixel of the slider.
class EditorSliders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = &session.open();
        editor->setSize (900, 560);
    }

    using Slider = KorvalentAudioProcessorEditor::DotOnlySlider;

    static void press (juce::Slider& slider, float x, float y) { slider.mouseDown (mouseEventAt (slider, { x, y })); }
    static void drag (juce::Slider& slider, float x, float y) { slider.mouseDrag (mouseEventAt (slider, { x, y })); }
    static void release (juce::Slider& slider, float x, float y) { slider.mouseUp (mouseEventAt (slider, { x, y })); }

    OpenEditor session;
    KorvalentAudioProcessorEditor* editor = nullptr;
};

TEST_F (EditorSliders, OnlyTheDotGrabs)
{
    auto& slider = editor->midSlider;
    ASSERT_EQ (slider.getWidth(), 335);
    ASSERT_EQ (slider.getValue(), 0.0);

    // The dot's centre at 0 dB: 15 + 305 x 0.5 units from the left edge, grab radius 14.
    EXPECT_TRUE (slider.isInsideDot (167.5f, 15.0f));
    EXPECT_TRUE (slider.isInsideDot (177.5f, 15.0f));
    EXPECT_TRUE (slider.isInsideDot (167.5f, 1.0f));
    EXPECT_FALSE (slider.isInsideDot (187.5f, 15.0f));
    EXPECT_FALSE (slider.isInsideDot (177.5f, 25.5f));

    press (slider, 177.5f, 15.0f);
    EXPECT_TRUE (slider.dragging);
    EXPECT_FLOAT_EQ (slider.grabOffset, 10.0f);
    EXPECT_EQ (slider.getValue(), 0.0);
    release (slider, 177.5f, 15.0f);
    EXPECT_FALSE (slider.dragging);

    // 20 units beside the dot: no grab, and the drag that follows moves nothing.
    press (slider, 187.5f, 15.0f);
    EXPECT_FALSE (slider.dragging);
    drag (slider, 320.0f, 15.0f);
    EXPECT_EQ (slider.getValue(), 0.0);
    EXPECT_EQ (session.processor->apvts.getRawParameterValue ("mid")->load(), 0.0f);

    // The whole rectangle takes presses, also far from the dot.
    EXPECT_TRUE (slider.hitTest (2, 2));
    slider.setEnabled (false);
    EXPECT_FALSE (slider.hitTest (167, 15));
}

TEST_F (EditorSliders, DragsLandOnTheNearerHalfDecibelHalvesGoingUp)
{
    auto& slider = editor->highSlider;
    const float inset = 335.0f * 0.04477612f, track = 335.0f - 2.0f * inset;
    const auto xFor = [&] (double dB) { return inset + track * (float) ((dB + 8.0) / 16.0); };

    struct Case
    {
        double draggedTo, lands;
    };

    press (slider, xFor (0.0), 15.0f);
    ASSERT_TRUE (slider.dragging);
    for (const auto c : { Case { -0.25, 0.0 }, Case { 0.25, 0.5 }, Case { 0.2, 0.0 }, Case { 0.3, 0.5 },
                          Case { -3.76, -4.0 }, Case { 7.9, 8.0 }, Case { 12.0, 8.0 }, Case { -20.0, -8.0 } })
    {
        drag (slider, xFor (c.draggedTo), 15.0f);
        EXPECT_EQ (slider.getValue(), c.lands) << c.draggedTo;
        EXPECT_EQ (session.processor->apvts.getRawParameterValue ("high")->load(), (float) c.lands) << c.draggedTo;
    }

    // The grab offset is kept: a press at the dot's right side moves the value only with the mouse.
    release (slider, 0.0f, 15.0f);
    slider.setValue (0.0, juce::sendNotificationSync);
    press (slider, xFor (0.0) + 6.0f, 15.0f);
    drag (slider, xFor (0.0) + 6.0f, 15.0f);
    EXPECT_EQ (slider.getValue(), 0.0);
    drag (slider, xFor (2.0) + 6.0f, 15.0f);
    EXPECT_EQ (slider.getValue(), 2.0);
}

TEST_F (EditorSliders, EqBlendMovesInHundredths)
{
    auto& slider = editor->eqBlendSlider;
    const float inset = 335.0f * 0.04477612f, track = 335.0f - 2.0f * inset;

    press (slider, inset + track, 15.0f); // the dot sits at the end: 100 %
    ASSERT_TRUE (slider.dragging);
    drag (slider, inset + track * 0.427f, 15.0f);
    EXPECT_NEAR (slider.getValue(), 0.43, 1e-6); // through the parameter's float
    EXPECT_NEAR (session.processor->apvts.getRawParameterValue ("eqBlend")->load(), 0.43f, 1e-6f);
}

TEST_F (EditorSliders, ColourPanelDragsVertically)
{
    auto& slider = editor->colourSlider;
    ASSERT_EQ (slider.getHeight(), 142);
    ASSERT_EQ (slider.getValue(), 0.0);

    // Anywhere in the panel; 92 % of its height sweeps the range.
    slider.mouseDown (mouseEventAt (slider, { 20.0f, 135.0f }));
    EXPECT_TRUE (slider.dragging);
    slider.mouseDrag (mouseEventAt (slider, { 20.0f, 135.0f - 0.92f * 142.0f * 0.5f }));
    EXPECT_NEAR (slider.getValue(), 0.5, 1e-12);
    slider.mouseDrag (mouseEventAt (slider, { 20.0f, 135.0f - 0.92f * 142.0f }));
    EXPECT_EQ (slider.getValue(), 1.0);
    slider.mouseDrag (mouseEventAt (slider, { 90.0f, -300.0f }));
    EXPECT_EQ (slider.getValue(), 1.0);
    EXPECT_EQ (session.processor->apvts.getRawParameterValue ("colour")->load(), 1.0f);
    slider.mouseUp (mouseEventAt (slider, { 90.0f, -300.0f }));
    EXPECT_FALSE (slider.dragging);

    // A new drag starts from the value it finds; downward lowers it.
    slider.mouseDown (mouseEventAt (slider, { 70.0f, 10.0f }));
    slider.mouseDrag (mouseEventAt (slider, { 70.0f, 10.0f + 0.92f * 142.0f * 0.25f }));
    EXPECT_NEAR (slider.getValue(), 0.75, 1e-12);

    // No double-click reset for Colour.
    slider.mouseDoubleClick (mouseEventAt (slider, { 70.0f, 10.0f }, 2));
    EXPECT_NEAR (slider.getValue(), 0.75, 1e-12);

    // A small panel still needs 64 pixels for the whole range.
    slider.setSize (142, 40);
    slider.setValue (0.0, juce::sendNotificationSync);
    slider.mouseDown (mouseEventAt (slider, { 10.0f, 39.0f }));
    slider.mouseDrag (mouseEventAt (slider, { 10.0f, 39.0f - 32.0f }));
    EXPECT_NEAR (slider.getValue(), 0.5, 1e-12);
}

TEST_F (EditorSliders, EmptyRangesAndDegenerateWidthsAreHarmless)
{
    KorvalentAudioProcessorEditor::DotOnlySlider slider;
    slider.setRange (1.0, 1.0, 0.0);
    slider.setSize (0, 30);
    EXPECT_TRUE (slider.isInsideDot (0.0f, 15.0f)); // at the inset, which is 0 here
    slider.mouseDown (mouseEventAt (slider, { 0.0f, 15.0f }));
    slider.mouseDrag (mouseEventAt (slider, { 50.0f, 15.0f }));
    EXPECT_EQ (slider.getValue(), 1.0);

    slider.setRange (-8.0, 8.0, 0.5);
    slider.setValue (-8.0);
    slider.mouseDown (mouseEventAt (slider, { 0.0f, 15.0f }));
    ASSERT_TRUE (slider.dragging);
    slider.mouseDrag (mouseEventAt (slider, { 0.5f, 15.0f })); // a track of 1 pixel: half-way
    EXPECT_EQ (slider.getValue(), 0.0);
}

//==============================================================================
// What the host hears of one parameter while the mouse works a slider: gesture begins and ends
// and value changes, in order. Any other parameter's traffic is counted apart.
struct GestureLog : juce::AudioProcessorListener
{
    GestureLog (KorvalentAudioProcessor& p, const char* id)
        : processor (p), index (p.apvts.getParameter (id)->getParameterIndex())
    {
        processor.addListener (this);
    }

    ~GestureLog() override { processor.removeListener (this); }

    void note (int i, const char* event)
    {
        if (i == index)
            events += (events.empty() ? "" : " ") + std::string (event);
        else
            ++others;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { note (i, "change"); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { note (i, "begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { note (i, "end"); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    KorvalentAudioProcessor& processor;
    const int index;
    std::string events;
    int others = 0;
};

// A double-click as the framework delivers it: press, release, press, release, then the
// double-click.
void doubleClick (juce::Slider& slider, juce::Point<float> at)
{
    slider.mouseDown (mouseEventAt (slider, at, 1));
    slider.mouseUp (mouseEventAt (slider, at, 1));
    slider.mouseDown (mouseEventAt (slider, at, 2));
    slider.mouseUp (mouseEventAt (slider, at, 2));
    slider.mouseDoubleClick (mouseEventAt (slider, at, 2));
}

struct SliderCase
{
    juce::Slider& (*slider) (KorvalentAudioProcessorEditor&);
    const char* id;
    juce::Point<float> dot; // the dot at the parameter's default (anywhere for Colour)
    juce::Point<float> to1, to2; // two drag steps to two other values
};

const float dotInset = 335.0f * 0.04477612f, dotTrack = 335.0f - 2.0f * dotInset;

juce::Point<float> dotAt (float proportion) { return { dotInset + dotTrack * proportion, 15.0f }; }

using E = KorvalentAudioProcessorEditor;

const SliderCase sliderCases[] {
    { [] (E& e) -> juce::Slider& { return e.highSlider; }, "high", dotAt (0.5f), dotAt (0.75f), dotAt (0.25f) },
    { [] (E& e) -> juce::Slider& { return e.midSlider; }, "mid", dotAt (0.5f), dotAt (0.75f), dotAt (0.25f) },
    { [] (E& e) -> juce::Slider& { return e.lowMidSlider; }, "lowMid", dotAt (0.5f), dotAt (0.75f), dotAt (0.25f) },
    { [] (E& e) -> juce::Slider& { return e.bassSlider; }, "bass", dotAt (0.5f), dotAt (0.75f), dotAt (0.25f) },
    { [] (E& e) -> juce::Slider& { return e.eqBlendSlider; }, "eqBlend", dotAt (1.0f), dotAt (0.5f), dotAt (0.25f) },
    { [] (E& e) -> juce::Slider& { return e.colourSlider; },
      "colour",
      { 20.0f, 135.0f },
      { 20.0f, 135.0f - 0.92f * 142.0f * 0.5f },
      { 20.0f, 135.0f - 0.92f * 142.0f } },
};

// A drag from press to release is one gesture of the slider's parameter, which hosts need to
// record it in touch and latch automation.
TEST_F (EditorSliders, ADragIsOneChangeGestureFromPressToRelease)
{
    for (const auto& c : sliderCases)
    {
        SCOPED_TRACE (c.id);
        auto& slider = c.slider (*editor);
        GestureLog log (*session.processor, c.id);

        slider.mouseDown (mouseEventAt (slider, c.dot));
        EXPECT_EQ (log.events, std::string ("begin"));
        slider.mouseDrag (mouseEventAt (slider, c.to1, 1, c.dot));
        slider.mouseDrag (mouseEventAt (slider, c.to2, 1, c.dot));
        slider.mouseUp (mouseEventAt (slider, c.to2, 1, c.dot));
        EXPECT_EQ (log.events, std::string ("begin change change end"));
        EXPECT_EQ (log.others, 0);
    }
}

TEST_F (EditorSliders, APressAwayFromTheDotOpensNoGesture)
{
    auto& slider = editor->bassSlider;
    GestureLog log (*session.processor, "bass");
    const auto away = dotAt (0.5f) + juce::Point<float> { 20.0f, 0.0f };

    slider.mouseDown (mouseEventAt (slider, away));
    slider.mouseDrag (mouseEventAt (slider, dotAt (0.9f), 1, away));
    slider.mouseUp (mouseEventAt (slider, dotAt (0.9f), 1, away));
    EXPECT_TRUE (log.events.empty()) << log.events;
}

// The reset is a gesture of its own, after the two clicks' gestures have closed (on the dot) or
// without them (beside it): never one inside another.
TEST_F (EditorSliders, ADoubleClickResetIsOneChangeGesture)
{
    for (const auto& c : sliderCases)
    {
        if (juce::String (c.id) == "colour")
            continue; // Colour has no double-click reset

        auto& slider = c.slider (*editor);
        auto* parameter = session.processor->apvts.getParameter (c.id);
        const float defaultValue = parameter->getDefaultValue();

        struct Where
        {
            const char* name;
            bool onTheDot;
        };

        for (const auto where : { Where { "on the dot", true }, Where { "beside the dot", false } })
        {
            SCOPED_TRACE (juce::String (c.id) + ", " + where.name);
            parameter->setValueNotifyingHost (0.25f);
            const auto dot = dotAt (0.25f);
            GestureLog log (*session.processor, c.id);

            doubleClick (slider, where.onTheDot ? dot : dot + juce::Point<float> { 40.0f, 0.0f });

            EXPECT_EQ (parameter->getValue(), defaultValue);
            EXPECT_EQ (log.events,
                       std::string (where.onTheDot ? "begin end begin end begin change end" : "begin change end"));
            EXPECT_EQ (log.others, 0);
        }
    }
}

// Closing the window in the middle of a drag still ends the drag's gesture.
TEST_F (EditorSliders, ClosingTheWindowMidDragEndsTheGesture)
{
    for (const auto& c : { sliderCases[0], sliderCases[5] })
    {
        SCOPED_TRACE (c.id);
        editor = &session.open();
        editor->setSize (900, 560);
        auto& slider = c.slider (*editor);
        GestureLog log (*session.processor, c.id);

        slider.mouseDown (mouseEventAt (slider, c.dot));
        slider.mouseDrag (mouseEventAt (slider, c.to1, 1, c.dot));
        session.close();
        EXPECT_EQ (log.events, std::string ("begin change end"));
    }
}
} // namespace
