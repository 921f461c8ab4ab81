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
    double raw = 0.0;
    if (transientFastEnvelope > 1.0e-10)
    {
        const double excess = transientFastEnvelope / maxOf (transientSlowEnvelope, 1.0e-10) - 2.8183829312644537;
        constexpr double span = 8.401801611755182;
        raw = excess <= 0.0 ? 0.0 : (excess >= span ? 1.0 : minOf (excess / span, 1.0));
    }

    double index = lookaheadTransientIndex;
    followRiseFall (index, raw, c[4], c[5]);
    if (raw <= 0.0 && index < 1.0e-6)
        index = 0.0;
    lookaheadTransientIndex = index;

    protection.transientBlockMax = maxOf (protection.transientBlockMax, clampOf (index, 0.0, 1.0));
}
