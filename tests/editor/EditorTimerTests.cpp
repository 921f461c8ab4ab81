#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "RepaintRecorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

// The editor's 33 ms poll, driven tick by tick (the real timer stopped) with the repaints of
// each tick recorded by a test double. The processor's display data come through the display
// readers; where a test needs the shown data to differ from the published data, it moves the
// editor's record of what was last painted instead, which is the same comparison seen from
// the other side.
namespace
{
using editortest::Repainted;

struct EditorTimer : ::testing::Test
{
    void SetUp() override
    {
        editor = &session.open();
        editor->stopTimer();
        recorder = &editortest::recordRepaints (*editor);
        ASSERT_EQ (editor->getWidth(), 1125);
    }

    // The first tick after opening repaints everything once (the smoothed record is filled
    // and differs from the record type's first values); from then on a quiet editor is quiet.
    void settle()
    {
        ASSERT_EQ (tick(), Repainted::whole);
        ASSERT_EQ (tick(), Repainted::nothing);
    }

    Repainted tick()
    {
        recorder->clear();
        editor->timerCallback();

        if (recorder->wholeRepaints == 0 && recorder->areas.empty())
            return Repainted::nothing;
        if (recorder->wholeRepaints == 1 && recorder->areas.empty())
            return Repainted::whole;
        if (recorder->wholeRepaints == 0 && recorder->areas.size() == 1 && recorder->areas[0] == graphArea)
            return Repainted::graphArea;
        return Repainted::somethingElse;
    }

    // Ticks until the first that repaints nothing (at most `limit`); the repaints before it.
    std::vector<Repainted> ticksUntilQuiet (int limit = 200)
    {
        std::vector<Repainted> repaints;
        for (int i = 0; i < limit; ++i)
        {
            const auto r = tick();
            if (r == Repainted::nothing)
                break;
            repaints.push_back (r);
        }
        return repaints;
    }

    editortest::OpenEditor session;
    KorvalentAudioProcessorEditor* editor = nullptr;
    editortest::RepaintRecorder* recorder = nullptr;

    // Design area (20, 64, 860, 262) at 1125 x 700 (scale 1.25): floor of the top-left,
    // ceiling of the bottom-right (1100, 407.5).
    const juce::Rectangle<int> graphArea { 25, 80, 1075, 328 };
};

int count (const std::vector<Repainted>& repaints, Repainted kind)
{
    return (int) std::count (repaints.begin(), repaints.end(), kind);
}
} // namespace

TEST_F (EditorTimer, FirstTickFillsTheSmoothedRecordAndRepaintsOnce)
{
    EXPECT_FALSE (editor->smoothedVisualStateValid);
    EXPECT_EQ (tick(), Repainted::whole);
    EXPECT_TRUE (editor->smoothedVisualStateValid);
    EXPECT_EQ (std::memcmp (&editor->smoothedVisualState, &editor->latestVisualState,
                            offsetof (korvalent::KorvalentVisualEqState, masteringModeActive)),
               0);
    EXPECT_EQ (std::memcmp (&editor->lastDrawnSmoothedVisualState, &editor->smoothedVisualState,
                            offsetof (korvalent::KorvalentVisualEqState, masteringModeActive)),
               0);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (tick(), Repainted::nothing) << "tick " << i;
}

TEST_F (EditorTimer, AnalyserSilenceRepaintsTheGraphOnceThenNothing)
{
    settle();
    // The last painted frame still showed analyser columns; the analyser is silent now.
    editor->lastDrawnTruthArrays[1][20] = 0.4f;
    editor->hasTruthData = true;

    EXPECT_EQ (tick(), Repainted::graphArea);
    EXPECT_FALSE (editor->hasTruthData);
    EXPECT_EQ (editor->lastDrawnTruthArrays[1][20], 0.0f);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ (tick(), Repainted::nothing) << "tick " << i;
}

TEST_F (EditorTimer, AnalyserChangesBelowTheThresholdAreNotPainted)
{
    settle();
    editor->lastDrawnTruthArrays[0][5] = 0.0008f; // not more than 0.0008 away from 0
    EXPECT_EQ (tick(), Repainted::nothing);
    editor->lastDrawnTruthArrays[0][5] = 0.00081f;
    EXPECT_EQ (tick(), Repainted::graphArea);
}

TEST_F (EditorTimer, AnalyserOffKeepsTheArraysZeroAndNeverRepaintsForThem)
{
    settle();
    session.processor->perceptualTruthEnabled = false;
    editor->truthArrays[2][63] = 0.7f;
    editor->hasTruthData = true;

    for (int i = 0; i < 30; ++i)
    {
        ASSERT_EQ (tick(), Repainted::nothing) << "tick " << i;
        for (const auto& values : editor->truthArrays)
            for (const float v : values)
                ASSERT_EQ (v, 0.0f);
        ASSERT_FALSE (editor->hasTruthData);
    }
}

