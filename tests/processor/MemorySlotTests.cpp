// Memory slots, the match rule and the debounced auto-save.

#include "StateTestSupport.h"

using namespace statetest;

namespace
{
// Runs processor-timer ticks (the timer never fires by itself in the tests) and reports
// the tick at which the active slot's bass first equals `bass`, or -1.
int tickUntilSaved (KorvalentAudioProcessor& p, int firstTick, int lastTick, float bass)
{
    for (int tick = firstTick; tick <= lastTick; ++tick)
    {
        p.timerCallback();

        // The exact float compare suits values set by setParameter in 0.5 dB steps, which the save
        // copies into the slot unchanged.
        if (slotsOf (p)[(size_t) p.activeMemorySlot.load()].bass == bass)
            return tick;
    }

    // Reaching here means no save landed within the window; several tests rely on -1 to show that
    // nothing was stored yet.
    return -1;
}

// Drives the auto-save step alone rather than the whole timer callback, so counts of ticks map one
// to one onto countdown steps.
void tick (KorvalentAudioProcessor& p, int count)
{
    for (int i = 0; i < count; ++i)
        p.processMemoryAutoSaveTimer();
}
} // namespace

// Every slot must equal a default-built MemorySnapshot, so a fresh processor starts unmodified
// with nothing pending.
TEST (MemorySlots, FreshProcessorHoldsDefaultSlots)
{
    KorvalentAudioProcessor processor;
    for (const auto& s : slotsOf (processor))
        EXPECT_TRUE (sameSnapshot (s, MemorySnapshot {})) << s;

    EXPECT_EQ (processor.activeMemorySlot.load(), 0);
    EXPECT_FALSE (processor.isActiveMemorySlotModified());
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
}

TEST (MemorySlots, MatchRule)
{
    // Two default snapshots must match, which is the base each later case edits one field of.
    MemorySnapshot a, b;
    EXPECT_TRUE (memorySnapshotsMatch (a, b));

    // The tolerance is inclusive: 0.001 apart still matches, while 0.0011 apart does not.
    b.bass = 0.001f;
    EXPECT_TRUE (memorySnapshotsMatch (a, b)) << "0.001 apart still matches";
    b.bass = 0.0011f;
    EXPECT_FALSE (memorySnapshotsMatch (a, b));

    b = a;
    // The smart centre frequencies are left out of the match, so moving them alone never counts as
    // a difference.
    b.lowMidSmartCentreHz = 700.0f;
    b.midSmartCentreHz = 1100.0f;
    EXPECT_TRUE (memorySnapshotsMatch (a, b)) << "centres are not compared";

    b = a;
    // Switches such as autoMatch are compared exactly; any flip breaks the match.
    b.autoMatch = true;
    EXPECT_FALSE (memorySnapshotsMatch (a, b));

    b = a;
    // eqBlend is compared too; setting it to 0.9985 is expected to break the match against a
    // default snapshot.
    b.eqBlend = 0.9985f;
    EXPECT_FALSE (memorySnapshotsMatch (a, b));
}

TEST (MemorySlots, CaptureReadsLiveValuesAndClampsCentres)
{
    KorvalentAudioProcessor processor;
    setParameter (processor, "bass", -3.5f);
    setParameter (processor, "high", 8.0f);
    setParameter (processor, "colour", 0.33f);
    setParameter (processor, "eqBlend", 0.2f);
    setParameter (processor, "midSmart", 1.0f);
    setParameter (processor, "lowFocus", 1.0f);
    setParameter (processor, "masteringMode", 1.0f);
    // Set directly rather than through parameters, because the centres are live processor state
    // and not parameters.
    processor.currentLowMidCentreHz = 50.0f;
    processor.currentMidCentreHz = 2222.0f;

    const auto s = processor.captureCurrentMemorySnapshot();
    EXPECT_EQ (s.bass, -3.5f);
    EXPECT_EQ (s.high, 8.0f);
    EXPECT_FLOAT_EQ (s.colour, 0.33f);
    EXPECT_FLOAT_EQ (s.eqBlend, 0.2f);
    EXPECT_TRUE (s.midSmart);
    EXPECT_TRUE (s.lowFocus);
    // masteringMode was turned on above, yet hpf stays false, so the mode does not feed the hpf
    // field of a capture.
    EXPECT_FALSE (s.hpf);
    // 50 Hz is below the low-mid range and comes back as 181 Hz, while 2222 Hz for the mid band is
    // kept as it is.
    EXPECT_EQ (s.lowMidSmartCentreHz, 181.0f);
    EXPECT_EQ (s.midSmartCentreHz, 2222.0f);
}

