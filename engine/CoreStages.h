#pragma once

// The stages of the parallel equaliser core that run on every sample: protection ramps,
// control smoothing, the adaptive high-pass, coefficient smoothing, the band filters, the
// Live-mode weights with the contribution guard, and the parallel sum with EQ Blend.
// Left and right run as the two lanes of a Stereo; parallel bands as lanes of a Quad.

#include "engine/FilterPrimitives.h"
#include "engine/KorvalentDSP.h"
#include "engine/KorvalentDSPMath.h"

#include <cstring>
#include <utility>

namespace korvalent
{
// The intermediate signals of one frame, named as the stages use them (left, right).
// The band deltas are left as weighted by the mid/side stage; the contribution weights
// are applied in the parallel sum.
struct FrameSignals
{
    Stereo inputPair {};
    Stereo highPassedPair {};
    Stereo bassDelta {};
    Stereo compensationDelta {};
    Stereo lowMidDelta {};
    Stereo midDelta {};
    Stereo highDelta {};
    // The contribution weights of this frame: bass, compensation, low mid, mid, high.
    double bassWeight = 1.0;
    Quad upperWeights { 1.0, 1.0, 1.0, 1.0 };
    Stereo equalisedPair {};
    Stereo levelledPair {};
    Stereo colouredPair {};
    Stereo outputPair {};
};

// Stage 1.
inline void advanceProtectionRamps (KorvalentDSP& d) noexcept
{
    if (d.protectionRampRemaining <= 0)
        return;

    store (d.protectionGains.data(), load<Quad> (d.protectionGains.data()) + load<Quad> (d.protectionGainSteps.data()));
    d.colourProtectionGain += d.colourProtectionGainStep;

    if (--d.protectionRampRemaining == 0)
    {
        // Land exactly, so rounding in the steps never leaves a residue.
        d.protectionGains = d.protectionGainTargets;
        d.colourProtectionGain = d.colourProtectionGainTarget;
        d.protectionGainSteps.fill (0.0);
        d.colourProtectionGainStep = 0.0;

        d.bandProtectionActive = false;
        for (double target : d.protectionGainTargets)
            d.bandProtectionActive = d.bandProtectionActive || target < 0.999999;
        d.colourProtectionActive = d.colourProtectionGainTarget < 0.999999;
    }
}

// Stage 2. Large gain steps move fast, the last fraction of a dB settles slowly; the four
// bands move as the lanes of a Quad, and not at all once every one has landed.
inline void smoothControls (KorvalentDSP& d) noexcept
{
    const Quad target = load<Quad> (d.targetGainDb.data());
    Quad smoothed = load<Quad> (d.smoothedGainDb.data());

    // Compared bit for bit: a -0 target still replaces a +0 smoothed gain, as it would
    // by moving.
    if (std::memcmp (d.targetGainDb.data(), d.smoothedGainDb.data(), sizeof (d.targetGainDb)) != 0)
    {
        const Quad difference = target - smoothed;
        const Quad distance = absOf (difference);
        const Quad c = d.gainSlowCoeff
                       + (d.gainFastCoeff - d.gainSlowCoeff) * sqrtOf (minOf (splat4 (1.0), distance / 7.5));
        const Quad moved = smoothed + c * difference;
        smoothed = select<Quad> ((distance < 1.0e-7) | (absOf (target - moved) < 1.0e-5), target, moved);
        store (d.smoothedGainDb.data(), smoothed);
    }

    follow (d.smoothedColour, d.targetColour, d.colourBlendCoeff);
    follow (d.smoothedEqBlend, d.targetEqBlend, d.colourBlendCoeff);

    follow (d.smoothedHpfAmount, d.hpfSwitch, d.switchAmountCoeff);
    follow (d.smoothedLpfAmount, d.lpfSwitch, d.switchAmountCoeff);
    follow (d.smoothedLowFocus, d.lowFocusSwitch, d.switchAmountCoeff);
}

// Stage 3. The only frequency designed per sample; its tangent is taken again only when
// the glided cutoff moved.
inline void updateHighPassCutoff (KorvalentDSP& d) noexcept
{
    const double fs = d.engineSampleRate;
    const double x = d.lowEndExcessIndex;

    double target;
    double fallingCoeff, risingCoeff;
    if (d.engineMasteringMode)
    {
        target = 32.0 + 13.0 * d.subRumbleIndex - 4.0 * x;
        target = dspmath::clampValue (target, 24.0, 45.0);
        fallingCoeff = d.masterHpfFastCoeff;
        risingCoeff = d.masterHpfSlowCoeff;
    }
    else
    {
        target = 45.0 - 13.0 * x;
        target = dspmath::clampValue (target, 20.0, 0.45 * fs);
        fallingCoeff = d.liveHpfFastCoeff;
        risingCoeff = d.liveHpfSlowCoeff;
    }

    // A falling target is followed quickly, a rising one slowly.
    follow (d.smoothedHpfCutoffHz, target, whenAbove (d.smoothedHpfCutoffHz, target, fallingCoeff, risingCoeff));

    const double cutoff = dspmath::clampValue (d.smoothedHpfCutoffHz, 20.0, 0.45 * fs);
    if (! (cutoff == d.hpfDesignedCutoffHz))
    {
        d.hpfDesignedCutoffHz = cutoff;
        dspmath::stateVariableDesign (cutoff, d.hpfK, fs, d.hpfG, d.hpfH);
    }
}

// Stage 4. The filter runs whatever the amount, so switching it in is seamless.
inline void runHighPass (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    const double a = d.smoothedHpfAmount;
    d.appliedHpfAmount = a;

    Stereo s1 = load<Stereo> (&d.hpfStates[0]);
    Stereo s2 = load<Stereo> (&d.hpfStates[2]);
    const Stereo x = frame.inputPair;
    const Stereo high = stateVariableHighPass (x, splat2 (d.hpfG), splat2 (d.hpfK), splat2 (d.hpfH), s1, s2);
    store (&d.hpfStates[0], s1);
    store (&d.hpfStates[2], s2);

    if (a >= 0.999)
        frame.highPassedPair = high;
    else if (a > 1.0e-6)
        frame.highPassedPair = x + a * (high - x);
    else
        frame.highPassedPair = x;
}

// Stage 5, the part colour and auto level share: sums of the smoothed band gains.
inline void sumBandGains (KorvalentDSP& d) noexcept
{
    KorvalentDSP::BandGainSums sums;
    for (double g : d.smoothedGainDb)
    {
        if (g > 0.0)
            sums.boostDb += g;
        else
            sums.cutDb -= g;
    }
    d.bandGainSums = sums;
}

// Stage 8: every coefficient glides toward its design, in lanes. Once a step changes
// nothing the coefficients have landed, and the stage rests until the tick designs anew.
inline void smoothCoefficients (KorvalentDSP& d) noexcept
{
    if (! d.coefficientsGliding)
        return;

    const double c = d.coefficientSmoothCoeff;
    const Stereo c2 = splat2 (c);
    bool moved = false;

    for (auto [smoothed, target] : { std::pair { &d.smoothedShelfG, &d.targetShelfG },
                                     std::pair { &d.smoothedShelfA, &d.targetShelfA },
                                     std::pair { &d.smoothedBellG, &d.targetBellG },
                                     std::pair { &d.smoothedBellK, &d.targetBellK },
                                     std::pair { &d.smoothedBellGainTerm, &d.targetBellGainTerm } })
    {
        const Stereo before = load<Stereo> (smoothed->data());
        Stereo y = before;
        follow (y, load<Stereo> (target->data()), c2);
        moved = moved || anyBitsDiffer (y, before);
        store (smoothed->data(), y);
    }

    const Quad c4 = splat4 (c);
    for (size_t i = 0; i < 24; i += 4)
    {
        const Quad before = load<Quad> (&d.smoothedBiquad[i]);
        Quad y = before;
        follow (y, load<Quad> (&d.targetBiquad[i]), c4);
        moved = moved || anyBitsDiffer (y, before);
        store (&d.smoothedBiquad[i], y);
    }
    const double lastBefore = d.smoothedBiquad[24];
    follow (d.smoothedBiquad[24], d.targetBiquad[24], c);

    d.coefficientsGliding = moved || std::memcmp (&d.smoothedBiquad[24], &lastBefore, sizeof lastBefore) != 0;

    // Both bells' sections at once: g, k and h = 1 / (1 + g (g + k)).
    const Stereo bellG = clampOf (load<Stereo> (d.smoothedBellG.data()), splat2 (0.0), splat2 (1.0e6));
    const Stereo bellK = clampOf (load<Stereo> (d.smoothedBellK.data()), splat2 (1.0e-6), splat2 (1.0e6));
    store (d.bellSectionG.data(), bellG);
    store (d.bellSectionH.data(), 1.0 / clampOf (1.0 + bellG * (bellG + bellK), splat2 (1.0e-9), splat2 (1.0e9)));
}

// Stage 9. Every band filter runs on the high-passed pair in both modes, so a switch
// never meets a filter starting from rest.
inline void runBandFilters (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    const Stereo x = frame.highPassedPair;

    {
        Stereo s1 = load<Stereo> (&d.bassShelfStates[0]);
        Stereo s2 = load<Stereo> (&d.bassShelfStates[2]);
        frame.bassDelta = lowShelfPair (x, splat2 (d.smoothedShelfG[0]), splat2 (d.smoothedShelfA[0]), s1, s2) - x;
        store (&d.bassShelfStates[0], s1);
        store (&d.bassShelfStates[2], s2);
    }
    {
        Stereo s1 = load<Stereo> (&d.highShelfStates[0]);
        Stereo s2 = load<Stereo> (&d.highShelfStates[2]);
        frame.highDelta = highShelfPair (x, splat2 (d.smoothedShelfG[1]), splat2 (d.smoothedShelfA[1]), s1, s2) - x;
        store (&d.highShelfStates[0], s1);
        store (&d.highShelfStates[2], s2);
    }
    {
        constexpr size_t slot = KorvalentDSP::compensationSlot;
        const auto& q = d.smoothedBiquad;
        Stereo z1 = load<Stereo> (&d.biquadStates[slot * 4]);
        Stereo z2 = load<Stereo> (&d.biquadStates[slot * 4 + 2]);
        frame.compensationDelta = biquadTdf2 (x, splat2 (q[slot]), splat2 (q[5 + slot]), splat2 (q[10 + slot]),
                                              splat2 (q[15 + slot]), splat2 (q[20 + slot]), z1, z2)
                                  - x;
        store (&d.biquadStates[slot * 4], z1);
        store (&d.biquadStates[slot * 4 + 2], z2);
    }

    Stereo* const bellDeltas[2] = { &frame.lowMidDelta, &frame.midDelta };
    for (size_t b = 0; b < 2; ++b)
    {
        Stereo s1 = load<Stereo> (&d.bellStates[b * 4]);
        Stereo s2 = load<Stereo> (&d.bellStates[b * 4 + 2]);
        *bellDeltas[b] =
            d.smoothedBellGainTerm[b]
            * bellBandPass (x, splat2 (d.bellSectionG[b]), splat2 (d.bellSectionH[b]), s1, s2);
        store (&d.bellStates[b * 4], s1);
        store (&d.bellStates[b * 4 + 2], s2);
    }
}

// The contribution guard of the compensation peak and the two smart bells, as the first
// three lanes of a Quad (the fourth lane is never applied). A band whose delta grows large
// against the signal at high gain is pulled back by at most 22 %, and only gradually. Bands
// whose guard is off keep their envelope and weigh 1.
inline void runContributionGuards (KorvalentDSP& d, FrameSignals& frame, bool lowMidSmart, bool midSmart) noexcept
{
    const auto power = [] (Stereo pair) { return sumOfLanes (pair * pair); };

    // The signal's level is ready before the deltas: it is taken on its own, off their path.
    const double signalRms = sqrtOf (power (frame.highPassedPair) * 0.5 + 1.0e-12);
    const Quad left { frame.compensationDelta[0], frame.lowMidDelta[0], frame.midDelta[0], 0.0 };
    const Quad right { frame.compensationDelta[1], frame.lowMidDelta[1], frame.midDelta[1], 0.0 };
    const Quad deltaRms = sqrtOf ((left * left + right * right) * 0.5 + 1.0e-12);
    // Both roots are positive, so the ratio's lower bound of 0 never binds; only 4 can.
    const Quad ratio = minOf (deltaRms / dspmath::safeDivisor (signalRms), splat4 (4.0));

    // Lanes: compensation (driven by the bass gain), low mid, mid, unused.
    const Quad e { 0.62, 0.52, 0.5, 0.5 };
    const Quad f { 0.08, 0.15, 0.165, 0.0 };
    const Quad gainDb { d.effectiveGainDb[0], d.effectiveGainDb[1], d.effectiveGainDb[2], 0.0 };
    const QuadMask active = Quad { 1.0, lowMidSmart ? 1.0 : 0.0, midSmart ? 1.0 : 0.0, 0.0 } > splat4 (0.5);

    // guardEnvelopes and contributionWeights hold bass, compensation, low mid, mid, high.
    const Quad previousEnvelope = load<Quad> (&d.guardEnvelopes[1]);
    Quad envelope = previousEnvelope;
    followRiseFall (envelope, ratio, splat4 (d.guardRiseCoeff), splat4 (d.guardFallCoeff));

    // While no envelope is above its threshold e, every target is exactly 1 (the pull-back
    // is a product with zero). Deciding that by a branch lets the weights, and the sum that
    // waits for them, go ahead without waiting for this sample's square roots and divisions.
    const Quad unit0 = splat4 (0.0), unit1 = splat4 (1.0);
    Quad target = unit1;

    if (anyLane (envelope > e))
    {
        // The pull-back is a product of values in [0, 1] with f <= 0.165, so the target
        // stays inside [0.835, 1] and its bounds [0.78, 1] never bind.
        const Quad over = (envelope - e) / clampOf (1.2 - e, splat4 (0.05), splat4 (2.0));
        target = 1.0 - clampOf (absOf (gainDb) / 8.0, unit0, unit1) * f * clampOf (over, unit0, unit1);
    }

    Quad weight = load<Quad> (&d.contributionWeights[1]);
    weight += select<Quad> (target < weight, splat4 (d.weightDownCoeff), splat4 (d.weightUpCoeff)) * (target - weight);

    // The sum takes the weights from here; the members keep them for the next frame and
    // for display.
    frame.bassWeight = 1.0;
    frame.upperWeights = select<Quad> (active, weight, unit1);
    store (&d.guardEnvelopes[1], select<Quad> (active, envelope, previousEnvelope));
    store (&d.contributionWeights[1], frame.upperWeights);
    d.contributionWeights[0] = 1.0;
}

// Stage 11. EQ Blend scales only the band contribution, never the HPF.
inline void sumBands (const KorvalentDSP& d, FrameSignals& frame) noexcept
{
    const Quad& w = frame.upperWeights; // compensation, low mid, mid, high
    const Stereo sum = w[0] * frame.compensationDelta + frame.bassWeight * frame.bassDelta
                       + w[1] * frame.lowMidDelta + w[2] * frame.midDelta + w[3] * frame.highDelta;
    frame.equalisedPair = frame.highPassedPair + dspmath::clip (d.smoothedEqBlend) * sum;
}
} // namespace korvalent
