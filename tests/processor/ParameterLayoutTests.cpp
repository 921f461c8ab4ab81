/*
 * Checks the processor's parameter layout against a fixed table. It covers the count and host
 * order of the parameters, and each one's identifier, name, label, automation flag, type, range
 * and default. It also checks how values convert to and from text. Each test builds a fresh
 * processor, looks parameters up through its apvts by identifier, and compares them with the table
 * or with per-case expectations. textFor converts a plain value to its normalised 0..1 form before
 * asking for text, because getText takes normalised values.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace
{
// One row of the expected layout. start, end and step are checked only for non-switch parameters,
// while defaultValue is compared in plain units for every row.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    bool isSwitch;
    float start, end, step, defaultValue;
    const char* label;
    const char* defaultText;
    bool automatable;
};

// Row order is host order: the first test compares row i with the processor's parameter i. Adding
// or reordering a parameter means editing this table at the same position.
const ExpectedParameter expectedParameters[] {
    { "high", "High", false, -8.0f, 8.0f, 0.5f, 0.0f, "dB", "0.0 dB", true },
    { "mid", "Mid", false, -8.0f, 8.0f, 0.5f, 0.0f, "dB", "0.0 dB", true },
    { "lowMid", "Low Mid", false, -8.0f, 8.0f, 0.5f, 0.0f, "dB", "0.0 dB", true },
    { "bass", "Bass", false, -8.0f, 8.0f, 0.5f, 0.0f, "dB", "0.0 dB", true },
    { "lpf", "LPF", true, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off", true },
    { "midSmart", "Mid Smart", true, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off", true },
    { "lowMidSmart", "Low Mid Smart", true, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off", true },
    { "hpf", "HPF", true, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off", true },
    { "colour", "Colour", false, 0.0f, 1.0f, 0.01f, 0.0f, "", "0.00", true },
    { "lowFocus", "Low Focus", true, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off", true },
    { "autoMatch", "Auto Level", true, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off", true },
    { "eqBlend", "EQ Blend", false, 0.0f, 1.0f, 0.01f, 1.0f, "", "100%", true },
    { "masteringMode", "Master Mode", true, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off", false },
    { "bypass", "Bypass", true, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off", true },
};

// Looks a parameter up by identifier and records a failure naming that identifier when none
// exists.
juce::RangedAudioParameter& parameter (KorvalentAudioProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

juce::String textFor (KorvalentAudioProcessor& processor, const char* id, float plainValue, int maximumLength = 1024)
{
    auto& p = parameter (processor, id);
    // Example: bass spans -8..8, so a plain -8 becomes normalised 0 before getText formats it as
    // "-8.0 dB".
    return p.getText (p.convertTo0to1 (plainValue), maximumLength);
}
} // namespace

TEST (ParameterLayout, FourteenParametersInHostOrderWithTheirAttributes)
{
    KorvalentAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The ASSERT ends the test on a count mismatch, so the loop can index the table by parameter
    // index without running past its end.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, expected.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->getLabel(), expected.label);
        EXPECT_EQ (ranged->isAutomatable(), expected.automatable);
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // Right after construction the current text is the default's text, e.g. "0.0 dB" for the
        // gain bands and "100%" for eqBlend.
        EXPECT_EQ (ranged->getCurrentValueAsText(), expected.defaultText);

        if (expected.isSwitch)
        {
            // Switches must be bool parameters, so no range is checked for them.
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
        }
        else
        {
            auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (ranged);
            ASSERT_NE (floatParameter, nullptr);
            const auto& range = floatParameter->getNormalisableRange();
            EXPECT_FLOAT_EQ (range.start, expected.start);
            EXPECT_FLOAT_EQ (range.end, expected.end);
            EXPECT_FLOAT_EQ (range.interval, expected.step);
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
            EXPECT_FALSE (range.symmetricSkew);
        }

        // getDefaultValue is normalised, so it is converted back to plain units. Example:
        // eqBlend's default of 1.0 in a 0..1 range stays 1.0.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue);
        // The raw atomic value is kept in plain units, so it must equal the same default.
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (expected.id)->load(), expected.defaultValue);
    }

    // The processor's bypass parameter must be the very object the layout registers as "bypass".
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("bypass"));
}

TEST (ParameterLayout, ValueTexts)
{
    KorvalentAudioProcessor processor;

    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    const Case cases[] {
        { "bass", -8.0f, "-8.0 dB" }, { "bass", 0.5f, "0.5 dB" },  { "high", 3.5f, "3.5 dB" },
        { "colour", 0.3f, "0.30" },   { "colour", 1.0f, "1.00" },  { "eqBlend", 1.0f, "100%" },
        { "eqBlend", 0.0f, "0%" },    { "eqBlend", 0.35f, "35%" }, { "hpf", 1.0f, "On" },
        { "hpf", 0.0f, "Off" },       { "bypass", 1.0f, "On" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFor (processor, c.id, c.value), c.text) << c.id << " " << c.value;

    // Hosts asking for short texts still get the whole text.
    EXPECT_EQ (textFor (processor, "bass", -8.0f, 2), "-8.0 dB");
    EXPECT_EQ (textFor (processor, "eqBlend", 0.35f, 1), "35%");
}

TEST (ParameterLayout, TextToValueUsesTheFrameworkDefaults)
{
    KorvalentAudioProcessor processor;

    struct Case
    {
        const char* id;
        const char* text;
        float plainValue;
    };

    // By these expectations, "-20" for mid lands on the range start -8, and "50%" for eqBlend
    // reads as 50 and lands on the range end 1.0 rather than 0.5.
    const Case cases[] {
        { "bass", "3.5 dB", 3.5f },  { "mid", "-20", -8.0f }, { "eqBlend", "0.5", 0.5f }, { "eqBlend", "50%", 1.0f },
        { "colour", "0.25", 0.25f }, { "hpf", "On", 1.0f },   { "hpf", "Off", 0.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        // getValueForText returns a normalised value, so it is converted back to plain units
        // before the 1e-6 comparison.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.plainValue, 1.0e-6f) << c.id << " " << c.text;
    }
}