TEST (MemorySlots, ModifiedTest)
{
    KorvalentAudioProcessor processor;
    EXPECT_FALSE (processor.isActiveMemorySlotModified());

    // With lowMidSmart off, the centre alone does not make the slot modified.
    processor.currentLowMidCentreHz = 500.0f;
    EXPECT_FALSE (processor.isActiveMemorySlotModified()) << "only the centres differ";

    setParameter (processor, "bass", 0.5f);
    EXPECT_TRUE (processor.isActiveMemorySlotModified());

    setParameter (processor, "bass", 0.0f);
    // bass goes back to 0, which matches the slot again; mode and bypass then change without
    // counting.
    setParameter (processor, "masteringMode", 1.0f);
    setParameter (processor, "bypass", 1.0f);
    EXPECT_FALSE (processor.isActiveMemorySlotModified()) << "mode and bypass are not part of a slot";

    // Out-of-range slot numbers are clamped, as the store test shows 7 landing in slot D; here all
    // slots are defaults, so it is still unmodified.
    processor.activeMemorySlot = 9; // clamped wherever it is used as an index
    EXPECT_FALSE (processor.isActiveMemorySlotModified());
}

TEST (MemorySlots, StoreIntoAnotherSlotMakesItActiveAndNotifies)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);

    // Storing sends exactly one non-parameter notification and clears any pending, scheduled or
    // counting auto-save.
    processor.storeCurrentToMemorySlot (2);
    EXPECT_EQ (processor.activeMemorySlot.load(), 2);
    EXPECT_TRUE (sameSnapshot (slotsOf (processor)[2], processor.captureCurrentMemorySnapshot()));
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    EXPECT_FALSE (processor.memoryAutoSaveScheduled);
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 0);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);
    EXPECT_EQ (notifications.otherChanges, 0);

    setParameter (processor, "bass", 4.0f);
    // Index 7 clamps to 3, the last slot, and -1 below clamps to 0; each store adds one
    // notification, three in all.
    processor.storeCurrentToMemorySlot (7);
    EXPECT_EQ (processor.activeMemorySlot.load(), 3) << "7 is slot D";
    EXPECT_EQ (slotsOf (processor)[3].bass, 4.0f);

    processor.storeCurrentToMemorySlot (-1);
    EXPECT_EQ (processor.activeMemorySlot.load(), 0) << "-1 is slot A";
    EXPECT_EQ (notifications.nonParameterStateChanges, 3);
}

TEST (MemorySlots, StoreIntoTheUnchangedActiveSlot)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);

    // Matching live settings, centres moved by no more than 0.01 Hz: no notification.
    setParameter (processor, "lowMidSmart", 1.0f);
    // The first store notifies because the live lowMidSmart switch differs from the default slot.
    processor.storeCurrentToMemorySlot (0);
    ASSERT_EQ (notifications.nonParameterStateChanges, 1);

    // 0.005 Hz is under the 0.01 Hz centre tolerance, so this store is treated as unchanged and
    // sends no notification.
    processor.currentLowMidCentreHz = processor.currentLowMidCentreHz.load() + 0.005f;
    processor.storeCurrentToMemorySlot (0);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);

    // A smart band on with its centre moved by 5 Hz: notification, and the slot takes it.
    processor.currentLowMidCentreHz = 367.0f;
    processor.storeCurrentToMemorySlot (0);
    EXPECT_EQ (notifications.nonParameterStateChanges, 2);
    EXPECT_EQ (slotsOf (processor)[0].lowMidSmartCentreHz, 367.0f);

    // The mid band's smart switch is off in the slot and live: its centre is not compared.
    processor.currentMidCentreHz = 2500.0f;
    processor.storeCurrentToMemorySlot (0);
    EXPECT_EQ (notifications.nonParameterStateChanges, 2);
    EXPECT_EQ (slotsOf (processor)[0].midSmartCentreHz, 2500.0f) << "the slot still takes all fields";
}

TEST (MemorySlots, SynchroniseSchedulesOnlyWhenModified)
{
    KorvalentAudioProcessor processor;
    // Nothing differs from slot A, so synchronising leaves the countdown at 0 and nothing pending.
    processor.synchroniseMemorySchedulerToCurrent();
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 0);

    setParameter (processor, "mid", 2.0f);
    processor.synchroniseMemorySchedulerToCurrent();
    EXPECT_TRUE (processor.memoryAutoSavePending.load());
    EXPECT_TRUE (processor.memoryAutoSaveScheduled);
    // A modified state arms a full 40-tick countdown, and the scheduler records the current change
    // counter so that the same change is not seen again.
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 40);
    EXPECT_EQ (processor.memorySchedulerLastChange, processor.parameterChangeCounter.load());
}

