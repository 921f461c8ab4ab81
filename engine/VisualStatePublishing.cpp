// The display record's triple buffer: the audio thread's publishing with the protection
// meters, the reset, and the editor's copy of the newest record.

#include "engine/VisualStatePublishing.h"

#include "engine/KorvalentDSP.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace korvalent
{
namespace
{
template <size_t N>
void narrow (std::array<float, N>& to, const std::array<double, N>& from) noexcept
{
    for (size_t i = 0; i < N; ++i)
        to[i] = static_cast<float> (from[i]);
}
} // namespace

KorvalentVisualEqState resetVisualEqState() noexcept
{
    KorvalentVisualEqState record;
    std::fill_n (record.biquadCoefficients.begin(), 5, 1.0f);
    record.bandWeights.fill (1.0f);
    return record;
}

int freeVisualEqSlot (int published, int reading) noexcept
{
    for (int slot = 0; slot < 2; ++slot)
        if (slot != published && slot != reading)
            return slot;

    return 2;
}

float smartMsDisplayDb (double gainDb, double eqBlend) noexcept
{
    const double blend = std::clamp (eqBlend, 0.0, 1.0);
    const double heard = 1.0 + blend * (std::pow (10.0, std::clamp (gainDb, -48.0, 48.0) / 20.0) - 1.0);
    return static_cast<float> (20.0 * std::log10 (std::clamp (heard, 1.0e-6, 1000.0)));
}

void fillVisualEqState (KorvalentVisualEqState& record, const KorvalentDSP& dsp) noexcept
{
    narrow (record.biquadCoefficients, dsp.smoothedBiquad);
    narrow (record.bandWeights, dsp.contributionWeights);
    record.sampleRate = static_cast<float> (dsp.engineSampleRate);
    record.autoLevelGain = static_cast<float> (dsp.autoLevelGain);
    record.eqBlendValue = static_cast<float> (dsp.smoothedEqBlend);
    narrow (record.bandGainDb, dsp.effectiveGainDb);
    record.compensationGainDb = static_cast<float> (dsp.effectiveCompensationDb);
    narrow (record.bandQ, dsp.bellQ);

    for (size_t i = 0; i < 4; ++i)
        record.smartMsDisplayDb[i] = smartMsDisplayDb (dsp.smartMsDb[i], dsp.smoothedEqBlend);

    narrow (record.smartMsWeights, dsp.smartMsWeights);
    record.analysisIndices = { static_cast<float> (dsp.lowMidFocusIndex), static_cast<float> (dsp.midFocusIndex),
                               static_cast<float> (dsp.lowEndDominanceIndex), static_cast<float> (dsp.airIndex) };
    record.lowMidCentreHz = static_cast<float> (dsp.smoothedLowMidCentreHz);
    record.midCentreHz = static_cast<float> (dsp.smoothedMidCentreHz);
    record.hpfAmount = static_cast<float> (dsp.appliedHpfAmount);
    record.hpfCutoffHz = static_cast<float> (dsp.smoothedHpfCutoffHz);
    record.lpfAmount = static_cast<float> (dsp.lpfBlendAmount);
    record.lpfCutoffHz = static_cast<float> (dsp.smoothedLpfCutoffHz);
    record.harshnessIndex = static_cast<float> (dsp.harshnessIndex);
    record.masteringModeActive = dsp.engineMasteringMode;
}

float protectionMeterLevel (double blockReductionDb, double peakReductionDb) noexcept
{
    return static_cast<float> (std::clamp (std::max (blockReductionDb, peakReductionDb) / 0.75, 0.0, 1.0));
}
} // namespace korvalent

void KorvalentAudioProcessor::publishVisualEqState() noexcept
{
    // The slot is neither the newest published record nor the one the editor announced,
    // so nobody reads it while it is filled.
    const int slot = korvalent::freeVisualEqSlot (publishedVisualEqIndex.load(), readingVisualEqIndex.load());
    dsp.refreshSmartMsDb();
    korvalent::fillVisualEqState (visualEqStates[static_cast<size_t> (slot)], dsp);

    const bool master = masteringModeActive.load (std::memory_order_relaxed);

    for (size_t k = 0; k < 4; ++k)
    {
        const float meter =
            master ? korvalent::protectionMeterLevel (protectionBlockReductionDb[k], protectionReductionPeakDb[k]) : 0.0f;
        masteringProtectionMeters[k].store (meter, std::memory_order_relaxed);
        // The peak starts again from what the last protection block applied.
        protectionReductionPeakDb[k] = master ? protectionBlockReductionDb[k] : 0.0;
    }

    publishedVisualEqIndex.exchange (slot);
}

void KorvalentAudioProcessor::resetVisualEqStates() noexcept
{
    readingVisualEqIndex.exchange (-1);
    visualEqStates.fill (korvalent::resetVisualEqState());
    publishedVisualEqIndex.exchange (0);
}

bool KorvalentAudioProcessor::copyNewestVisualEqState (korvalent::KorvalentVisualEqState& record) noexcept
{
    // Claim the published slot, then check it is still the published one: from the claim
    // on, the writer avoids it. Three claims, then a last check; a writer that published
    // on every claim leaves the caller with its previous record rather than a torn one.
    const auto publishedSlot = [this] { return std::clamp (publishedVisualEqIndex.load(), 0, 2); };
    bool confirmed = false;
    int slot = publishedSlot();

    for (int claim = 0; claim < 3 && ! confirmed; ++claim)
    {
        readingVisualEqIndex.exchange (slot);
        const int published = publishedSlot();
        confirmed = published == slot;
        slot = published;
    }

    if (confirmed)
        record = visualEqStates[static_cast<size_t> (slot)];

    readingVisualEqIndex.exchange (-1);
    return confirmed;
}
