#pragma once

// Stage 13: programme analysis of the equalised pair (level, presence, transients,
// movement, low-end dominance, air) and the low-end analysis that steers the HPF.
// Parallel followers run as lanes; the divisions of a sample are taken together.

#include "engine/CoreStages.h"
#include "engine/SmartCentreSelection.h"

namespace korvalent
{
inline void analyseLowEnd (KorvalentDSP& d, double inputMono, double mid) noexcept
{
    using dspmath::clip;
    using dspmath::safeDivisor;
    const bool master = d.engineMasteringMode;

    // 115 Hz of the input and of the mid, then 36 Hz of each.
    Quad lowPasses = load<Quad> (d.lowEndSignalLowpasses.data());
    follow (lowPasses, Quad { inputMono, mid, inputMono, mid },
            Quad { d.lowEndLowPass115Coeff, d.lowEndLowPass115Coeff, d.lowEndLowPass36Coeff, d.lowEndLowPass36Coeff });
    store (d.lowEndSignalLowpasses.data(), lowPasses);

    // The equalised mid counts less than the input, so a bass boost alone does not raise
    // the cutoff.
    const double midShare = master ? 0.42 : 0.64;
    double low = maxOf (midShare * absOf (lowPasses[1]), absOf (lowPasses[0]));
    double broad = maxOf (midShare * absOf (mid), absOf (inputMono));
    double sub = maxOf (midShare * absOf (lowPasses[3]), absOf (lowPasses[2]));

    // In Master mode the detector also sees the look-ahead.
    if (master && d.lookaheadLevelFresh)
    {
        d.lookaheadLevelFresh = false;
        low = maxOf (low, 1.05 * d.previewLowBandLevel);
        broad = maxOf (broad, 0.12 * d.lookaheadInputLevel);
        sub = maxOf (sub, 1.18 * d.previewSubBandLevel);
    }

    const double p = master ? maxOf (0.08 * broad, 1.6 * low) : maxOf (0.16 * broad, 1.65 * low);

    // From rest (or long silence) the envelopes seed to the current value.
    if (d.lowEndFastEnvelope < 1.0e-6 && d.lowEndSlowEnvelope < 1.0e-6)
    {
        d.lowEndFastEnvelope = d.lowEndSlowEnvelope = p;
        d.lowEndExcessIndex = d.subRumbleIndex = 0.0;
        return;
    }

    if (master)
    {
        followRiseFall (d.lowEndFastEnvelope, p, d.masterLowEndFastRiseCoeff, d.masterLowEndFastFallCoeff);
        follow (d.lowEndSlowEnvelope, p, d.masterLowEndSlowCoeff);

        // Sub rumble steers only the Master-mode cutoff; low-end bursts above the running
        // level drive the excess index.
        const Quad ratios = Quad { sub, sub, d.lowEndFastEnvelope, 0.0 }
                            / Quad { safeDivisor (0.6 * low + 0.4 * broad + 1.0e-9), safeDivisor (low + 1.0e-9),
                                     safeDivisor (d.lowEndSlowEnvelope + 1.0e-8), 1.0 };
        // As in Live mode below, targets that are exactly 0 are decided by branches.
        double rumbleTarget = 0.0;
        if (ratios[0] > 0.3 && ratios[1] > 0.54 && sub > 0.00012)
            rumbleTarget =
                clip ((ratios[0] - 0.3) * 2.1) * clip ((ratios[1] - 0.54) * 2.4) * clip ((sub - 0.00012) * 4500.0);
        followRiseFall (d.subRumbleIndex, rumbleTarget, d.masterSubRumbleRiseCoeff, d.masterSubRumbleFallCoeff);

        double excessTarget = 0.0;
        if (ratios[2] > 1.38)
        {
            const double e = clip ((ratios[2] - 1.38) * 0.24);
            excessTarget = e * e;
        }
        followRiseFall (d.lowEndExcessIndex, excessTarget, d.masterHpfFastCoeff, d.masterHpfSlowCoeff);
    }
    else
    {
        followRiseFall (d.lowEndFastEnvelope, p, d.liveLowEndFastRiseCoeff, d.liveLowEndFastFallCoeff);
        follow (d.lowEndSlowEnvelope, p, d.liveLowEndSlowCoeff);
        follow (d.subRumbleIndex, 0.0, d.liveSubRumbleDecayCoeff);

        // Up to the burst threshold the target is exactly 0. Deciding that by a branch, not
        // by arithmetic, lets the next sample's cutoff (and its tangent) go ahead without
        // waiting for this sample's whole equaliser: the index then hangs on the
        // prediction, not on the division.
        const double ratio = d.lowEndFastEnvelope / safeDivisor (d.lowEndSlowEnvelope + 1.0e-8);
        double target = 0.0;
        if (ratio > 1.4)
        {
            const double e = minOf ((ratio - 1.4) * 0.52, 1.0); // positive here
            target = e * (0.65 * e + 0.35);
        }
        followRiseFall (d.lowEndExcessIndex, target, d.liveHpfFastCoeff, d.liveHpfSlowCoeff);
    }
}

template <typename Wide>
inline void analyseProgramme (KorvalentDSP& d, const FrameSignals& frame) noexcept
{
    using dspmath::clip;
    using dspmath::safeDivisor;

    const double mid = 0.5 * (frame.equalisedPair[0] + frame.equalisedPair[1]);
    const double side = 0.5 * (frame.equalisedPair[0] - frame.equalisedPair[1]);

    // The low-end analysis reads nothing else of this stage, and the next sample's HPF waits
    // for its excess index: it goes first, so that wait overlaps the rest of the analysis.
    analyseLowEnd (d, 0.5 * (frame.inputPair[0] + frame.inputPair[1]), mid);

    // Level of the equalised programme.
    const double level = 0.72 * absOf (side) + absOf (mid);
    const double clampedLevel = dspmath::clampValue (level, 0.0, 100.0);

    followRiseFall (d.levelFastEnvelope, clampedLevel, d.levelFastRiseCoeff, d.levelFastFallCoeff);
    followRiseFall (d.levelSlowEnvelope, clampedLevel, d.levelSlowRiseCoeff, d.levelSlowFallCoeff);
    const double fast = d.levelFastEnvelope;
    const double slow = d.levelSlowEnvelope;

    // Low-passes of the mid at 115, 720, 6750 and 1750 Hz.
    Quad lowPasses = load<Quad> (d.analysisLowPasses.data());
    follow (lowPasses, splat4 (mid), load<Quad> (d.analysisLowPassCoeffs.data()));
    store (d.analysisLowPasses.data(), lowPasses);

    updateCandidateTrackers<Wide> (d, mid, side, level);

    // Band envelopes for low-end dominance and air: low band, low region, air, upper.
    Quad envelopes = load<Quad> (d.analysisEnvelopes.data());
    followRiseFall (envelopes,
                    Quad { absOf (lowPasses[0]), 0.45 * absOf (mid - lowPasses[1]) + level, absOf (mid - lowPasses[2]),
                           absOf (mid - lowPasses[3]) + 0.42 * level },
                    splat4 (d.analysisEnvelopeRiseCoeff), splat4 (d.analysisEnvelopeFallCoeff));
    store (d.analysisEnvelopes.data(), envelopes);

    // Crest of the top band: spiky air reads as less airy.
    const double top = mid - lowPasses[2];
    Stereo crestEnvelopes = load<Stereo> (d.crestEnvelopes.data());
    followRiseFall (crestEnvelopes, Stereo { absOf (top), top * top },
                    Stereo { d.crestAbsoluteRiseCoeff, d.crestSquareRiseCoeff },
                    Stereo { d.crestAbsoluteFallCoeff, d.crestSquareFallCoeff });
    store (d.crestEnvelopes.data(), crestEnvelopes);
    const double crest = crestEnvelopes[0] / safeDivisor (sqrtOf (crestEnvelopes[1] + 1.0e-12));
    const double crestLift = dspmath::clampValue ((1.58 - crest) * 0.12, 0.0, 0.16);
    const double crestCut = dspmath::clampValue ((crest - 1.95) * 0.22, 0.0, 0.36);

    // Every ratio of the indices at once: transient, movement, low-end dominance, air.
    const Quad ratios =
        Quad { fast, 0.55 * absOf (fast - slow), envelopes[0], envelopes[2] }
        / Quad { safeDivisor (1.08 * slow + 1.0e-9), safeDivisor (slow + 0.0025), safeDivisor (envelopes[1]),
                 safeDivisor (envelopes[3]) };

    // Presence, transients and movement.
    followRiseFall (d.presenceIndex, dspmath::smoothStep (clip ((slow - 0.0018) * 58.0)), d.presenceRiseCoeff,
                    d.presenceFallCoeff);
    followRiseFall (d.transientIndex, clip ((ratios[0] - 1.16) * 0.56), d.transientRiseCoeff, d.transientFallCoeff);
    follow (d.movementIndex, clip (ratios[1]), d.movementCoeff);

    follow (d.lowEndDominanceIndex, clip ((ratios[2] - 0.5) * 1.65), d.analysisIndexCoeff);
    follow (d.airIndex, clip ((ratios[3] - 0.12) * 4.35 + crestLift - crestCut), d.analysisIndexCoeff);
}
} // namespace korvalent
