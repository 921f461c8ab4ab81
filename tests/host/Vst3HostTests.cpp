/*
 * Checks the built VST3 bundle the way JUCE's VST3PluginFormat hosts it. Each test gets its own
 * fixture, whose SetUp finds the bundle's single plug-in description. Tests make fresh instances
 * from that description with createInstance and look up parameters by name with findParameter.
 * Between them they check identity, parameter order, texts and flags, bus layouts, audio in float
 * and double, reported latency, and state round trips. Where a test needs the plug-in's own view
 * of a value or a state blob, it compares the hosted instance against the plug-in's processor
 * class built directly in the test.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Loads the built bundle through JUCE's own VST3 hosting, the way a DAW does, and
// checks what a host sees.
namespace
{
// Listed in the order the host reports the parameters; later tests depend on it, with index 12
// (Master Mode) the one that is not automatable and index 13 the bypass.
const char* const expectedNames[] { "High",       "Mid",           "Low Mid",     "Bass",   "LPF",
                                    "Mid Smart",  "Low Mid Smart", "HPF",         "Colour", "Low Focus",
                                    "Auto Level", "EQ Blend",      "Master Mode", "Bypass" };

// Parallel to expectedNames: entry i is the text parameter i shows at its default value.
const char* const expectedDefaultTexts[] { "0.0 dB", "0.0 dB", "0.0 dB", "0.0 dB", "Off",  "Off", "Off",
                                           "Off",    "0.00",   "Off",    "Off",    "100%", "Off", "Off" };

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bundle path comes from a macro. A failed ASSERT in SetUp ends the test before its
        // body runs, so every test body may index descriptions[0].
        format.findAllTypesForFile (descriptions, KORVALENT_VST3_BUNDLE);
        ASSERT_EQ (descriptions.size(), 1) << "no plug-in found in " << KORVALENT_VST3_BUNDLE;
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a
    // value-returning function. Every caller therefore checks the result with its own ASSERT_NE.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Linear scan that returns the first parameter whose name, cut to 100 characters, matches;
    // returns nullptr when none does.
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;

        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};
} // namespace

// The description fields come from scanning the bundle, while the second half asks a live
// instance. The expected tail length is 0.2 seconds.
TEST_F (Vst3Host, IdentityAsTheHostSeesIt)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Korvalent");
    EXPECT_EQ (d.manufacturerName, "Ondrel DSP");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Fx|EQ");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Korvalent");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_TRUE (instance->supportsDoublePrecisionProcessing());
    EXPECT_NEAR (instance->getTailLengthSeconds(), 0.2, 1.0e-9);
}

TEST_F (Vst3Host, FourteenParametersInOrderAndOneBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // The count must match exactly, so the loop below can index expectedNames and
    // expectedDefaultTexts without a bounds check.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedNames));

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        EXPECT_EQ (p->getName (100), expectedNames[i]);
        EXPECT_EQ (p->getCurrentValueAsText(), expectedDefaultTexts[i]) << expectedNames[i];
        EXPECT_EQ (p->isAutomatable(), i != 12) << expectedNames[i];
    }

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The bypass must be the very same object as the last entry in the list, not a separate
    // parameter with equal values.
    EXPECT_EQ (bypass, parameters[13]);

    auto* bass = findParameter (*instance, "Bass");
    ASSERT_NE (bass, nullptr);
    EXPECT_EQ (bass->getLabel(), "dB");
    // Bass spans -8 dB at normalised 0 to +8 dB at normalised 1.
    EXPECT_EQ (bass->getText (0.0f, 1024), "-8.0 dB");
    EXPECT_EQ (bass->getText (1.0f, 1024), "8.0 dB");
    // Normalised 0.5 + 0.5/16 = 0.53125. On the -8 to +8 dB span that gives -8 + 16 × 0.53125 =
    // 0.5 dB, one step above the 0 dB centre.
    EXPECT_EQ (bass->getText (0.5f + 0.5f / 16.0f, 1024), "0.5 dB");

    auto* colour = findParameter (*instance, "Colour");
    ASSERT_NE (colour, nullptr);
    // Colour shows two decimals, EQ Blend a whole percentage, and the switches On or Off.
    EXPECT_EQ (colour->getText (0.3f, 1024), "0.30");

    auto* blend = findParameter (*instance, "EQ Blend");
    ASSERT_NE (blend, nullptr);
    EXPECT_EQ (blend->getText (0.35f, 1024), "35%");

    auto* hpf = findParameter (*instance, "HPF");
    ASSERT_NE (hpf, nullptr);
    EXPECT_EQ (hpf->getText (1.0f, 1024), "On");
}

TEST_F (Vst3Host, MonoAndStereoLayouts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Builds a layout with one input bus and one output bus, which is the only shape this plug-in
    // offers.
    const auto layoutOf = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };

    EXPECT_TRUE (instance->checkBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (
        instance->checkBusesLayoutSupported (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    // Matching mono and matching stereo are accepted, but a mono input feeding a stereo output is
    // refused.
    EXPECT_FALSE (instance->checkBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));

    // Actually switching to mono and then back to stereo confirms that the channel counts follow
    // each change.
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);

    EXPECT_TRUE (
        instance->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

TEST_F (Vst3Host, AudioFlowsInBothPrecisions)
{
    for (const bool useDouble : { false, true })
    {
        SCOPED_TRACE (useDouble ? "double" : "float");
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        // The precision has to be chosen before prepareToPlay, so the instance prepares for the
        // sample type it will be given.
        if (useDouble)
            instance->setProcessingPrecision (juce::AudioProcessor::doublePrecision);

        const double sampleRate = 48000.0;
        const int blockSize = 256;
        instance->prepareToPlay (sampleRate, blockSize);

        juce::MidiBuffer midi;
        double outputEnergy = 0.0, inputEnergy = 0.0;
        int sampleIndex = 0;

        // Generic lambda, so the same body serves AudioBuffer<float> and AudioBuffer<double>
        // through the buffer's SampleType. sampleIndex carries on across blocks, which keeps the 1
        // kHz sine continuous. inputEnergy counts both channels, matching the two channels summed
        // into outputEnergy.
        const auto runBlock = [&] (auto& buffer)
        {
            for (int i = 0; i < blockSize; ++i, ++sampleIndex)
            {
                const double x =
                    0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * sampleIndex / sampleRate);
                buffer.setSample (0, i, (typename std::decay_t<decltype (buffer)>::SampleType) x);
                buffer.setSample (1, i, (typename std::decay_t<decltype (buffer)>::SampleType) x);
                inputEnergy += 2.0 * x * x;
            }

            instance->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const double y = buffer.getSample (ch, i);
                    // Inside the lambda, a failing ASSERT returns only from the lambda, so later
                    // blocks still run.
                    ASSERT_TRUE (std::isfinite (y));
                    outputEnergy += y * y;
                }
        };

        // Runs 40 blocks of 256 samples, 10240 samples in all, with a fresh zeroed buffer each
        // block.
        for (int block = 0; block < 40; ++block)
        {
            if (useDouble)
            {
                juce::AudioBuffer<double> buffer (2, blockSize);
                runBlock (buffer);
            }
            else
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                runBlock (buffer);
            }
        }

        // The check below allows the output energy to differ from the input by at most 1 dB. For
        // example, a ratio of 1.26 gives 10·log10 ≈ 1.0 dB.
        instance->releaseResources();

        // At the default settings the tone passes essentially unchanged in level.
        EXPECT_NEAR (10.0 * std::log10 (outputEnergy / inputEnergy), 0.0, 1.0);
    }
}

// An impulse after silence: in Master mode with boosted bands the first sound comes 448
// samples after it and the host is told so; Live mode has no latency.
TEST_F (Vst3Host, MasterModeDelaysAnImpulseBy448SamplesAndLiveModeNotAtAll)
{
    for (const bool master : { true, false })
    {
        SCOPED_TRACE (master ? "Master" : "Live");
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        // All three bands are pushed to normalised 1, which is +8 dB on the Bass scale shown
        // above. findParameter's result is used here without a null check.
        for (auto* name : { "Bass", "Mid", "High" })
            findParameter (*instance, name)->setValueNotifyingHost (1.0f);
        findParameter (*instance, "Master Mode")->setValueNotifyingHost (master ? 1.0f : 0.0f);

        const int blockSize = 256;
        instance->prepareToPlay (48000.0, blockSize);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, blockSize);

        // Silence through any mode change, then a fresh start in the mode in force.
        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
        }

        // Releasing and preparing again makes the instance start fresh in the mode now in force,
        // so the latency it reports can be checked before any audio.
        instance->releaseResources();
        instance->prepareToPlay (48000.0, blockSize);
        EXPECT_EQ (instance->getLatencySamples(), master ? 448 : 0);

        std::vector<float> output;
        // Four blocks of 256 samples give 1024 captured samples, enough to see a first sound at
        // 448.
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            if (block == 0)
            {
                buffer.setSample (0, 0, 1.0f);
                buffer.setSample (1, 0, 1.0f);
            }
            instance->processBlock (buffer, midi);
            // Only the left channel is kept; the impulse went into both channels.
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        instance->releaseResources();

        // The search is for the first sample that is not exactly zero, so any residue before the
        // delayed impulse would shift the index.
        const auto first = std::find_if (output.begin(), output.end(), [] (float y) { return y != 0.0f; });
        ASSERT_NE (first, output.end());
        EXPECT_EQ (first - output.begin(), master ? 448 : 0);
    }
}

TEST_F (Vst3Host, StateRoundTripThroughTheHostInterface)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);

    struct Setting
    {
        const char* name;
        float normalised;
    };

    // A mix of continuous values and switches. The switches are set to 1 so that they differ from
    // their Off defaults.
    const Setting settings[] { { "Bass", 0.75f },    { "High", 0.25f }, { "Colour", 0.42f },
                               { "EQ Blend", 0.6f }, { "HPF", 1.0f },   { "Master Mode", 1.0f } };

    for (const auto& s : settings)
    {
        auto* p = findParameter (*first, s.name);
        ASSERT_NE (p, nullptr) << s.name;
        p->setValueNotifyingHost (s.normalised);
    }

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    // The second instance starts at defaults, so only the restored state can bring it to the first
    // instance's values.
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& s : settings)
    {
        auto* p = findParameter (*second, s.name);
        ASSERT_NE (p, nullptr) << s.name;
        // Values only need to agree within 1e-4 in normalised terms, but the displayed texts must
        // match exactly.
        EXPECT_NEAR (p->getValue(), findParameter (*first, s.name)->getValue(), 1.0e-4f) << s.name;
        EXPECT_EQ (p->getCurrentValueAsText(), findParameter (*first, s.name)->getCurrentValueAsText()) << s.name;
    }
}

TEST_F (Vst3Host, SavedSlotsReachAFreshInstanceThroughTheComponentState)
{
    // Four distinct slots, the third one stored last and so active, made by the plug-in's own code.
    KorvalentAudioProcessor local;
    // Storing slots in the order 0, 1, 3, 2 leaves slot 2 as the one stored last. Slot 2 sets Bass
    // to 2/4 = 0.5 (0.0 dB), Colour to 0.1 × 3 = 0.30 and HPF to On (2 is even), and these live
    // values are what the fresh instance is expected to show at the end.
    for (const int slot : { 0, 1, 3, 2 })
    {
        local.apvts.getParameter ("bass")->setValueNotifyingHost ((float) slot / 4.0f);
        local.apvts.getParameter ("colour")->setValueNotifyingHost (0.1f * (float) (slot + 1));
        local.apvts.getParameter ("hpf")->setValueNotifyingHost (slot % 2 == 0 ? 1.0f : 0.0f);
        local.storeCurrentToMemorySlot (slot);
    }

    juce::MemoryBlock pluginBlob;
    local.getStateInformation (pluginBlob);

    // The host's own state format, with the component's part replaced by that blob.
    auto source = createInstance();
    ASSERT_NE (source, nullptr);
    juce::MemoryBlock hostState;
    source->getStateInformation (hostState);
    // The hosted instance's state is XML, where the IComponent child holds the component's state
    // as base64 text.
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    auto* componentState = hostXml->getChildByName ("IComponent");
    ASSERT_NE (componentState, nullptr);
    // The child's old text is removed before the new text is added, so the element holds only the
    // plug-in's blob.
    componentState->deleteAllTextElements();
    componentState->addTextElement (pluginBlob.toBase64Encoding());
    juce::MemoryBlock modifiedState;
    juce::AudioProcessor::copyXmlToBinary (*hostXml, modifiedState);

    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (modifiedState.getData(), (int) modifiedState.getSize());

    // What the fresh instance saves again holds the same slots, active slot and size.
    juce::MemoryBlock savedAgain;
    fresh->getStateInformation (savedAgain);
    auto savedXml = juce::AudioProcessor::getXmlFromBinary (savedAgain.getData(), (int) savedAgain.getSize());
    ASSERT_NE (savedXml, nullptr);
    juce::MemoryBlock savedComponent;
    // getChildByName is dereferenced here without a check; decoding fails the test if the saved
    // text is not valid base64.
    ASSERT_TRUE (savedComponent.fromBase64Encoding (savedXml->getChildByName ("IComponent")->getAllSubText()));

    const auto expected = juce::AudioProcessor::getXmlFromBinary (pluginBlob.getData(), (int) pluginBlob.getSize());
    const auto actual =
        juce::AudioProcessor::getXmlFromBinary (savedComponent.getData(), (int) savedComponent.getSize());
    ASSERT_NE (expected, nullptr);
    ASSERT_NE (actual, nullptr);

    // Only the slot memory element and the editor size are compared. Parameter values are checked
    // separately through their texts below.
    const auto* expectedMemory = expected->getChildByName ("ondrelDSPMemory");
    const auto* actualMemory = actual->getChildByName ("ondrelDSPMemory");
    ASSERT_NE (expectedMemory, nullptr);
    ASSERT_NE (actualMemory, nullptr);
    EXPECT_TRUE (actualMemory->isEquivalentTo (expectedMemory, false)) << actualMemory->toString().toStdString() << "\n"
                                                                       << expectedMemory->toString().toStdString();
    EXPECT_EQ (actualMemory->getIntAttribute ("activeSlot"), 2);
    EXPECT_EQ (actual->getIntAttribute ("editorWidth"), expected->getIntAttribute ("editorWidth"));
    EXPECT_EQ (actual->getIntAttribute ("editorHeight"), expected->getIntAttribute ("editorHeight"));

    // These texts match the values slot 2 set, as traced above.
    EXPECT_EQ (findParameter (*fresh, "Bass")->getCurrentValueAsText(), "0.0 dB");
    EXPECT_EQ (findParameter (*fresh, "Colour")->getCurrentValueAsText(), "0.30");
    EXPECT_EQ (findParameter (*fresh, "HPF")->getCurrentValueAsText(), "On");
}

// What a validator's state-restore test does with its tests in random order: every parameter
// set to random normalised values as a host sets them, the state saved, all of them moved to
// other random values, the state restored; then, one parameter at a time, a random value and
// the same restore. Each parameter must then report exactly what the plug-in held when the
// state was saved: a float parameter's value snapped to its step, a switch's 0 or 1 (however
// far from those the host had set it), and a save straight after the restore gives the same
// state again.
TEST_F (Vst3Host, EveryParameterReportsItsSavedValueAfterARestoreFromRandomSettings)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The plug-in's own parameters, for the values it holds for a normalised value.
    KorvalentAudioProcessor local;
    const auto& parameters = instance->getParameters();
    const auto& localParameters = local.getParameters();
    ASSERT_EQ (parameters.size(), localParameters.size());

    // Sends a normalised value through the plug-in's own range and back, giving the normalised
    // value it actually holds. For a switch this snaps anything to 0 or 1, and for a stepped float
    // it snaps to the nearest step.
    const auto held = [&] (int index, float normalised)
    {
        const auto& p = dynamic_cast<const juce::RangedAudioParameter&> (*localParameters[index]);
        return p.convertTo0to1 (p.convertFrom0to1 (normalised));
    };

    const auto saveState = [&]
    {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        return block;
    };

    // Fixed seeds make every run draw the same sequence of random values.
    for (const juce::int64 seed : { 3, 4, 5, 6, 7, 8, 9, 10 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        juce::Random random (seed);

        std::vector<float> expected;
        for (int i = 0; i < parameters.size(); ++i)
        {
            const float value = random.nextFloat();
            // setValue is called directly, without notifying the host, as a validator's test does.
            parameters[i]->setValue (value);
            expected.push_back (held (i, value));
        }

        const auto state = saveState();

        // Moves every parameter away from the values the saved state holds, so the restore must
        // bring each one back.
        for (auto* p : parameters)
            p->setValue (random.nextFloat());

        instance->setStateInformation (state.getData(), (int) state.getSize());

        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (parameters[i]->getValue(), expected[(size_t) i]) << parameters[i]->getName (100);

        for (int i = 0; i < parameters.size(); ++i)
        {
            // Only one parameter is disturbed before each restore, which checks that the restore
            // rewrites a parameter even when the others already match.
            parameters[i]->setValue (random.nextFloat());
            instance->setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_EQ (parameters[i]->getValue(), expected[(size_t) i]) << parameters[i]->getName (100) << " alone";
        }

        // The state is compared byte for byte: saving again after a restore must give back exactly
        // the state that was restored.
        EXPECT_TRUE (saveState() == state) << "the state saved after the restore differs from the one restored";
    }
}
