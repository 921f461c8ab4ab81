/*
 * Loads the VST3 bundle at the build-time path KORVALENT_VST3_BUNDLE through JUCE's VST3 format.
 * It expects exactly one plug-in in the bundle and creates it at the given sample rate and block
 * size.
 */
#pragma once

// The built bundle loaded through JUCE's own VST3 hosting, as a DAW loads it.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosttest
{
inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::VST3PluginFormat& format, double sampleRate = 48000.0,
                                                             int blockSize = 512)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, KORVALENT_VST3_BUNDLE);
    EXPECT_EQ (descriptions.size(), 1) << "no plug-in found in " << KORVALENT_VST3_BUNDLE;

    // Failures are recorded as test failures and return nullptr, so callers assert on the result
    // before using it.
    if (descriptions.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}
} // namespace hosttest
