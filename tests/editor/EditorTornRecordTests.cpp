#include <gtest/gtest.h>

// The timer copying display records while a writer publishes as fast as it can: every copy
// the editor keeps is one whole record. It needs the processor's triple buffer and runs once
// the engine's display publishing is part of the build.
#if __has_include("engine/VisualStatePublishing.h")

#include "EditorHarness.h"

#include "engine/VisualStatePublishing.h"

#include <atomic>
#include <cstring>
#include <thread>

TEST (EditorTornRecord, EveryRecordTheTimerKeepsIsWhole)
{
    editortest::OpenEditor session;
    auto& editor = session.open();
    editor.stopTimer();
    auto& processor = *session.processor;

    // The writer's side of the triple buffer, stamping all 59 floats of each record alike.
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int stamp = 1; stamp <= 300000; ++stamp)
        {
            const int slot = korvalent::freeVisualEqSlot (processor.publishedVisualEqIndex.load(),
                                                          processor.readingVisualEqIndex.load());
            float floats[59];
            std::fill (std::begin (floats), std::end (floats), (float) stamp);
            std::memcpy (&processor.visualEqStates[(size_t) slot], floats, sizeof (floats));
            processor.publishedVisualEqIndex.exchange (slot);
        }
        done = true;
    });

    int ticks = 0, distinct = 0;
    float lastStamp = -1.0f;
    while (! done.load())
    {
        editor.timerCallback();
        ++ticks;

        float floats[59];
        std::memcpy (floats, &editor.latestVisualState, sizeof (floats));
        for (const float value : floats)
            ASSERT_EQ (value, floats[0]) << "torn record after " << ticks << " ticks";
        ASSERT_GE (floats[0], lastStamp) << "a record older than the one before";
        distinct += floats[0] != lastStamp ? 1 : 0;
        lastStamp = floats[0];
    }
    writer.join();
    EXPECT_GT (distinct, 1) << "the editor reads the processor's triple buffer";
    EXPECT_EQ (processor.readingVisualEqIndex.load(), -1);
}

#endif
