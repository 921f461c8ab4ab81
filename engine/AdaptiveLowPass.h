#pragma once

// Stage 18: the adaptive low-pass. A harshness analysis of the coloured signal (and, in
// Master mode, of the undelayed input 192 samples ahead) moves the cutoff of a 12 dB/octave
// state-variable low-pass between a ceiling and a floor; the LPF switch blends it in.
// The four band low-passes and the four band envelopes of the analysis run as the lanes of
// a Quad.

#include "engine/CoreStages.h"
#include "engine/Inlining.h"

namespace korvalent
{
// Rate-dependent coefficients of the analysis, the cutoff glide and the blend.
inline void prepareAdaptiveLowPass (KorvalentDSP& d) noexcept
{
    const double fs = d.engineSampleRate;
    const auto tau = [fs] (double seconds) { return dspmath::timeConstantCoefficient (seconds, fs); };
    const auto fc = [fs] (double hz, double cap) { return dspmath::cornerCoefficient (hz, cap, fs); };

    d.lpfBandLowPass3200Coeff = fc (3200.0, 0.68);
    d.lpfBandLowPass7200Coeff = fc (7200.0, 0.82);
    d.lpfBandLowPass12500Coeff = fc (12500.0, 0.90);
    d.lpfBandLowPass1600Coeff = fc (1600.0, 0.56);
    d.lpfBandEnvelopeRiseCoeff = tau (0.022);
    d.lpfBandEnvelopeFallCoeff = tau (0.30);
    d.brillianceFastRiseCoeff = tau (0.002);
    d.brillianceFastFallCoeff = tau (0.055);
    d.brillianceSlowRiseCoeff = tau (0.065);
    d.brillianceSlowFallCoeff = tau (0.42);
    d.brillianceMeanSquareRiseCoeff = tau (0.042);
    d.brillianceMeanSquareFallCoeff = tau (0.46);
    d.lpfCutoffDownCoeff = tau (0.055);
    d.lpfCutoffUpCoeff = tau (0.47);
    d.lpfBlendRiseCoeff = tau (0.038);
    d.lpfBlendFallCoeff = tau (0.54);

    // The cutoff ranges, both below 0.42 fs: Live floor and ceiling, then Master.
    const double limit = 0.42 * fs;
    d.lpfCutoffRangesHz = { std::min (limit, 8800.0), std::min (limit, 18500.0), std::min (limit, 14000.0),
                            std::min (limit, 20000.0) };
}

// The trackers of one side of the harshness analysis (the engine's or the preview's).
struct HarshnessTrackers
{
    std::array<double, 4>& bandLowPasses; // 3200, 7200, 12500, 1600 Hz
    std::array<double, 4>& bandEnvelopes; // presence, brilliance, air, upper
    double& fastEnvelope;
    double& slowEnvelope;
    double& meanSquare;
};

// The harshness law on one mono sample: how much hard, steady brilliance the top end
// carries, 0..1. c5 and c6 cap the crest terms of the side and mode.
KORVALENT_ALWAYS_INLINE double harshnessLaw (const KorvalentDSP& d, double a, HarshnessTrackers t, double c5,
                                             double c6) noexcept
{
    using dspmath::clampValue;

    Quad lowPasses = load<Quad> (t.bandLowPasses.data());
    follow (lowPasses, splat4 (a),
            Quad { d.lpfBandLowPass3200Coeff, d.lpfBandLowPass7200Coeff, d.lpfBandLowPass12500Coeff,
                   d.lpfBandLowPass1600Coeff });
    store (t.bandLowPasses.data(), lowPasses);

    // Presence, brilliance, air and upper (the last with a share of the broadband level).
    const Quad bands = absOf (Quad { lowPasses[1] - lowPasses[0], lowPasses[2] - lowPasses[1], a - lowPasses[2],
                                     a - lowPasses[3] })
                       + Quad { 0.0, 0.0, 0.0, 0.08 * absOf (a) };
    Quad envelopes = load<Quad> (t.bandEnvelopes.data());
    followRiseFall (envelopes, bands, splat4 (d.lpfBandEnvelopeRiseCoeff), splat4 (d.lpfBandEnvelopeFallCoeff));
    store (t.bandEnvelopes.data(), envelopes);

    // Fast and slow envelopes and the mean square of the brilliance band.
    const double brilliance = bands[1];
    Quad followers { t.fastEnvelope, t.slowEnvelope, t.meanSquare, 0.0 };
    followRiseFall (followers, Quad { brilliance, brilliance, brilliance * brilliance, 0.0 },
                    Quad { d.brillianceFastRiseCoeff, d.brillianceSlowRiseCoeff, d.brillianceMeanSquareRiseCoeff, 0.0 },
                    Quad { d.brillianceFastFallCoeff, d.brillianceSlowFallCoeff, d.brillianceMeanSquareFallCoeff, 0.0 });
    t.fastEnvelope = followers[0];
    t.slowEnvelope = followers[1];
    t.meanSquare = followers[2];

    const double envP = envelopes[0], envB = envelopes[1], envA = envelopes[2], envU = envelopes[3];
    const double fast = followers[0];
    const double rms = sqrtOf (followers[2] + 1.0e-12);

    const Quad ratios = Quad { envB, envP, envA, fast }
                        / clampOf (Quad { 0.26 * envA + 0.34 * envU + 0.14 * envP + 1.0e-9,
                                          0.6 * envU + 0.22 * envA + 1.0e-9,
                                          0.8 * envB + 0.32 * envP + 0.2 * envU + 1.0e-9, followers[1] },
                                   splat4 (1.0e-9), splat4 (1.0e9));
    const double crest = fast / dspmath::safeDivisor (rms);

    // t1 brilliance, t2 presence, t3 air, t4 spikiness (fast against slow).
    const Quad terms = clampOf (Quad { 1.72, 0.66, 0.2, 0.36 } * (ratios - Quad { 0.34, 0.58, 0.92, 1.65 }),
                                splat4 (0.0), Quad { 1.0, 0.5, 0.26, 0.62 });
    const double t5 = clampValue (0.2 * (crest - 1.92), 0.0, c5);
    const double t6 = clampValue (0.16 * (1.58 - crest), 0.0, c6);

    return clampValue (terms[0] + terms[1] + t6 + 0.2 * d.airIndex - terms[2] - maxOf (terms[3], t5), 0.0, 1.0);
}

// The Master-mode preview: the undelayed input, once per sample before the look-ahead
// delay. Its index lets the low-pass react before harsh material arrives; its two low
// levels feed the low-end analysis.
KORVALENT_ALWAYS_INLINE void setMasteringLpfPreviewSample (KorvalentDSP& d, double left, double right) noexcept
{
    if (! d.engineMasteringMode)
        return;

    const double a = 0.5 * (left + right);

    Stereo lowPasses { d.previewLowBandLowPass, d.previewSubBandLowPass };
    follow (lowPasses, splat2 (a), Stereo { d.lowEndLowPass115Coeff, d.lowEndLowPass36Coeff });
    const Stereo levels = absOf (lowPasses);
    d.previewLowBandLowPass = lowPasses[0];
    d.previewSubBandLowPass = lowPasses[1];
    d.previewLowBandLevel = levels[0];
    d.previewSubBandLevel = levels[1];

    const double raw = harshnessLaw (d, a,
                                     { d.previewBandLowPasses, d.previewBandEnvelopes, d.previewFastEnvelope,
                                       d.previewSlowEnvelope, d.previewMeanSquare },
                                     0.42, 0.18);
    followRiseFall (d.masteringPreviewIndex, raw, d.lpfBandEnvelopeRiseCoeff, d.lpfBandEnvelopeFallCoeff);
    d.masteringPreviewFresh = true;
}

// The harshness index, the cutoff and its design, and the blend amount, from the coloured
// pair of this sample.
KORVALENT_ALWAYS_INLINE void updateAdaptiveLowPass (KorvalentDSP& d, Stereo coloured) noexcept
{
    using dspmath::clampValue;
    const bool master = d.engineMasteringMode;
    const double fs = d.engineSampleRate;

    double raw = harshnessLaw (d, 0.5 * (coloured[0] + coloured[1]),
                               { d.harshnessBandLowPasses, d.harshnessBandEnvelopes, d.harshnessFastEnvelope,
                                 d.harshnessSlowEnvelope, d.harshnessMeanSquare },
                               master ? 0.44 : 0.34, master ? 0.18 : 0.12);

    if (master && d.masteringPreviewFresh)
    {
        d.masteringPreviewFresh = false;
        raw = maxOf (raw, 0.7 * d.masteringPreviewIndex);
    }

    followRiseFall (d.harshnessIndex, raw, d.lpfBandEnvelopeRiseCoeff, d.lpfBandEnvelopeFallCoeff);

    // Live: boosts of the upper bands and harshness pull the cutoff down. Master: harshness
    // pulls it down, a high-shelf cut a little more, a high-shelf boost holds it up.
    const double lowMid = d.smoothedGainDb[1], mid = d.smoothedGainDb[2], high = d.smoothedGainDb[3];
    double z;
    if (master)
    {
        const double p = clampValue (0.92 * d.harshnessIndex + 0.06 * d.airIndex, 0.0, 1.0);
        z = clampValue (clampValue (0.014 * maxOf (-high, 0.0), 0.0, 0.1)
                            + clampValue (0.86 * p - clampValue (0.028 * maxOf (high, 0.0), 0.0, 0.18), 0.0, 1.0),
                        0.0, 1.0);
    }
    else
    {
        const double boosts = 0.135 * maxOf (high, 0.0) + 0.045 * maxOf (mid, 0.0) + 0.018 * maxOf (lowMid, 0.0);
        z = clampValue (0.16 * clampValue (boosts, 0.0, 1.0) + d.harshnessIndex, 0.0, 1.0);
    }

    const double fMin = d.lpfCutoffRangesHz[master ? 2 : 0];
    const double fMax = d.lpfCutoffRangesHz[master ? 3 : 1];
    const double target = d.smoothedLpfAmount >= 0.001 ? fMax + (fMin - fMax) * z : fMax;

    // Down fast, up slowly; the tangent is taken again only when the cutoff moved.
    followRiseFall (d.smoothedLpfCutoffHz, target, d.lpfCutoffUpCoeff, d.lpfCutoffDownCoeff);
    d.smoothedLpfCutoffHz = clampValue (d.smoothedLpfCutoffHz, 20.0, 0.45 * fs);

    if (! (d.smoothedLpfCutoffHz == d.lpfDesignedCutoffHz))
    {
        d.lpfDesignedCutoffHz = d.smoothedLpfCutoffHz;
        dspmath::stateVariableDesign (d.smoothedLpfCutoffHz, d.lpfK, fs, d.lpfG, d.lpfH);
    }

    followRiseFall (d.lpfBlendAmount, d.smoothedLpfAmount, d.lpfBlendRiseCoeff, d.lpfBlendFallCoeff);
}

// Stage 18. The filter runs whatever the blend, so switching it in starts no transient.
KORVALENT_ALWAYS_INLINE void applyAdaptiveLowPass (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    const Stereo x = frame.colouredPair;
    updateAdaptiveLowPass (d, x);

    Stereo s1 = load<Stereo> (&d.lpfState[0]);
    Stereo s2 = load<Stereo> (&d.lpfState[2]);
    const Stereo low = stateVariableLowPass (x, splat2 (d.lpfG), splat2 (d.lpfH), s1, s2);
    store (&d.lpfState[0], s1);
    store (&d.lpfState[2], s2);

    const double a = d.lpfBlendAmount;
    if (a >= 0.999)
        frame.outputPair = low;
    else if (a > 1.0e-6)
        frame.outputPair = x + (low - x) * a;
    else
        frame.outputPair = x;
}
} // namespace korvalent
