// Memory slots and the debounced auto-save of the active slot.

#include "processor/PluginProcessor.h"
#include "processor/RawParameterValues.h"

#include <cmath>

namespace
{
// There are four slots, and out-of-range indices are clamped instead of rejected.
int clampSlotIndex (int index) noexcept { return juce::jlimit (0, 3, index); }

// A raw parameter value clamped into [low, high]; a missing parameter or a value that is
// not a number gives the fallback.
float clampedRaw (const std::atomic<float>* raw, float fallback, float low, float high) noexcept
{
    if (raw == nullptr)
        return fallback;

    return clampOrFallback (raw->load(), fallback, low, high);
}
} // namespace

// Every shown caller holds memorySlotMutex. Scheduling restarts the countdown, so each new change
// postpones the save. The atomic pending flag mirrors the schedule for readers that do not take
// the lock.
void KorvalentAudioProcessor::setMemoryAutoSaveSchedule (int lastChange, bool scheduled)
{
    memorySchedulerLastChange = lastChange;
    memoryAutoSaveScheduled = scheduled;
    memoryAutoSavePending.store (scheduled, std::memory_order_relaxed);
    memoryAutoSaveCountdown = scheduled ? memoryAutoSaveDelayTicks : 0;
}

void KorvalentAudioProcessor::notifyHostOfNonParameterState()
{
    // Slot contents are not parameters, so the host is told separately that the state it saves has
    // changed.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

MemorySnapshot KorvalentAudioProcessor::captureCurrentMemorySnapshot() const
{
    using namespace MemorySnapshotRange;

    MemorySnapshot s;
    s.bass = clampedRaw (bassParameter, 0.0f, gainMinDb, gainMaxDb);
    s.lowMid = clampedRaw (lowMidParameter, 0.0f, gainMinDb, gainMaxDb);
    s.mid = clampedRaw (midParameter, 0.0f, gainMinDb, gainMaxDb);
    s.high = clampedRaw (highParameter, 0.0f, gainMinDb, gainMaxDb);
    s.colour = clampedRaw (colourParameter, 0.0f, 0.0f, 1.0f);
    s.eqBlend = clampedRaw (eqBlendParameter, 1.0f, 0.0f, 1.0f);
    s.lowMidSmartCentreHz = clampLowMidCentreHz (currentLowMidCentreHz.load (std::memory_order_relaxed));
    s.midSmartCentreHz = clampMidCentreHz (currentMidCentreHz.load (std::memory_order_relaxed));
    s.lowMidSmart = isSwitchOn (lowMidSmartParameter);
    s.midSmart = isSwitchOn (midSmartParameter);
    s.hpf = isSwitchOn (hpfParameter);
    s.lpf = isSwitchOn (lpfParameter);
    s.lowFocus = isSwitchOn (lowFocusParameter);
    s.autoMatch = isSwitchOn (autoMatchParameter);
    return s;
}

bool KorvalentAudioProcessor::isActiveMemorySlotModified() const
{
    // The snapshot is taken before locking, so the lock covers only the slot read.
    const auto current = captureCurrentMemorySnapshot();

    const std::lock_guard<std::mutex> lock (memorySlotMutex);
    const auto& active = memorySlots[(size_t) clampSlotIndex (activeMemorySlot.load (std::memory_order_relaxed))];
    return ! memorySnapshotsMatch (active, current);
}

void KorvalentAudioProcessor::storeCurrentToMemorySlot (int slotIndex)
{
    const auto s = captureCurrentMemorySnapshot();
    bool unchanged = false;

    {
        const std::lock_guard<std::mutex> lock (memorySlotMutex);
        const int i = clampSlotIndex (slotIndex);
        auto& slot = memorySlots[(size_t) i];

        // A centre move of more than 0.01 Hz counts as a change only when either snapshot has that
        // band's smart switch on.
        const bool centreChanged =
            ((slot.lowMidSmart || s.lowMidSmart) && std::abs (slot.lowMidSmartCentreHz - s.lowMidSmartCentreHz) > 0.01f)
            || ((slot.midSmart || s.midSmart) && std::abs (slot.midSmartCentreHz - s.midSmartCentreHz) > 0.01f);

        // Only re-storing identical content into the already active slot skips the host
        // notification.
        unchanged =
            i == activeMemorySlot.load (std::memory_order_relaxed) && memorySnapshotsMatch (slot, s) && ! centreChanged;

        slot = s;
        activeMemorySlot.store (i, std::memory_order_relaxed);
    }

    // The slot now matches the live state, so this normally leaves no auto-save pending.
    synchroniseMemorySchedulerToCurrent();

    if (! unchanged)
        notifyHostOfNonParameterState();
}

void KorvalentAudioProcessor::synchroniseMemorySchedulerToCurrent()
{
    // The counter is read before the capture, so a change made during the capture leaves a newer
    // counter and triggers rescheduling on the next tick.
    const int c = parameterChangeCounter.load();
    const auto s = captureCurrentMemorySnapshot();

    const std::lock_guard<std::mutex> lock (memorySlotMutex);
    const bool matches = memorySnapshotsMatch (
        memorySlots[(size_t) clampSlotIndex (activeMemorySlot.load (std::memory_order_relaxed))], s);

    setMemoryAutoSaveSchedule (c, ! matches);
}

void KorvalentAudioProcessor::processMemoryAutoSaveTimer()
{
    // A restore that is writing (sequence odd) owns the slots: do nothing this tick.
    const int q = parameterWriteSequence.load();

    if ((q & 1) != 0)
        return;

    const int c = parameterChangeCounter.load();

    int d = 0;
    int lastChange = 0;

    {
        const std::lock_guard<std::mutex> lock (memorySlotMutex);

        // This re-checks under the lock that no restore began after the first read.
        if (parameterWriteSequence.load() != q)
            return;

        // A change not yet seen reschedules with a full countdown; this is the debounce.
        if (c != memorySchedulerLastChange)
            setMemoryAutoSaveSchedule (c, true);
        else if (! memoryAutoSaveScheduled)
        {
            return;
        }

        // The hold pauses the countdown without cancelling the schedule.
        if (memoryAutoSaveHold)
            return;

        // The save fires on the first tick after the countdown has reached 0.
        if (memoryAutoSaveCountdown > 0)
        {
            --memoryAutoSaveCountdown;
            return;
        }

        d = clampSlotIndex (activeMemorySlot.load (std::memory_order_relaxed));
        lastChange = memorySchedulerLastChange;
    }

    // Capture outside the lock.
    const auto s = captureCurrentMemorySnapshot();
    bool notify = false;

    {
        const std::lock_guard<std::mutex> lock (memorySlotMutex);

        if (parameterWriteSequence.load() != q)
            return;

        // An edit or slot switch during the capture makes the snapshot stale, so the save is
        // rescheduled instead of written.
        if (parameterChangeCounter.load() != lastChange
            || clampSlotIndex (activeMemorySlot.load (std::memory_order_relaxed)) != d)
        {
            setMemoryAutoSaveSchedule (parameterChangeCounter.load(), true);
            return;
        }

        auto& slot = memorySlots[(size_t) d];
        notify = ! memorySnapshotsMatch (slot, s);

        if (notify)
            slot = s;

        // This clears the schedule but keeps the counter already seen, so only a later change
        // starts a new one.
        setMemoryAutoSaveSchedule (memorySchedulerLastChange, false);
    }

    if (notify)
        notifyHostOfNonParameterState();
}

bool KorvalentAudioProcessor::recallMemorySlot (int index)
{
    const int i = clampSlotIndex (index);
    const auto live = captureCurrentMemorySnapshot();
    MemorySnapshot target;

    {
        // Edits made since the last auto-save land in the slot being left.
        const std::lock_guard<std::mutex> lock (memorySlotMutex);
        // If index is the active slot, the target becomes the live state itself.
        memorySlots[(size_t) clampSlotIndex (activeMemorySlot.load (std::memory_order_relaxed))] = live;
        target = memorySlots[(size_t) i];
    }

    // Each write is wrapped in a gesture. An id with no parameter is skipped.
    const auto setWithGesture = [this] (const char* id, float value)
    {
        if (auto* parameter = apvts.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
    };
    const auto onOff = [] (bool on) { return on ? 1.0f : 0.0f; };

    setWithGesture ("bass", target.bass);
    setWithGesture ("lowMid", target.lowMid);
    setWithGesture ("mid", target.mid);
    setWithGesture ("high", target.high);
    setWithGesture ("colour", target.colour);
    setWithGesture ("eqBlend", target.eqBlend);
    setWithGesture ("lowMidSmart", onOff (target.lowMidSmart));
    setWithGesture ("midSmart", onOff (target.midSmart));
    setWithGesture ("hpf", onOff (target.hpf));
    setWithGesture ("lpf", onOff (target.lpf));
    setWithGesture ("lowFocus", onOff (target.lowFocus));
    setWithGesture ("autoMatch", onOff (target.autoMatch));

    {
        const std::lock_guard<std::mutex> lock (memorySlotMutex);
        activeMemorySlot.store (i, std::memory_order_relaxed);
    }

    // The scheduler is synchronised after all parameters are set, so the recalled values are not
    // treated as pending edits.
    postSmartCentreRecall (target);
    synchroniseMemorySchedulerToCurrent();
    notifyHostOfNonParameterState();
    return true;
}
