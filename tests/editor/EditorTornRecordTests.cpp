#include <gtest/gtest.h>

// The timer copying display records while a writer publishes as fast as it can: every copy
// the editor keeps is one whole record.

#include "EditorHarness.h"

#include "engine/VisualStatePublishing.h"

#include <algorithm>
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
    const auto publish = [&processor] (int stamp)
    {
        const int slot = korvalent::freeVisualEqSlot (processor.publishedVisualEqIndex.load(),
                                                      processor.readingVisualEqIndex.load());
        float floats[59];
        std::fill (std::begin (floats), std::end (floats), (float) stamp);
        std::memcpy (static_cast<void*> (&processor.visualEqStates[(size_t) slot]), floats, sizeof (floats));
        processor.publishedVisualEqIndex.exchange (slot);
    };
    publish (0);

    // The writer publishes until the reader has seen enough: a loaded machine may hold either
    // thread back for a while, so the reader goes on until it has seen the writer move.
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int stamp = 1; ! done.load() && stamp < (1 << 24); ++stamp) // stamps exact in a float
            publish (stamp);
    });

    int ticks = 0, distinct = 0, torn = 0, older = 0;
    float lastStamp = -1.0f;
    while (ticks < 20000 && ! (ticks >= 2000 && distinct >= 3))
    {
        editor.timerCallback();
        ++ticks;

        float floats[59];
        std::memcpy (floats, &editor.latestVisualState, sizeof (floats));
        torn += std::any_of (std::begin (floats), std::end (floats), [&] (float v) { return v != floats[0]; }) ? 1 : 0;
        older += floats[0] < lastStamp ? 1 : 0;
        distinct += floats[0] != lastStamp ? 1 : 0;
        lastStamp = floats[0];
    }
    done = true;
    writer.join();

    EXPECT_EQ (torn, 0) << "torn records in " << ticks << " ticks";
    EXPECT_EQ (older, 0) << "records older than the one before";
    EXPECT_GT (distinct, 1) << "the editor reads the processor's triple buffer";
    EXPECT_EQ (processor.readingVisualEqIndex.load(), -1);
}
