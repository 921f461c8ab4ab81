#pragma once

// Master mode's transient detector on the undelayed input: fast and slow power envelopes
// and an index from 0 at a fast-over-slow ratio of 4.5 dB to 1 at 10.5 dB. It runs 192
// samples ahead of the engine, so band protection knows of a transient before it arrives
// and can let its energy reductions go. Inline: the per-sample loop carries it.

#include "engine/KorvalentDSPMath.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvalent
{
// fast rise, fast fall, slow rise, slow fall, index rise, index fall at the engine rate.
inline std::array<double, 6> transientDetectorCoefficients (double engineRate) noexcept
{
    std::array<double, 6> coefficients {};
    const double seconds[] = { 0.00035, 0.010, 0.035, 0.120, 0.0002, 0.016 };

    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i] = dspmath::timeConstantCoefficient (seconds[i], engineRate);

    return coefficients;
}
} // namespace korvalent

inline void KorvalentAudioProcessor::advanceTransientDetector (double left, double right) noexcept
{
    using namespace korvalent;
    auto& protection = masteringProtection;

    if (! protection.anyActive)
    {
        // Nothing to protect: the envelopes wait at rest.
        transientFastEnvelope = transientSlowEnvelope = lookaheadTransientIndex = 0.0;
        protection.transientBlockMax = maxOf (protection.transientBlockMax, 0.0);
        return;
    }

    const auto& c = transientCoefficients;
    const double power = (left * left + right * right) / 2.0;

    // Fast and slow envelopes as the two lanes of one follower.
    Stereo envelopes { transientFastEnvelope, transientSlowEnvelope };
    followRiseFall (envelopes, splat2 (power), Stereo { c[0], c[2] }, Stereo { c[1], c[3] });
    transientFastEnvelope = envelopes[0];
    transientSlowEnvelope = envelopes[1];

    // The index runs from 0 at a power ratio of 10^0.45 to 1 at 10^1.05. Outside that span
    // the clamp decides and the second division is skipped: it can only land on the bound.
    // Below 2.8125 times the (floored) slow envelope the first one is skipped too: that
    // product rounds to at most 2.8125 (1 + 2^-53) times it, under 10^0.45 times, so the
    // quotient would round to 10^0.45 at most. The same test covers a fast envelope at or
    // below 1e-10, since the floored slow one is at least 1e-10.
    double raw = 0.0;
    const double slow = maxOf (transientSlowEnvelope, 1.0e-10);
    if (transientFastEnvelope >= 2.8125 * slow)
    {
        const double excess = transientFastEnvelope / slow - 2.8183829312644537;
        constexpr double span = 8.401801611755182;
        raw = excess <= 0.0 ? 0.0 : (excess >= span ? 1.0 : minOf (excess / span, 1.0));
    }
    else if (lookaheadTransientIndex == 0.0)
    {
        // An index at rest with nothing raising it stays at +0 (it is never -0), and the
        // block's largest index, never below 0, keeps its value.
        return;
    }

    double index = lookaheadTransientIndex;
    followRiseFall (index, raw, c[4], c[5]);
    if (raw <= 0.0 && index < 1.0e-6)
        index = 0.0;
    lookaheadTransientIndex = index;

    protection.transientBlockMax = maxOf (protection.transientBlockMax, clampOf (index, 0.0, 1.0));
}
