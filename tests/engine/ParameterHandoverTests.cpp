/*
 * Checks how parameter values reach the engine: updateDSPParameters turns a snapshot into clamped,
 * snapped or thresholded targets, and captureDSPParameterSnapshot reads the raw host values,
 * falling back to defaults for missing or non-finite ones. A processed block runs both. Two
 * sequence counters guard the hand-over: parameterWriteSequence brackets a state restore, and
 * pendingCentreSequence brackets a smart-centre posting. applyPendingSmartCentreRecall takes each
 * posting once, and only for bands whose smart switch is on. The tests also cover first updates
 * that jump instead of gliding, restores that reset the smart search, and postings caught
 * half-written.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <cmath>
#include <limits>

using namespace korvalent::testing;

namespace
{
using Snapshot = KorvalentAudioProcessor::DSPParameterSnapshot;

std::unique_ptr<KorvalentAudioProcessor> preparedProcessor()
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 64);
    return processor;
}

// Posts to the smart-centre mailbox the way its writer does.
void postCentres (KorvalentAudioProcessor& processor, float lowMidHz, float midHz, int flags)
{
    // The mutex keeps writers apart; the counter is odd while the values are written and even
    // again afterwards, and a block that sees it odd leaves the posting alone, as the torn-posting
    // test shows.
    const std::lock_guard<std::mutex> lock (processor.pendingCentreMutex);
    processor.pendingCentreSequence.fetch_add (1);
    // The release fence orders the first increment ahead of the relaxed value stores that follow
    // it, the usual sequence-lock writer order.
    std::atomic_thread_fence (std::memory_order_release);
    processor.pendingLowMidCentreHz.store (lowMidHz, std::memory_order_relaxed);
    processor.pendingMidCentreHz.store (midHz, std::memory_order_relaxed);
    processor.pendingCentreFlags.store (flags, std::memory_order_relaxed);
    processor.pendingCentreSequence.fetch_add (1);
}

// A zero-length block still runs the parameter hand-over, so tests can step it without audio.
void runEmptyBlock (KorvalentAudioProcessor& processor) { runBlock (processor, std::vector<double> {}); }
} // namespace

TEST (ParameterHandover, BandGainsSnapToHalfDecibelStepsInsideTheRange)
{
    struct Case
    {
        float gain;
        double target;
    };

    // Traced: 3.24 rounds to 3.0 and 3.26 to 3.5, the half-way values 3.25 and -0.25 go away from
    // zero to 3.5 and -0.5, and 9.7 and -12 are held at the 8 dB limits.
    const Case cases[] {
        { 3.26f, 3.5 },   { 3.24f, 3.0 }, { -3.25f, -3.5 }, { 3.25f, 3.5 }, { 9.7f, 8.0 },
        { -12.0f, -8.0 }, { 0.24f, 0.0 }, { -0.25f, -0.5 }, { 7.75f, 8.0 },
    };

    auto processor = preparedProcessor();

    for (const auto& c : cases)
    {
        for (size_t band = 0; band < 4; ++band)
        {
            Snapshot snapshot;
            // Band order bass, low mid, mid, high matches indices 0 to 3 of targetGainDb; the
            // other three bands stay at the snapshot default while one is tested.
            float* gains[] { &snapshot.bass, &snapshot.lowMid, &snapshot.mid, &snapshot.high };
            *gains[band] = c.gain;

            processor->updateDSPParameters (snapshot, true);
            EXPECT_EQ (processor->dsp.targetGainDb[band], c.target) << "gain " << c.gain << " band " << band;
        }
    }
}

TEST (ParameterHandover, SwitchesAndAmountsAreClampedAndThresholded)
{
    auto processor = preparedProcessor();

    Snapshot snapshot;
    // colour and eqBlend are clamped to 0..1, and lpf 0.4 reaches lpfSwitch unchanged. lowFocus
    // 0.5 turns fully on while autoMatch 0.49 stays off, so their threshold lies between 0.49 and
    // 0.5.
    snapshot.colour = 1.7f;
    snapshot.eqBlend = -0.3f;
    snapshot.hpf = 2.0f;
    snapshot.lpf = 0.4f;
    snapshot.lowFocus = 0.5f;
    snapshot.autoMatch = 0.49f;
    processor->updateDSPParameters (snapshot, true);

    const auto& dsp = processor->dsp;
    EXPECT_EQ (dsp.targetColour, 1.0);
    EXPECT_EQ (dsp.targetEqBlend, 0.0);
    EXPECT_EQ (dsp.hpfSwitch, 1.0);
    // The tolerance covers 0.4f widened to double.
    EXPECT_NEAR (dsp.lpfSwitch, 0.4, 1.0e-7);
    EXPECT_EQ (dsp.lowFocusSwitch, 1.0);
    EXPECT_FALSE (dsp.autoMatchOn);
}

TEST (ParameterHandover, FirstUpdateAfterPreparationSetsAmountsWithoutGlide)
{
    auto processor = makeProcessor();
    setParameter (*processor, "eqBlend", 0.25f);
    setParameter (*processor, "hpf", 1.0f);
    setParameter (*processor, "lpf", 1.0f);
    // prepareToPlay makes the first update, which sets the smoothed and applied amounts straight
    // to their targets and clears the three first-update flags.
    processor->prepareToPlay (48000.0, 64);

    auto& dsp = processor->dsp;
    EXPECT_FLOAT_EQ (static_cast<float> (dsp.smoothedEqBlend), 0.25f);
    EXPECT_EQ (dsp.smoothedHpfAmount, 1.0);
    EXPECT_EQ (dsp.appliedHpfAmount, 1.0);
    EXPECT_EQ (dsp.smoothedLpfAmount, 1.0);
    EXPECT_EQ (dsp.lpfBlendAmount, 1.0);
    EXPECT_FALSE (dsp.eqBlendFirstUpdate || dsp.hpfFirstUpdate || dsp.lpfFirstUpdate);

    // Later updates leave the smoothed values to glide.
    Snapshot snapshot;
    snapshot.eqBlend = 0.75f;
    // This snapshot turns hpf off and sets eqBlend to 0.75, but only the targets move; the
    // smoothed values are left for processing to glide.
    processor->updateDSPParameters (snapshot, true);
    EXPECT_FLOAT_EQ (static_cast<float> (dsp.smoothedEqBlend), 0.25f);
    EXPECT_EQ (dsp.smoothedHpfAmount, 1.0);
    EXPECT_EQ (dsp.hpfSwitch, 0.0);
}

TEST (ParameterHandover, MissingParametersReadAsTheirDefaults)
{
    auto processor = preparedProcessor();
    setParameter (*processor, "bass", 5.0f);
    setParameter (*processor, "eqBlend", 0.2f);
    // With the pointers null, capture reads the defaults, bass 0 dB and eqBlend 1, ignoring both
    // the values set on the parameters and the snapshot's prior contents.
    processor->bassParameter = nullptr;
    processor->eqBlendParameter = nullptr;

    Snapshot snapshot;
    snapshot.bass = 9.0f;
    snapshot.eqBlend = 0.0f;
    ASSERT_TRUE (processor->captureDSPParameterSnapshot (snapshot));
    EXPECT_EQ (snapshot.bass, 0.0f);
    EXPECT_EQ (snapshot.eqBlend, 1.0f);
}

TEST (ParameterHandover, NonFiniteHostValuesTakeTheDefaultsAndNeverReachTheEngine)
{
    constexpr float inf = std::numeric_limits<float>::infinity();

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
    {
        auto processor = preparedProcessor();
        auto& dsp = processor->dsp;

        // Every raw value non-finite at once, the way a host can deliver them.
        for (auto* raw : { processor->bassParameter, processor->lowMidParameter, processor->midParameter,
                           processor->highParameter, processor->colourParameter, processor->lowMidSmartParameter,
                           processor->midSmartParameter, processor->hpfParameter, processor->lpfParameter,
                           processor->masteringModeParameter, processor->lowFocusParameter,
                           processor->autoMatchParameter, processor->eqBlendParameter })
            raw->store (bad);

        // One block captures the non-finite values. Each falls back to its default, so gains stay
        // at 0 dB, eqBlend at 1, every switch is off and Master mode is never requested.
        runBlock (*processor, std::vector<double> (64, 0.25));

        for (double g : dsp.targetGainDb)
            EXPECT_EQ (g, 0.0) << bad;
        EXPECT_EQ (dsp.targetColour, 0.0);
        EXPECT_EQ (dsp.targetEqBlend, 1.0);
        EXPECT_EQ (dsp.smoothedEqBlend, 1.0);
        EXPECT_EQ (dsp.hpfSwitch + dsp.lpfSwitch + dsp.lowMidSmartSwitch + dsp.midSmartSwitch + dsp.lowFocusSwitch, 0.0);
        EXPECT_FALSE (processor->masteringModeActive.load() || processor->modeTransitionActive);

        for (double g : dsp.smoothedGainDb)
            EXPECT_TRUE (std::isfinite (g));
    }
}

TEST (ParameterHandover, RestoreInProgressKeepsThePreviousTargetsAndMailbox)
{
    auto processor = makeProcessor();
    setParameter (*processor, "lowMidSmart", 1.0f);
    processor->prepareToPlay (48000.0, 64);

    // A restore opens its bracket, writes, posts and flags, then closes it.
    processor->parameterWriteSequence.fetch_add (1);
    // The counter is now odd, marking the restore as unfinished, while bass, a 500 Hz low-mid
    // posting and the restored flag are written inside it.
    setParameter (*processor, "bass", 4.0f);
    postCentres (*processor, 500.0f, 2500.0f, 1);
    processor->stateRestoredFlag = true;

    Snapshot untouched;
    untouched.bass = -2.0f;
    // With an odd counter, capture fails and leaves the snapshot as it was.
    EXPECT_FALSE (processor->captureDSPParameterSnapshot (untouched));
    EXPECT_EQ (untouched.bass, -2.0f);

    // A glide in progress, set here to show later that the restored centre cancels it.
    processor->dsp.lowMidGlideWeight = 0.5;
    runEmptyBlock (*processor);

    // While the bracket is open the block applies nothing: bass keeps the previous 0 dB, the
    // low-mid centre keeps its 362 Hz default, and the restored flag stays pending.
    EXPECT_EQ (processor->dsp.targetGainDb[0], 0.0);
    EXPECT_EQ (processor->dsp.smoothedLowMidCentreHz, 362.0);
    EXPECT_TRUE (processor->stateRestoredFlag.load());

    // Closing the bracket makes the counter even; the next block takes the new bass, the posting
    // and the flag together.
    processor->parameterWriteSequence.fetch_add (1);
    runEmptyBlock (*processor);

    EXPECT_EQ (processor->dsp.targetGainDb[0], 4.0);
    EXPECT_FALSE (processor->stateRestoredFlag.load());
    // The posted centre goes to both the smoothed and target values with the glide weight zeroed,
    // so it is heard at once, and 500 Hz is published for readers.
    EXPECT_EQ (processor->dsp.smoothedLowMidCentreHz, 500.0);
    EXPECT_EQ (processor->dsp.targetLowMidCentreHz, 500.0);
    EXPECT_EQ (processor->dsp.lowMidGlideWeight, 0.0);
    EXPECT_EQ (processor->currentLowMidCentreHz.load(), 500.0f);
}

TEST (ParameterHandover, RisingSmartSwitchGlidesUnlessItArrivesWithARestore)
{
    auto processor = preparedProcessor();
    auto& dsp = processor->dsp;

    Snapshot on;
    on.lowMidSmart = 1.0f;
    on.midSmart = 1.0f;

    processor->updateDSPParameters (on, true);
    // A switch going from off to on with the second argument true starts a full glide, weight 1.
    EXPECT_EQ (dsp.lowMidGlideWeight, 1.0);
    EXPECT_EQ (dsp.midGlideWeight, 1.0);

    // Already on: no new glide.
    dsp.lowMidGlideWeight = 0.25;
    processor->updateDSPParameters (on, true);
    EXPECT_EQ (dsp.lowMidGlideWeight, 0.25);

    // The same rise as part of a restore: no glide, and the search starts afresh.
    processor->updateDSPParameters (Snapshot {}, true);
    // States, scores and centres get non-default values so that the reset below shows in every
    // field.
    dsp.selectionStates.fill ({ 4, true, 9, 4, 3 });
    dsp.lowMidScores[1][3] = 0.8;
    dsp.midScores[2][0] = 0.6;
    dsp.targetLowMidCentreHz = 580.0;
    dsp.targetMidCentreHz = 3000.0;
    dsp.smoothedLowMidCentreHz = 570.0;

    // With the second argument false the rise counts as part of a restore. There is no glide, the
    // targets return to 362 and 2050 Hz, and the search states and scores are cleared, while the
    // smoothed centre keeps its 570 Hz.
    processor->updateDSPParameters (on, false);
    EXPECT_EQ (dsp.lowMidSmartSwitch, 1.0);
    EXPECT_EQ (dsp.midSmartSwitch, 1.0);
    EXPECT_EQ (dsp.lowMidGlideWeight, 0.0);
    EXPECT_EQ (dsp.midGlideWeight, 0.0);
    EXPECT_EQ (dsp.targetLowMidCentreHz, 362.0);
    EXPECT_EQ (dsp.targetMidCentreHz, 2050.0);
    EXPECT_EQ (dsp.smoothedLowMidCentreHz, 570.0);

    for (const auto& state : dsp.selectionStates)
    {
        EXPECT_EQ (state.chosenIndex, 2);
        EXPECT_FALSE (state.hasChoice);
        EXPECT_EQ (state.warmUpCount, 0);
        EXPECT_EQ (state.pendingIndex, 2);
        EXPECT_EQ (state.pendingCount, 0);
    }

    EXPECT_EQ (dsp.lowMidScores[1][3], 0.0);
    EXPECT_EQ (dsp.midScores[2][0], 0.0);
}

TEST (ParameterHandover, PostingIsAppliedOnceAndOnlyToSmartBands)
{
    auto processor = makeProcessor();
    setParameter (*processor, "midSmart", 1.0f);
    processor->prepareToPlay (48000.0, 64);
    auto& dsp = processor->dsp;

    // Low mid is not smart: its half of the posting changes nothing, but the
    // posting is consumed.
    postCentres (*processor, 500.0f, 9000.0f, 3);
    // Flags 3 sets both band bits, but low mid is not smart, so only mid's 9000 Hz is taken, held
    // to 3250 Hz on both the smoothed and target values.
    processor->applyPendingSmartCentreRecall();

    EXPECT_EQ (dsp.smoothedLowMidCentreHz, 362.0);
    EXPECT_EQ (dsp.targetLowMidCentreHz, 362.0);
    EXPECT_EQ (dsp.smoothedMidCentreHz, 3250.0);
    EXPECT_EQ (dsp.targetMidCentreHz, 3250.0);
    // An applied sequence equal to the posted one marks the posting as consumed.
    EXPECT_EQ (processor->appliedCentreSequence, processor->pendingCentreSequence.load());
    EXPECT_EQ (processor->currentMidCentreHz.load(), 3250.0f);

    // Taken once: a later change of the engine's centre is not overwritten again.
    dsp.smoothedMidCentreHz = 1500.0;
    // There has been no new posting since, so this call leaves the engine's 1500 Hz alone.
    processor->applyPendingSmartCentreRecall();
    EXPECT_EQ (dsp.smoothedMidCentreHz, 1500.0);

    // A posting with only the low-mid flag leaves the mid band alone.
    setParameter (*processor, "lowMidSmart", 1.0f);
    // Flag 1 is the low-mid bit; 100 Hz is raised to the 181 Hz lower bound, and mid keeps its
    // 1500 Hz.
    postCentres (*processor, 100.0f, 2500.0f, 1);
    processor->applyPendingSmartCentreRecall();
    EXPECT_EQ (dsp.smoothedLowMidCentreHz, 181.0);
    EXPECT_EQ (dsp.smoothedMidCentreHz, 1500.0);
}

TEST (ParameterHandover, TornPostingIsTakenOnALaterBlock)
{
    auto processor = makeProcessor();
    setParameter (*processor, "lowMidSmart", 1.0f);
    processor->prepareToPlay (48000.0, 64);

    // A writer is half-way through a posting.
    processor->pendingCentreSequence.fetch_add (1);
    processor->pendingLowMidCentreHz.store (450.0f);
    processor->pendingCentreFlags.store (1);

    // The counter reads 1, odd, so the posting counts as still being written: the centre stays at
    // 362 Hz and appliedCentreSequence stays 0.
    runEmptyBlock (*processor);
    EXPECT_EQ (processor->dsp.smoothedLowMidCentreHz, 362.0);
    EXPECT_EQ (processor->appliedCentreSequence, 0);

    // The second increment completes the posting at count 2, and the next block takes 450 Hz.
    processor->pendingCentreSequence.fetch_add (1);
    runEmptyBlock (*processor);
    EXPECT_EQ (processor->dsp.smoothedLowMidCentreHz, 450.0);
    EXPECT_EQ (processor->appliedCentreSequence, 2);
}
