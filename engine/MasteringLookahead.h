#pragma once

// Master mode's per-sample work behind the engine, inline so that the per-sample loop
// carries it without a call: band protection gathers its block sums (the block work is in
// engine/MasteringProtection.cpp), then wet and dry go through the post delay and leave
// 256 samples after entering, 448 after the input.

#include "engine/Inlining.h"
#include "engine/Lanes.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cstddef>

namespace korvalent
{
// One sample of the block sums: the base signal, base plus each band's contribution, and
// the focused pair without and with the colour delta. Both are read before the protection
// gains act, so the analysis never sees its own effect.
KORVALENT_ALWAYS_INLINE void gatherProtectionSums (MasteringProtection& m, const KorvalentDSP& d) noexcept
{
    if (m.anyBandActive)
    {
        const Stereo base = load<Stereo> (d.baseContribution.data());
        const Stereo baseSquared = base * base;
        m.baseEnergySum += (baseSquared[0] + baseSquared[1]) / 2.0;
        m.basePeak = maxOf (m.basePeak, maxOf (absOf (base[0]), absOf (base[1])));

        // The four bands as lanes; an inactive band's lane is never read.
        const Quad left = splat4 (d.baseContribution[0]) + load<Quad> (&d.bandContributions[0]);
        const Quad right = splat4 (d.baseContribution[1]) + load<Quad> (&d.bandContributions[4]);
        store (m.bandEnergySum.data(), load<Quad> (m.bandEnergySum.data()) + (left * left + right * right) / splat4 (2.0));
        store (m.bandPeak.data(), maxOf (load<Quad> (m.bandPeak.data()), maxOf (absOf (left), absOf (right))));
    }

    if (m.colourBoost > 1.0e-4)
    {
        // Without and with the delta as the two lanes: left channels, right channels. The
        // record keeps the two energy sums side by side, and the two peaks.
        const Stereo focused = load<Stereo> (d.focusedPair.data());
        const Stereo coloured = focused + load<Stereo> (d.colourDelta.data());
        const Stereo left = Stereo { focused[0], coloured[0] };
        const Stereo right = Stereo { focused[1], coloured[1] };
        static_assert (offsetof (MasteringProtection, colourEnergySum) == offsetof (MasteringProtection, colourBaseEnergySum) + sizeof (double)
                       && offsetof (MasteringProtection, colourPeak) == offsetof (MasteringProtection, colourBasePeak) + sizeof (double));
        store (&m.colourBaseEnergySum, load<Stereo> (&m.colourBaseEnergySum) + (left * left + right * right) / splat2 (2.0));
        store (&m.colourBasePeak, maxOf (load<Stereo> (&m.colourBasePeak), maxOf (absOf (left), absOf (right))));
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
