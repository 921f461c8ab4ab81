#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "editor/CanvasCache.h"

#include <iostream>

namespace
{
// Every paint of an editor's canvas cache in any test is checked against a direct paint of the
// same state; a difference fails the test that caused it.
void failOnCacheMismatch (const juce::String& description) { ADD_FAILURE() << description; }

// How many tests reached the cache check, printed at the end so a check that silently stopped
// running shows.
class CacheCheckCount : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { before = CanvasCache::checkedPaints(); }
    void OnTestEnd (const ::testing::TestInfo&) override
    {
        if (CanvasCache::checkedPaints() > before)
            ++tests;
    }
    void OnTestProgramEnd (const ::testing::UnitTest&) override
    {
        if (tests > 0)
            std::cout << "[ canvas cache ] " << CanvasCache::checkedPaints()
                      << " paints checked against a direct paint in " << tests << " tests" << std::endl;
    }

    int before = 0, tests = 0;
};
} // namespace

// JUCE's GUI support is initialised once so processors and editors can be made headless.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new CacheCheckCount());
    CanvasCache::checkEveryPaint (failOnCacheMismatch);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
