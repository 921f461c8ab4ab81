/*
 * Tests the three-slot hand-off of visual EQ records from the processor to a reader. The writer
 * fills the lowest slot that is neither published nor being read, then publishes its index.
 * copyNewestVisualEqState copies the published slot and sets the reading index back to -1 when
 * done. The tests cover the record's reset and first values, how each field maps from the engine,
 * the mid/side readout, the protection meters, the publishing interval in the block loop, and
 * whole records under a concurrent writer.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace korvalent::testing;
using korvalent::KorvalentVisualEqState;

namespace
{
// The 59 floats of a record, in order.
std::array<float, 59> floatsOf (const KorvalentVisualEqState& record)
{
    std::array<float, 59> floats {};
    // Copies the first 236 bytes of the record, so it relies on the record starting with 59
    // contiguous floats in field order; masteringModeActive lies outside them.
    std::memcpy (floats.data(), &record, sizeof floats);
    return floats;
}

// Distinct values in every engine member the record reads (value i + 0.25 for the i-th),
// so a field filled from the wrong member shows.
void stampEngine (korvalent::KorvalentDSP& d, double base)
{
    // Each member gets the next whole number after base, so with base 0 smoothedBiquad[0] is 1,
    // [1] is 2, and so on; base 100 starts at 101. The blend is fixed instead, so the smart
    // mid/side display can be worked out.
    double next = base;
    const auto fill = [&next] (auto& array)
    {
        for (auto& value : array)
            value = (next += 1.0);
    };

    fill (d.smoothedBiquad);
    fill (d.contributionWeights);
    d.engineSampleRate = (next += 1.0);
    d.autoLevelGain = (next += 1.0);
    d.smoothedEqBlend = 0.75;
    fill (d.effectiveGainDb);
    d.effectiveCompensationDb = (next += 1.0);
    fill (d.bellQ);
    fill (d.smartMsWeights); // smartMsDb follows from these and the gains at publication
    d.lowMidFocusIndex = (next += 1.0);
    d.midFocusIndex = (next += 1.0);
    d.lowEndDominanceIndex = (next += 1.0);
    d.airIndex = (next += 1.0);
    d.smoothedLowMidCentreHz = (next += 1.0);
    d.smoothedMidCentreHz = (next += 1.0);
    d.appliedHpfAmount = (next += 1.0);
    d.smoothedHpfCutoffHz = (next += 1.0);
    d.lpfBlendAmount = (next += 1.0);
    d.smoothedLpfCutoffHz = (next += 1.0);
    d.harshnessIndex = (next += 1.0);
}

KorvalentVisualEqState newest (KorvalentAudioProcessor& p)
{
    KorvalentVisualEqState record;
    // A failed copy still returns the record as declared, so the caller's comparisons fail as
    // well.
    EXPECT_TRUE (p.copyNewestVisualEqState (record));
    return record;
}
} // namespace

TEST (VisualStatePublishing, WriterTakesTheLowestSlotNeitherPublishedNorRead)
{
    struct Case
    {
        int published, reading, slot;
    };

    // The reading index -1 means no reader. For example, published 1 with reading 0 leaves only
    // slot 2 free, and published 2 with reading 1 leaves slot 0.
    for (const auto& c : { Case { 0, -1, 1 }, Case { 1, 0, 2 }, Case { 2, 0, 1 }, Case { 0, 1, 2 }, Case { 1, -1, 0 },
                           Case { 2, 1, 0 }, Case { 1, 1, 0 } })
    {
        EXPECT_EQ (korvalent::freeVisualEqSlot (c.published, c.reading), c.slot) << c.published << "/" << c.reading;

        // The processor's publishing uses it and publishes the slot it filled.
        auto p = makeProcessor();
        // The indices are set directly so publishing starts from the case's state rather than from
        // construction's.
        p->publishedVisualEqIndex = c.published;
        p->readingVisualEqIndex = c.reading;
        p->publishVisualEqState();
        EXPECT_EQ (p->publishedVisualEqIndex.load(), c.slot);
    }
}

TEST (VisualStatePublishing, ResetRecordAndFirstPublication)
{
    // A declared record has zero coefficients and weights; the reset record identity
    // biquads and unit weights; both the other first values.
    const KorvalentVisualEqState declared;
    const auto reset = korvalent::resetVisualEqState();
    const auto d = floatsOf (declared), r = floatsOf (reset);

    for (size_t i = 0; i < 30; ++i)
    {
        EXPECT_EQ (d[i], 0.0f) << i;
        // The reset record has ones at floats 0–4 and 25–29 and zeros elsewhere in the first 30.
        EXPECT_EQ (r[i], i < 5 || i >= 25 ? 1.0f : 0.0f) << i;
    }

    // Floats 30 to 58 start equal in both records; float 30 is sampleRate.
    const std::array<float, 29> rest { 44100, 1, 1, 0, 0, 0, 0, 0, 0.48f, 0.44f, 0, 0, 0, 0, 1, 1,
                                       1, 1, 0, 0, 0, 0, 362, 2050, 0, 45, 0, 18500, 0 };

    for (size_t i = 0; i < rest.size(); ++i)
    {
        EXPECT_EQ (d[30 + i], rest[i]) << 30 + i;
        EXPECT_EQ (r[30 + i], rest[i]) << 30 + i;
    }

    // The flag is not among the 59 floats, so it is checked on its own.
    EXPECT_FALSE (reset.masteringModeActive);

    // Construction leaves the reset record in all three slots, nothing published past slot 0.
    auto p = makeProcessor();
    EXPECT_EQ (p->publishedVisualEqIndex.load(), 0);
    EXPECT_EQ (p->readingVisualEqIndex.load(), -1);

    for (const auto& slot : p->visualEqStates)
        EXPECT_EQ (floatsOf (slot), r);

    // Preparation publishes the first real record: the reset values at the host's rate.
    p->prepareToPlay (48000.0, 512);
    // With slot 0 published and no reader, the lowest free slot is 1.
    EXPECT_EQ (p->publishedVisualEqIndex.load(), 1);
    auto expected = r;
    // Only the sample rate differs from the reset record.
    expected[30] = 48000.0f;
    EXPECT_EQ (floatsOf (newest (*p)), expected);
    // Copying releases the slot it read.
    EXPECT_EQ (p->readingVisualEqIndex.load(), -1);
}

TEST (VisualStatePublishing, RecordMirrorsTheEngineAtPublication)
{
    // Both passes stamp different values and test the mastering flag both ways.
    for (const bool master : { false, true })
    {
        auto p = makeProcessor();
        p->prepareToPlay (48000.0, 512);
        stampEngine (p->dsp, master ? 100.0 : 0.0);
        p->dsp.engineMasteringMode = master;
        p->publishVisualEqState();

        const auto& d = p->dsp;
        const auto record = newest (*p);
        // The record holds floats cast from the engine's doubles, so exact equality holds.
        const auto f = [] (double value) { return static_cast<float> (value); };

        for (size_t i = 0; i < 25; ++i)
            EXPECT_EQ (record.biquadCoefficients[i], f (d.smoothedBiquad[i]));

        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (record.bandWeights[i], f (d.contributionWeights[i]));

        EXPECT_EQ (record.sampleRate, f (d.engineSampleRate));
        EXPECT_EQ (record.autoLevelGain, f (d.autoLevelGain));
        EXPECT_EQ (record.eqBlendValue, 0.75f);

        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (record.bandGainDb[i], f (d.effectiveGainDb[i]));
            // The display value is derived from smartMsDb through the 0.75 blend, not copied.
            EXPECT_EQ (record.smartMsDisplayDb[i], korvalent::smartMsDisplayDb (d.smartMsDb[i], 0.75));
            EXPECT_EQ (record.smartMsWeights[i], f (d.smartMsWeights[i]));
        }

        EXPECT_EQ (record.compensationGainDb, f (d.effectiveCompensationDb));
        EXPECT_EQ (record.bandQ[0], f (d.bellQ[0]));
        EXPECT_EQ (record.bandQ[1], f (d.bellQ[1]));
        EXPECT_EQ (record.analysisIndices,
                   (std::array<float, 4> { f (d.lowMidFocusIndex), f (d.midFocusIndex), f (d.lowEndDominanceIndex),
                                           f (d.airIndex) }));
        EXPECT_EQ (record.lowMidCentreHz, f (d.smoothedLowMidCentreHz));
        EXPECT_EQ (record.midCentreHz, f (d.smoothedMidCentreHz));
        EXPECT_EQ (record.hpfAmount, f (d.appliedHpfAmount));
        EXPECT_EQ (record.hpfCutoffHz, f (d.smoothedHpfCutoffHz));
        EXPECT_EQ (record.lpfAmount, f (d.lpfBlendAmount));
        EXPECT_EQ (record.lpfCutoffHz, f (d.smoothedLpfCutoffHz));
        EXPECT_EQ (record.harshnessIndex, f (d.harshnessIndex));
        EXPECT_EQ (record.masteringModeActive, master);
    }
}

TEST (VisualStatePublishing, SmartMidSideAsHeardThroughTheBlend)
{
    struct Case
    {
        double gainDb, blend, displayDb, tolerance;
    };

    // The readout mixes unity gain with the gain at the blend. At -6 dB and blend 0.5 that gives 1
    // - 0.5 × (1 - 0.501) ≈ 0.751, about -2.49 dB. A blend of 2 acts as 1 and a blend of -1 acts
    // as 0. A -200 dB gain at full blend reads -48 dB.
    for (const auto& c : { Case { -200.0, 1.0, -48.0, 1.0e-5 }, Case { 6.0, 0.0, 0.0, 0.0 }, Case { -200.0, 0.0, 0.0, 0.0 },
                           Case { -6.0, 0.5, 20.0 * std::log10 (1.0 - 0.5 * (1.0 - std::pow (10.0, -0.3))), 1.0e-5 },
                           Case { 6.0, 2.0, 6.0, 1.0e-5 }, Case { 6.0, -1.0, 0.0, 0.0 } })
        EXPECT_NEAR (korvalent::smartMsDisplayDb (c.gainDb, c.blend), c.displayDb, c.tolerance)
            << c.gainDb << " dB at blend " << c.blend;

    // Checks the same case against a round figure.
    EXPECT_NEAR (korvalent::smartMsDisplayDb (-6.0, 0.5), -2.5, 0.02);
}

TEST (VisualStatePublishing, ProtectionMetersShowTheLargestReductionSincePublishing)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);

    // Live mode: meters and peaks 0, whatever they held.
    for (size_t k = 0; k < 4; ++k)
    {
        p->masteringProtectionMeters[k] = 0.7f;
        p->protectionReductionPeakDb[k] = 0.5;
        p->protectionBlockReductionDb[k] = 0.5;
    }

    // Mastering mode is off after preparation, so this publication clears the meters and peaks.
    p->publishVisualEqState();

    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (p->masteringProtectionMeters[k].load(), 0.0f);
        EXPECT_EQ (p->protectionReductionPeakDb[k], 0.0);
    }

    // Master mode: full at 0.75 dB; the peak starts again from the block's reduction.
    p->masteringModeActive = true;
    // The meter is the larger of peak and block reduction divided by 0.75, clamped to [0, 1]. So
    // 0.3 → 0.4, 0.9 → 1.2 → 1, max(0.6, 0.15) → 0.8, and -1 → 0.
    p->protectionBlockReductionDb = { 0.0, 0.9, 0.15, -1.0 };
    p->protectionReductionPeakDb = { 0.3, 0.0, 0.6, -1.0 };
    p->publishVisualEqState();

    const std::array<float, 4> first { 0.4f, 1.0f, 0.8f, 0.0f };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ (p->masteringProtectionMeters[k].load(), first[k]) << k;
        EXPECT_EQ (p->protectionReductionPeakDb[k], p->protectionBlockReductionDb[k]) << k;
    }

    // The first publication still shows the peaks just reset to the old block values (meters 0, 1,
    // 0.2, 0) and then resets them to 0. Only the second publication reads all zeros.
    p->protectionBlockReductionDb.fill (0.0);
    p->publishVisualEqState();
    p->publishVisualEqState();

    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (p->masteringProtectionMeters[k].load(), 0.0f) << k;
}

TEST (VisualStatePublishing, BlockLoopPublishesEveryIntervalAndAfterReset)
{
    auto p = makeProcessor();
    // The 399-sample block stays one sample short of the interval, and one more sample reaches it.
    p->prepareToPlay (48000.0, 512); // 400 samples between publishings
    const int afterPrepare = p->publishedVisualEqIndex.load();

    runBlock (*p, constantSignal (399, 0.0));
    EXPECT_EQ (p->publishedVisualEqIndex.load(), afterPrepare);
    runBlock (*p, constantSignal (1, 0.0));
    EXPECT_NE (p->publishedVisualEqIndex.load(), afterPrepare);

    // After reset the very next sample publishes.
    p->reset();
    p->dsp.smoothedHpfCutoffHz = 77.0;
    const int beforeSample = p->publishedVisualEqIndex.load();
    runBlock (*p, constantSignal (1, 0.0));
    EXPECT_NE (p->publishedVisualEqIndex.load(), beforeSample);
    // Processing the sample may move the smoothed cutoff, hence the 1 Hz tolerance.
    EXPECT_NEAR (newest (*p).hpfCutoffHz, 77.0f, 1.0f);
}

TEST (VisualStatePublishing, ReaderUnderAFastWriterAlwaysGetsAWholeNewRecord)
{
    // Every float of every record the writer publishes carries one stamp; the reader must
    // never see two stamps in one copy, nor go back to an older record.
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    auto& d = p->dsp;
    // With the blend fixed at 0, the skipped fields at 32 and 40–43 never carry the stamp.
    d.smoothedEqBlend = 0.0; // the mid/side readouts then read 0 dB
    std::atomic<bool> done { false };

    const auto publishStamp = [&] (int stamp)
    {
        const double s = stamp;
        d.smoothedBiquad.fill (s);
        d.contributionWeights.fill (s);
        d.engineSampleRate = d.autoLevelGain = s;
        d.effectiveGainDb.fill (s);
        d.effectiveCompensationDb = s;
        d.bellQ.fill (s);
        d.smartMsWeights.fill (s);
        d.lowMidFocusIndex = d.midFocusIndex = d.lowEndDominanceIndex = d.airIndex = s;
        d.smoothedLowMidCentreHz = d.smoothedMidCentreHz = d.appliedHpfAmount = d.smoothedHpfCutoffHz = s;
        d.lpfBlendAmount = d.smoothedLpfCutoffHz = d.harshnessIndex = s;
        p->publishVisualEqState();
    };

    publishStamp (0);

    std::thread writer (
        [&]
        {
            // Stamps up to 200000 are exact in float, so each field of a stamped record equals
            // floats[0] exactly.
            for (int stamp = 1; stamp <= 200000; ++stamp)
                publishStamp (stamp);

            done = true;
        });

    int copies = 0, reads = 0;
    float lastStamp = 0.0f;
    KorvalentVisualEqState record;

    while (! done.load())
    {
        ++reads;

        // A copy can fail while the writer runs; those reads are skipped.
        if (! p->copyNewestVisualEqState (record))
            continue;

        ++copies;
        const auto floats = floatsOf (record);
        const float stamp = floats[0];

        for (size_t i = 0; i < floats.size(); ++i)
        {
            if (i == 32 || (i >= 40 && i < 44)) // eqBlendValue and smartMsDisplayDb
                continue;

            ASSERT_EQ (floats[i], stamp) << "field " << i << " of copy " << copies;
        }

        // Stamps never decrease, so no copy returns a record older than one already seen.
        ASSERT_GE (stamp, lastStamp);
        lastStamp = stamp;
    }

    writer.join();
    EXPECT_GT (copies, 0);
    // Every copy has released its slot.
    EXPECT_EQ (p->readingVisualEqIndex.load(), -1);
}
