/*
 * Builds the parameter list the host sees: four gains from -8 to 8 dB in 0.5 dB steps, two 0..1
 * amounts in 0.01 steps and eight switches, each with its own display text. The helpers in the
 * anonymous namespace make one kind each. createParameterLayout adds them in a fixed order, and
 * that order gives each parameter its index. Every ID is at version 1, and Master Mode is the only
 * switch the host cannot automate.
 */
#include "processor/PluginProcessor.h"

namespace
{
// One decimal place, so -3.5 reads "-3.5 dB".
juce::String dbToText (float value, int /*maximumLength*/) { return juce::String ((double) value, 1) + " dB"; }

juce::String boolToText (bool value, int /*maximumLength*/) { return value ? "On" : "Off"; }

juce::String colourToText (float value, int /*maximumLength*/) { return juce::String ((double) value, 2); }

juce::String percentToText (float value, int /*maximumLength*/)
{
    // Values below 0 show 0% and values above 1 show 100%, so 0.42 reads "42%".
    const float percent = value < 0.0f ? 0.0f : juce::jmin (value, 1.0f) * 100.0f;
    return juce::String (juce::roundToInt (percent)) + "%";
}

std::unique_ptr<juce::AudioParameterFloat> makeGain (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (-8.0f, 8.0f, 0.5f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (dbToText));
}

// Every switch defaults to off.
std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, const char* name, bool automatable = true)
{
    return std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, 1 }, name, false,
        juce::AudioParameterBoolAttributes().withStringFromValueFunction (boolToText).withAutomatable (automatable));
}

// `toText` chooses the display: Colour shows two decimals, and EQ Blend shows a percentage.
std::unique_ptr<juce::AudioParameterFloat> makeAmount (const char* id, const char* name, float defaultValue,
                                                       juce::String (*toText) (float, int))
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KorvalentAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeGain ("high", "High"), makeGain ("mid", "Mid"), makeGain ("lowMid", "Low Mid"),
                makeGain ("bass", "Bass"), makeSwitch ("lpf", "LPF"), makeSwitch ("midSmart", "Mid Smart"),
                makeSwitch ("lowMidSmart", "Low Mid Smart"), makeSwitch ("hpf", "HPF"),
                makeAmount ("colour", "Colour", 0.0f, colourToText), makeSwitch ("lowFocus", "Low Focus"),
                makeSwitch ("autoMatch", "Auto Level"), makeAmount ("eqBlend", "EQ Blend", 1.0f, percentToText),
                makeSwitch ("masteringMode", "Master Mode", false), makeSwitch ("bypass", "Bypass"));

    return layout;
}
