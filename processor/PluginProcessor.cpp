/*
 * The host-facing side of the processor. The constructor opens a stereo bus pair, caches the raw
 * parameter values, empties the four memory slots, listens to the twelve tone parameters, zeroes
 * the published analyser outputs and resets the display buffers. It then starts an 8 ms timer.
 * Each tick copies the audio thread's latency target to the host and advances the memory
 * auto-save. A parameter change only bumps a counter, which the auto-save compares with the count
 * it last saw.
 */
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

const std::array<const char*, 12> KorvalentAudioProcessor::listenedParameterIDs {
    "bass",        "lowMid",   "mid", "high", "colour",   "eqBlend",
    "lowMidSmart", "midSmart", "hpf", "lpf",  "lowFocus", "autoMatch"
};

KorvalentAudioProcessor::KorvalentAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    bassParameter = apvts.getRawParameterValue ("bass");
    lowMidParameter = apvts.getRawParameterValue ("lowMid");
    midParameter = apvts.getRawParameterValue ("mid");
    highParameter = apvts.getRawParameterValue ("high");
    colourParameter = apvts.getRawParameterValue ("colour");
    lowMidSmartParameter = apvts.getRawParameterValue ("lowMidSmart");
    midSmartParameter = apvts.getRawParameterValue ("midSmart");
    hpfParameter = apvts.getRawParameterValue ("hpf");
    lpfParameter = apvts.getRawParameterValue ("lpf");
    masteringModeParameter = apvts.getRawParameterValue ("masteringMode");
    lowFocusParameter = apvts.getRawParameterValue ("lowFocus");
    autoMatchParameter = apvts.getRawParameterValue ("autoMatch");
    eqBlendParameter = apvts.getRawParameterValue ("eqBlend");
    bypassParameter = apvts.getRawParameterValue ("bypass");

    {
        // setMemoryAutoSaveSchedule expects memorySlotMutex to be held. Passing the current count
        // with `false` starts with no auto-save pending.
        const std::lock_guard<std::mutex> lock (memorySlotMutex);
        memorySlots.fill (MemorySnapshot {});
        activeMemorySlot.store (0, std::memory_order_relaxed);
        setMemoryAutoSaveSchedule (parameterChangeCounter.load(), false);
    }

    // masteringModeParameter and bypassParameter are left out of this list, so changing them never
    // schedules an auto-save.
    for (auto* id : listenedParameterIDs)
        apvts.addParameterListener (id, this);

    for (size_t k = 0; k < (size_t) perceptualBandCount; ++k)
    {
        perceptualLevel[k].store (0.0f, std::memory_order_relaxed);
        perceptualPerceived[k].store (0.0f, std::memory_order_relaxed);
        perceptualAudibility[k].store (0.0f, std::memory_order_relaxed);
    }

    resetVisualEqStates();

    // At 8 ms a tick, memoryAutoSaveDelayTicks of 40 is about 320 ms between the last change and
    // the save.
    startTimer (8);
}

KorvalentAudioProcessor::~KorvalentAudioProcessor()
{
    stopTimer();

    for (auto* id : listenedParameterIDs)
        apvts.removeParameterListener (id, this);
}

const juce::String KorvalentAudioProcessor::getName() const { return "Korvalent"; }

juce::AudioProcessorParameter* KorvalentAudioProcessor::getBypassParameter() const
{
    // The host's own bypass drives this same parameter.
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* KorvalentAudioProcessor::createEditor()
{
    return new KorvalentAudioProcessorEditor (*this);
}

bool KorvalentAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    // Only mono or stereo is accepted, and the input must match the output, so mono in with stereo
    // out is refused.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out;
}

void KorvalentAudioProcessor::timerCallback()
{
    // The audio thread only stores the target. The host is told here, on the timer, and only when
    // the value differs.
    const auto target = targetLatencySamples.load (std::memory_order_relaxed);

    if (target != getLatencySamples())
        setLatencySamples (target);

    processMemoryAutoSaveTimer();
}

// The ID and value are ignored. Only the number of changes matters to the auto-save.
void KorvalentAudioProcessor::parameterChanged (const juce::String&, float) { parameterChangeCounter.fetch_add (1); }

// Creates the plug-in instance for the framework's format clients.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KorvalentAudioProcessor(); }
