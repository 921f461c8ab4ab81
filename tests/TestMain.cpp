#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's GUI support is initialised once so processors and editors can be made headless.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