TEST_F (EditorTimer, AuditionPulsesTheGraphAreaEveryTickAndClearsOnceAfter)
{
    settle();
    editor->auditionedBand = 2;

    for (int i = 1; i <= 50; ++i)
    {
        ASSERT_EQ (tick(), Repainted::graphArea) << "tick " << i;
        // A full cycle takes 48 ticks; compared around the circle, where 1 is 0.
        const double expected = std::fmod (i / 48.0, 1.0);
        const double distance = std::abs (editor->auditionPhase - expected);
        ASSERT_LT (std::min (distance, 1.0 - distance), 1.0e-5) << "tick " << i;
        ASSERT_LT (editor->auditionPhase, 1.0f);
        ASSERT_FALSE (editor->hasTruthData);
    }

    editor->auditionedBand = -1;
    EXPECT_EQ (tick(), Repainted::graphArea); // one last repaint without the pulse
    EXPECT_EQ (editor->auditionPhase, 0.0f);
    EXPECT_EQ (tick(), Repainted::nothing);
}

TEST_F (EditorTimer, WithThePopupOpenGraphOnlyReasonsRepaintEverything)
{
    settle();
    editor->infoPopupOpen = true;
    editor->auditionedBand = 0;
    EXPECT_EQ (tick(), Repainted::whole);
}

TEST_F (EditorTimer, StatusMessageClearsOnItsLastTickWithWholeRepaints)
{
    settle();
    for (const int n : { 1, 24, 42, 90 })
    {
        SCOPED_TRACE (n);
        editor->statusMessage = "LIVE MODE";
        editor->statusTicks = n;

        for (int i = 1; i <= n; ++i)
        {
            ASSERT_EQ (tick(), Repainted::whole) << "tick " << i;
            ASSERT_EQ (editor->statusMessage.isEmpty(), i == n) << "tick " << i;
        }
        EXPECT_EQ (editor->statusTicks, 0);
        EXPECT_EQ (tick(), Repainted::nothing);
    }
}

TEST_F (EditorTimer, ResetCountdownDisarmsAndReleasesTheHoldUnlessCopyIsArmed)
{
    settle();
    struct Case
    {
        bool copyArmed;
        bool holdAfter;
    };
    for (const auto c : { Case { false, false }, Case { true, true } })
    {
        SCOPED_TRACE (c.copyArmed);
        editor->copyMode = c.copyArmed;
        editor->resetArmed = true;
        editor->resetArmTicks = 72;
        session.processor->memoryAutoSaveHold = true;

        for (int i = 1; i <= 72; ++i)
        {
            ASSERT_EQ (tick(), Repainted::whole) << "tick " << i;
            ASSERT_EQ (editor->resetArmed, i < 72) << "tick " << i;
            ASSERT_EQ (session.processor->memoryAutoSaveHold, i < 72 || c.holdAfter) << "tick " << i;
        }
        EXPECT_EQ (tick(), Repainted::nothing);
    }
}

TEST_F (EditorTimer, MasterToggleRepaintsThroughItsAnimationForSixteenTicks)
{
    settle();
    editor->masteringModeButton.setToggleState (true, juce::dontSendNotification);

    const auto repaints = ticksUntilQuiet();
    EXPECT_EQ ((int) repaints.size(), 16);
    EXPECT_EQ (count (repaints, Repainted::whole), 16);
    EXPECT_NEAR (editor->toggleAnimations[4], 1.0f - std::pow (0.76f, 17.0f), 1.0e-5);
    EXPECT_EQ (editor->toggleAnimations[0], 0.0f); // the others stay where they are
}