//==============================================================================
TEST (MemoryAutoSave, OneChangeSavesAtTick40AndNotifiesOnce)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);

    // The change is picked up on tick 0, which arms 40 and counts down one; the save lands on tick
    // 40.
    setParameter (processor, "bass", 2.0f); // seen by tick 0
    EXPECT_EQ (tickUntilSaved (processor, 0, 200, 2.0f), 40);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    EXPECT_FALSE (processor.memoryAutoSaveScheduled);
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 0);

    // After the save the scheduler has re-based, so a hundred more ticks bring no further
    // notifications.
    for (int i = 0; i < 100; ++i)
        processor.timerCallback();
    EXPECT_EQ (notifications.nonParameterStateChanges, 1) << "idle afterwards";
}

TEST (MemoryAutoSave, CountdownAndPendingFlagFollowTheTicks)
{
    KorvalentAudioProcessor processor;
    setParameter (processor, "high", 1.0f);

    processor.processMemoryAutoSaveTimer(); // tick 0 sees the change: 40, then 39
    EXPECT_TRUE (processor.memoryAutoSavePending.load());
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 39);

    // Ticks 1 to 39 bring the count from 39 to 0; an expired count still waits one more tick
    // before it saves.
    tick (processor, 39); // ticks 1 .. 39
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 0);
    EXPECT_TRUE (processor.memoryAutoSavePending.load()) << "expired, not yet saved";
    EXPECT_EQ (slotsOf (processor)[0].high, 0.0f);

    tick (processor, 1); // tick 40
    EXPECT_EQ (slotsOf (processor)[0].high, 1.0f);
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
}

// Each change restarts the count at 40 from the tick that first sees it; the last one is seen at
// tick 20, so the single save lands at 20 + 40 = 60.
TEST (MemoryAutoSave, ChangesAtTicks0_10_20SaveOnceAtTick60)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);

    setParameter (processor, "bass", 1.0f);
    // Asking for bass 3.0 in the early windows makes them return -1 until the last change, so they
    // only advance the ticks.
    EXPECT_EQ (tickUntilSaved (processor, 0, 9, 3.0f), -1);
    setParameter (processor, "bass", 2.0f);
    EXPECT_EQ (tickUntilSaved (processor, 10, 19, 3.0f), -1);
    setParameter (processor, "bass", 3.0f);
    EXPECT_EQ (slotsOf (processor)[0].bass, 0.0f);
    EXPECT_EQ (tickUntilSaved (processor, 20, 300, 3.0f), 60);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);
}

TEST (MemoryAutoSave, HoldFreezesTheCountdown)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);

    setParameter (processor, "bass", 1.0f);
    EXPECT_EQ (tickUntilSaved (processor, 0, 9, 1.0f), -1);
    // Ten ticks, 0 to 9, bring 40 down to 30: tick 0 arms and counts one, then ticks 1 to 9 count
    // nine more.
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 30);

    // While the hold is set the count stays where it is, so no save can land.
    processor.memoryAutoSaveHold = true;
    EXPECT_EQ (tickUntilSaved (processor, 10, 49, 1.0f), -1);
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 30) << "frozen";

    // A new change during the hold still re-arms the count at 40, and the count then stays frozen
    // there.
    setParameter (processor, "bass", 2.0f); // a change during the hold sets the count back to 40
    EXPECT_EQ (tickUntilSaved (processor, 50, 109, 2.0f), -1);
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 40);
    EXPECT_TRUE (processor.memoryAutoSavePending.load());
    EXPECT_EQ (notifications.nonParameterStateChanges, 0);

    // Released at tick 110, the count goes from 40 to 0 over ticks 110 to 149, and the save
    // follows on tick 150.
    processor.memoryAutoSaveHold = false; // the count resumes: 40 at tick 110 -> saved at tick 150
    EXPECT_EQ (tickUntilSaved (processor, 110, 400, 2.0f), 150);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);
}

TEST (MemoryAutoSave, ChangeBelowTheToleranceStoresNothing)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);

    // The parameters step in 0.5 dB and 0.01, so the active slot is put 0.0005 away instead.
    {
        const std::lock_guard<std::mutex> lock (processor.memorySlotMutex);
        processor.memorySlots[0].bass = 0.0005f;
        processor.memorySlots[0].colour = 0.0005f;
    }
    EXPECT_FALSE (processor.isActiveMemorySlotModified());

    // The change counter moves twice, yet the final values still match the slot, so no countdown
    // is armed and nothing is written.
    setParameter (processor, "bass", 0.5f); // two changes that end where they started
    setParameter (processor, "bass", 0.0f);
    tick (processor, 100);

    EXPECT_EQ (slotsOf (processor)[0].bass, 0.0005f) << "nothing stored";
    EXPECT_EQ (slotsOf (processor)[0].colour, 0.0005f);
    EXPECT_EQ (notifications.nonParameterStateChanges, 0);
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    EXPECT_FALSE (processor.memoryAutoSaveScheduled);
}

