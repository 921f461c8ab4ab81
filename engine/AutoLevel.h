#pragma once

// Stages 14 and 15: Auto Level, a slow gain that trims the equalised signal back toward
// the level of the high-passed input in proportion to the equalisation dialled in, without
// letting the output peaks rise much above the input's; then the split of the levelled
// signal into a base part and the per-band contributions that Master-mode band protection
// weighs (and, while protection holds a band back, rebuilds the levelled pair from).

#include "engine/CoreStages.h"
#include "engine/Inlining.h"

namespace korvalent
{
// Rate-dependent coefficients. The switch-on gain times follow the mode in force now and
// are not revisited by a later mode change; the Master-mode RMS rates are the Live ones
// scaled, taken once here.
inline void prepareAutoLevel (KorvalentDSP& d) noexcept
{
    const double fs = d.engineSampleRate;
    const auto tau = [fs] (double seconds) { return dspmath::timeConstantCoefficient (seconds, fs); };

    d.autoLevelRmsRiseCoeff = tau (0.265);
    d.autoLevelRmsFallCoeff = tau (0.9);
    d.autoLevelMasterRmsRiseCoeff = d.autoLevelRmsRiseCoeff * 0.72;
    d.autoLevelMasterRmsFallCoeff = d.autoLevelRmsFallCoeff * 0.82;
    d.autoLevelPeakRiseCoeff = tau (0.0025);
    d.autoLevelPeakFallCoeff = tau (0.26);
    d.autoLevelGainFallCoeff = tau (d.engineMasteringMode ? 0.24 : 0.18);
    d.autoLevelGainRiseCoeff = tau (d.engineMasteringMode ? 0.68 : 0.52);
    d.autoLevelGainOffCoeff = tau (0.26);
}

// Full correction from 1.5 dB of summed band gain magnitudes. The sum settles with the
// band gains, so the division is redone only when it moved.
inline void updateAutoLevelProportion (KorvalentDSP& d) noexcept
{
    const double sumDb = d.bandGainSums.cutDb + d.bandGainSums.boostDb;
    if (sameNumbers (&sumDb, &d.autoLevelProportionSumDb, 1))
        return;

    d.autoLevelProportionSumDb = sumDb;
    d.autoLevelProportion = dspmath::clampValue (sumDb / 1.5, 0.0, 1.0);
}

// The gain Auto Level aims at from the envelopes: 1 with the switch off or in silence.
inline double autoLevelTarget (KorvalentDSP& d, bool master) noexcept
{
    using dspmath::clampValue;

    // The silence test holds only while the envelopes rise from their reset value of 0: the
    // 1e-12 under each square root keeps every RMS value, and so the envelopes, at 1e-6 or above.
    // Silence still brings the gain back to 1, as both envelopes settle on that floor (ratio 1).
    if (! d.autoMatchOn || ! (d.autoLevelInputRms > 1.0e-7 || d.autoLevelOutputRms > 1.0e-7))
        return 1.0;

    updateAutoLevelProportion (d);
    const double proportion = d.autoLevelProportion;
    const double ratio = clampValue (d.autoLevelInputRms / dspmath::safeDivisor (d.autoLevelOutputRms), 0.42, 1.58);
    double t = 1.0 + (ratio - 1.0) * proportion;

    // A rise is held back so that the levelled peak stays near the input peak; the rule
    // never turns a rise into a cut.
    if (t > 1.0 && d.autoLevelOutputPeak > 1.0e-8)
    {
        const double limit = maxOf ((master ? 1.14 : 1.26) * d.autoLevelInputPeak + 0.006, 0.015)
                             / minOf (d.autoLevelOutputPeak, 16.0);
        if (t > limit)
            t = maxOf (limit, 1.0);
    }

    return master ? clampValue (t, 0.48, 1.42) : clampValue (t, 0.42, 1.58);
}

// Stage 14. The RMS and peak envelopes of input and output run as the lanes of a Quad.
KORVALENT_ALWAYS_INLINE void applyAutoLevel (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    const bool master = d.engineMasteringMode;
    const Stereo in = frame.highPassedPair;
    const Stereo out = frame.equalisedPair;

    const Stereo rms = sqrtOf (Stereo { (in[0] * in[0] + in[1] * in[1]) / 2.0 + 1.0e-12,
                                        (out[0] * out[0] + out[1] * out[1]) / 2.0 + 1.0e-12 });
    const Stereo magnitudeIn = absOf (in), magnitudeOut = absOf (out);

    const double rmsRise = master ? d.autoLevelMasterRmsRiseCoeff : d.autoLevelRmsRiseCoeff;
    const double rmsFall = master ? d.autoLevelMasterRmsFallCoeff : d.autoLevelRmsFallCoeff;
    Quad envelopes { d.autoLevelInputRms, d.autoLevelOutputRms, d.autoLevelInputPeak, d.autoLevelOutputPeak };
    followRiseFall (envelopes,
                    Quad { rms[0], rms[1], maxOf (magnitudeIn[0], magnitudeIn[1]), maxOf (magnitudeOut[0], magnitudeOut[1]) },
                    Quad { rmsRise, rmsRise, d.autoLevelPeakRiseCoeff, d.autoLevelPeakRiseCoeff },
                    Quad { rmsFall, rmsFall, d.autoLevelPeakFallCoeff, d.autoLevelPeakFallCoeff });
    d.autoLevelInputRms = envelopes[0];
    d.autoLevelOutputRms = envelopes[1];
    d.autoLevelInputPeak = envelopes[2];
    d.autoLevelOutputPeak = envelopes[3];

    const double target = autoLevelTarget (d, master);
    const double c = d.autoMatchOn ? whenAbove (d.autoLevelGain, target, d.autoLevelGainFallCoeff, d.autoLevelGainRiseCoeff)
                                   : d.autoLevelGainOffCoeff;
    d.autoLevelGain = dspmath::clampValue (d.autoLevelGain + c * (target - d.autoLevelGain), 0.35, 1.7);

    frame.levelledPair = d.autoLevelGain * frame.equalisedPair;
}

// Stage 15: the base part and the band contributions, each band's weighted delta scaled by
// the gain and EQ Blend (the bass entry carries the compensation peak too). While band
// protection holds a band back, the levelled pair is rebuilt from them with its gains.
KORVALENT_ALWAYS_INLINE void splitContributions (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    const double g = d.autoLevelGain;
    const double q = g * dspmath::clip (d.smoothedEqBlend);
    const Quad& w = frame.upperWeights; // compensation, low mid, mid, high

    const Stereo base = g * frame.highPassedPair;
    const Stereo bands[4] = { q * (frame.bassWeight * frame.bassDelta + w[0] * frame.compensationDelta),
                              q * (w[1] * frame.lowMidDelta), q * (w[2] * frame.midDelta), q * (w[3] * frame.highDelta) };

    store (d.baseContribution.data(), base);
    store (&d.bandContributions[0], Quad { bands[0][0], bands[1][0], bands[2][0], bands[3][0] });
    store (&d.bandContributions[4], Quad { bands[0][1], bands[1][1], bands[2][1], bands[3][1] });

    if (d.engineMasteringMode && d.bandProtectionActive)
    {
        const auto& p = d.protectionGains;
        frame.levelledPair = base + p[0] * bands[0] + p[1] * bands[1] + p[2] * bands[2] + p[3] * bands[3];
    }
}
} // namespace korvalent
