#pragma once

// Stage 16: Low Focus narrows the low end, removing up to 18.5 % of the side signal below
// about 145 Hz when the low side is strong against the low mid. The analysis runs whatever
// the switch, so switching it on engages an already settled factor. Side and mid run as
// the two lanes of a Stereo.

#include "engine/CoreStages.h"
#include "engine/Inlining.h"

namespace korvalent
{
inline void prepareLowFocus (KorvalentDSP& d) noexcept
{
    const double fs = d.engineSampleRate;

    d.lowFocusLowPassCoeff = dspmath::cornerCoefficient (145.0, 0.40, fs);
    d.lowFocusEnvelopeRiseCoeff = dspmath::timeConstantCoefficient (0.085, fs);
    d.lowFocusEnvelopeFallCoeff = dspmath::timeConstantCoefficient (0.42, fs);
    d.lowFocusFactorCoeff = dspmath::clampValue (1.0 - std::exp (-2.0 / fs), 1.0e-9, 1.0);
}

KORVALENT_ALWAYS_INLINE void applyLowFocus (KorvalentDSP& d, const FrameSignals& frame) noexcept
{
    const Stereo x = frame.levelledPair;
    const double side = (x[0] - x[1]) / 2.0;
    const double mid = (x[0] + x[1]) / 2.0;

    // Lanes: side, mid.
    Stereo lowPasses { d.lowFocusSideLowPass, d.lowFocusMidLowPass };
    follow (lowPasses, Stereo { side, mid }, splat2 (d.lowFocusLowPassCoeff));
    Stereo envelopes { d.lowFocusSideEnvelope, d.lowFocusMidEnvelope };
    followRiseFall (envelopes, absOf (lowPasses), splat2 (d.lowFocusEnvelopeRiseCoeff),
                    splat2 (d.lowFocusEnvelopeFallCoeff));
    d.lowFocusSideLowPass = lowPasses[0];
    d.lowFocusMidLowPass = lowPasses[1];
    d.lowFocusSideEnvelope = envelopes[0];
    d.lowFocusMidEnvelope = envelopes[1];

    const double index = dspmath::clip (
        1.45 * (envelopes[0] / dspmath::safeDivisor (0.3 * envelopes[0] + envelopes[1]) - 0.52));
    follow (d.lowFocusFactor, 0.185 * index, d.lowFocusFactorCoeff);

    // Removing nothing (switch off, mono, silence) leaves the pair as it is, free of the
    // rounding of the mid/side round trip.
    const double reduction = lowPasses[0] * d.lowFocusFactor * dspmath::clip (d.smoothedLowFocus);
    if (reduction == 0.0)
    {
        store (d.focusedPair.data(), x);
        return;
    }

    const double focusedSide = side - reduction;
    store (d.focusedPair.data(), Stereo { mid + focusedSide, mid - focusedSide });
}
} // namespace korvalent