TEST_F (EditorTimer, ControlChangesRepaintEverythingOnce)
{
    settle();
    editor->highSlider.setValue (2.5, juce::dontSendNotification);
    EXPECT_EQ (tick(), Repainted::whole);
    EXPECT_EQ (editor->lastSliderValues[0], 2.5f);
    EXPECT_EQ (tick(), Repainted::nothing);

    // A switch repaints for its change and then while its animation moves.
    editor->hpfButton.setToggleState (true, juce::dontSendNotification);
    const auto repaints = ticksUntilQuiet();
    EXPECT_EQ ((int) repaints.size(), 16);
    EXPECT_TRUE (editor->lastToggleStates[0]);

    // A cached value that is not a number counts as changed.
    editor->lastSliderValues[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (tick(), Repainted::whole);
    EXPECT_EQ (tick(), Repainted::nothing);
}

TEST_F (EditorTimer, SlotStateAndBypassRepaintEverythingOnceAndTheirCachesFollow)
{
    settle();
    auto& processor = *session.processor;

    processor.activeMemorySlot = 2;
    EXPECT_EQ (tick(), Repainted::whole);
    EXPECT_EQ (editor->lastActiveSlot, 2);
    EXPECT_EQ (tick(), Repainted::nothing);

    processor.memoryAutoSavePending = true;
    EXPECT_EQ (tick(), Repainted::whole);
    EXPECT_TRUE (editor->lastAutoSavePending);
    EXPECT_EQ (tick(), Repainted::nothing);

    processor.lastBlockBypassed = true;
    EXPECT_EQ (tick(), Repainted::whole);
    EXPECT_TRUE (editor->lastBypassed);
    EXPECT_EQ (tick(), Repainted::nothing);
}

TEST_F (EditorTimer, MetersRepaintOnlyBeyondTheirThreshold)
{
    settle();
    editor->meterLevels[1] = 0.001f; // the published meter is 0: not more than 0.001 away
    EXPECT_EQ (tick(), Repainted::nothing);
    EXPECT_EQ (editor->meterLevels[1], 0.0f);

    editor->meterLevels[3] = 0.5f;
    EXPECT_EQ (tick(), Repainted::whole);
    EXPECT_EQ (editor->meterLevels[3], 0.0f);
    EXPECT_EQ (tick(), Repainted::nothing);
}

TEST_F (EditorTimer, RecordChangesAccumulateUntilTheyCrossTheThresholdAndNaNsAreIgnored)
{
    settle();
    auto& drawn = editor->lastDrawnVisualState;

    drawn.bandGainDb[2] = 0.00008f; // what the published record differs by
    EXPECT_EQ (tick(), Repainted::nothing);
    EXPECT_EQ (drawn.bandGainDb[2], 0.00008f) << "the cache keeps what was painted";
    drawn.bandGainDb[2] = 0.0001f;
    EXPECT_EQ (tick(), Repainted::whole);
    EXPECT_EQ (drawn.bandGainDb[2], 0.0f);

    drawn.harshnessIndex = std::numeric_limits<float>::quiet_NaN();
    drawn.lpfCutoffHz = std::numeric_limits<float>::infinity();
    EXPECT_EQ (tick(), Repainted::whole) << "infinitely far is a change";
    drawn.harshnessIndex = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (tick(), Repainted::nothing) << "a difference that is not a number is not";

    drawn.masteringModeActive = ! drawn.masteringModeActive;
    EXPECT_EQ (tick(), Repainted::nothing) << "the mode flag is not compared";
}

TEST_F (EditorTimer, MidSideReadoutsGlideAndSnapWhileOtherFieldsFollowAtOnce)
{
    settle();
    // As if the smart rows had shown +6 dB mid and the published record now reads 0.
    editor->smoothedVisualState.smartMsDisplayDb = { 6.0f, -3.0f, 0.004f, 0.0f };
    editor->smoothedVisualState.bandGainDb[0] = 5.0f;

    EXPECT_EQ (tick(), Repainted::whole);
    const auto& shown = editor->smoothedVisualState;
    EXPECT_FLOAT_EQ (shown.smartMsDisplayDb[0], 6.0f - 6.0f * 0.0140842795f);
    EXPECT_FLOAT_EQ (shown.smartMsDisplayDb[1], -3.0f + 3.0f * 0.0140842795f);
    EXPECT_EQ (shown.smartMsDisplayDb[2], 0.0f) << "within 0.005 dB snaps";
    EXPECT_EQ (shown.bandGainDb[0], 0.0f) << "only the mid/side readouts glide";

    // About 70 ticks per e-fold: from 6 dB to within 0.005 dB takes ~500 ticks. Near the end
    // a tick moves less than the change threshold and the change waits for the next one.
    int repaints = 0, lastRepaint = 0;
    for (int i = 1; i <= 800; ++i)
    {
        const auto r = tick();
        ASSERT_NE (r, Repainted::graphArea);
        if (r == Repainted::whole)
            ++repaints, lastRepaint = i;
    }
    EXPECT_GT (repaints, 400);
    EXPECT_GT (lastRepaint, 400);
    EXPECT_LT (lastRepaint, 600);
    EXPECT_EQ (shown.smartMsDisplayDb[0], 0.0f);
    EXPECT_EQ (shown.smartMsDisplayDb[1], 0.0f);
}

// A minute of ticks (1800 x 33 ms) with the audio thread running and automating every
// parameter, the editor painting now and then: no crash, every tick asks for at most one
// repaint of an area the policy names, and once the audio and the automation stop the editor
// falls quiet within a few ticks.
TEST_F (EditorTimer, AMinuteOfTicksUnderAutomationOnEveryParameter)
{
    auto& processor = *session.processor;
    processor.prepareToPlay (48000.0, 256);
    settle();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (11);
        const auto parameters = processor.getParameters();
        while (! stop.load())
        {
            for (auto* parameter : parameters)
                if (random.nextInt (8) == 0)
                    parameter->setValueNotifyingHost (random.nextFloat());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    juce::Image canvas (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    int whole = 0;
    for (int i = 0; i < 1800; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // attachments follow the parameters
        const auto repainted = tick();
        ASSERT_NE (repainted, Repainted::somethingElse) << "tick " << i;
        whole += repainted == Repainted::whole ? 1 : 0;

        if (i % 60 == 0)
        {
            juce::Graphics g (canvas);
            editor->paint (g);
            editor->paintOverChildren (g);
        }
    }
    EXPECT_GT (whole, 0);

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);

    // The attachments catch up, the animations finish (16 ticks at most) and the mid/side
    // readout glides onto the last record (70-tick time constant, snapping within 0.005 dB:
    // under 650 ticks from 48 dB away); then quiet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    for (int i = 0; i < 650; ++i)
        tick();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (tick(), Repainted::nothing) << "tick " << i;

    processor.releaseResources();
}
