#pragma once

// Master mode's per-sample work behind the engine, inline so that the per-sample loop
// carries it without a call: band protection gathers its block sums (the block work is in
// engine/MasteringProtection.cpp), then wet and dry go through the post delay and leave
// 256 samples after entering, 448 after the input.

#include "engine/Lanes.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace korvalent
{
// One sample of the block sums: the base signal, base plus each band's contribution, and
// the focused pair without and with the colour delta. Both are read before the protection
// gains act, so the analysis never sees its own effect.
[[gnu::always_inline]] inline void gatherProtectionSums (MasteringProtection& m, const KorvalentDSP& d) noexcept
{
    if (m.anyBandActive)
    {
        const Stereo base = load<Stereo> (d.baseContribution.data());
        const Stereo baseSquared = base * base;
        m.baseEnergySum += (baseSquared[0] + baseSquared[1]) / 2.0;
        m.basePeak = maxOf (m.basePeak, maxOf (absOf (base[0]), absOf (base[1])));

        // The four bands as lanes; an inactive band's lane is never read.
        const Quad left = splat4 (base[0]) + load<Quad> (&d.bandContributions[0]);
        const Quad right = splat4 (base[1]) + load<Quad> (&d.bandContributions[4]);
        store (m.bandEnergySum.data(), load<Quad> (m.bandEnergySum.data()) + (left * left + right * right) / splat4 (2.0));
        store (m.bandPeak.data(), maxOf (load<Quad> (m.bandPeak.data()), maxOf (absOf (left), absOf (right))));
    }

    if (m.colourBoost > 1.0e-4)
    {
        const Stereo focused = load<Stereo> (d.focusedPair.data());
        const Stereo coloured = focused + load<Stereo> (d.colourDelta.data());
        const Stereo focusedSquared = focused * focused;
        const Stereo colouredSquared = coloured * coloured;
        m.colourBaseEnergySum += (focusedSquared[0] + focusedSquared[1]) / 2.0;
        m.colourEnergySum += (colouredSquared[0] + colouredSquared[1]) / 2.0;
        m.colourBasePeak = maxOf (m.colourBasePeak, maxOf (absOf (focused[0]), absOf (focused[1])));
        m.colourPeak = maxOf (m.colourPeak, maxOf (absOf (coloured[0]), absOf (coloured[1])));
    }
}
} // namespace korvalent

inline void KorvalentAudioProcessor::processMasteringLookahead (double delayedLeft, double delayedRight,
                                                                double& wetLeft, double& wetRight, double& dryLeft,
                                                                double& dryRight)
{
    auto& protection = masteringProtection;

    if (protection.anyActive)
    {
        korvalent::gatherProtectionSums (protection, dsp);

        if (++protection.blockPosition >= protection.blockLength)
        {
            protection.blockPosition = 0;
            finishMasteringProtectionBlock();
        }
    }

    const auto p = static_cast<size_t> (std::clamp (postDelayIndex, 0, postDelayLength - 1));

    const double delayedWetLeft = postDelayRing[0][p];
    const double delayedWetRight = postDelayRing[1][p];
    const double delayedDryLeft = postDelayRing[2][p];
    const double delayedDryRight = postDelayRing[3][p];

    postDelayRing[0][p] = wetLeft;
    postDelayRing[1][p] = wetRight;
    postDelayRing[2][p] = delayedLeft;
    postDelayRing[3][p] = delayedRight;

    postDelayIndex = (static_cast<int> (p) + 1) % postDelayLength;

    wetLeft = delayedWetLeft;
    wetRight = delayedWetRight;
    dryLeft = delayedDryLeft;
    dryRight = delayedDryRight;
}
