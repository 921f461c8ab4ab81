/*
 * Tests the processor's fixed host-facing behaviour: its name, MIDI and precision flags, tail
 * length, channel counts and bus names, and which bus layouts it accepts. It also covers the
 * single-program stubs, which parameters bump its change counter, and how its timer copies a
 * target latency into the reported latency. A final test checks that an editor can be built
 * without a display. Each test uses its own fresh processor. The timer test calls timerCallback
 * directly instead of waiting for the running timer.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with one input bus and one output bus, so checkBusesLayoutSupported is asked
// about a single in/out pair.
juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Counts only the notifications that report a latency change; parameter-change notifications are
// ignored.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};
} // namespace

TEST (Processor, Identity)
{
    KorvalentAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvalent");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.2);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, BusLayouts)
{
    KorvalentAudioProcessor processor;

    struct Case
    {
        Set in, out;
        bool supported;
    };

    // Only matching mono or stereo pairs are accepted. Mismatched channel counts, a disabled input
    // and surround layouts are all refused.
    const Case cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, ProgramStubs)
{
    KorvalentAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Switching to another program or renaming one has no effect: there is one unnamed program at
    // index 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.getProgramName (7).isEmpty());
    processor.changeProgramName (0, "Something");
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
}

TEST (Processor, ListenerCountsTheTwelveSlotParametersOnly)
{
    KorvalentAudioProcessor processor;

    for (auto* id : KorvalentAudioProcessor::listenedParameterIDs)
    {
        const int before = processor.parameterChangeCounter.load();
        auto* p = processor.apvts.getParameter (id);
        // Toggles to the opposite end so that every call really changes the value; the counter
        // must then rise by exactly one per change.
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (processor.parameterChangeCounter.load(), before + 1) << id;
    }

    // masteringMode and bypass are not in listenedParameterIDs, so switching them on and back off
    // must leave the counter where it was.
    for (auto* id : { "masteringMode", "bypass" })
    {
        const int before = processor.parameterChangeCounter.load();
        processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
        processor.apvts.getParameter (id)->setValueNotifyingHost (0.0f);
        EXPECT_EQ (processor.parameterChangeCounter.load(), before) << id;
    }
}

TEST (Processor, TimerMirrorsTheTargetLatency)
{
    KorvalentAudioProcessor processor;
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 8);

    LatencyListener listener;
    processor.addListener (&listener);

    // With target and reported latency both 0, a tick reports nothing and notifies no one.
    processor.timerCallback();
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (listener.latencyChanges, 0);

    // Setting the target alone changes nothing. The next tick copies it (here 448 samples) into
    // the reported latency and notifies listeners once.
    processor.targetLatencySamples = 448;
    processor.timerCallback();
    EXPECT_EQ (processor.getLatencySamples(), 448);
    EXPECT_EQ (listener.latencyChanges, 1);

    // A tick with an unchanged target sends no further notification.
    processor.timerCallback();
    EXPECT_EQ (listener.latencyChanges, 1);

    processor.targetLatencySamples = 0;
    processor.timerCallback();
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (listener.latencyChanges, 2);
    // The tail length stays at 0.2 s whatever the latency.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.2);

    processor.removeListener (&listener);
}

TEST (Processor, EditorCanBeCreatedHeadless)
{
    KorvalentAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    // Tells the processor its editor is going away before the unique_ptr deletes it.
    processor.editorBeingDeleted (editor.get());
}