TEST (MemoryAutoSave, OnlyTheCentresDifferNoAutoSave)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);
    // Storing with lowMidSmart on first makes the slot match live settings and fixes its centre at
    // 362 Hz.
    setParameter (processor, "lowMidSmart", 1.0f);
    processor.storeCurrentToMemorySlot (0);
    notifications.nonParameterStateChanges = 0;

    // A 238 Hz centre move alone is ignored by the match rule, so no save is ever scheduled.
    processor.currentLowMidCentreHz = 600.0f;
    tick (processor, 100);
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    EXPECT_EQ (slotsOf (processor)[0].lowMidSmartCentreHz, 362.0f);
    EXPECT_EQ (notifications.nonParameterStateChanges, 0);
}

TEST (MemoryAutoSave, ModeAndBypassDoNotSchedule)
{
    KorvalentAudioProcessor processor;
    // Neither mode nor bypass is part of a slot, so changing them leaves the state unmodified.
    setParameter (processor, "masteringMode", 1.0f);
    setParameter (processor, "bypass", 1.0f);
    tick (processor, 3);
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    EXPECT_FALSE (processor.memoryAutoSaveScheduled);
}

TEST (MemoryAutoSave, TickWhileARestoreWritesDoesNothing)
{
    KorvalentAudioProcessor processor;
    setParameter (processor, "bass", 1.0f);

    // With one increment the ticks change nothing the fingerprint covers, so a restore in progress
    // cannot schedule from values that are half-written.
    processor.parameterWriteSequence.fetch_add (1); // as a restore does before its writes
    const auto before = Fingerprint::of (processor);
    tick (processor, 50);
    EXPECT_TRUE (Fingerprint::of (processor) == before);
    EXPECT_FALSE (processor.memoryAutoSavePending.load());

    // The second increment, as at the end of a restore, lets the next tick see the bass change and
    // arm 40, counted down to 39.
    processor.parameterWriteSequence.fetch_add (1);
    tick (processor, 1);
    EXPECT_TRUE (processor.memoryAutoSavePending.load());
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 39);
}

TEST (MemoryAutoSave, StoreAfterExpiryCommitsAndRebases)
{
    KorvalentAudioProcessor processor;
    HostNotificationCounter notifications (processor);
    setParameter (processor, "bass", 1.0f);
    // Ticks 0 to 39 expire the count without saving, since the save needs tick 40.
    tick (processor, 40); // ticks 0 .. 39: expired
    ASSERT_EQ (processor.memoryAutoSaveCountdown, 0);
    ASSERT_TRUE (processor.memoryAutoSaveScheduled);

    // The editor stores into slot B in between: it commits the live settings and re-bases.
    processor.storeCurrentToMemorySlot (1);
    EXPECT_FALSE (processor.memoryAutoSaveScheduled);
    tick (processor, 100);
    EXPECT_EQ (slotsOf (processor)[0].bass, 0.0f) << "slot A was not auto-saved";
    EXPECT_EQ (slotsOf (processor)[1].bass, 1.0f);
    EXPECT_EQ (notifications.nonParameterStateChanges, 1);
}

TEST (MemoryAutoSave, RestoreRebasesTheScheduler)
{
    KorvalentAudioProcessor source;
    setParameter (source, "bass", 2.0f);
    // The saved block carries slot A equal to live bass 2, so the restored live settings match the
    // active slot.
    const auto block = save (source); // slot A = live: a restore finds a match

    KorvalentAudioProcessor processor;
    setParameter (processor, "mid", 3.0f);
    tick (processor, 10);
    ASSERT_TRUE (processor.memoryAutoSavePending.load());

    // The restore replaces the live mid 3 and re-bases the scheduler to the current change
    // counter, so the pending save is dropped.
    restore (processor, block);
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    EXPECT_EQ (processor.memoryAutoSaveCountdown, 0);
    EXPECT_EQ (processor.memorySchedulerLastChange, processor.parameterChangeCounter.load());

    tick (processor, 100);
    EXPECT_FALSE (processor.memoryAutoSavePending.load());
    // Slot A holds the restored bass 2 and mid 0, which shows that the dropped mid change was
    // never saved.
    EXPECT_EQ (slotsOf (processor)[0].bass, 2.0f);
    EXPECT_EQ (slotsOf (processor)[0].mid, 0.0f);
}
